#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "platform/db/datasource.h"

namespace ui {

// The records of a data source's data set as a read-only table for a grid: one column per field
// (titled with its display label), one row per record, cells as the fields' texts.
class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetDataSource(db::DataSource* source);
  db::DataSource* DataSource() const { return source_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void Reload();
  QPointer<db::DataSource> source_;
};

}  // namespace ui
