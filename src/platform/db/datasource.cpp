/*
 * SetDataSet moves the link to another data set. It cuts every connection from the old set to this
 * source, relays the new set's signals under the same names (its update request becomes
 * updateData), then emits dataSetChanged.
 */
#include "platform/db/datasource.h"

namespace db {

void DataSource::SetDataSet(db::DataSet* dataSet) {
  // Linking the same set again returns here, so its signals are not connected twice and
  // dataSetChanged is not emitted.
  if (dataSet_ == dataSet) return;
  if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
  dataSet_ = dataSet;
  if (dataSet_) {
    connect(dataSet_, &db::DataSet::recordChanged, this, &DataSource::recordChanged);
    connect(dataSet_, &db::DataSet::fieldValueChanged, this, &DataSource::fieldValueChanged);
    connect(dataSet_, &db::DataSet::stateChanged, this, &DataSource::stateChanged);
    connect(dataSet_, &db::DataSet::structureChanged, this, &DataSource::structureChanged);
    connect(dataSet_, &db::DataSet::fieldDefinitionChanged, this, &DataSource::fieldDefinitionChanged);
    connect(dataSet_, &db::DataSet::updateRecordRequested, this, &DataSource::updateData);
  }
  emit dataSetChanged();
}

}  // namespace db
