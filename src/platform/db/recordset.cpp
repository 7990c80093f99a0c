/*
 * Fetches rows through a Provider, which binds named parameters and runs the query on its
 * connection, and writes cached edits back as generated insert, update and delete statements. A
 * RecordSet keeps edited rows in rows_ and removed ones in deleted_, each stamped with a change
 * sequence; ApplyUpdates replays them in that order inside its own transaction or the connection's
 * active one, then adopts what the engine returns. If the writes are not committed, a snapshot
 * taken at the start is restored. Apply turns an engine refusal into error text for that row,
 * while a lost connection propagates to stop all writing.
 */
#include "platform/db/recordset.h"

#include <ibase.h>

#include <algorithm>

#include "platform/db/charset.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "platform/db/storedvalue.h"
#include "platform/error.h"

namespace db {

Connection* Provider::connection() const { return source_ ? source_->connection() : nullptr; }

// The given command text replaces the source query only when AllowCommandText is set and the text
// is not blank. Parameters are matched by name ignoring case; a name with no Param is sent as
// null, and with several matches the last one wins.
void Provider::Fetch(const QString& commandText, const std::vector<Param>& params, Fetched& fetched) {
  if (!source_)
    throw orvo::Error(QStringLiteral("%1: o provedor não tem consulta de origem").arg(objectName()));
  Connection* c = connection();
  if (!c || !c->Connected())
    throw orvo::Error(
        QStringLiteral("%1: a conexão com o banco de dados não está aberta").arg(source_->objectName()));
  const QString text =
      AllowCommandText && !commandText.trimmed().isEmpty() ? commandText : source_->SQLText();
  const ParsedSql parsed = ParseNamedParams(text);
  if (parsed.sql.trimmed().isEmpty())
    throw orvo::Error(QStringLiteral("%1: o texto SQL está vazio").arg(source_->objectName()));
  QVariantList values;
  for (const QString& name : parsed.paramNames) {
    QVariant value;
    for (const Param& p : params)
      if (p.Name().compare(name, Qt::CaseInsensitive) == 0) value = p.AsVariant();
    values << value;
  }
  c->Execute(parsed.sql, values, &fetched.columns, &fetched.rows, false, &fetched.asRead);
}

// Returns false with text in `error` for a refusal of this record alone, so the caller can go on
// with the others.
bool Provider::Apply(const ChangeStatement& statement, RowValues& returned, RowValues& returnedAsRead,
                     QString& error) {
  Connection* c = connection();
  if (!c || !c->Connected()) {
    error = QStringLiteral("A conexão com o banco de dados não está aberta");
    return false;
  }
  std::vector<RowValues> rows, asRead;
  try {
    c->Execute(statement.sql, statement.params, nullptr, &rows, false, &asRead);
  } catch (const ConnectionLostError&) {
    throw;  // not a refusal of this record: nothing can be written now
  } catch (const orvo::DatabaseError& e) {
    // The statement found several rows with this record's values; the engine undid it.
    if (statement.marker && e.nativeCode() == QString::number(isc_sing_select_err)) {
      error = statement.kind == ChangeStatement::Kind::Delete
                  ? QStringLiteral(
                        "Há outros registros iguais a este na tabela, e a exclusão atingiria todos "
                        "eles; nada foi excluído.")
                  : QStringLiteral(
                        "Há outros registros iguais a este na tabela, e a alteração atingiria todos "
                        "eles; nada foi alterado.");
      return false;
    }
    error = e.message();
    return false;
  } catch (const orvo::Error& e) {
    error = e.message();
    return false;
  }
  // With a marker, the first returned column reports whether the row was found; no row or a null
  // there means none matched the values as read.
  if (statement.marker && (rows.empty() || rows.front().value(0).isNull())) {
    error = QStringLiteral("O registro foi alterado ou excluído por outro usuário");
    return false;
  }
  // Only the first returned row is used.
  if (!rows.empty()) returned = std::move(rows.front());
  if (!asRead.empty()) returnedAsRead = std::move(asRead.front());
  return true;
}

// A provider set directly wins; otherwise the first sibling under the same parent whose object
// name equals ProviderName ignoring case; null with no parent or no name.
Provider* RecordSet::provider() const {
  if (provider_) return provider_;
  if (!ProviderName.isEmpty() && parent()) {
    for (QObject* o : parent()->children())
      if (auto* p = qobject_cast<Provider*>(o);
          p && p->objectName().compare(ProviderName, Qt::CaseInsensitive) == 0)
        return p;
  }
  return nullptr;
}

Provider* RecordSet::RequireProvider() const {
  Provider* p = provider();
  if (!p)
    throw orvo::Error(QStringLiteral("%1: provedor \"%2\" não encontrado").arg(objectName(), ProviderName));
  return p;
}

void RecordSet::DoOpen(Fetched& fetched) { FetchRows(fetched); }

// Rows handed to OpenOn are used once, so the next open fetches from the provider. The update
// table is the relation of the first column that names one; it stays empty when none does, and
// ApplyUpdates then refuses to run.
void RecordSet::FetchRows(Fetched& fetched) {
  if (given_) {
    fetched = std::move(*given_);
    given_.reset();
  } else {
    RequireProvider()->Fetch(CommandText, params_, fetched);
  }
  table_.clear();
  for (const ColumnDef& c : fetched.columns)
    if (!c.relation.isEmpty()) {
      table_ = c.relation;
      break;
    }
}

// Runs a query through the same provider without touching this record set's rows or parameters.
Fetched RecordSet::Read(const QString& commandText, const std::vector<Param>& params) const {
  Fetched fetched;
  RequireProvider()->Fetch(commandText, params, fetched);
  return fetched;
}

void RecordSet::OpenOn(Fetched fetched) {
  Close();
  given_ = std::move(fetched);
  try {
    // given_ is dropped if Open fails, so a later Open does not pick up the rows again.
    Open();
  } catch (...) {
    given_.reset();
    throw;
  }
}

// True only while browsing an unmodified row whose every field was read back after its last write
// (see Adopt).
bool RecordSet::CurrentReadBack() const {
  if (state() != State::Browse || IsEmpty()) return false;
  const Row& row = rows_[size_t(RecNo() - 1)];
  return row.status == Row::Status::Unmodified && row.readBack;
}

// An unknown name adds a new parameter instead of failing.
Param& RecordSet::ParamByName(const QString& name) {
  for (Param& p : params_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return p;
  params_.emplace_back(name);
  return params_.back();
}

// Pending deletions plus every kept row that is inserted or modified.
int RecordSet::ChangeCount() const {
  return int(deleted_.size()) + int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) {
           return r.status != Row::Status::Unmodified;
         }));
}

// Errors come out in the order the changes were made, across kept rows and deletions; a kept row
// that is unmodified again is skipped even if it still holds error text.
QStringList RecordSet::UpdateErrors() const {
  std::vector<const Row*> failed;
  for (const Row& r : rows_)
    if (r.status != Row::Status::Unmodified && !r.error.isEmpty()) failed.push_back(&r);
  for (const Row& r : deleted_)
    if (!r.error.isEmpty()) failed.push_back(&r);
  std::sort(failed.begin(), failed.end(),
            [](const Row* a, const Row* b) { return a->changeSeq < b->changeSeq; });
  QStringList out;
  for (const Row* r : failed) out << r->error;
  return out;
}

namespace {

bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Invalid and null count as the same absence: two nulls are equal, and a null never equals a
// value.
bool Same(const QVariant& a, const QVariant& b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b);
  return a == b;
}

}  // namespace

// Only fields of the update table that name a column are written, each column once: a second field
// on a taken column is skipped.
std::vector<int> RecordSet::WrittenFields() const {
  std::vector<int> written;
  QStringList taken;
  for (int i = 0; i < FieldCount(); ++i) {
    const ColumnDef* c = SourceColumn(i);
    if (!c || c->column.isEmpty() || c->relation != table_ || taken.contains(c->column)) continue;
    taken << c->column;
    written.push_back(i);
  }
  return written;
}

// A blob without a byte length is neither matched nor returned. The old value prefers the stored
// form as read, falling back to the original; an insert has none. A column counts as changed for
// an insert, or when its value differs from the original.
QVector<ChangeColumn> RecordSet::ColumnsOf(const Row& row, bool inserted) const {
  QVector<ChangeColumn> cols;
  for (int i : WrittenFields()) {
    const ColumnDef& source = *SourceColumn(i);
    const bool text = source.byteLength > 0;  // a column of characters, not a blob
    ChangeColumn c;
    c.name = source.column;
    c.matched = c.returned = source.type != FieldType::Blob || text;
    // The row is found by the values exactly as read; one read as null has no stored form.
    const QVariant asRead = row.asRead.value(i);
    c.oldValue = inserted ? QVariant() : asRead.isValid() ? asRead : row.original.value(i);
    c.newValue = row.values.value(i);
    c.changed = inserted || !Same(c.newValue, row.original.value(i));
    if (c.changed && text && !IsNull(c.newValue)) {
      const QString label = Fields(i)->DisplayLabel();
      // For a column with no character set the text is encoded to bytes, following Windows-1252
      // when the bytes read before were in it, and the limit is checked in bytes.
      if (source.charset == charset::kNone && c.newValue.typeId() == QMetaType::QString) {
        const StoredValue old = asRead.value<StoredValue>();
        const bool wasWindows1252 = asRead.isValid() && charset::ReadsAsWindows1252(old.bytes);
        const QByteArray bytes = charset::EncodeNone(c.newValue.toString(), wasWindows1252);
        if (bytes.size() > source.byteLength)
          throw orvo::Error(
              QStringLiteral("O campo \"%1\" aceita no máximo %2 bytes, e o texto informado ocupa %3.")
                  .arg(label)
                  .arg(source.byteLength)
                  .arg(bytes.size()));
        c.newValue = bytes;
      } else if (c.newValue.typeId() == QMetaType::QByteArray) {
        if (c.newValue.toByteArray().size() > source.byteLength)
          throw orvo::Error(
              QStringLiteral("O campo \"%1\" aceita no máximo %2 bytes, e o valor informado tem %3.")
                  .arg(label)
                  .arg(source.byteLength)
                  .arg(c.newValue.toByteArray().size()));
      } else if (source.size > 0) {
        // Otherwise the limit is in characters, counted with CharCount against the declared size.
        const qsizetype chars = charset::CharCount(c.newValue.toString());
        if (chars > source.size)
          throw orvo::Error(
              QStringLiteral("O campo \"%1\" aceita no máximo %2 caracteres, e o texto informado tem %3.")
                  .arg(label)
                  .arg(source.size)
                  .arg(chars));
      }
    }
    cols.push_back(std::move(c));
  }
  return cols;
}

// With a marker, returned column 0 is the found flag, so entry k of statement.returned sits at
// k+1: with returned {flag, A, B}, the field for B has k 1 and takes returned[2]. A field not read
// back loses its stored form, and readBack holds only if every field came back.
void RecordSet::Adopt(Row& row, const ChangeStatement& statement, const RowValues& returned,
                      const RowValues& returnedAsRead) const {
  row.asRead.resize(FieldCount());
  const int offset = statement.marker ? 1 : 0;
  int given = 0;
  for (int i : WrittenFields()) {
    const int k = int(statement.returned.indexOf(SourceColumn(i)->column));
    if (k < 0 || offset + k >= returned.size()) {
      row.asRead[i] = QVariant();  // not read back: matched, if at all, by the value sent
      continue;
    }
    row.values[i] = FromSource(i, returned[offset + k]);
    row.asRead[i] = returnedAsRead.value(offset + k);
    ++given;
  }
  row.original = row.values;
  row.readBack = given == FieldCount();
}

// Pending changes run in change order, so a deletion made before an insert of the same key reaches
// the engine first. A negative maxErrors means no limit; once the errors exceed it, writing stops
// and an own transaction rolls back, as with maxErrors 0 and one refused row.
int RecordSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  const Snapshot before = TakeSnapshot();
  CheckBrowseMode();
  Provider* p = RequireProvider();
  if (table_.isEmpty())
    throw orvo::Error(QStringLiteral("%1: tabela de atualização desconhecida").arg(objectName()));

  struct Pending {
    bool deletion;
    size_t index;
    quint64 seq;
  };
  std::vector<Pending> pending;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].status != Row::Status::Unmodified) pending.push_back({false, i, rows_[i].changeSeq});
  for (size_t i = 0; i < deleted_.size(); ++i) pending.push_back({true, i, deleted_[i].changeSeq});
  if (pending.empty()) return 0;
  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.seq < b.seq; });

  Connection* c = p->connection();
  if (!c || !c->Connected())
    throw orvo::Error(QStringLiteral("%1: a conexão com o banco de dados não está aberta").arg(objectName()));
  // Whatever is written here counts only once its transaction commits: when it does not (a
  // failed commit, a lost database), the record set goes back to how it was before this call.
  auto undo = [this, before] { RestoreSnapshot(before); };
  Transaction own;
  own.SetConnection(c);
  // With a transaction already active the writes join it, and the undo is tied to it only when
  // something was written; without one this call starts and commits its own.
  Transaction* outer = c->ActiveTransaction();
  int errors = 0;
  struct Written {
    Pending item;
    ChangeStatement statement;
    RowValues returned, returnedAsRead;
  };
  std::vector<Written> written;
  const quint64 restores = RestoreCount();
  try {
    if (!outer) {
      own.StartTransaction();
      own.OnNotCommitted(this, undo);
    }
    for (const Pending& item : pending) {
      auto rowOf = [&]() -> Row& { return item.deletion ? deleted_[item.index] : rows_[item.index]; };
      const bool inserted = !item.deletion && rowOf().status == Row::Status::Inserted;
      Written w{item, {}, {}, {}};
      QString error;
      try {
        const QVector<ChangeColumn> cols = ColumnsOf(rowOf(), inserted);
        w.statement = item.deletion ? BuildDelete(table_, cols)
                      : inserted    ? BuildInsert(table_, cols)
                                    : BuildUpdate(table_, cols);
      } catch (const orvo::Error& e) {
        error = e.message();
      }
      // A lost database raises out of Apply (after putting the record set back, when the
      // transaction had written); a row is looked at again only after a normal return.
      if (error.isEmpty() && p->Apply(w.statement, w.returned, w.returnedAsRead, error)) {
        written.push_back(std::move(w));
      } else {
        rowOf().error = error;
        ++errors;
        if (maxErrors >= 0 && errors > maxErrors) break;
      }
    }
  } catch (...) {
    // Restores the snapshot only when nothing during the failure has restored it already.
    if (RestoreCount() == restores) RestoreSnapshot(before);
    throw;
  }

  bool kept = true;
  if (!outer) {
    if (maxErrors < 0 || errors <= maxErrors)
      own.Commit();  // a failed commit has rolled back and put the snapshot back
    else {
      own.Rollback();
      kept = false;
    }
  } else if (!written.empty()) {
    // With an outer transaction, kept stays true whatever the error count.
    outer->OnNotCommitted(this, undo);
  }
  if (kept) {
    std::vector<size_t> goneDeletions;
    for (const Written& w : written) {
      if (w.item.deletion) {
        goneDeletions.push_back(w.item.index);
        continue;
      }
      Row& row = rows_[w.item.index];
      Adopt(row, w.statement, w.returned, w.returnedAsRead);
      row.status = Row::Status::Unmodified;
      row.error.clear();
    }
    // Erases from the highest index down so the lower ones stay valid.
    std::sort(goneDeletions.rbegin(), goneDeletions.rend());
    for (size_t i : goneDeletions) deleted_.erase(deleted_.begin() + long(i));
  }
  Notify(kRecord);
  return errors;
}

// Walks backwards so erasing an inserted row does not shift rows not yet visited; removed rows go
// back in ascending deletedAt order, clamped to the current size.
void RecordSet::CancelUpdates() {
  if (!Active()) return;
  Cancel();
  for (size_t i = rows_.size(); i-- > 0;) {
    Row& row = rows_[i];
    if (row.status == Row::Status::Inserted) {
      rows_.erase(rows_.begin() + long(i));
    } else if (row.status == Row::Status::Modified) {
      row.values = row.original;
      row.status = Row::Status::Unmodified;
      row.error.clear();
    }
  }
  std::sort(deleted_.begin(), deleted_.end(),
            [](const Row& a, const Row& b) { return a.deletedAt < b.deletedAt; });
  for (Row& row : deleted_) {
    const int at = std::clamp(row.deletedAt, 0, int(rows_.size()));
    row.error.clear();
    row.deletedAt = -1;
    rows_.insert(rows_.begin() + at, std::move(row));
  }
  deleted_.clear();
  // Puts the cursor back at the same position in the rebuilt list.
  SetCursor(RecNo() - 1);
  Notify(kRecord);
}

void RecordSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // Refuses while edits are pending, so a refetch never throws away unapplied changes.
  if (ChangeCount() > 0)
    throw orvo::Error(
        QStringLiteral("%1: grave ou cancele as alterações pendentes antes de atualizar os dados")
            .arg(objectName()));
  Fetched fetched;
  FetchRows(fetched);
  ReplaceRows(std::move(fetched));
}

}  // namespace db
