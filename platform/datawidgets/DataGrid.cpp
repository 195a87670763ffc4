/*
 * Presents a data source's rows as a Qt table model and keeps a table view's selection in step
 * with the dataset's current row. The model's link turns a reset of the rows into a model reset
 * and a changed row into dataChanged over that row; cells are read through valueAt, and edits go
 * through moveTo, edit and setValue. The view counts in m_syncing the spans in which it moves the
 * selection itself (a model reset, showCurrentRow), so the currentRowChanged these fire does not
 * move the dataset. Otherwise a chosen line moves the dataset, and a refused move is undone on the
 * next event-loop turn.
 */
#include "DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

namespace Data {

// --- model ------------------------------------------------------------------

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent), m_link(this)
{
    m_link.onReset = [this] {
        // An empty reset pair suffices: the model keeps no rows and reads the dataset on each
        // call.
        beginResetModel();
        endResetModel();
    };
    m_link.onRowChanged = [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    };
}

void DatasetModel::setSource(DataSource *source)
{
    m_link.bind(source);
}

void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

QList<GridColumn> DatasetModel::columns() const
{
    // Chosen columns win; with none chosen, every field of the dataset, untitled and at the
    // default width.
    if (!m_columns.isEmpty())
        return m_columns;
    QList<GridColumn> all;
    if (const TableDataset *ds = dataset())
        for (const QString &f : ds->fieldNames())
            all.append(GridColumn{f, QString(), 0});
    return all;
}

QString DatasetModel::fieldAt(int column) const
{
    const QList<GridColumn> cols = columns();
    return column >= 0 && column < cols.size() ? cols[column].field : QString();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    const TableDataset *ds = dataset();
    return parent.isValid() || !ds ? 0 : ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    const TableDataset *ds = dataset();
    if (!ds || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    QVariant v;
    guarded([&] { v = ds->valueAt(index.row(), fieldAt(index.column())); });
    return v;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // The side header numbers the rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const QList<GridColumn> cols = columns();
    if (section < 0 || section >= cols.size())
        return QVariant();
    return cols[section].title.isEmpty() ? cols[section].field : cols[section].title;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TableDataset *ds = dataset();
    // Lookup fields and a read-only model give no editable cells.
    if (index.isValid() && ds && !m_readOnly && !ds->isLookup(fieldAt(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TableDataset *ds = dataset();
    if (!ds || !index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return guarded([&] {
        // Edits apply to the current row, so the edited row is made current first; when a handler
        // refuses the move, the edit is dropped.
        if (ds->currentRow() != index.row())
            ds->moveTo(index.row());
        if (ds->currentRow() != index.row())
            return;
        // Per the dataset, edit() on an empty dataset inserts a row instead.
        ds->edit();
        ds->setValue(fieldAt(index.column()), value);
    });
}

// --- view -------------------------------------------------------------------

namespace {
// The row numbers down the grid's side. Its width is that of the first and
// the last number, however many rows lie between: laying out a grid of a
// long list measures two rows, not a sample of hundreds.
class RowNumbers : public QHeaderView {
public:
    explicit RowNumbers(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override
    {
        if (count() == 0)
            return QHeaderView::sizeHint();
        ensurePolished();
        // The larger of the first and the last section in each dimension.
        return sectionSizeFromContents(0).expandedTo(sectionSizeFromContents(count() - 1));
    }
};
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this)), m_link(this)
{
    setVerticalHeader(new RowNumbers(this));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Raised across the reset so the selection changes it causes do not move the dataset;
    // afterwards widths are applied again and the selection returns to the current row.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_syncing; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        --m_syncing;
        applyWidths();
        showCurrentRow();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { rowChosen(current); });
    m_link.onCurrentChanged = [this](int) { showCurrentRow(); };
}

void DataGrid::setSource(DataSource *source)
{
    m_model->setSource(source);
    m_link.bind(source);
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

void DataGrid::applyWidths()
{
    const QList<GridColumn> cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].width > 0)
            setColumnWidth(i, cols[i].width);
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    // Writable grids edit on double click, the edit key or any typed key.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
}

void DataGrid::showCurrentRow()
{
    const TableDataset *ds = m_model->dataset();
    const int row = ds ? ds->currentRow() : -1;
    ++m_syncing;
    if (row >= 0 && row < m_model->rowCount()) {
        // Keeps the column the cursor is in, 0 when there is none.
        const int column = qMax(0, currentIndex().column());
        selectionModel()->setCurrentIndex(m_model->index(row, column),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(m_model->index(row, column));
    } else {
        // With no current row, nothing stays selected.
        selectionModel()->clear();
    }
    --m_syncing;
}

void DataGrid::rowChosen(const QModelIndex &current)
{
    TableDataset *ds = m_model->dataset();
    // Ignored while the grid moves the selection itself, and when the line is already the current
    // row.
    if (m_syncing || !ds || !current.isValid() || current.row() == ds->currentRow())
        return;
    guarded([&] { ds->moveTo(current.row()); });
    // A move that a handler refused (or that read the rows again) puts the
    // selection back on the dataset's current row.
    if (ds->currentRow() != current.row())
        QTimer::singleShot(0, this, [this] { showCurrentRow(); });
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    TableDataset *ds = m_model->dataset();
    // Ctrl+Del needs a confirmation callback, an open dataset with rows and a writable grid; the
    // key is accepted even when the user declines, so the view never handles it.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && m_confirmDelete && ds && ds->isOpen()
        && ds->rowCount() > 0 && !m_model->isReadOnly()) {
        if (m_confirmDelete())
            guarded([&] { ds->remove(); });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
}
