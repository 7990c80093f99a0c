/*
 * Exposes a data source's data set to Qt views as a flat table. The whole model is reset whenever
 * the source reports a change of data set, structure or record, so views read the counts and cells
 * again instead of tracking single rows.
 */
#include "platform/ui/gridmodel.h"

namespace ui {

void GridModel::SetDataSource(db::DataSource* source) {
  // Disconnects the previous source, so its signals no longer reset this model.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &db::DataSource::dataSetChanged, this, &GridModel::Reload);
    connect(source_, &db::DataSource::structureChanged, this, &GridModel::Reload);
    connect(source_, &db::DataSource::recordChanged, this, &GridModel::Reload);
  }
  Reload();
}

void GridModel::Reload() {
  beginResetModel();
  endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // An inactive data set gives no rows, while columnCount still counts its fields, so the titles
  // stay over an empty grid.
  if (parent.isValid() || !source_ || !source_->DataSet() || !source_->DataSet()->Active()) return 0;
  return source_->DataSet()->RecordCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !source_ || !source_->DataSet()) return 0;
  return source_->DataSet()->FieldCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || !source_ || !source_->DataSet()) return {};
  db::DataSet* ds = source_->DataSet();
  // A cell beyond the field count, as a view may ask for during a reset, yields no value.
  if (index.column() >= ds->FieldCount()) return {};
  db::Field* f = ds->Fields(index.column());
  return f->TextOf(ds->RowValue(index.row(), index.column()));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !source_ || !source_->DataSet()) return {};
  // The vertical header gets no text, so the row indicator column stays blank.
  if (orientation == Qt::Vertical) return {};
  db::DataSet* ds = source_->DataSet();
  if (section < 0 || section >= ds->FieldCount()) return {};
  return ds->Fields(section)->DisplayLabel();
}

}  // namespace ui
