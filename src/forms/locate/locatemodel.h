#pragma once

// The rows of the locate grid: the matches of a text, read a page at a time as the grid asks for
// more (scrolling, PgDn, Ctrl+End), each page after the last row held. It holds at most kMaxRows,
// so that its memory stays bounded however many records match; the export writes them all.

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "data/locate.h"

class LocateModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kMaxRows = 10000;

  // Titles of the locator's columns, in order.
  LocateModel(data::Locator* locator, QStringList titles, QObject* parent = nullptr);

  // Shows the first page of the matches of `text`.
  void Search(const QString& text);
  const QString& Text() const { return text_; }
  // The value in a row and column; invalid outside the rows held.
  QVariant Value(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  data::Locator* locator_;
  QStringList titles_;
  QString text_;
  std::vector<QVariantList> rows_;
  data::LocatePosition next_;
  bool end_ = true;
};
