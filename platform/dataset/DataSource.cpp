/*
 * Holds a guarded dataset pointer and emits datasetChanged only when setDataset actually replaces
 * it.
 */
#include "DataSource.h"

namespace Data {

DataSource::DataSource(TableDataset *dataset, QObject *parent) : QObject(parent), m_dataset(dataset)
{
}

void DataSource::setDataset(TableDataset *dataset)
{
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    emit datasetChanged(dataset);
}
}
