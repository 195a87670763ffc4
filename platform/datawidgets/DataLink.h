#pragma once

// What a bound control uses to follow a data source: it re-binds when the
// source gets another dataset (or none), calls the control back when the
// rows, the current row, a field or the edit state change, and writes a
// field through the dataset's edit mode.
//
//   Data::DataLink link(this);
//   link.onChange = [this] { setText(link.value().toString()); };
//   link.bind(&dsArticles, QStringLiteral("Title"));
//   link.write(text);   // edit() when browsing, then setValue(); errors are reported
//
// A failure inside a control's reaction to the user (a handler that throws
// while a grid row is clicked, a refused store) must not leave through Qt's
// event code: it goes to the error reporter, which the program points at its
// standard error box (the default writes a warning to the log).
#include "DataSource.h"
#include "Guarded.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

namespace Data {

void setErrorReporter(std::function<void(const QString &message)> reporter);
void reportError(const std::exception &e);

void reportError(const QString &message);

// Runs f through the slot guard with the error reporter. True when f returned.
template <class F>
bool guarded(F &&f)
{
    return ::guarded([](const QString &message) { reportError(message); }, f);
}

class DataLink : public QObject {
    Q_OBJECT

public:
    explicit DataLink(QObject *parent = nullptr);

    void bind(DataSource *source, const QString &field = QString());
    void setField(const QString &field) { m_field = field; }
    DataSource *source() const { return m_source; }
    QString field() const { return m_field; }
    // The bound dataset, null when there is none.
    TableDataset *dataset() const;
    // True when the dataset is open and has a current row.
    bool hasRow() const;
    // The field of the current row; null without one.
    QVariant value() const;
    // Puts the dataset into edit mode when it browses and sets the field.
    // Reports a failure and returns false.
    bool write(const QVariant &value);

    // Any change that a field control shows (rows, current row, this row's
    // fields, edit state, another dataset). Not called for the link's own write.
    std::function<void()> onChange;
    // Finer signals for views of all rows.
    std::function<void()> onReset;
    std::function<void(int row)> onRowChanged;
    std::function<void(int row)> onCurrentChanged;

private:
    void attach();
    void changed();

    QPointer<DataSource> m_source;
    QPointer<TableDataset> m_dataset;
    QString m_field;
    QMetaObject::Connection m_sourceConnection;
    QList<QMetaObject::Connection> m_connections;
    bool m_writing = false;
};
}
