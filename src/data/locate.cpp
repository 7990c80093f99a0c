#include "data/locate.h"

#include <QRegularExpression>

#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"

namespace data {

namespace {

// The operator's text as a parameter long enough for any column (a parameter described by the
// column it is compared with would refuse a text longer than that column), and the same text
// followed by U+FFFF, which this collation sorts after every character: the values that begin
// with the text are those from the first to the second. Compared as a range, the index gives
// both ends of the scan, and each row costs two comparisons that stop at the first difference
// rather than a STARTING WITH, which folds the whole value again for every row.
const QString kText = QStringLiteral("CAST(:TEXTO AS VARCHAR(%1) CHARACTER SET UTF8) COLLATE UNICODE_CI_AI")
                          .arg(Locator::kMaxText);
const QString kTextEnd = QStringLiteral("CAST(:ATE AS VARCHAR(%1) CHARACTER SET UTF8) COLLATE UNICODE_CI_AI")
                             .arg(Locator::kMaxText + 1);
// The sort key of the last row read, as long as any key can be.
const QString kAfter =
    QStringLiteral("CAST(:DEPOIS AS VARCHAR(4000) CHARACTER SET UTF8) COLLATE UNICODE_CI_AI");
const QString kOrderColumn = QStringLiteral("LOC_ORDEM");

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The text as searched: control characters (a tab would reach into a key's code) and the blanks
// at either end removed.
QString Searchable(const QString& typed) {
  QString text;
  text.reserve(typed.size());
  for (QChar c : typed)
    if (c.category() != QChar::Other_Control) text += c;
  return text.trimmed();
}

// The key typed as digits alone, when it fits the key column.
bool TypedKey(const QString& text, int& key) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < '0' || c > '9') return false;
  bool ok = false;
  key = text.toInt(&ok);
  return ok;
}

// A value followed by the record's code, as the locate indexes of the schema key it: codes offset
// into 0..4294967295 and padded to ten digits compare as numbers do.
QString Keyed(const QStringList& values, const QString& code) {
  return QStringLiteral("(%1 || ASCII_CHAR(9) || LPAD(%2 + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI")
      .arg(values.join(QStringLiteral(" || ASCII_CHAR(9) || ")), code);
}

// A column compared without regard to case or accents, in a condition that is only tested: much
// cheaper than a whole key, and held by no index in this form.
QString Folded(const QString& column) { return column + QStringLiteral(" COLLATE UNICODE_CI_AI"); }

// `value` begins with the text.
QString Begins(const QString& value) {
  return QStringLiteral("%1 >= %2 AND %1 < %3").arg(value, kText, kTextEnd);
}

}  // namespace

Locator::Locator(db::Connection* connection, LocateTarget target) : target_(std::move(target)) {
  query_.setObjectName(QStringLiteral("quLocalizar"));
  query_.SetConnection(connection);
  QStringList shown{target_.key};
  for (const QString& f : target_.fields) {
    if (Same(f, target_.key)) {
      byKey_ = true;
      continue;
    }
    bool listed = false;
    for (const QString& c : shown) listed = listed || Same(c, f);
    if (listed) continue;
    shown << f;
    if (!target_.caption.isEmpty() && Same(f, target_.caption))
      byCaption_ = true;
    else
      others_ << f;
  }
  columns_ = target_.columns.isEmpty() ? shown : target_.columns;
}

Locator::~Locator() = default;

bool Locator::SearchesWords() {
  if (words_ < 0) {
    words_ = 0;
    if (!target_.words.table.isEmpty() && byCaption_) {
      db::SqlQuery* q =
          Query(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NOME"));
      q->ParamByName(QStringLiteral("NOME")).SetAsString(target_.words.table.toUpper());
      q->Open();
      words_ = q->Fields(0)->AsInteger() > 0 ? 1 : 0;
      q->Close();
    }
  }
  return words_ == 1;
}

std::vector<Locator::Source> Locator::Sources(const QString& text, bool withKey) {
  if (text.isEmpty()) {
    // Everything: by caption, then the records that have none.
    if (target_.caption.isEmpty()) return {{Kind::Caption, {}}};
    return {{Kind::Caption, {}}, {Kind::Uncaptioned, {}}};
  }
  std::vector<Source> sources;
  if (withKey) sources.push_back({Kind::Key, {}});
  if (byCaption_) sources.push_back({Kind::Caption, {}});
  if (SearchesWords()) sources.push_back({Kind::Words, {}});
  for (const QString& f : others_) sources.push_back({Kind::Field, f});
  return sources;
}

QString Locator::SortKey(const Source& source) const {
  const QString code = QStringLiteral("U.") + target_.key;
  switch (source.kind) {
    case Kind::Key:
    case Kind::Uncaptioned:
      return code;
    case Kind::Caption:
      // Without a caption the key alone, which no index holds in this form: sorted.
      if (target_.caption.isEmpty()) return QStringLiteral("LPAD(%1 + 2147483648, 10, '0')").arg(code);
      return Keyed({QStringLiteral("U.") + target_.caption}, code);
    case Kind::Words:
      return Keyed({QStringLiteral("P.") + target_.words.text, QStringLiteral("P.") + target_.words.caption},
                   QStringLiteral("P.") + target_.words.key);
    case Kind::Field:
      break;
  }
  return Keyed({QStringLiteral("U.") + source.field}, code);
}

QString Locator::Sql(const std::vector<Source>& sources, size_t index, const QString& select, bool searching,
                     bool after) const {
  const Source& source = sources[index];
  const QString key = QStringLiteral("U.") + target_.key;
  const QString sortKey = SortKey(source);
  QString from = target_.table + QStringLiteral(" U");
  QStringList where;
  // A word of `record`'s caption that begins with the text.
  auto wordOf = [&](const QString& record) {
    return QStringLiteral("SELECT 1 FROM %1 Q WHERE Q.%2 = %3 AND %4")
        .arg(target_.words.table, target_.words.key, record,
             Begins(Folded(QStringLiteral("Q.") + target_.words.text)));
  };
  switch (source.kind) {
    case Kind::Key:
      where << key + QStringLiteral(" = :CHAVE");
      break;
    case Kind::Uncaptioned:
      where << QStringLiteral("U.%1 IS NULL").arg(target_.caption);
      if (after) where << key + QStringLiteral(" > :DEPOIS");
      break;
    case Kind::Words:
      // An outer join keeps the words first whatever the optimizer makes of the tables' sizes:
      // read in index order, and each one's record looked up by its key.
      from = QStringLiteral("%1 P LEFT JOIN %2 U ON U.%3 = P.%4")
                 .arg(target_.words.table, target_.table, target_.key, target_.words.key);
      where << key + QStringLiteral(" IS NOT NULL");
      [[fallthrough]];
    case Kind::Caption:
    case Kind::Field:
      // The lower end first: of two, the optimizer takes the first for the scan.
      if (after) {
        where << sortKey + QStringLiteral(" > ") + kAfter;
        if (searching) where << sortKey + QStringLiteral(" < ") + kTextEnd;
      } else if (searching) {
        where << Begins(sortKey);
      } else {
        where << sortKey + QStringLiteral(" >= ''");  // every one that has a key: not the empty captions
      }
      break;
  }
  // Each record once, at the first of its words that matches.
  if (source.kind == Kind::Words)
    where << QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 Q WHERE Q.%2 = P.%2 AND Q.%3 < P.%3 AND %4)")
                 .arg(target_.words.table, target_.words.key, target_.words.position,
                      Begins(Folded(QStringLiteral("Q.") + target_.words.text)));
  // A record that an earlier source finds is not found again.
  for (size_t i = 0; searching && i < index; ++i) {
    switch (sources[i].kind) {
      case Kind::Key:
        where << key + QStringLiteral(" IS DISTINCT FROM :CHAVE");
        break;
      case Kind::Words:
        where << QStringLiteral("NOT EXISTS (%1)").arg(wordOf(key));
        break;
      case Kind::Caption:
        where
            << QStringLiteral("(%1) IS NOT TRUE").arg(Begins(Folded(QStringLiteral("U.") + target_.caption)));
        break;
      case Kind::Field:
        where << QStringLiteral("(%1) IS NOT TRUE")
                     .arg(Begins(Folded(QStringLiteral("U.") + sources[i].field)));
        break;
      case Kind::Uncaptioned:
        break;
    }
  }
  return QStringLiteral("SELECT FIRST (:N) %1 FROM %2%3%4")
      .arg(select, from,
           where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
           source.kind == Kind::Key ? QString() : QStringLiteral(" ORDER BY ") + sortKey);
}

QString Locator::Readable(const QString& sortKey, const Source& source) {
  if (source.kind == Kind::Key || source.kind == Kind::Uncaptioned) return sortKey;
  return QStringLiteral("CAST(%1 AS VARCHAR(4000) CHARACTER SET UTF8)").arg(sortKey);
}

db::SqlQuery* Locator::Query(const QString& sql) {
  query_.Close();
  query_.SQL = QStringList{sql};
  return &query_;
}

Locator::Search Locator::Prepare(const QString& typed) {
  Search search;
  search.text = Searchable(typed);
  search.valid = search.text.size() <= kMaxText;
  search.searching = !search.text.isEmpty();
  search.withKey = search.searching && byKey_ && TypedKey(search.text, search.key);
  search.sources = Sources(search.searching ? search.text : QString(), search.withKey);
  return search;
}

db::SqlQuery* Locator::Run(const Search& search, size_t source, const QString& select, const QVariant& after,
                           qint64 rows, bool counting) {
  const Source& s = search.sources[source];
  QString sql = Sql(search.sources, source, select, search.searching, after.isValid());
  if (counting)
    sql = QStringLiteral("SELECT COUNT(*), %1 FROM (%2)").arg(Readable(QStringLiteral("MAX(K)"), s), sql);
  db::SqlQuery* q = Query(sql);
  static const QString names[] = {QStringLiteral("TEXTO"), QStringLiteral("ATE"), QStringLiteral("CHAVE"),
                                  QStringLiteral("DEPOIS"), QStringLiteral("N")};
  static const QRegularExpression marks[] = {
      QRegularExpression(QStringLiteral(":TEXTO\\b")), QRegularExpression(QStringLiteral(":ATE\\b")),
      QRegularExpression(QStringLiteral(":CHAVE\\b")), QRegularExpression(QStringLiteral(":DEPOIS\\b")),
      QRegularExpression(QStringLiteral(":N\\b"))};
  const QVariant values[] = {search.text, search.text + QChar(0xFFFF), search.key, after, rows};
  for (int i = 0; i < 5; ++i)
    if (sql.contains(marks[i])) q->ParamByName(names[i]).SetAsVariant(values[i]);
  q->Open();
  return q;
}

LocatePage Locator::Page(const QString& typed, const LocatePosition& from, int rows) {
  LocatePage page;
  page.end = true;
  const Search search = Prepare(typed);
  if (!search.valid) return page;
  QStringList select;
  for (const QString& c : columns_) select << QStringLiteral("U.") + c;
  for (size_t s = size_t(std::max(from.source, 0)); s < search.sources.size(); ++s) {
    const QVariant after = int(s) == from.source ? from.after : QVariant();
    if (search.sources[s].kind == Kind::Key && after.isValid()) continue;  // its one row is read
    const int wanted = rows - int(page.rows.size());
    db::SqlQuery* q = Run(search, s,
                          select.join(QStringLiteral(", ")) + QStringLiteral(", ") +
                              Readable(SortKey(search.sources[s]), search.sources[s]) +
                              QStringLiteral(" AS ") + kOrderColumn,
                          after, wanted, false);
    const int n = q->RecordCount();
    for (int r = 0; r < n; ++r) {
      QVariantList values;
      for (int c = 0; c < columns_.size(); ++c) values << q->RowValue(r, c);
      page.rows.push_back(std::move(values));
    }
    if (n > 0) page.next = {int(s), q->RowValue(n - 1, int(columns_.size()))};
    q->Close();
    if (n == wanted) {
      page.end = false;
      return page;
    }
  }
  page.next = {int(search.sources.size()), {}};
  return page;
}

qint64 Locator::Count(const QString& typed, qint64 bound, const LocatePosition& from, LocatePosition* next) {
  const Search search = Prepare(typed);
  LocatePosition where = from;
  qint64 count = 0;
  for (size_t s = size_t(std::max(from.source, 0));
       search.valid && s < search.sources.size() && count < bound; ++s) {
    const QVariant after = int(s) == from.source ? from.after : QVariant();
    where = {int(s), after};
    if (search.sources[s].kind == Kind::Key && after.isValid()) continue;
    db::SqlQuery* q =
        Run(search, s, SortKey(search.sources[s]) + QStringLiteral(" AS K"), after, bound - count, true);
    const qint64 n = q->Fields(0)->AsLargeInt();
    if (n > 0) where.after = q->Fields(1)->AsVariant();
    q->Close();
    count += n;
    if (count < bound) where = {int(s) + 1, {}};
  }
  if (next) *next = where;
  return count;
}

QStringList Locator::PageStatements(const QString& typed) {
  const Search search = Prepare(typed);
  QStringList select;
  for (const QString& c : columns_) select << QStringLiteral("U.") + c;
  QStringList statements;
  for (size_t s = 0; s < search.sources.size(); ++s)
    statements << Sql(search.sources, s, select.join(QStringLiteral(", ")), search.searching, false);
  return statements;
}

}  // namespace data
