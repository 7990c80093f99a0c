#include "platform/db/statement.h"

#include <ibase.h>

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/error.h"

namespace db::fb {

using Firebird::IStatus;

namespace {

// Bytes a character can take in a Firebird character set.
int BytesPerChar(unsigned charset) {
  switch (charset) {
    case 3:  // UNICODE_FSS
      return 3;
    case 4:   // UTF8
    case 69:  // GB18030
      return 4;
    case 5:
    case 6:
    case 44:
    case 56:
    case 57:
    case 67:
    case 68:  // SJIS, EUCJ, KSC, BIG5, GB...
      return 2;
    default:
      return 1;
  }
}

bool IsUtf8(unsigned charset) { return charset == 3 || charset == 4; }
constexpr unsigned kOctets = 1;

QString DecodeText(const char* data, int size, unsigned charset) {
  if (IsUtf8(charset)) return QString::fromUtf8(data, size);
  if (charset == 0) {  // NONE: the bytes as stored; most often UTF-8 after all
    const QByteArray bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    if (!text.contains(QChar::ReplacementCharacter)) return text;
  }
  return QString::fromLatin1(data, size);
}

QByteArray EncodeText(const QVariant& value, unsigned charset) {
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  const QString text = value.toString();
  if (IsUtf8(charset) || charset == 0) return text.toUtf8();
  return text.toLatin1();
}

[[noreturn]] void Refuse(const QString& message) { throw orvo::DatabaseError(message); }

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
  const int places = -scale;
  if (places < 0 || places > 18) Refuse(QStringLiteral("Escala numérica não suportada: %1").arg(scale));
  auto outOfRange = [&]() -> qint64 {
    Refuse(QStringLiteral("O valor %1 está fora da faixa do parâmetro").arg(value.toString()));
  };
  const int id = value.typeId();
  if (id == QMetaType::QString || id == QMetaType::QByteArray) {
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const QString text = value.toString().trimmed();
    const auto m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
      Refuse(QStringLiteral("\"%1\" não é um número válido").arg(text));
    QString digits = m.captured(2) + m.captured(3).left(places).leftJustified(places, '0');
    const bool roundUp = m.captured(3).size() > places && m.captured(3)[places] >= '5';
    bool ok = false;
    qint64 n = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    if (!digits.isEmpty() && !ok) return outOfRange();
    if (roundUp) ++n;
    if (m.captured(1) == QLatin1String("-")) n = -n;
    if (n < low || n > high) return outOfRange();
    return n;
  }
  if (id == QMetaType::Double || id == QMetaType::Float) {
    const double d = std::round(value.toDouble() * double(kPowers[places]));
    if (!std::isfinite(d) || d < double(low) || d > double(high)) return outOfRange();
    return qint64(d);
  }
  bool ok = false;
  const qint64 n = value.toLongLong(&ok);
  if (!ok) Refuse(QStringLiteral("\"%1\" não é um número válido").arg(value.toString()));
  if (places > 0 && (n > high / kPowers[places] || n < low / kPowers[places])) return outOfRange();
  const qint64 scaled = n * kPowers[places];
  if (scaled < low || scaled > high) return outOfRange();
  return scaled;
}

QDate DateOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
  const QString text = value.toString().trimmed();
  QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) d = QDate::fromString(text.left(10), Qt::ISODate);
  if (!d.isValid()) Refuse(QStringLiteral("\"%1\" não é uma data válida").arg(text));
  return d;
}

QTime TimeOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QTime) return value.toTime();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().time();
  const QTime t = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
  if (!t.isValid()) Refuse(QStringLiteral("\"%1\" não é uma hora válida").arg(value.toString()));
  return t;
}

QDateTime DateTimeOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (value.typeId() == QMetaType::QDate) return value.toDate().startOfDay();
  const QString text = value.toString().trimmed();
  QDateTime dt = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!dt.isValid()) return DateOf(value).startOfDay();
  return dt;
}

ISC_TIME EncodeTime(const QTime& t) {
  return fb::Util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                unsigned(t.msec()) * 10);
}

QTime DecodeTime(ISC_TIME time) {
  unsigned h = 0, m = 0, s = 0, fractions = 0;
  fb::Util()->decodeTime(time, &h, &m, &s, &fractions);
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

bool IsText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB; }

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

template <typename T>
T& At(std::vector<unsigned char>& buffer, unsigned offset) {
  return *reinterpret_cast<T*>(buffer.data() + offset);
}

}  // namespace

Statement::Statement(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     const QByteArray& sql) {
  Status status;
  statement_ = attachment->prepare(status.get(), transaction, unsigned(sql.size()), sql.constData(),
                                   SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  if (status.Failed()) Raise(status.raw());
  type_ = statement_->getType(status.get());
  hasCursor_ = (statement_->getFlags(status.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
  inMeta_ = statement_->getInputMetadata(status.get());
  outMeta_ = statement_->getOutputMetadata(status.get());
  if (status.Failed()) {
    const QString why = Explain(status.raw());
    Abandon();
    throw orvo::DatabaseError(why);
  }
  in_ = Describe(inMeta_, status);
  out_ = Describe(outMeta_, status);
  inBuffer_.assign(std::max(1u, inMeta_->getMessageLength(status.get())), 0);
  outBuffer_.assign(std::max(1u, outMeta_->getMessageLength(status.get())), 0);
  for (unsigned i = 0; i < out_.size(); ++i) {
    const Slot& s = out_[i];
    QString name = QString::fromUtf8(outMeta_->getAlias(status.get(), i));
    if (name.isEmpty()) name = QString::fromUtf8(outMeta_->getField(status.get(), i));
    const FieldType type = TypeOf(s.type, s.scale, s.charset);
    const int size = (s.type == SQL_TEXT || s.type == SQL_VARYING) && type == FieldType::String
                         ? int(s.length) / BytesPerChar(s.charset)
                         : 0;
    columns_.push_back({name, type, size});
  }
}

Statement::~Statement() {
  if (!statement_) return;
  Status status;
  statement_->free(status.get());
  if (status.Failed()) statement_->release();
  statement_ = nullptr;
  Abandon();
}

void Statement::Abandon() {
  if (statement_) statement_->release();
  if (inMeta_) inMeta_->release();
  if (outMeta_) outMeta_->release();
  statement_ = nullptr;
  inMeta_ = outMeta_ = nullptr;
}

bool Statement::ReadsOnly() const { return type_ == isc_info_sql_stmt_select; }

bool Statement::ChangesSchema() const { return type_ == isc_info_sql_stmt_ddl; }

std::vector<Statement::Slot> Statement::Describe(Firebird::IMessageMetadata* meta, Status& status) {
  std::vector<Slot> described(meta->getCount(status.get()));
  for (unsigned i = 0; i < described.size(); ++i) {
    Slot& s = described[i];
    s.type = meta->getType(status.get(), i) & ~1u;
    s.scale = meta->getScale(status.get(), i);
    s.length = meta->getLength(status.get(), i);
    s.charset = meta->getCharSet(status.get(), i);
    s.subType = meta->getSubType(status.get(), i);
    s.offset = meta->getOffset(status.get(), i);
    s.nullOffset = meta->getNullOffset(status.get(), i);
  }
  if (status.Failed()) Raise(status.raw());
  return described;
}

void Statement::Bind(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     const QVariantList& params) {
  if (params.size() != qsizetype(in_.size()))
    Refuse(QStringLiteral("O comando espera %1 parâmetros e recebeu %2").arg(in_.size()).arg(params.size()));
  std::fill(inBuffer_.begin(), inBuffer_.end(), 0);
  for (size_t i = 0; i < in_.size(); ++i) {
    const Slot& s = in_[i];
    const QVariant& v = params[qsizetype(i)];
    const bool emptyText = v.typeId() == QMetaType::QString && v.toString().isEmpty();
    // An empty text is a value for a text parameter and no value for any other.
    const bool null = !v.isValid() || v.isNull() || (emptyText && !IsText(s.type));
    At<short>(inBuffer_, s.nullOffset) = null ? -1 : 0;
    if (null) continue;
    switch (s.type) {
      case SQL_VARYING:
      case SQL_TEXT: {
        const QByteArray bytes = EncodeText(v, s.charset);
        if (unsigned(bytes.size()) > s.length)
          Refuse(QStringLiteral("O texto \"%1\" é longo demais: cabem %2 caracteres")
                     .arg(v.toString().left(40))
                     .arg(s.length / unsigned(BytesPerChar(s.charset))));
        if (s.type == SQL_VARYING) {
          At<ISC_USHORT>(inBuffer_, s.offset) = ISC_USHORT(bytes.size());
          std::memcpy(inBuffer_.data() + s.offset + sizeof(ISC_USHORT), bytes.constData(),
                      size_t(bytes.size()));
        } else {
          std::memset(inBuffer_.data() + s.offset, ' ', s.length);
          std::memcpy(inBuffer_.data() + s.offset, bytes.constData(), size_t(bytes.size()));
        }
        break;
      }
      case SQL_SHORT:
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
        At<FB_BOOLEAN>(inBuffer_, s.offset) = v.toBool() ? FB_TRUE : FB_FALSE;
        break;
      case SQL_NULL:
        break;
      case SQL_BLOB: {
        const QByteArray bytes = s.subType == 1 ? EncodeText(v, s.charset) : v.toByteArray();
        Status status;
        ISC_QUAD id{};
        Firebird::IBlob* blob = attachment->createBlob(status.get(), transaction, &id, 0, nullptr);
        if (status.Failed()) Raise(status.raw());
        for (qsizetype at = 0; at < bytes.size() && !status.Failed(); at += 32768) {
          const qsizetype n = std::min<qsizetype>(32768, bytes.size() - at);
          blob->putSegment(status.get(), unsigned(n), bytes.constData() + at);
        }
        if (!status.Failed()) blob->close(status.get());
        if (status.Failed()) {
          blob->release();
          Raise(status.raw());
        }
        At<ISC_QUAD>(inBuffer_, s.offset) = id;
        break;
      }
      default:
        Refuse(QStringLiteral("Tipo de parâmetro não suportado: %1").arg(s.type));
    }
  }
}

RowValues Statement::ReadRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction) {
  RowValues row(qsizetype(out_.size()));
  for (size_t i = 0; i < out_.size(); ++i) {
    const Slot& s = out_[i];
    if (At<short>(outBuffer_, s.nullOffset)) continue;
    const unsigned char* p = outBuffer_.data() + s.offset;
    QVariant& value = row[qsizetype(i)];
    auto scaled = [&](qint64 n) {
      if (s.scale == 0) return s.type == SQL_INT64 ? QVariant(qlonglong(n)) : QVariant(int(n));
      return QVariant(double(n) / double(kPowers[std::min(18, -s.scale)]));
    };
    switch (s.type) {
      case SQL_VARYING: {
        const ISC_USHORT n = At<ISC_USHORT>(outBuffer_, s.offset);
        const char* data = reinterpret_cast<const char*>(p) + sizeof(ISC_USHORT);
        value =
            s.charset == kOctets ? QVariant(QByteArray(data, n)) : QVariant(DecodeText(data, n, s.charset));
        break;
      }
      case SQL_TEXT: {
        const char* data = reinterpret_cast<const char*>(p);
        if (s.charset == kOctets) {
          value = QByteArray(data, int(s.length));
          break;
        }
        // Fixed-width text comes padded with blanks to its width in bytes; it keeps its width in
        // characters.
        QString text = DecodeText(data, int(s.length), s.charset);
        const int width = int(s.length) / BytesPerChar(s.charset);
        qsizetype chars = 0;
        for (QChar ch : text) chars += ch.isLowSurrogate() ? 0 : 1;
        while (chars > width && text.endsWith(' ')) {
          text.chop(1);
          --chars;
        }
        value = text;
        break;
      }
      case SQL_SHORT:
        value = scaled(At<ISC_SHORT>(outBuffer_, s.offset));
        break;
      case SQL_LONG:
        value = scaled(At<ISC_LONG>(outBuffer_, s.offset));
        break;
      case SQL_INT64:
        value = scaled(At<ISC_INT64>(outBuffer_, s.offset));
        break;
      case SQL_FLOAT:
        value = double(At<float>(outBuffer_, s.offset));
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        value = At<double>(outBuffer_, s.offset);
        break;
      case SQL_TYPE_DATE:
        value = DecodeDate(At<ISC_DATE>(outBuffer_, s.offset));
        break;
      case SQL_TYPE_TIME:
        value = DecodeTime(At<ISC_TIME>(outBuffer_, s.offset));
        break;
      case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = At<ISC_TIMESTAMP>(outBuffer_, s.offset);
        value = QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
        break;
      }
      case SQL_BOOLEAN:
        value = At<FB_BOOLEAN>(outBuffer_, s.offset) ? 1 : 0;
        break;
      case SQL_BLOB: {
        ISC_QUAD id = At<ISC_QUAD>(outBuffer_, s.offset);
        Status status;
        Firebird::IBlob* blob = attachment->openBlob(status.get(), transaction, &id, 0, nullptr);
        if (status.Failed()) Raise(status.raw());
        QByteArray bytes;
        char chunk[32768];
        for (;;) {
          unsigned n = 0;
          const int r = blob->getSegment(status.get(), sizeof chunk, chunk, &n);
          if (status.Failed() || (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)) break;
          bytes.append(chunk, int(n));
        }
        if (!status.Failed()) blob->close(status.get());
        if (status.Failed()) {
          blob->release();
          Raise(status.raw());
        }
        value = s.subType == 1 ? QVariant(DecodeText(bytes.constData(), int(bytes.size()), s.charset))
                               : QVariant(bytes);
        break;
      }
      default:
        break;  // SQL_NULL and what this layer does not read: no value
    }
  }
  return row;
}

void Statement::Run(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                    const QVariantList& params, std::vector<RowValues>* rows) {
  Bind(attachment, transaction, params);
  Status status;
  if (!hasCursor_) {
    statement_->execute(status.get(), transaction, inMeta_, inBuffer_.data(), outMeta_, outBuffer_.data());
    if (status.Failed()) Raise(status.raw());
    if (rows && !out_.empty()) rows->push_back(ReadRow(attachment, transaction));
    return;
  }
  Firebird::IResultSet* cursor =
      statement_->openCursor(status.get(), transaction, inMeta_, inBuffer_.data(), outMeta_, 0);
  if (status.Failed()) Raise(status.raw());
  try {
    while (rows && cursor->fetchNext(status.get(), outBuffer_.data()) == IStatus::RESULT_OK)
      rows->push_back(ReadRow(attachment, transaction));
    if (status.Failed()) Raise(status.raw());
    cursor->close(status.get());
    if (status.Failed()) Raise(status.raw());
  } catch (...) {
    cursor->release();
    throw;
  }
}

quint64 Statement::AffectedRows() {
  Status status;
  const quint64 n = statement_->getAffectedRecords(status.get());
  if (status.Failed()) Raise(status.raw());
  return n;
}

}  // namespace db::fb
