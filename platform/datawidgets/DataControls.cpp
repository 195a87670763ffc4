/*
 * Implements field controls that mirror one field of a source's current row. Each control installs
 * its load() as the link's change callback and writes user edits back with the link's write().
 * load() compares the field with what is shown and updates only on a difference; the memo and date
 * edits set m_loading while updating, so the change signals their own updates fire are not written
 * back. The date edit shows a null date as EmptyDate and writes EmptyDate back as null. The check
 * box and radio group map stored values to checked states, and when read-only they restore the
 * field's state instead of writing.
 */
#include "DataControls.h"

#include "Database.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

namespace Data {

namespace {
// A null date is shown as the earliest date the control allows, which
// displays as an empty text.
const QDate EmptyDate(1752, 9, 14);

// Checked state for the boolean default: null is unchecked; a text counts only when, trimmed and
// lowercased, it is true, 1, y, yes or t (so " Yes " checks, "no" and "2" do not); any other type
// goes through QVariant::toBool().
bool truthy(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("y") || s == QLatin1String("yes")
            || s == QLatin1String("t");
    }
    return v.toBool();
}
}

// --- edit -------------------------------------------------------------------

DataEdit::DataEdit(QWidget *parent) : QLineEdit(parent)
{
    m_link.onChange = [this] { load(); };
    // textEdited fires only for user typing, not for setText() in load(), so loading a value never
    // writes it back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { m_link.write(text); });
}

void DataEdit::load()
{
    const QString text = m_link.value().toString();
    // Skipped when equal, so a value matching the shown text leaves the text, its cursor and undo
    // history untouched.
    if (text != this->text())
        setText(text);
}

// --- memo -------------------------------------------------------------------

DataMemo::DataMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    m_link.onChange = [this] { load(); };
    // Unlike textEdited, textChanged also fires for setPlainText(), hence the m_loading guard; a
    // read-only memo never writes.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading && !isReadOnly())
            m_link.write(toPlainText());
    });
}

void DataMemo::load()
{
    const QString text = m_link.value().toString();
    if (text == toPlainText())
        return;
    // Raised around setPlainText so the textChanged it fires is not written back to the field.
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

// --- date -------------------------------------------------------------------

DataDateEdit::DataDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(EmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    m_link.onChange = [this] { load(); };
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (m_loading || isReadOnly())
            return;
        // The empty date is written as null; any other date goes through Db::dateValue.
        m_link.write(date == EmptyDate ? QVariant() : Db::dateValue(date));
    });
    // Starts empty, so an edit that is not bound yet shows no date.
    showDate(QDate());
    // Opening the calendar shows the edit's date, the empty one's (the
    // minimum date) too: an empty date's calendar is turned to the current
    // month as it comes up.
    if (QCalendarWidget *calendar = calendarWidget())
        calendar->installEventFilter(this);
}

bool DataDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only for an empty edit: each time the calendar is shown, its page moves to today's month;
    // the event is still passed on.
    if (event->type() == QEvent::Show && watched == calendarWidget() && !value().isValid()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DataDateEdit::setTypingAllowed(bool allowed)
{
    // Only the text part becomes read-only; the calendar popup can still change the date.
    lineEdit()->setReadOnly(!allowed);
}

QDate DataDateEdit::value() const
{
    return date() == EmptyDate ? QDate() : date();
}

void DataDateEdit::showDate(const QDate &d)
{
    // Guards the dateChanged that setDate fires, so a loaded value is not written back.
    m_loading = true;
    setDate(d.isValid() ? d : EmptyDate);
    // An empty date opens the calendar on the current month.
    const QDate page = d.isValid() ? d : QDate::currentDate();
    if (calendarWidget())
        calendarWidget()->setCurrentPage(page.year(), page.month());
    m_loading = false;
}

void DataDateEdit::load()
{
    // An invalid date from Db::toDate is shown empty.
    const QDate d = Db::toDate(m_link.value());
    if (d != value())
        showDate(d);
}

void DataDateEdit::keyPressEvent(QKeyEvent *event)
{
    // With empty allowed and the edit writable, Delete or Backspace empties the date; the key is
    // consumed even when the date is already empty, so the spin box never handles it.
    if (m_emptyAllowed && !isReadOnly() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        if (value().isValid()) {
            showDate(QDate());
            // Written explicitly because showDate suppressed the dateChanged write.
            m_link.write(QVariant());
        }
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

// --- check box --------------------------------------------------------------

DataCheckBox::DataCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    m_link.onChange = [this] { load(); };
    // clicked comes only from the user; when read-only, load() puts the field's state back instead
    // of writing.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        if (m_readOnly)
            load();
        else
            m_link.write(on ? m_checked : m_unchecked);
    });
}

void DataCheckBox::setValues(const QVariant &checked, const QVariant &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    // Reloaded because the new values decide which stored value checks the box.
    load();
}

void DataCheckBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Transparent to the mouse and unfocusable, so neither clicks nor keys reach a read-only box.
    setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

void DataCheckBox::load()
{
    const QVariant v = m_link.value();
    // A boolean checked value goes through truthy(); otherwise the box checks when the field's
    // text equals the checked value's text ignoring case, e.g. checked "Y" matches stored "y";
    // null never checks.
    const bool on = m_checked.typeId() == QMetaType::Bool
        ? truthy(v)
        : (!v.isNull() && v.toString().compare(m_checked.toString(), Qt::CaseInsensitive) == 0);
    setChecked(on);
}

// --- radio group ------------------------------------------------------------

DataRadioGroup::DataRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    new QGridLayout(this);
    m_link.onChange = [this] { load(); };
    // Ids are item indexes from setItems; a read-only group or an id with no value (more captions
    // than values) reloads instead of writing.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_readOnly || id < 0 || id >= m_values.size())
            load();
        else
            m_link.write(m_values[id]);
    });
}

void DataRadioGroup::setItems(const QStringList &captions, const QVariantList &values, int columns)
{
    // Old buttons are removed and deleted before the new set is built.
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_values = values;
    auto *grid = static_cast<QGridLayout *>(layout());
    // At least one column; e.g. 5 items in 2 columns fill rows 0 and 1, with item 4 at row 2,
    // column 0.
    columns = qMax(1, columns);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions[i], this);
        m_group->addButton(button, i);
        grid->addWidget(button, i / columns, i % columns);
    }
    // Applies the current read-only setting to the new buttons.
    setReadOnly(m_readOnly);
    load();
}

void DataRadioGroup::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QAbstractButton *b : m_group->buttons()) {
        b->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        b->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    }
}

int DataRadioGroup::checkedItem() const
{
    return m_group->checkedId();
}

void DataRadioGroup::load()
{
    const QVariant v = m_link.value();
    int item = -1;
    // Stops at the first matching value; a null field matches no item.
    for (int i = 0; i < m_values.size() && item < 0 && !v.isNull(); ++i)
        if (sameValue(m_values[i], v))
            item = i;
    // With none to check, exclusivity would keep the old button checked.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == item);
    m_group->setExclusive(true);
}
}
