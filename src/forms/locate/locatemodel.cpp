/*
 * Keeps the grid's rows for one search text: Search resets the model and loads the first page,
 * then the view's canFetchMore and fetchMore append further pages from next_ until the locator
 * reports the end or kMaxRows rows are held. data and Value read only the rows held, and the
 * column titles come fixed from the constructor.
 */
#include "forms/locate/locatemodel.h"

#include "platform/ui/handler.h"

LocateModel::LocateModel(data::Locator* locator, QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), locator_(locator), titles_(std::move(titles)) {}

void LocateModel::Search(const QString& text) {
  beginResetModel();
  text_ = text;
  rows_.clear();
  next_ = {};
  // Cleared before the read, so a failed read leaves an empty grid that asks for nothing more.
  end_ = true;
  // The grid stays empty when the search fails; the failure goes to the caller.
  struct Reset {
    LocateModel* model;
    // endResetModel runs on return and also while an exception unwinds, so the reset is always
    // closed.
    ~Reset() { model->endResetModel(); }
  } reset{this};
  const data::LocatePage page = locator_->Page(text);
  rows_ = page.rows;
  next_ = page.next;
  end_ = page.end;
}

QVariant LocateModel::Value(int row, int column) const {
  // Every index is checked, including a column past the end of a short row.
  if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= rows_[size_t(row)].size()) return {};
  return rows_[size_t(row)][column];
}

int LocateModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int LocateModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(titles_.size());
}

QVariant LocateModel::data(const QModelIndex& index, int role) const {
  const QVariant value = Value(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
      // A null shows as an empty cell; anything else as its text.
      return value.isNull() ? QVariant() : QVariant(value.toString());
    case Qt::TextAlignmentRole: {
      // Numbers line up on the right.
      const bool number = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
      return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant LocateModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= titles_.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  return titles_[section];
}

bool LocateModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !end_ && int(rows_.size()) < kMaxRows;
}

void LocateModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // The grid asks from its own events: a failure is reported and ends the listing, rather than
  // being asked again at the next scroll.
  end_ = true;
  ui::Guard([&] {
    const data::LocatePage page =
        locator_->Page(text_, next_, std::min(data::Locator::kPageRows, kMaxRows - int(rows_.size())));
    if (!page.rows.empty()) {
      // Appends after the last row: 30 new rows after 9950 take rows 9950 to 9979.
      beginInsertRows({}, int(rows_.size()), int(rows_.size() + page.rows.size()) - 1);
      rows_.insert(rows_.end(), page.rows.begin(), page.rows.end());
      endInsertRows();
    }
    next_ = page.next;
    end_ = page.end;
  });
}
