#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

#include "platform/db/sqlquery.h"

namespace db {
class Connection;
}  // namespace db

namespace data {

// The words of a caption column, kept by the database in a table of their own: for each word of
// a caption after the first, a row with the record's key, where in the caption the word begins,
// the caption from that word on, and the whole caption.
struct WordTable {
  QString table;
  QString key;
  QString position;
  QString text;
  QString caption;
};

// What a registration window lets the operator search: its table, its integer key column, the
// caption column, the searchable columns and, when the database keeps them, the caption's words.
// `columns` are what each row found carries; empty means the key, then the searchable columns.
struct LocateTarget {
  QString table;
  QString key;
  QString caption;
  QStringList fields;
  WordTable words;
  QStringList columns;
};

// Where a listing stands: the source being read and the sort key of the last row read from it
// (invalid: from the source's first row).
struct LocatePosition {
  int source = 0;
  QVariant after;
};

// Rows of a listing, and where the next ones begin.
struct LocatePage {
  std::vector<QVariantList> rows;
  LocatePosition next;
  bool end = false;  // nothing follows these rows
};

// Finds records by what the operator types, without regard to letter case or accents, taking the
// text literally (quotes, % and _ included). A record matches when
//   its key is the text typed as digits;
//   its caption begins with the text;
//   a later word of its caption begins with it ("silva" finds "MARIA DA SILVA", and so does
//   "da silva"), when the database keeps the words;
//   one of its other searchable columns begins with it.
// The matches come in that order of sources, each record once (in the first source that finds
// it), each source in the order of its own index: captions by caption and key; words by the
// caption from the word on, then caption and key; other columns by their value and key. An empty
// text lists every record by caption.
//
// Each source is read straight from its index, a page at a time, every page beginning after the
// sort key of the last row read: a page costs the same whatever the size of the table and
// however many records share the text (given the locate indexes of the schema; without them the
// same statements work, only slower).
class Locator {
 public:
  static constexpr int kPageRows = 50;
  // Longest text searched for; a longer text matches nothing.
  static constexpr int kMaxText = 200;

  Locator(db::Connection* connection, LocateTarget target);
  ~Locator();

  db::Connection* Connection() const { return query_.connection(); }
  // Columns of the rows found, in order.
  const QStringList& Columns() const { return columns_; }

  // Up to `rows` matches of `text` from `from` on.
  LocatePage Page(const QString& text, const LocatePosition& from = {}, int rows = kPageRows);
  // The first page's rows.
  std::vector<QVariantList> Find(const QString& text) { return Page(text).rows; }

  // How many records match from `from` on, counting no further than `bound`; `next`, when given,
  // receives where the count stopped, for counting on from there.
  qint64 Count(const QString& text, qint64 bound, const LocatePosition& from = {},
               LocatePosition* next = nullptr);

  // The statements that read the first page of `text`, one per source, for checking their plans;
  // the parameters are :TEXTO, :CHAVE and :N.
  QStringList PageStatements(const QString& text);
  // Whether the caption's words are searched (the database keeps them).
  bool SearchesWords();

 private:
  enum class Kind { Key, Caption, Words, Field, Uncaptioned };
  struct Source {
    Kind kind;
    QString field;  // for Field
  };
  std::vector<Source> Sources(const QString& text, bool withKey);
  // What was typed, as searched.
  struct Search {
    QString text;
    bool valid = true;       // not too long to match anything
    bool searching = false;  // false: everything is listed
    bool withKey = false;    // digits that fit the key
    int key = 0;
    std::vector<Source> sources;
  };
  Search Prepare(const QString& typed);
  // Opens the statement of one source with its parameters: `rows` rows (`counting`: their count
  // and last sort key) after `after`.
  db::SqlQuery* Run(const Search& search, size_t source, const QString& select, const QVariant& after,
                    qint64 rows, bool counting);
  // The select of one source: `select` list, with the conditions for what was typed.
  QString Sql(const std::vector<Source>& sources, size_t index, const QString& select, bool searching,
              bool after) const;
  QString SortKey(const Source& source) const;
  // A sort key as read back: the text without its collation, which the data layer would take
  // for another character set.
  static QString Readable(const QString& sortKey, const Source& source);
  // The query, closed and holding `sql` (the connection keeps each text's statement prepared).
  db::SqlQuery* Query(const QString& sql);

  LocateTarget target_;
  QStringList columns_;
  QStringList others_;  // searchable text columns other than the caption
  bool byCaption_ = false;
  bool byKey_ = false;
  int words_ = -1;  // whether the database keeps the words: unknown (-1), no (0), yes (1)
  db::SqlQuery query_;
};

}  // namespace data
