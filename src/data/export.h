#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "data/locate.h"

namespace data {

// CSV as spreadsheets set up for Brazil read it: UTF-8 with a byte-order mark, ';' between
// fields, CRLF at the end of each record. A field is quoted (its quotes doubled) when it holds a
// ';', a quote or a line break; dates are written dd/mm/aaaa. A text that begins like a formula
// (=, +, -, @, a tab or a carriage return) is written quoted behind an apostrophe, so that a
// spreadsheet takes it as text and does not run it.
extern const QByteArray kCsvBom;
QString CsvField(const QVariant& value);
QByteArray CsvRecord(const QVariantList& values);

// Writes what a locator finds for a text to a CSV file, a step at a time, so that the caller
// can keep a window live and show how far it got: first the matches are counted, then written a
// page at a time, straight from the database; memory stays the same however many there are.
// The file is written under a temporary name beside it and takes its name only when complete:
// an export that is cancelled (destroyed before the end) or fails leaves no file behind, and an
// existing file of that name stays as it was until then.
class CsvExport {
 public:
  static constexpr int kPageRows = 1000;
  static constexpr int kCountStep = 5000;

  // Exports the matches of `text` with `header` as the first record; `locator`'s rows are the
  // records, read `pageRows` at a time. Raises orvo::Error when the file cannot be created.
  CsvExport(Locator& locator, QString text, const QStringList& header, const QString& path,
            int pageRows = kPageRows);
  ~CsvExport();

  // Does the next step; false once everything is written and the file has its name. Raises
  // orvo::Error saying why the export failed.
  bool Step();
  // Matches counted so far, and whether that is all of them.
  qint64 Total() const { return total_; }
  bool Counted() const { return counted_; }
  qint64 Written() const { return written_; }

 private:
  void Write(const QByteArray& bytes);
  [[noreturn]] void Fail(const QString& what);

  Locator& locator_;
  QString text_;
  QString path_;
  int pageRows_;
  std::unique_ptr<QSaveFile> file_;
  LocatePosition at_;
  bool counted_ = false;
  bool done_ = false;
  qint64 total_ = 0;
  qint64 written_ = 0;
};

}  // namespace data
