/*
 * Routes errors to one replaceable reporter and keeps a DataLink attached to whatever dataset its
 * source holds at the moment. bind watches the source. Each time the source swaps datasets, attach
 * drops the old dataset's connections, wires the new one's signals to the optional callbacks and
 * fires them once, so the control shows the current state. write wraps the store in m_writing so
 * that the link's own change is not echoed back to the control.
 */
#include "DataLink.h"

#include <QtDebug>

namespace Data {

namespace {
std::function<void(const QString &)> &reporter()
{
    // This is empty until setErrorReporter is called, and passing an empty function empties it
    // again; while it is empty, reportError writes to the log.
    static std::function<void(const QString &)> r;
    return r;
}
}

void setErrorReporter(std::function<void(const QString &)> r)
{
    reporter() = std::move(r);
}

void reportError(const std::exception &e)
{
    reportError(QString::fromUtf8(e.what()));
}

void reportError(const QString &message)
{
    if (reporter())
        reporter()(message);
    else
        qWarning().noquote() << message;
}

DataLink::DataLink(QObject *parent) : QObject(parent)
{
}

void DataLink::bind(DataSource *source, const QString &field)
{
    // Without this, the old source's datasetChanged would keep re-attaching this link after it
    // moved to another source.
    if (m_sourceConnection)
        disconnect(m_sourceConnection);
    m_source = source;
    m_field = field;
    if (source)
        m_sourceConnection = connect(source, &DataSource::datasetChanged, this, [this] { attach(); });
    attach();
}

TableDataset *DataLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void DataLink::attach()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset();
    if (TableDataset *ds = m_dataset) {
        m_connections << connect(ds, &TableDataset::rowsReset, this, [this] {
            if (onReset)
                onReset();
            changed();
        });
        m_connections << connect(ds, &TableDataset::currentChanged, this, [this](int row) {
            if (onCurrentChanged)
                onCurrentChanged(row);
            changed();
        });
        m_connections << connect(ds, &TableDataset::rowChanged, this, [this](int row) {
            if (onRowChanged)
                onRowChanged(row);
            // Field controls show only the current row. With row 3 current, a change to row 5
            // reaches onRowChanged but not onChange.
            if (m_dataset && row == m_dataset->currentRow())
                changed();
        });
        m_connections << connect(ds, &TableDataset::stateChanged, this, [this] { changed(); });
        m_connections << connect(ds, &QObject::destroyed, this, [this] { attach(); });
    }
    // These fire on every attach, with row -1 when there is no dataset, so a control refreshes
    // even when it is left unbound.
    if (onReset)
        onReset();
    if (onCurrentChanged)
        onCurrentChanged(m_dataset ? m_dataset->currentRow() : -1);
    changed();
}

void DataLink::changed()
{
    if (!m_writing && onChange)
        onChange();
}

bool DataLink::hasRow() const
{
    const TableDataset *ds = dataset();
    return ds && ds->isOpen() && ds->currentRow() >= 0;
}

QVariant DataLink::value() const
{
    if (!hasRow() || m_field.isEmpty())
        return QVariant();
    QVariant v;
    // An exception from the read is reported, and v stays null.
    guarded([&] { v = dataset()->value(m_field); });
    return v;
}

bool DataLink::write(const QVariant &value)
{
    TableDataset *ds = dataset();
    if (!ds || m_field.isEmpty())
        return false;
    m_writing = true;
    const bool ok = guarded([&] {
        ds->edit();
        ds->setValue(m_field, value);
    });
    m_writing = false;
    if (!ok)
        changed();  // show the stored value again
    return ok;
}
}
