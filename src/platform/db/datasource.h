#pragma once

#include <QObject>
#include <QPointer>

#include "platform/db/dataset.h"

namespace db {

// Links a data set to the controls that show its fields, and tells them when the record, the
// state, the fields or a field's definition change.
class DataSource : public QObject {
  Q_OBJECT
 public:
  explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}

  db::DataSet* DataSet() const { return dataSet_; }
  void SetDataSet(db::DataSet* dataSet);
  db::DataSet::State state() const { return dataSet_ ? dataSet_->state() : db::DataSet::State::Inactive; }

 signals:
  void dataSetChanged();  // another data set was linked
  void recordChanged();
  void fieldValueChanged(db::Field* field);
  void stateChanged();
  void structureChanged();
  void fieldDefinitionChanged(db::Field* field);
  void updateData();  // controls write what they hold into their fields

 private:
  QPointer<db::DataSet> dataSet_;
};

}  // namespace db
