/*
 * Writes a search result to a CSV file in UTF-8 with ";" between fields and Brazilian dates and
 * decimals. CsvExport works in steps so the caller can show progress: it first counts the matching
 * rows in chunks through the Locator, then writes them page by page, and the target file is
 * replaced only when the last page is committed. Any failure cancels the pending file and raises
 * orvo::Error in the operator's words; destroying an unfinished export also cancels it.
 */
#include "data/export.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "platform/error.h"

namespace data {

const QByteArray kCsvBom("\xEF\xBB\xBF");

QString CsvField(const QVariant& value) {
  if (value.isNull()) return {};
  QString text;
  bool plainText = false;
  switch (value.typeId()) {
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
      return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
      // Fifteen significant digits with a comma as decimal mark: 2.5 gives "2,5".
      return QString::number(value.toDouble(), 'g', 15).replace('.', ',');
    case QMetaType::QString:
      plainText = true;
      text = value.toString();
      break;
    default:
      text = value.toString();
      break;
  }
  // A text starting with one of these would be taken as a formula by a spreadsheet, so it is
  // quoted with an apostrophe in front: "=1+1" becomes "'=1+1" in quotes. Only string values are
  // checked, so a negative number stays a number.
  static const QString formula = QStringLiteral("=+-@\t\r");
  const bool likeFormula = plainText && !text.isEmpty() && formula.contains(text.front());
  if (!likeFormula && !text.contains(';') && !text.contains('"') && !text.contains('\n') &&
      !text.contains('\r'))
    return text;
  // Inner quotes are doubled: a;"b is written as "a;""b".
  text.replace('"', QStringLiteral("\"\""));
  return QStringLiteral("\"%1%2\"").arg(likeFormula ? QStringLiteral("'") : QString(), text);
}

QByteArray CsvRecord(const QVariantList& values) {
  QStringList fields;
  fields.reserve(values.size());
  for (const QVariant& v : values) fields << CsvField(v);
  // Every record, the header included, ends with CR LF.
  return fields.join(';').toUtf8() + "\r\n";
}

namespace {

// Why a file could not be written, in the operator's words.
QString Reason(const QFileDevice& file) {
  switch (file.error()) {
    case QFileDevice::PermissionsError:
      return QStringLiteral("sem permissão para gravar na pasta");
    case QFileDevice::ResourceError:
      return QStringLiteral("não há espaço no disco");
    case QFileDevice::OpenError:
      return QStringLiteral("a pasta não existe ou não aceita arquivos");
    default:
      return file.errorString();
  }
}

}  // namespace

CsvExport::CsvExport(Locator& locator, QString text, const QStringList& header, const QString& path,
                     int pageRows)
    : locator_(locator),
      text_(std::move(text)),
      path_(path),
      pageRows_(pageRows),
      file_(std::make_unique<QSaveFile>(path)) {
  // Without a directory write-through fallback: the file appears complete or not at all.
  file_->setDirectWriteFallback(false);
  if (!file_->open(QIODevice::WriteOnly)) Fail(QStringLiteral("criar"));
  QVariantList titles;
  for (const QString& h : header) titles << h;
  Write(kCsvBom + CsvRecord(titles));
}

CsvExport::~CsvExport() {
  // done_ is set only after the commit, so an export abandoned midway, for instance by an
  // exception between steps, leaves any earlier file at the path untouched.
  if (file_ && !done_) file_->cancelWriting();
}

void CsvExport::Fail(const QString& what) {
  const QString reason = Reason(*file_);
  file_->cancelWriting();
  throw orvo::Error(QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3.")
                        .arg(what, QDir::toNativeSeparators(path_), reason));
}

void CsvExport::Write(const QByteArray& bytes) {
  if (file_->write(bytes) != bytes.size()) Fail(QStringLiteral("gravar"));
}

// Each call does one unit of work and returns true while more remain. Counting calls add up to
// kCountStep rows each until a shorter count ends the counting and sets at_ back to the start; a
// total that is an exact multiple of kCountStep takes one more call that counts 0. Writing calls
// then fetch one page of pageRows_ rows from where the last one ended.
bool CsvExport::Step() {
  if (done_) return false;
  if (!counted_) {
    const qint64 n = locator_.Count(text_, kCountStep, at_, &at_);
    total_ += n;
    if (n < kCountStep) {
      counted_ = true;
      at_ = {};
    }
    return true;
  }
  const LocatePage page = locator_.Page(text_, at_, pageRows_);
  QByteArray chunk;
  for (const QVariantList& row : page.rows) chunk += CsvRecord(row);
  Write(chunk);
  written_ += qint64(page.rows.size());
  // Desks may add users while the export runs.
  total_ = std::max(total_, written_);
  at_ = page.next;
  if (!page.end) return true;
  // commit puts the complete file in place of the target; only then is the export done, and any
  // later call returns false at once.
  if (!file_->commit()) Fail(QStringLiteral("gravar"));
  done_ = true;
  return false;
}

}  // namespace data
