#pragma once

// Controls bound to one field of a data source's current row. Each shows the
// field and, unless read-only, writes what the user changes into it through
// the dataset's edit mode; the row is stored by the dataset's post() (or when
// the dataset moves to another row).
//
//   auto *name = new Data::DataEdit(this);
//   name->setObjectName(QStringLiteral("DBEdit1"));
//   name->bind(&dsRows, QStringLiteral("Name"));
//
//   auto *date = new Data::DataDateEdit(this);         // empty allowed: a null date shows nothing,
//   date->bind(&dsRows, QStringLiteral("Due"));        // Delete or Backspace empties it
//   date->setTypingAllowed(false);                     // chosen in the calendar only
//
//   auto *size = new Data::DataRadioGroup(this);       // the texts shown, the values stored
//   size->setItems({"Small", "Large"}, {"S", "L"}, 2);
//   size->bind(&dsRows, QStringLiteral("Size"));
//
//   auto *done = new Data::DataCheckBox(QStringLiteral("Done"), this);
//   done->bind(&dsRows, QStringLiteral("Done"));      // stores true / false
#include "DataLink.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class QButtonGroup;

namespace Data {

// What every field control has: its link to the source and the field.
class BoundField {
public:
    void bind(DataSource *source, const QString &field) { m_link.bind(source, field); }
    DataLink &link() { return m_link; }

protected:
    DataLink m_link;
};

class DataEdit : public QLineEdit, public BoundField {
    Q_OBJECT

public:
    explicit DataEdit(QWidget *parent = nullptr);

private:
    void load();
};

class DataMemo : public QPlainTextEdit, public BoundField {
    Q_OBJECT

public:
    explicit DataMemo(QWidget *parent = nullptr);

private:
    void load();
    bool m_loading = false;
};

// Dates are stored as 'YYYY-MM-DD' texts; null is an empty date.
class DataDateEdit : public QDateEdit, public BoundField {
    Q_OBJECT

public:
    explicit DataDateEdit(QWidget *parent = nullptr);
    void setEmptyAllowed(bool allowed) { m_emptyAllowed = allowed; }
    void setTypingAllowed(bool allowed);
    // The shown date; invalid when empty.
    QDate value() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void showDate(const QDate &date);
    bool m_loading = false;
    bool m_emptyAllowed = true;
};

class DataCheckBox : public QCheckBox, public BoundField {
    Q_OBJECT

public:
    explicit DataCheckBox(const QString &text = QString(), QWidget *parent = nullptr);
    // The stored values; true and false by default. A stored text "True",
    // "Y", "1" (any case) counts as checked for the boolean default.
    void setValues(const QVariant &checked, const QVariant &unchecked);
    void setReadOnly(bool readOnly);

private:
    void load();
    QVariant m_checked = true;
    QVariant m_unchecked = false;
    bool m_readOnly = false;
};

// One radio button per item; the checked one is the item whose value the
// field holds (none for another value).
class DataRadioGroup : public QGroupBox, public BoundField {
    Q_OBJECT

public:
    explicit DataRadioGroup(QWidget *parent = nullptr);
    void setItems(const QStringList &captions, const QVariantList &values, int columns = 1);
    void setReadOnly(bool readOnly);
    // The checked item, -1 for none.
    int checkedItem() const;

private:
    void load();
    QButtonGroup *m_group;
    QVariantList m_values;
    bool m_readOnly = false;
};
}
