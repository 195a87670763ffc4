/*
 * Implements a row of ten TNavButtons that drive the Data::TableDataset of a Data::DataSource. A
 * click goes through BtnClick, inside Data::guarded, to overrideAction or else runAction, and then
 * updateButtons. updateButtons enables the buttons from the watched dataset's state and reruns on
 * that dataset's signals, whose connections are kept in m_connections and replaced when the
 * source's dataset changes. An event filter on each button gives the hovered one focusFont.
 * TNavButton draws its own glyph and caption in one of four arrangements.
 */
#include "TDBNavBrisel.h"

#include "DataLink.h"
#include "Feedback.h"
#include "WidgetFeedback.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

// Pixels between glyph and caption, counted only when both are present.
constexpr int Gap = 2;
// Pixels left free on each side of a button's content.
constexpr int Margin = 4;

// Entry i belongs to button i, which clicks as Button(i), so these arrays must follow the Button
// enum's order.
const char *const ButtonNames[TDBNavBrisel::ButtonCount] = {"First",  "Prior", "Next", "Last",   "Insert",
                                                            "Delete", "Edit",  "Post", "Cancel", "Refresh"};
const char *const Hints[TDBNavBrisel::ButtonCount] = {"First record",  "Prior record",  "Next record", "Last record",
                                                      "Insert record", "Delete record", "Edit record", "Post edit",
                                                      "Cancel edit",   "Refresh data"};

// The style's pictures, looked up once per style for all navigators (the
// lookup goes through the icon theme).
QPixmap defaultGlyph(QStyle *style, int index)
{
    // The standard pixmap for each button, in the same enum order.
    static const QStyle::StandardPixmap icons[TDBNavBrisel::ButtonCount] = {
        QStyle::SP_MediaSkipBackward,      QStyle::SP_ArrowLeft,         QStyle::SP_ArrowRight,
        QStyle::SP_MediaSkipForward,       QStyle::SP_FileIcon,          QStyle::SP_TrashIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
        QStyle::SP_BrowserReload};
    // A QPointer reads null once the cached style is deleted, which forces a reload. The cache is
    // shared by all navigators.
    static QPointer<QStyle> cachedFor;
    static QPixmap cache[TDBNavBrisel::ButtonCount];
    if (cachedFor != style) {
        for (int i = 0; i < TDBNavBrisel::ButtonCount; ++i)
            cache[i] = style->standardIcon(icons[i]).pixmap(16, 16);
        cachedFor = style;
    }
    return cache[index];
}

}  // namespace

// ---------------------------------------------------------------------------

TNavButton::TNavButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(false);
    // The buttons never take keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

void TNavButton::setPlacement(Placement placement)
{
    m_placement = placement;
    // The size hint depends on the placement, so the layout is told.
    updateGeometry();
    update();
}

void TNavButton::setGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

QSize TNavButton::sizeHint() const
{
    // Worked example: a 16x16 glyph and a 30x14 caption with a side placement give 16+2+30 by 16,
    // plus margins, so 56x24. With a top placement they give 30 by 16+2+14, so 38x40.
    const QSize g = m_glyph.isNull() ? QSize(0, 0) : m_glyph.deviceIndependentSize().toSize();
    const QSize t = text().isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextSingleLine, text());
    const int gap = (g.isEmpty() || t.isEmpty()) ? 0 : Gap;
    QSize s;
    if (m_placement == GlyphTop || m_placement == GlyphBottom)
        s = QSize(qMax(g.width(), t.width()), g.height() + gap + t.height());
    else
        s = QSize(g.width() + gap + t.width(), qMax(g.height(), t.height()));
    return s + QSize(2 * Margin, 2 * Margin);
}

void TNavButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style draws only the button's frame; text and icon are cleared so it does not draw them
    // a second time.
    option.text.clear();
    option.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, option);

    // Uses the same measures as sizeHint. The glyph-and-caption block is centred in the area
    // inside the margins.
    const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);
    const QSize g = m_glyph.isNull() ? QSize(0, 0) : m_glyph.deviceIndependentSize().toSize();
    const QSize t = text().isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextSingleLine, text());
    const int gap = (g.isEmpty() || t.isEmpty()) ? 0 : Gap;
    QRect glyphRect, textRect;
    if (m_placement == GlyphTop || m_placement == GlyphBottom) {
        // Worked example: an area 32 high holding 16+2+14 gives top offset (32-32)/2, so 0. A
        // smaller area gives a negative offset, and the block overflows evenly.
        const int top = area.top() + (area.height() - g.height() - gap - t.height()) / 2;
        const int glyphTop = m_placement == GlyphTop ? top : top + t.height() + gap;
        const int textTop = m_placement == GlyphTop ? top + g.height() + gap : top;
        glyphRect = QRect(area.left() + (area.width() - g.width()) / 2, glyphTop, g.width(), g.height());
        textRect = QRect(area.left(), textTop, area.width(), t.height());
    } else {
        const int left = area.left() + (area.width() - g.width() - gap - t.width()) / 2;
        const int glyphLeft = m_placement == GlyphLeft ? left : left + t.width() + gap;
        const int textLeft = m_placement == GlyphLeft ? left + g.width() + gap : left;
        glyphRect = QRect(glyphLeft, area.top() + (area.height() - g.height()) / 2, g.width(), g.height());
        textRect = QRect(textLeft, area.top(), t.width(), area.height());
    }
    if (!m_glyph.isNull())
        p.drawPixmap(glyphRect, isEnabled() ? m_glyph : QIcon(m_glyph).pixmap(g, devicePixelRatio(), QIcon::Disabled));
    if (!text().isEmpty())
        p.drawItemText(textRect, Qt::AlignCenter, palette(), isEnabled(), text(), QPalette::ButtonText);
}

// ---------------------------------------------------------------------------

TDBNavBrisel::TDBNavBrisel(QWidget *owner) : QWidget(owner)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new TNavButton(this);
        b->setObjectName(QString::fromLatin1(ButtonNames[i]));
        b->setToolTip(QString::fromLatin1(Hints[i]));
        b->setGlyph(defaultGlyph(style(), i));
        b->setMouseTracking(true);
        // The navigator filters each button's events to switch fonts on hover.
        b->installEventFilter(this);
        // i is captured by value, so each button clicks as its own Button.
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(Button(i)); });
        row->addWidget(b);
        m_buttons[i] = b;
    }
    // The captions once: with no labels yet every button has none.
    InitLabels();
    // The placement is cast from the layout value, so TLayoutType and TNavButton::Placement must
    // share their numbers.
    SetLayout(layout);
    // A navigator without a source starts with every button disabled.
    updateButtons();
}

TDBNavBrisel::~TDBNavBrisel() = default;

Data::TableDataset *TDBNavBrisel::dataset() const
{
    // This is the source's current dataset, which can differ from m_watched until datasetChanged
    // has run watch.
    return m_source ? m_source->dataset() : nullptr;
}

void TDBNavBrisel::setSource(Data::DataSource *source)
{
    // Removes every connection from the old source to this navigator, including its datasetChanged
    // watcher.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // watch drops the old dataset's four connections before connecting the new one, so a replaced
    // dataset no longer refreshes the buttons.
    const auto watch = [this](Data::TableDataset *ds) {
        for (const auto &c : m_connections)
            disconnect(c);
        m_connections.clear();
        m_watched = ds;
        if (ds) {
            const auto refresh = [this] { updateButtons(); };
            m_connections << connect(ds, &Data::TableDataset::rowsReset, this, refresh)
                          << connect(ds, &Data::TableDataset::currentChanged, this, refresh)
                          << connect(ds, &Data::TableDataset::stateChanged, this, refresh)
                          << connect(ds, &Data::TableDataset::rowChanged, this, refresh);
        }
        updateButtons();
    };
    if (source)
        connect(source, &Data::DataSource::datasetChanged, this, watch);
    // Runs at once for the current dataset. A null source leaves nothing watched and all buttons
    // disabled.
    watch(source ? source->dataset() : nullptr);
}

void TDBNavBrisel::setVisibleButtons(const QList<Button> &buttons)
{
    // Buttons not in the list are hidden; an empty list hides all ten.
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(Button(i)));
}

void TDBNavBrisel::SetLayout(TLayoutType value)
{
    layout = value;
    for (TNavButton *b : m_buttons)
        b->setPlacement(TNavButton::Placement(int(value)));
}

void TDBNavBrisel::SetLabels(const QStringList &list)
{
    // LabelsChanged runs after the list is stored.
    labels = list;
    LabelsChanged();
}

void TDBNavBrisel::InitLabels()
{
    // Missing labels give empty captions. For example, three labels leave buttons 3 to 9 without
    // text.
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setText(i < labels.size() ? labels.at(i) : QString());
}

void TDBNavBrisel::SetFocusFont(const QFont &font)
{
    // A self-assignment is skipped.
    if (&font != &focusFont)
        focusFont = font;
}

QPixmap TDBNavBrisel::GetGlyph(Button button) const
{
    return m_buttons[button]->glyph();
}

void TDBNavBrisel::SetGlyph(Button button, const QPixmap &glyph)
{
    m_buttons[button]->setGlyph(glyph);
}

void TDBNavBrisel::Repaint()
{
    // Gives every button the navigator's own font, which clears any hover font.
    for (TNavButton *b : m_buttons)
        b->setFont(font());
}

void TDBNavBrisel::MyMouseMove(TNavButton *sender)
{
    // All buttons go back to the normal font, then the hovered one gets focusFont.
    Repaint();
    sender->setFont(focusFont);
}

bool TDBNavBrisel::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse tracking on the buttons makes MouseMove arrive without a pressed button.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        for (TNavButton *b : m_buttons)
            if (b == watched) {
                MyMouseMove(b);
                break;
            }
    }
    // The event is passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void TDBNavBrisel::enterEvent(QEnterEvent *event)
{
    // Entering or leaving the navigator resets all button fonts.
    Repaint();
    QWidget::enterEvent(event);
}

void TDBNavBrisel::leaveEvent(QEvent *event)
{
    Repaint();
    QWidget::leaveEvent(event);
}

void TDBNavBrisel::changeEvent(QEvent *event)
{
    // A new control font reaches the buttons the way the hover reset does.
    if (event->type() == QEvent::FontChange)
        Repaint();
    // The base class still handles every change.
    QWidget::changeEvent(event);
}

Feedback &TDBNavBrisel::feedback()
{
    // The feedback from m_feedback comes first. Otherwise a WidgetFeedback over the navigator is
    // made on first use and kept.
    if (m_feedback)
        return *m_feedback;
    if (!m_ownFeedback)
        m_ownFeedback = std::make_unique<WidgetFeedback>(this);
    return *m_ownFeedback;
}

void TDBNavBrisel::BtnClick(Button b)
{
    // A failure of the dataset goes to the program's error box.
    Data::guarded([&] {
        // An overrideAction returning true takes the click. One that is unset or returns false
        // leaves it to runAction.
        if (!overrideAction || !overrideAction(b))
            runAction(b);
    });
    // Runs after every click, including a failed one, since the dataset may have changed state.
    updateButtons();
}

void TDBNavBrisel::runAction(Button b)
{
    Data::TableDataset *ds = dataset();
    // Without a dataset, or with a closed one, a click does nothing.
    if (!ds || !ds->isOpen())
        return;
    switch (b) {
    case nbFirst:
        ds->first();
        break;
    case nbPrior:
        ds->prior();
        break;
    case nbNext:
        ds->next();
        break;
    case nbLast:
        ds->last();
        break;
    case nbInsert:
        ds->insert();
        break;
    case nbDelete:
        // Delete on an empty dataset does nothing. The question is asked only when m_confirmDelete
        // is set, and any answer but yes keeps the row.
        if (ds->rowCount() == 0)
            return;
        if (m_confirmDelete && !feedback().ask(QStringLiteral("Delete record?"), QStringLiteral("Confirm")))
            return;
        ds->remove();
        break;
    case nbEdit:
        ds->edit();
        break;
    case nbPost:
        ds->post();
        break;
    case nbCancel:
        ds->cancel();
        break;
    case nbRefresh:
        ds->refresh();
        break;
    }
}

void TDBNavBrisel::updateButtons()
{
    // Reads the dataset passed to watch, not a fresh dataset() call.
    Data::TableDataset *ds = m_watched;
    const bool open = ds && ds->isOpen();
    const bool editing = open && ds->isEditing();
    const bool hasRows = open && ds->rowCount() > 0;
    // Worked example: five rows with current 0 disables First and Prior and enables Next and Last;
    // current 4 does the opposite. Row -1 disables all four.
    const int row = open ? ds->currentRow() : -1;
    const bool notFirst = hasRows && row > 0;
    const bool notLast = hasRows && row >= 0 && row < ds->rowCount() - 1;
    m_buttons[nbFirst]->setEnabled(notFirst);
    m_buttons[nbPrior]->setEnabled(notFirst);
    m_buttons[nbNext]->setEnabled(notLast);
    m_buttons[nbLast]->setEnabled(notLast);
    m_buttons[nbInsert]->setEnabled(open);
    m_buttons[nbDelete]->setEnabled(hasRows);
    // Edit needs a row and no edit already running. Post and Cancel need a running edit.
    m_buttons[nbEdit]->setEnabled(hasRows && !editing);
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(open);
}
