#pragma once

// A grid over a data source: one line per row, the chosen fields as columns,
// whole-row selection. The selected line follows the dataset's current row,
// and choosing a line makes that row current (with the dataset's scroll
// handlers). Cells are edited in place through the dataset's edit mode unless
// the grid is read-only; looked-up fields are never editable.
//
//   auto *grid = new Data::DataGrid(this);
//   grid->setObjectName(QStringLiteral("RxDBGrid1"));
//   grid->setColumns({{QStringLiteral("Title"), QStringLiteral("Post Title"), 204},
//                     {QStringLiteral("PublishOn"), QStringLiteral("Publish On"), 85}});
//   grid->setSource(&dsArticles);
//   grid->setDeleteConfirmation([this] { return feedback.ask("Delete record?", "Confirm"); });  // Ctrl+Del
#include "DataLink.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace Data {

struct GridColumn {
    QString field;
    QString title;  // empty: the field name
    int width = 0;  // 0: the view's default
};

// The rows of a data source as a Qt table model.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DatasetModel(QObject *parent = nullptr);
    void setSource(DataSource *source);
    DataSource *source() const { return m_link.source(); }
    TableDataset *dataset() const { return m_link.dataset(); }
    // No columns chosen: every field of the dataset.
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const;
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QString fieldAt(int column) const;

    DataLink m_link;
    QList<GridColumn> m_columns;
    bool m_readOnly = false;
};

class DataGrid : public QTableView {
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);
    void setSource(DataSource *source);
    DataSource *source() const { return m_model->source(); }
    void setColumns(const QList<GridColumn> &columns);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_model->isReadOnly(); }
    DatasetModel *datasetModel() const { return m_model; }
    // Ctrl+Del deletes the current row when this returns true; without it
    // the grid has no delete command.
    void setDeleteConfirmation(std::function<bool()> confirm) { m_confirmDelete = std::move(confirm); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCurrentRow();
    void rowChosen(const QModelIndex &current);
    void applyWidths();

    DatasetModel *m_model;
    DataLink m_link;
    int m_syncing = 0;
    std::function<bool()> m_confirmDelete;
};
}
