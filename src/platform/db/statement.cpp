/*
 * Prepares one Firebird statement on an attachment and moves values through its input and output
 * messages. The constructor prepares the text, describes every input and output slot (type, scale,
 * length, character set, offsets) and builds the column definitions from the output slots. Run
 * binds a list of values into the input buffer, then either executes once or opens a cursor. It
 * turns each returned row into field values and, on request, into StoredValue copies of the raw
 * bytes. A StoredValue bound back into a slot of the same kind is copied byte for byte, with no
 * conversion; every conversion failure raises orvo::DatabaseError.
 */
#include "platform/db/statement.h"

#include <ibase.h>

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/charset.h"
#include "platform/db/storedvalue.h"
#include "platform/error.h"

namespace db::fb {

using Firebird::IStatus;

namespace {

using charset::kOctets;

// Both sets are also checked by character count in CheckFits, since a slot reserves several bytes
// per character and plain ASCII text fits in its bytes long past the declared width.
bool IsUtf8(unsigned id) { return id == charset::kUtf8 || id == charset::kUnicodeFss; }

// Being [[noreturn]], it lets the value-returning lambdas below end without a return of their own.
[[noreturn]] void Refuse(const QString& message) { throw orvo::DatabaseError(message); }

// kPowers[p] is 10 to the power p, for p from 0 to 18, the largest power of ten a qint64 holds; it
// is indexed by the number of decimal places.
const qint64 kPowers[] = {1LL,
                          10LL,
                          100LL,
                          1000LL,
                          10000LL,
                          100000LL,
                          1000000LL,
                          10000000LL,
                          100000000LL,
                          1000000000LL,
                          10000000000LL,
                          100000000000LL,
                          1000000000000LL,
                          10000000000000LL,
                          100000000000000LL,
                          1000000000000000LL,
                          10000000000000000LL,
                          100000000000000000LL,
                          1000000000000000000LL};

// A number with `-scale` decimal places as the integer Firebird stores, from a text, an integer
// or a floating-point value.
qint64 Scaled(const QVariant& value, int scale, qint64 low, qint64 high) {
  // Firebird scales are zero or negative: NUMERIC(9,2) has scale -2, hence two places and a stored
  // integer of 100 per unit.
  const int places = -scale;
  if (places < 0 || places > 18) Refuse(QStringLiteral("Escala numérica não suportada: %1").arg(scale));
  auto outOfRange = [&]() -> qint64 {
    Refuse(QStringLiteral("O valor %1 está fora da faixa do parâmetro").arg(value.toString()));
  };
  const int id = value.typeId();
  if (id == QMetaType::QString || id == QMetaType::QByteArray) {
    // Sign, integer digits and a fraction after one point or comma; exponents and thousand
    // separators, as in '1.234,56', do not match and are refused.
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const QString text = value.toString().trimmed();
    const auto m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
      Refuse(QStringLiteral("\"%1\" não é um número válido").arg(text));
    // The fraction is cut or zero-padded to places and appended to the integer digits, then
    // rounded on the first dropped digit, half away from zero because the sign is applied after:
    // '12,345' at two places gives '1234', the '5' rounds it to 1235, stored for 12.35.
    QString digits = m.captured(2) + m.captured(3).left(places).leftJustified(places, '0');
    const bool roundUp = m.captured(3).size() > places && m.captured(3)[places] >= '5';
    bool ok = false;
    // Digits are empty only for text such as '.7' at zero places, which gives 0 and then 1 by
    // rounding; more digits than a qint64 holds fail toLongLong and count as out of range.
    qint64 n = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    if (!digits.isEmpty() && !ok) return outOfRange();
    if (roundUp) ++n;
    if (m.captured(1) == QLatin1String("-")) n = -n;
    if (n < low || n > high) return outOfRange();
    return n;
  }
  if (id == QMetaType::Double || id == QMetaType::Float) {
    // The product keeps the double's binary error, so a value that should end in exactly a half
    // may fall just under it and round down.
    const double d = std::round(value.toDouble() * double(kPowers[places]));
    if (!std::isfinite(d) || d < double(low) || d > double(high)) return outOfRange();
    return qint64(d);
  }
  bool ok = false;
  const qint64 n = value.toLongLong(&ok);
  if (!ok) Refuse(QStringLiteral("\"%1\" não é um número válido").arg(value.toString()));
  // Dividing the bounds before multiplying keeps the multiplication from overflowing: for a
  // SQL_SHORT at scale -2, 400 exceeds 32767 / 100 = 327 and is refused.
  if (places > 0 && (n > high / kPowers[places] || n < low / kPowers[places])) return outOfRange();
  const qint64 scaled = n * kPowers[places];
  if (scaled < low || scaled > high) return outOfRange();
  return scaled;
}

QDate DateOf(const QVariant& value) {
  QDate d;
  if (value.typeId() == QMetaType::QDate) {
    d = value.toDate();
  } else if (value.typeId() == QMetaType::QDateTime) {
    d = value.toDateTime().date();
  } else {
    const QString text = value.toString().trimmed();
    // Day-first text is tried before ISO, and the ISO try reads only the first ten characters, so
    // a date followed by a time still yields its date.
    d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) d = QDate::fromString(text.left(10), Qt::ISODate);
  }
  if (!d.isValid()) Refuse(QStringLiteral("\"%1\" não é uma data válida").arg(value.toString()));
  return d;
}

QTime TimeOf(const QVariant& value) {
  QTime t;
  if (value.typeId() == QMetaType::QTime)
    t = value.toTime();
  else if (value.typeId() == QMetaType::QDateTime)
    t = value.toDateTime().time();
  else
    t = TimeFromText(value.toString());
  if (!t.isValid()) Refuse(QStringLiteral("\"%1\" não é uma hora válida").arg(value.toString()));
  return t;
}

QDateTime DateTimeOf(const QVariant& value) {
  QDateTime dt;
  if (value.typeId() == QMetaType::QDateTime) {
    dt = value.toDateTime();
  } else if (value.typeId() == QMetaType::QDate) {
    dt = DateOf(value).startOfDay();
  } else {
    // A date alone is that day's start.
    dt = DateTimeFromText(value.toString());
    // Only text of at most ten characters falls back to a bare date, so a longer text that
    // DateTimeFromText rejects is refused rather than cut to its date.
    if (!dt.isValid() && value.toString().trimmed().size() <= 10) dt = DateOf(value).startOfDay();
  }
  if (!dt.isValid() || !dt.time().isValid())
    Refuse(QStringLiteral("\"%1\" não é uma data e hora válida").arg(value.toString()));
  return dt;
}

// Firebird time fractions are ten-thousandths of a second, so milliseconds are multiplied by 10.
ISC_TIME EncodeTime(const QTime& t) {
  return fb::Util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                unsigned(t.msec()) * 10);
}

QTime DecodeTime(ISC_TIME time) {
  unsigned h = 0, m = 0, s = 0, fractions = 0;
  fb::Util()->decodeTime(time, &h, &m, &s, &fractions);
  // Dividing by 10 drops the last digit: 1234 fractions read as 123 ms.
  return QTime(int(h), int(m), int(s), int(fractions / 10));
}

QDate DecodeDate(ISC_DATE date) {
  unsigned y = 0, m = 0, d = 0;
  fb::Util()->decodeDate(date, &y, &m, &d);
  return QDate(int(y), int(m), int(d));
}

ISC_DATE EncodeDate(const QDate& d) {
  return fb::Util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// IsText includes blobs, for the rule in Bind that an empty text is a value; IsCharacters covers
// only the two types whose bytes PutText writes.
bool IsText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB; }
bool IsCharacters(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// The size of a value of a fixed-size type in a message; 0 for the others.
unsigned FixedSize(unsigned type) {
  // Text, blob and null slots give 0, because their size comes from the message (a length prefix,
  // the declared length, the blob content); PutStored takes 0 as no byte-for-byte copy.
  switch (type) {
    case SQL_SHORT:
      return sizeof(ISC_SHORT);
    case SQL_LONG:
      return sizeof(ISC_LONG);
    case SQL_INT64:
      return sizeof(ISC_INT64);
    case SQL_FLOAT:
      return sizeof(float);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return sizeof(double);
    case SQL_TYPE_DATE:
      return sizeof(ISC_DATE);
    case SQL_TYPE_TIME:
      return sizeof(ISC_TIME);
    case SQL_TIMESTAMP:
      return sizeof(ISC_TIMESTAMP);
    case SQL_BOOLEAN:
      return sizeof(FB_BOOLEAN);
    default:
      return 0;
  }
}

// Scaled integers become Float fields because NaturalOf gives them as doubles; booleans become
// Integer fields holding 0 or 1; OCTETS text becomes a Blob field because its value is a
// QByteArray; unknown types show as String.
FieldType TypeOf(unsigned type, int scale, unsigned charset) {
  switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
      return scale == 0 ? FieldType::Integer : FieldType::Float;
    case SQL_INT64:
      return scale == 0 ? FieldType::LargeInt : FieldType::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return FieldType::Float;
    case SQL_TYPE_DATE:
      return FieldType::Date;
    case SQL_TYPE_TIME:
      return FieldType::Time;
    case SQL_TIMESTAMP:
      return FieldType::DateTime;
    case SQL_BLOB:
      return FieldType::Blob;
    case SQL_BOOLEAN:
      return FieldType::Integer;
    case SQL_TEXT:
    case SQL_VARYING:
      return charset == kOctets ? FieldType::Blob : FieldType::String;
    default:
      return FieldType::String;
  }
}

// Copies the bytes into a T, so data needs no particular alignment.
template <typename T>
T Load(const char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// A value as the fields take it, from its bytes as the engine delivers them (a text without its
// length prefix, a blob's content).
QVariant NaturalOf(unsigned type, int scale, unsigned charset, int subType, const char* data,
                   qsizetype size) {
  // A scaled value is divided back into a double: an ISC_LONG of 12345 at scale -2 gives 123.45.
  // Unscaled SQL_SHORT and SQL_LONG give int; SQL_INT64 gives qlonglong.
  auto scaled = [&](qint64 n) {
    if (scale == 0) return type == SQL_INT64 ? QVariant(qlonglong(n)) : QVariant(int(n));
    return QVariant(double(n) / double(kPowers[std::min(18, -scale)]));
  };
  switch (type) {
    case SQL_VARYING:
      return charset == kOctets ? QVariant(QByteArray(data, size))
                                : QVariant(charset::Decode(data, size, charset));
    case SQL_TEXT: {
      if (charset == kOctets) return QByteArray(data, size);
      // Fixed-width text comes padded with blanks to its width; the blanks are no part of the
      // value (the database ignores them when it compares), so a field shows the text alone.
      while (size > 0 && data[size - 1] == ' ') --size;
      return charset::Decode(data, size, charset);
    }
    case SQL_SHORT:
      return scaled(Load<ISC_SHORT>(data));
    case SQL_LONG:
      return scaled(Load<ISC_LONG>(data));
    case SQL_INT64:
      return scaled(Load<ISC_INT64>(data));
    case SQL_FLOAT:
      return double(Load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Load<double>(data);
    case SQL_TYPE_DATE:
      return DecodeDate(Load<ISC_DATE>(data));
    case SQL_TYPE_TIME:
      return DecodeTime(Load<ISC_TIME>(data));
    case SQL_TIMESTAMP: {
      const auto ts = Load<ISC_TIMESTAMP>(data);
      return QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
      // Given as 1 or 0, to match the Integer field type that TypeOf assigns to booleans.
      return Load<FB_BOOLEAN>(data) ? 1 : 0;
    case SQL_BLOB:
      // Subtype 1 is text and is decoded in the slot's character set; any other subtype stays as
      // bytes.
      return subType == 1 ? QVariant(charset::Decode(data, size, charset)) : QVariant(QByteArray(data, size));
    default:
      return {};  // SQL_NULL and what this layer does not read: no value
  }
}

// A text as the bytes of the parameter's character set, refused with the reason when it has a
// character the set lacks or is too long for the parameter.
QByteArray EncodeText(const QVariant& value, const Statement::Slot& s) {
  // A QByteArray counts as already encoded and skips the character-set check; CheckFits still
  // limits its length.
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  const QString text = value.toString();
  std::optional<QByteArray> bytes = charset::Encode(text, s.charset);
  if (!bytes) {
    // The set is tried one QChar at a time only to name the first character it lacks in the
    // message, which shows at most 40 characters of the text.
    QString missing;
    for (QChar c : text)
      if (!charset::Encode(QString(c), s.charset)) {
        missing = c;
        break;
      }
    Refuse(
        QStringLiteral("O texto \"%1\" tem o caractere \"%2\", que o conjunto de caracteres %3 não comporta")
            .arg(text.left(40), missing, charset::NameOf(s.charset)));
  }
  return *bytes;
}

void CheckFits(const QByteArray& bytes, const QVariant& value, const Statement::Slot& s) {
  // chars is the declared width in characters. When BytesPerChar gives 4, a 40-byte slot takes 10
  // characters, so an 11-character ASCII text passes the byte check at 11 bytes but is refused by
  // the character count.
  const unsigned chars = s.length / unsigned(charset::BytesPerChar(s.charset));
  const bool tooLong =
      unsigned(bytes.size()) > s.length || (IsUtf8(s.charset) && value.typeId() == QMetaType::QString &&
                                            charset::CharCount(value.toString()) > qsizetype(chars));
  if (tooLong)
    Refuse(QStringLiteral("O texto \"%1\" é longo demais: cabem %2 caracteres")
               .arg(value.toString().left(40))
               .arg(chars));
}

template <typename T>
T& At(std::vector<unsigned char>& buffer, unsigned offset) {
  return *reinterpret_cast<T*>(buffer.data() + offset);
}

// Puts text bytes into a text slot: a varying one takes their length, a fixed-width one is
// padded (with blanks; binary text with zero bytes).
void PutText(std::vector<unsigned char>& buffer, const Statement::Slot& s, const QByteArray& bytes) {
  // Callers ensure the bytes fit s.length, through CheckFits or the size check in PutStored. A
  // varying slot takes a two-byte length, then the bytes.
  if (s.type == SQL_VARYING) {
    At<ISC_USHORT>(buffer, s.offset) = ISC_USHORT(bytes.size());
    std::memcpy(buffer.data() + s.offset + sizeof(ISC_USHORT), bytes.constData(), size_t(bytes.size()));
  } else {
    std::memset(buffer.data() + s.offset, s.charset == kOctets ? 0 : ' ', s.length);
    std::memcpy(buffer.data() + s.offset, bytes.constData(), size_t(bytes.size()));
  }
}

// Binds a value as read into a slot of its own kind, byte for byte; false when the slot is of
// another type, scale or character set.
bool PutStored(std::vector<unsigned char>& buffer, const Statement::Slot& s, const StoredValue& v) {
  // Either text type takes the other's bytes, such as a CHAR value read back into a VARCHAR
  // parameter, provided the character set matches and the bytes, padding included, fit the slot.
  if (IsCharacters(s.type) && IsCharacters(v.type)) {
    if (v.charset != s.charset || unsigned(v.bytes.size()) > s.length) return false;
    PutText(buffer, s, v.bytes);
    return true;
  }
  const unsigned size = FixedSize(s.type);
  // Numbers, dates, times and booleans must match in type, scale and exact byte size; blobs and
  // any mismatch give false and are converted instead.
  if (size == 0 || v.type != s.type || v.scale != s.scale || unsigned(v.bytes.size()) != size) return false;
  std::memcpy(buffer.data() + s.offset, v.bytes.constData(), size);
  return true;
}

}  // namespace

// free reports through a QuietStatus, and the pointer is given up with release() only after a free
// that succeeded.
Statement::Handle::~Handle() {
  if (!get()) return;
  QuietStatus status;
  get()->free(status.get());
  if (!status.Failed()) release();  // freeing it let go of the interface too
}

Statement::Statement(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     const QByteArray& sql, unsigned charset) {
  Status status;
  // Prepared in dialect 3 with metadata prefetched, so the type, flags and both message layouts
  // read below come with the prepare.
  statement_.reset(attachment->prepare(status.get(), transaction, unsigned(sql.size()), sql.constData(),
                                       SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
  type_ = statement_->getType(status.get());
  // This flag decides in Run between a single execute and a cursor.
  hasCursor_ = (statement_->getFlags(status.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
  inMeta_.reset(statement_->getInputMetadata(status.get()));
  outMeta_.reset(statement_->getOutputMetadata(status.get()));
  in_ = Describe(inMeta_.get());
  out_ = Describe(outMeta_.get());
  // Each buffer holds at least one byte, so data() is a usable pointer even for a statement with
  // no parameters or no columns.
  inBuffer_.assign(std::max(1u, inMeta_->getMessageLength(status.get())), 0);
  outBuffer_.assign(std::max(1u, outMeta_->getMessageLength(status.get())), 0);
  // Names come in the connection's character set.
  auto name = [charset](const char* text) {
    return charset::Decode(text, qsizetype(std::strlen(text)), charset);
  };
  for (unsigned i = 0; i < out_.size(); ++i) {
    const Slot& s = out_[i];
    ColumnDef c;
    c.name = name(outMeta_->getAlias(status.get(), i));
    c.column = name(outMeta_->getField(status.get(), i));
    c.relation = name(outMeta_->getRelation(status.get(), i));
    // An empty alias falls back to the field name.
    if (c.name.isEmpty()) c.name = c.column;
    c.type = TypeOf(s.type, s.scale, s.charset);
    c.charset = s.charset;
    // byteLength is the slot's length in bytes. size, in characters, is set only for String
    // fields: 40 bytes at 4 bytes per character gives 10.
    if (IsCharacters(s.type)) {
      c.byteLength = int(s.length);
      if (c.type == FieldType::String) c.size = int(s.length) / charset::BytesPerChar(s.charset);
    }
    columns_.push_back(std::move(c));
  }
}

Statement::~Statement() = default;

void Statement::Abandon() {
  statement_.reset();
  inMeta_.reset();
  outMeta_.reset();
}

bool Statement::ReadsOnly() const { return type_ == isc_info_sql_stmt_select; }

bool Statement::ChangesSchema() const { return type_ == isc_info_sql_stmt_ddl; }

std::vector<Statement::Slot> Statement::Describe(Firebird::IMessageMetadata* meta) {
  Status status;
  std::vector<Slot> described(meta->getCount(status.get()));
  for (unsigned i = 0; i < described.size(); ++i) {
    Slot& s = described[i];
    // The low bit of a Firebird type marks it nullable; clearing it leaves the plain type the
    // switches compare against.
    s.type = meta->getType(status.get(), i) & ~1u;
    s.scale = meta->getScale(status.get(), i);
    s.length = meta->getLength(status.get(), i);
    // A text's type names its collation in the high byte and its character set in the low one.
    s.charset = meta->getCharSet(status.get(), i) & 0xFFu;
    s.subType = meta->getSubType(status.get(), i);
    s.offset = meta->getOffset(status.get(), i);
    s.nullOffset = meta->getNullOffset(status.get(), i);
  }
  return described;
}

void Statement::Bind(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     const QVariantList& params) {
  // Values must match the markers one to one, in order.
  if (params.size() != qsizetype(in_.size()))
    Refuse(QStringLiteral("O comando espera %1 parâmetros e recebeu %2").arg(in_.size()).arg(params.size()));
  // Zeroing the buffer leaves nothing from the previous Run in slots that get no data.
  std::fill(inBuffer_.begin(), inBuffer_.end(), 0);
  for (size_t i = 0; i < in_.size(); ++i) {
    const Slot& s = in_[i];
    QVariant v = params[qsizetype(i)];
    // A value read from the database goes back exactly as read, with no rounding of scaled numbers
    // and no loss of CHAR padding or time fractions.
    if (v.metaType() == QMetaType::fromType<StoredValue>()) {
      const StoredValue stored = v.value<StoredValue>();
      if (PutStored(inBuffer_, s, stored)) {
        At<short>(inBuffer_, s.nullOffset) = 0;
        continue;
      }
      // Another kind of parameter: the value as a field holds it, converted as any other.
      v = NaturalOf(stored.type, stored.scale, stored.charset, 0, stored.bytes.constData(),
                    stored.bytes.size());
    }
    const bool emptyText = v.typeId() == QMetaType::QString && v.toString().isEmpty();
    // An empty text is a value for a text parameter and no value for any other.
    const bool null = !v.isValid() || v.isNull() || (emptyText && !IsText(s.type));
    // An indicator of -1 marks no value; 0 marks that the slot holds one.
    At<short>(inBuffer_, s.nullOffset) = null ? -1 : 0;
    if (null) continue;
    switch (s.type) {
      case SQL_VARYING:
      case SQL_TEXT: {
        const QByteArray bytes = EncodeText(v, s);
        CheckFits(bytes, v, s);
        PutText(inBuffer_, s, bytes);
        break;
      }
      case SQL_SHORT:
        // Whole-number slots pass through Scaled with their own type's range, so a value that does
        // not fit is refused, not cut.
        At<ISC_SHORT>(inBuffer_, s.offset) = ISC_SHORT(Scaled(v, s.scale, -32768, 32767));
        break;
      case SQL_LONG:
        At<ISC_LONG>(inBuffer_, s.offset) = ISC_LONG(
            Scaled(v, s.scale, std::numeric_limits<ISC_LONG>::min(), std::numeric_limits<ISC_LONG>::max()));
        break;
      case SQL_INT64:
        At<ISC_INT64>(inBuffer_, s.offset) =
            Scaled(v, s.scale, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        bool ok = false;
        // Text takes a comma as the decimal point; '1.234,5' becomes '1.234.5' and is refused.
        const double d = v.typeId() == QMetaType::QString
                             ? v.toString().trimmed().replace(',', '.').toDouble(&ok)
                             : v.toDouble(&ok);
        if (!ok) Refuse(QStringLiteral("\"%1\" não é um número válido").arg(v.toString()));
        if (s.type == SQL_FLOAT)
          At<float>(inBuffer_, s.offset) = float(d);
        else
          At<double>(inBuffer_, s.offset) = d;
        break;
      }
      case SQL_TYPE_DATE:
        At<ISC_DATE>(inBuffer_, s.offset) = EncodeDate(DateOf(v));
        break;
      case SQL_TYPE_TIME:
        At<ISC_TIME>(inBuffer_, s.offset) = EncodeTime(TimeOf(v));
        break;
      case SQL_TIMESTAMP: {
        const QDateTime dt = DateTimeOf(v);
        At<ISC_TIMESTAMP>(inBuffer_, s.offset) = {EncodeDate(dt.date()), EncodeTime(dt.time())};
        break;
      }
      case SQL_BOOLEAN:
        // QVariant::toBool reads the texts '0' and 'false' as false.
        At<FB_BOOLEAN>(inBuffer_, s.offset) = v.toBool() ? FB_TRUE : FB_FALSE;
        break;
      // A SQL_NULL slot has no data to write; only its indicator, set above, is sent.
      case SQL_NULL:
        break;
      case SQL_BLOB: {
        // Text blobs are encoded in the slot's character set; other blobs take the value's bytes.
        const QByteArray bytes = s.subType == 1 ? EncodeText(v, s) : v.toByteArray();
        Status status;
        ISC_QUAD id{};
        Owned<Firebird::IBlob> blob(attachment->createBlob(status.get(), transaction, &id, 0, nullptr));
        // Written in segments of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464.
        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
          const qsizetype n = std::min<qsizetype>(32768, bytes.size() - at);
          blob->putSegment(status.get(), unsigned(n), bytes.constData() + at);
        }
        blob->close(status.get());
        blob.release();  // closing it let go of the interface
        // The parameter carries the id of the blob just created in the statement's own
        // transaction.
        At<ISC_QUAD>(inBuffer_, s.offset) = id;
        break;
      }
      default:
        Refuse(QStringLiteral("Tipo de parâmetro não suportado: %1").arg(s.type));
    }
  }
}

void Statement::ReadRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                        std::vector<RowValues>* rows, std::vector<RowValues>* asRead) {
  // Each vector is sized only when asked for; a column whose null indicator is set stays an
  // invalid QVariant in both.
  RowValues row(rows ? qsizetype(out_.size()) : 0);
  RowValues stored(asRead ? qsizetype(out_.size()) : 0);
  for (size_t i = 0; i < out_.size(); ++i) {
    const Slot& s = out_[i];
    if (At<short>(outBuffer_, s.nullOffset)) continue;
    const char* data = reinterpret_cast<const char*>(outBuffer_.data() + s.offset);
    qsizetype size = FixedSize(s.type);
    QByteArray content;
    switch (s.type) {
      case SQL_VARYING:
        size = At<ISC_USHORT>(outBuffer_, s.offset);
        data += sizeof(ISC_USHORT);
        break;
      case SQL_TEXT:
        // Fixed-width text is taken at full length: the natural value drops the blank padding,
        // while the StoredValue keeps it, so PutStored can write it back unchanged.
        size = s.length;
        break;
      case SQL_BLOB: {
        ISC_QUAD id = At<ISC_QUAD>(outBuffer_, s.offset);
        Status status;
        Owned<Firebird::IBlob> blob(attachment->openBlob(status.get(), transaction, &id, 0, nullptr));
        char chunk[32768];
        for (;;) {
          unsigned n = 0;
          const int r = blob->getSegment(status.get(), sizeof chunk, chunk, &n);
          // RESULT_SEGMENT means the chunk held only part of a segment and more follows; any other
          // result, such as no more data, ends the read.
          if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
          content.append(chunk, int(n));
        }
        blob->close(status.get());
        blob.release();  // closing it let go of the interface
        data = content.constData();
        size = content.size();
        break;
      }
      default:
        break;
    }
    if (rows) row[qsizetype(i)] = NaturalOf(s.type, s.scale, s.charset, s.subType, data, size);
    if (asRead)
      stored[qsizetype(i)] =
          QVariant::fromValue(StoredValue{s.type, s.scale, s.charset, QByteArray(data, size)});
  }
  if (rows) rows->push_back(std::move(row));
  if (asRead) asRead->push_back(std::move(stored));
}

void Statement::Run(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                    const QVariantList& params, std::vector<RowValues>* rows,
                    std::vector<RowValues>* asRead) {
  Bind(attachment, transaction, params);
  Status status;
  // Rows are read only when a caller asked for them and the statement has output columns.
  const bool reading = (rows || asRead) && !out_.empty();
  // Without a cursor, as for an insert or update with RETURNING, one execute fills the output
  // message and at most one row is read.
  if (!hasCursor_) {
    statement_->execute(status.get(), transaction, inMeta_.get(), inBuffer_.data(), outMeta_.get(),
                        outBuffer_.data());
    if (reading) ReadRow(attachment, transaction, rows, asRead);
    return;
  }
  Owned<Firebird::IResultSet> cursor(
      statement_->openCursor(status.get(), transaction, inMeta_.get(), inBuffer_.data(), outMeta_.get(), 0));
  // When nothing is to be read, the cursor is opened and closed without a fetch.
  while (reading && cursor->fetchNext(status.get(), outBuffer_.data()) == IStatus::RESULT_OK)
    ReadRow(attachment, transaction, rows, asRead);
  cursor->close(status.get());
  cursor.release();  // closing it let go of the interface
}

// Records that the last execution of this statement inserted, updated or deleted, as the engine
// counts them.
quint64 Statement::AffectedRows() {
  Status status;
  return statement_->getAffectedRecords(status.get());
}

}  // namespace db::fb
