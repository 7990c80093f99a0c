#include "data/locate.h"

#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"

namespace data {

namespace {

// The operator's text as a parameter long enough for any column: a parameter described by the
// column it is compared with would refuse a text longer than that column.
const QString kText = QStringLiteral("CAST(:TEXTO AS VARCHAR(%1) CHARACTER SET UTF8)").arg(Locator::kMaxText);
const QString kOrderColumn = QStringLiteral("LOC_ORDEM");

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The text as searched: control characters (a tab would reach into the name key's code) and
// leading blanks removed.
QString Searchable(const QString& typed) {
  QString text;
  text.reserve(typed.size());
  for (QChar c : typed)
    if (c.category() != QChar::Other_Control) text += c;
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  return text.mid(start);
}

// The key typed as digits alone, when it fits the key column.
bool TypedKey(const QString& text, int& key) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) return false;
  for (QChar c : digits)
    if (c < '0' || c > '9') return false;
  bool ok = false;
  key = digits.toInt(&ok);
  return ok;
}

}  // namespace

Locator::Locator(db::Connection* connection, LocateTarget target) : target_(std::move(target)) {
  query_.setObjectName(QStringLiteral("quLocalizar"));
  query_.SetConnection(connection);
  columns_ << target_.key;
  for (const QString& f : target_.fields) {
    if (Same(f, target_.key)) {
      byKey_ = true;
      continue;
    }
    bool listed = false;
    for (const QString& c : columns_) listed = listed || Same(c, f);
    if (listed) continue;
    columns_ << f;
    if (!target_.caption.isEmpty() && Same(f, target_.caption))
      byCaption_ = true;
    else
      others_ << f;
  }
}

Locator::~Locator() = default;

QString Locator::SortKey(bool indexed) const {
  // Codes offset into 0..4294967295 and padded to ten digits compare as numbers do.
  const QString code = QStringLiteral("LPAD(%1 + 2147483648, 10, '0')").arg(target_.key);
  if (target_.caption.isEmpty()) return indexed ? code : code + QStringLiteral(" || ''");
  // The same key, written so that it matches no index: sorted, not read in index order.
  return QStringLiteral("(%1 || ASCII_CHAR(9) || %2%3) COLLATE UNICODE_CI_AI")
      .arg(target_.caption, code, indexed ? QString() : QStringLiteral(" || ''"));
}

QString Locator::Part(const QString& where, const QString& order) const {
  return QStringLiteral("SELECT * FROM (SELECT FIRST %1 %2, %3 AS %4 FROM %5 WHERE %6 ORDER BY %7)")
      .arg(QString::number(kMaxRows), columns_.join(QStringLiteral(", ")), SortKey(true), kOrderColumn,
           target_.table, where, order);
}

QString Locator::ProbeSql() const {
  QStringList counts;
  for (const QString& f : others_) {
    const QString folded = f + QStringLiteral(" COLLATE UNICODE_CI_AI");
    counts << QStringLiteral(
                  "(SELECT COUNT(*) FROM (SELECT FIRST %1 1 AS X FROM %2 WHERE %3 STARTING WITH %4 ORDER BY "
                  "%3))")
                  .arg(QString::number(denseThreshold_ + 1), target_.table, folded, kText);
  }
  if (counts.isEmpty()) return {};
  return QStringLiteral("SELECT ") + counts.join(QStringLiteral(", ")) + QStringLiteral(" FROM RDB$DATABASE");
}

QString Locator::SearchSql(const std::vector<bool>& dense, bool withKey) const {
  // Position of the order column in a part's select list: reading in that order uses the index.
  const QString indexOrder = QString::number(columns_.size() + 1);
  QStringList parts;
  if (byCaption_) parts << Part(SortKey(true) + QStringLiteral(" STARTING WITH ") + kText, indexOrder);
  // A column with few matches has them sorted; the columns with many share one read in caption
  // order, filtered through their indexes.
  QStringList common;
  for (int i = 0; i < others_.size(); ++i) {
    const QString match = others_[i] + QStringLiteral(" COLLATE UNICODE_CI_AI STARTING WITH ") + kText;
    if (dense.at(i))
      common << match;
    else
      parts << Part(match, SortKey(false));
  }
  if (!common.isEmpty()) parts << Part(common.join(QStringLiteral(" OR ")), indexOrder);
  if (withKey && byKey_)
    parts << QStringLiteral("SELECT %1, %2 AS %3 FROM %4 WHERE %5 = :CHAVE")
                 .arg(columns_.join(QStringLiteral(", ")), SortKey(true), kOrderColumn, target_.table,
                      target_.key);
  if (parts.isEmpty()) return {};
  return QStringLiteral("SELECT FIRST %1 %2 FROM (%3) ORDER BY %4")
      .arg(QString::number(kMaxRows), columns_.join(QStringLiteral(", ")),
           parts.join(QStringLiteral(" UNION ")), kOrderColumn);
}

db::SqlQuery* Locator::Query(const QString& sql) {
  query_.Close();
  query_.SQL = QStringList{sql};
  return &query_;
}

std::vector<QVariantList> Locator::Find(const QString& typed) {
  const QString text = Searchable(typed);
  if (text.trimmed().isEmpty() || text.size() > kMaxText) return {};
  int key = 0;
  const bool withKey = byKey_ && TypedKey(text, key);

  std::vector<bool> dense(others_.size(), false);
  if (const QString probe = ProbeSql(); !probe.isEmpty()) {
    db::SqlQuery* q = Query(probe);
    q->ParamByName(QStringLiteral("TEXTO")).SetAsString(text);
    q->Open();
    for (int i = 0; i < others_.size(); ++i) dense[i] = q->Fields(i)->AsInteger() > denseThreshold_;
    q->Close();
  }

  const QString sql = SearchSql(dense, withKey);
  if (sql.isEmpty()) return {};
  db::SqlQuery* q = Query(sql);
  if (byCaption_ || !others_.isEmpty()) q->ParamByName(QStringLiteral("TEXTO")).SetAsString(text);
  if (withKey) q->ParamByName(QStringLiteral("CHAVE")).SetAsInteger(key);
  q->Open();
  std::vector<QVariantList> rows;
  rows.reserve(q->RecordCount());
  for (int r = 0; r < q->RecordCount(); ++r) {
    QVariantList values;
    for (int c = 0; c < columns_.size(); ++c) values << q->RowValue(r, c);
    rows.push_back(std::move(values));
  }
  q->Close();
  return rows;
}

}  // namespace data
