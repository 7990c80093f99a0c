/*
 * Converts values between what an operator types, what the program sets and what the database
 * returns, and the type a field declares. A field holds no value itself: reads ask the owning data
 * set for the value at the field's position in the current record, and writes pass through Convert
 * before the owner stores them, so stored values already have the field's type. Text is parsed
 * day-first, with ISO 8601 as the fallback, and a text that is not a value of the type raises
 * orvo::Error naming the field's display label.
 */
#include "platform/db/field.h"

#include "platform/db/dataset.h"
#include "platform/error.h"

namespace db {

namespace {
// Day-first form used both to parse typed dates and to print Date fields and dates written into
// text columns, so what is shown parses back.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
}

QTime TimeFromText(const QString& text) { return QTime::fromString(text.trimmed(), Qt::ISODateWithMs); }

// Tries the day-first form with seconds, then without, then ISO: a text with hours and minutes
// only fails the first format and matches the second.
QDateTime DateTimeFromText(const QString& text) {
  const QString t = text.trimmed();
  for (const QString& format : {QStringLiteral("dd/MM/yyyy HH:mm:ss"), QStringLiteral("dd/MM/yyyy HH:mm")})
    if (QDateTime dt = QDateTime::fromString(t, format); dt.isValid()) return dt;
  return QDateTime::fromString(t, Qt::ISODateWithMs);
}

Field::Field(DataSet* owner, QString fieldName, FieldType type, int size)
    : owner_(owner), fieldName_(std::move(fieldName)), type_(type), size_(size) {}

// Linear search of the owner's fields by pointer, -1 when the owner does not list this field;
// every read and write calls it, so each one costs a scan of the field list.
int Field::Index() const {
  for (int i = 0; i < owner_->FieldCount(); ++i)
    if (owner_->Fields(i) == this) return i;
  return -1;
}

// Notifies the owner only on a real change, so setting the current mask again sends nothing.
void Field::SetEditMask(const QString& mask) {
  if (mask == editMask_) return;
  editMask_ = mask;
  owner_->NotifyFieldChanged(this);
}

bool Field::IsNull() const { return AsVariant().isNull(); }

QVariant Field::AsVariant() const { return owner_->Value(Index()); }

QString Field::AsString() const { return TextOf(AsVariant()); }

// Parses the value's text rather than using QVariant's own conversion, so any value whose trimmed
// text is an integer is accepted: " 42 " gives 42, "4.2" raises, and a null reads as 0.
qint64 Field::AsLargeInt() const {
  const QVariant v = AsVariant();
  if (v.isNull()) return 0;
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  if (!ok) throw orvo::Error(QStringLiteral("\"%1\" não é um valor inteiro válido").arg(v.toString()));
  return n;
}

// Narrows with a range check instead of truncating: 3000000000 passes AsLargeInt but raises here.
int Field::AsInteger() const {
  const qint64 n = AsLargeInt();
  if (n < INT32_MIN || n > INT32_MAX)
    throw orvo::Error(QStringLiteral("%1 está fora da faixa de um inteiro").arg(n));
  return int(n);
}

// A null reads as an invalid QDate; anything else goes through Convert, so a text that is no date
// raises.
QDate Field::AsDate() const {
  const QVariant v = AsVariant();
  if (v.isNull()) return {};
  return Convert(v).toDate();
}

// Converts before storing, so an empty text becomes null and a bad text raises before the record
// changes; the typed setters below all route here.
void Field::SetAsVariant(const QVariant& value) { owner_->SetValue(Index(), Convert(value)); }
void Field::SetAsString(const QString& value) { SetAsVariant(value); }
void Field::SetAsInteger(int value) { SetAsVariant(value); }
void Field::SetAsDate(const QDate& value) { SetAsVariant(value); }
// Stores null directly, with no conversion.
void Field::Clear() { owner_->SetValue(Index(), QVariant()); }

// Null, invalid and empty text all collapse to null before the type switch, so no parser sees an
// empty string; text is trimmed and parsed, other types use QVariant's conversion.
QVariant Field::Convert(const QVariant& value) const {
  if (value.isNull() || !value.isValid()) return {};
  const bool isText = value.typeId() == QMetaType::QString;
  if (isText && value.toString().isEmpty()) return {};
  auto refuse = [&](const QString& kind) -> QVariant {
    throw orvo::Error(QStringLiteral("\"%1\" não é %2 válido para o campo \"%3\"")
                          .arg(value.toString(), kind, DisplayLabel()));
  };
  bool ok = true;
  switch (type_) {
    case FieldType::String:
    case FieldType::Blob:
      // A date put into a text column keeps the day-first form rather than Qt's ISO text.
      if (value.typeId() == QMetaType::QDate) return value.toDate().toString(kDateFormat);
      return value.toString();
    case FieldType::Integer: {
      // Parsed as 64 bits and then range-checked, so "2147483648" is refused rather than wrapping
      // around.
      const qint64 n = isText ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
      if (!ok || n < INT32_MIN || n > INT32_MAX) return refuse(QStringLiteral("um inteiro"));
      return QVariant(int(n));
    }
    case FieldType::LargeInt: {
      const qint64 n = isText ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
      if (!ok) return refuse(QStringLiteral("um inteiro"));
      return QVariant(n);
    }
    case FieldType::Float: {
      // A comma is taken as the decimal separator, "3,5" giving 3.5; the replace works on a copy
      // of the text.
      const double d =
          isText ? QString(value.toString()).replace(',', '.').toDouble(&ok) : value.toDouble(&ok);
      if (!ok) return refuse(QStringLiteral("um número"));
      return QVariant(d);
    }
    case FieldType::Date: {
      if (value.typeId() == QMetaType::QDate) return value;
      // A date and time keeps only its date.
      if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
      QDate d = QDate::fromString(value.toString().trimmed(), kDateFormat);
      if (!d.isValid()) d = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
      if (!d.isValid()) return refuse(QStringLiteral("uma data"));
      return d;
    }
    case FieldType::Time: {
      const QTime t = value.typeId() == QMetaType::QTime ? value.toTime() : TimeFromText(value.toString());
      if (!t.isValid()) return refuse(QStringLiteral("uma hora"));
      return t;
    }
    case FieldType::DateTime: {
      const QDateTime dt = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                           : value.typeId() == QMetaType::QDate   ? value.toDate().startOfDay()
                                                                  : DateTimeFromText(value.toString());
      if (!dt.isValid()) return refuse(QStringLiteral("uma data e hora"));
      return dt;
    }
  }
  return value;
}

// Differs from Convert only for an empty text in a String or Blob field, which is kept so an empty
// string read from the database does not turn into null; other types still read empty text as
// null.
QVariant Field::FromSource(const QVariant& value) const {
  const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
  if (emptyText && (type_ == FieldType::String || type_ == FieldType::Blob)) return value;
  return Convert(value);
}

// Date and DateTime print day-first, matching what Convert parses back; other types use QVariant's
// text, so a Float prints with a dot.
QString Field::TextOf(const QVariant& value) const {
  if (value.isNull() || !value.isValid()) return {};
  switch (type_) {
    case FieldType::Date:
      return value.toDate().toString(kDateFormat);
    case FieldType::DateTime:
      return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
      return value.toString();
  }
}

}  // namespace db
