#pragma once

// The link between a dataset and its bound controls. Controls bind to a
// source, not to the dataset, so a window can unhook every control of a
// dataset at once and hook them up again:
//
//   Data::DataSource dsArticles(&tbArticles);
//   grid->setSource(&dsArticles);
//   dsArticles.setDataset(nullptr);      // the grid shows nothing, follows nothing
//   dsArticles.setDataset(&tbArticles);  // bound again
#include "TableDataset.h"

#include <QObject>
#include <QPointer>

namespace Data {

class DataSource : public QObject {
    Q_OBJECT

public:
    explicit DataSource(TableDataset *dataset = nullptr, QObject *parent = nullptr);
    TableDataset *dataset() const { return m_dataset; }
    void setDataset(TableDataset *dataset);

signals:
    void datasetChanged(Data::TableDataset *dataset);

private:
    QPointer<TableDataset> m_dataset;
};
}
