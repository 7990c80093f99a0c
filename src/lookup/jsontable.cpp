#include "lookup/jsontable.h"

#include "platform/db/memtable.h"
#include "platform/error.h"

namespace lookup {

namespace {

// The first `limit` characters of UTF-8 text, never splitting a character's bytes.
std::string CutCharacters(const std::string& text, int limit) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && ++count > limit) return text.substr(0, i);
  }
  return text;
}

QString CellText(const Json& value) {
  if (value.is_string())
    return QString::fromStdString(CutCharacters(value.get_ref<const std::string&>(), kReplyFieldSize));
  if (value.is_number()) return QString::fromStdString(value.dump());
  return {};
}

QString KindOf(const Json& value) {
  if (value.is_object()) return QStringLiteral("um objeto");
  if (value.is_string()) return QStringLiteral("um texto");
  if (value.is_number()) return QStringLiteral("um número");
  if (value.is_boolean()) return QStringLiteral("um valor lógico");
  return QStringLiteral("nulo");
}

}  // namespace

std::optional<Json> ParseJson(const QByteArray& utf8) {
  Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

ReplyTable TableFromJson(const Json& value) {
  std::vector<const Json*> objects;
  if (value.is_object()) {
    objects.push_back(&value);
  } else if (value.is_array()) {
    for (const Json& element : value)
      if (element.is_object()) objects.push_back(&element);
  }

  ReplyTable table;
  std::vector<std::string> names;  // the same names as columns, for lookups without conversion
  for (const Json* object : objects) {
    for (const auto& [name, member] : object->items()) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        table.columns.append(QString::fromStdString(name));
      }
    }
  }
  for (const Json* object : objects) {
    QStringList row;
    row.reserve(qsizetype(names.size()));
    for (const std::string& name : names) {
      const auto it = object->find(name);
      row.append(it == object->end() ? QString() : CellText(*it));
    }
    table.rows.append(row);
  }
  return table;
}

void FillMemTable(db::MemTable& table, const ReplyTable& data) {
  table.Close();
  table.FieldDefs.clear();
  if (data.columns.isEmpty()) return;
  for (const QString& name : data.columns)
    table.FieldDefs.push_back({name, db::FieldType::String, kReplyFieldSize});
  table.CreateDataSet();
  for (const QStringList& row : data.rows) {
    db::RowValues values;
    values.reserve(row.size());
    for (const QString& cell : row) values.append(cell);
    table.AppendRecord(values);
  }
  table.First();
}

void FillMemTable(db::MemTable& table, const std::optional<Json>& reply) {
  FillMemTable(table, reply ? TableFromJson(*reply) : ReplyTable{});
}

void JsonToDataset(db::DataSet* aDataset, const QString& aJSON) {
  if (aJSON.isEmpty()) return;
  const std::optional<Json> value = ParseJson(aJSON.toUtf8());
  if (value && !value->is_array())
    throw orvo::Error(QStringLiteral("Tipo inválido: o texto JSON deve ser uma lista (array), mas é %1.")
                          .arg(KindOf(*value)));
  auto* table = dynamic_cast<db::MemTable*>(aDataset);
  if (!table)
    throw orvo::Error(QStringLiteral(
        "Só uma tabela em memória pode receber os campos de um texto JSON; o conjunto de dados "
        "informado não é uma."));
  FillMemTable(*table, value);
}

}  // namespace lookup
