#include "lookup/jsontable.h"

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "platform/db/memtable.h"
#include "platform/error.h"

namespace lookup {

namespace {

using Json = nlohmann::json;

// The first `limit` characters of UTF-8 text, never splitting a character's bytes.
std::string_view CutCharacters(std::string_view text, int limit) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && ++count > limit) return text.substr(0, i);
  }
  return text;
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Builds the table while the parser walks the text, so that no document is held in memory and
// nested values cost a counter instead of stack. Depth counts the containers open at the moment;
// the objects that make rows open at depth 1 (the reply itself) or 2 (elements of the reply).
class ReplyReader {
 public:
  explicit ReplyReader(CellRule rule) : rule_(rule) {}

  ReplyTable Take() {
    for (QStringList& row : table_.rows) row.resize(table_.columns.size());
    return std::move(table_);
  }

  // The parser's events.
  bool null() {
    return Scalar(JsonKind::Null, [] { return QStringLiteral("null"); });
  }
  bool boolean(bool value) {
    return Scalar(JsonKind::Boolean,
                  [value] { return value ? QStringLiteral("true") : QStringLiteral("false"); });
  }
  bool number_integer(Json::number_integer_t value) {
    return Scalar(JsonKind::Number, [value] { return QString::number(value); });
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return Scalar(JsonKind::Number, [value] { return QString::number(value); });
  }
  // The parser hands the number's own text: "1.50" stays "1.50", and digits beyond a double's
  // precision are kept.
  bool number_float(Json::number_float_t, const std::string& text) {
    return Scalar(JsonKind::Number, [&text] { return FromUtf8(text); });
  }
  bool string(std::string& value) {
    return Scalar(JsonKind::String, [this, &value] {
      return FromUtf8(rule_ == CellRule::Grid ? CutCharacters(value, kReplyFieldSize) : value);
    });
  }
  bool binary(Json::binary_t&) { return true; }  // JSON text has none

  bool start_object(std::size_t) {
    ++depth_;
    if (depth_ == 1) {
      table_.kind = JsonKind::Object;
      BeginRow();
    } else if (depth_ == 2 && table_.kind == JsonKind::Array) {
      BeginRow();
    } else if (InRow() && depth_ == rowDepth_ + 1) {
      SetCell({});
    }
    return true;
  }
  bool key(std::string& name) {
    if (depth_ == rowDepth_) column_ = ColumnOf(name);
    return true;
  }
  bool end_object() {
    if (depth_ == rowDepth_) EndRow();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    ++depth_;
    if (depth_ == 1)
      table_.kind = JsonKind::Array;
    else if (InRow() && depth_ == rowDepth_ + 1)
      SetCell({});
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool InRow() const { return rowDepth_ > 0; }

  // A value that is neither object nor array: the top-level value itself, or a member of a row.
  template <class Text>
  bool Scalar(JsonKind kind, Text text) {
    if (depth_ == 0) {
      table_.kind = kind;
    } else if (InRow() && depth_ == rowDepth_) {
      const bool shown = rule_ == CellRule::Text || kind == JsonKind::String || kind == JsonKind::Number;
      SetCell(shown ? text() : QString());
    }
    return true;
  }

  int ColumnOf(const std::string& name) {
    const auto [it, added] = columnOf_.try_emplace(name, int(table_.columns.size()));
    if (added) table_.columns.append(FromUtf8(name));
    return it->second;
  }

  void BeginRow() {
    rowDepth_ = depth_;
    row_.clear();
  }
  void SetCell(QString text) {
    if (row_.size() <= column_) row_.resize(column_ + 1);
    row_[column_] = std::move(text);
  }
  void EndRow() {
    table_.rows.append(std::move(row_));
    row_ = {};
    rowDepth_ = 0;
  }

  CellRule rule_;
  ReplyTable table_;
  std::unordered_map<std::string, int> columnOf_;
  QStringList row_;
  int depth_ = 0;
  int rowDepth_ = 0;  // depth of the object being read as a row; 0 outside rows
  int column_ = 0;    // column of the member being read
};

QString KindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Object:
      return QStringLiteral("um objeto");
    case JsonKind::String:
      return QStringLiteral("um texto");
    case JsonKind::Number:
      return QStringLiteral("um número");
    case JsonKind::Boolean:
      return QStringLiteral("um valor lógico");
    default:
      return QStringLiteral("nulo");
  }
}

}  // namespace

ReplyTable TableFromJson(const QByteArray& utf8, CellRule rule) {
  ReplyReader reader(rule);
  if (!Json::sax_parse(utf8.begin(), utf8.end(), &reader)) return {};
  return reader.Take();
}

void FillDataSet(db::DataSet& dataSet, const ReplyTable& data) {
  std::vector<db::ColumnDef> columns;
  columns.reserve(size_t(data.columns.size()));
  for (const QString& name : data.columns) columns.push_back({name, db::FieldType::String, kReplyFieldSize});
  std::vector<db::RowValues> rows;
  rows.reserve(size_t(data.rows.size()));
  for (const QStringList& row : data.rows) {
    db::RowValues values(row.size());
    // An empty cell is null, as an empty text typed into a field is.
    for (qsizetype i = 0; i < row.size(); ++i)
      if (!row[i].isEmpty()) values[i] = row[i];
    rows.push_back(std::move(values));
  }
  if (auto* table = qobject_cast<db::MemTable*>(&dataSet)) table->FieldDefs = columns;
  dataSet.Load(columns, std::move(rows));
}

void JsonToDataset(db::DataSet* aDataset, const QString& aJSON) {
  if (aJSON.isEmpty()) return;
  if (!aDataset)
    throw orvo::Error(QStringLiteral("Nenhum conjunto de dados foi informado para o texto JSON."));
  const ReplyTable data = TableFromJson(aJSON.toUtf8());
  if (data.kind != JsonKind::Invalid && data.kind != JsonKind::Array)
    throw orvo::Error(QStringLiteral("Tipo inválido: o texto JSON deve ser uma lista (array), mas é %1.")
                          .arg(KindName(data.kind)));
  FillDataSet(*aDataset, data);
}

}  // namespace lookup
