#include "platform/db/recordset.h"

#include <algorithm>

#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

namespace db {

Connection* Provider::connection() const { return source_ ? source_->connection() : nullptr; }

void Provider::Fetch(const QString& commandText, const std::vector<Param>& params,
                     std::vector<ColumnDef>& columns, std::vector<RowValues>& rows, QString& table) {
  if (!source_)
    throw orvo::Error(QStringLiteral("%1: o provedor não tem consulta de origem").arg(objectName()));
  const QStringList designed = source_->SQL;
  if (AllowCommandText && !commandText.trimmed().isEmpty()) source_->SQL = commandText.split('\n');
  try {
    for (const QString& name : ParseNamedParams(source_->SQLText()).paramNames) {
      QVariant value;
      for (const Param& p : params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) value = p.AsVariant();
      source_->ParamByName(name).SetAsVariant(value);
    }
    source_->Close();
    source_->Open();
  } catch (...) {
    source_->SQL = designed;
    throw;
  }
  table = TableOfSelect(source_->SQLText());
  for (int i = 0; i < source_->FieldCount(); ++i) {
    Field* f = source_->Fields(i);
    columns.push_back({f->FieldName(), f->DataType(), f->Size()});
  }
  const int n = source_->RecordCount();
  rows.reserve(n);
  source_->First();
  for (int r = 0; r < n; ++r) {
    RowValues values(source_->FieldCount());
    for (int i = 0; i < source_->FieldCount(); ++i) values[i] = source_->Value(i);
    rows.push_back(std::move(values));
    source_->Next();
  }
  source_->Close();
  source_->SQL = designed;
}

bool Provider::Apply(const ChangeStatement& statement, QString& error) {
  Connection* c = connection();
  if (!c || !c->Connected()) {
    error = QStringLiteral("A conexão com o banco de dados não está aberta");
    return false;
  }
  try {
    const quint64 touched =
        c->Execute(statement.sql, statement.params, nullptr, nullptr, statement.countRows);
    if (statement.countRows && touched < 1) {
      error = QStringLiteral("O registro foi alterado ou excluído por outro usuário");
      return false;
    }
  } catch (const ConnectionLostError&) {
    throw;  // not a refusal of this record: nothing can be written now
  } catch (const orvo::Error& e) {
    error = e.message();
    return false;
  }
  return true;
}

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

void RecordSet::DoOpen(std::vector<ColumnDef>& columns, std::vector<RowValues>& rows) {
  RequireProvider()->Fetch(CommandText, params_, columns, rows, table_);
}

Param& RecordSet::ParamByName(const QString& name) {
  for (Param& p : params_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return p;
  params_.emplace_back(name);
  return params_.back();
}

int RecordSet::ChangeCount() const {
  return int(deleted_.size()) + int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) {
           return r.status != Row::Status::Unmodified;
         }));
}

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

QVector<ChangeColumn> RecordSet::ColumnsOf(const Row& row) const {
  QVector<ChangeColumn> cols;
  cols.reserve(FieldCount());
  for (int i = 0; i < FieldCount(); ++i)
    cols.push_back(
        {Fields(i)->FieldName(), Fields(i)->DataType(), row.original.value(i), row.values.value(i)});
  return cols;
}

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
  Transaction* outer = c->ActiveTransaction();
  int errors = 0;
  std::vector<Pending> written;
  const quint64 restores = RestoreCount();
  try {
    if (!outer) {
      own.StartTransaction();
      own.OnNotCommitted(this, undo);
    }
    for (const Pending& item : pending) {
      Row& row = item.deletion ? deleted_[item.index] : rows_[item.index];
      const QVector<ChangeColumn> cols = ColumnsOf(row);
      ChangeStatement st = item.deletion                         ? BuildDelete(table_, cols)
                           : row.status == Row::Status::Inserted ? BuildInsert(table_, cols)
                                                                 : BuildUpdate(table_, cols);
      QString error;
      if (p->Apply(st, error)) {
        written.push_back(item);
      } else {
        row.error = error;
        ++errors;
        if (maxErrors >= 0 && errors > maxErrors) break;
      }
    }
  } catch (...) {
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
    outer->OnNotCommitted(this, undo);
  }
  if (kept) {
    std::vector<size_t> goneDeletions;
    for (const Pending& item : written) {
      if (item.deletion) {
        goneDeletions.push_back(item.index);
        continue;
      }
      Row& row = rows_[item.index];
      row.original = row.values;
      row.status = Row::Status::Unmodified;
      row.error.clear();
    }
    std::sort(goneDeletions.rbegin(), goneDeletions.rend());
    for (size_t i : goneDeletions) deleted_.erase(deleted_.begin() + long(i));
  }
  emit recordChanged();
  return errors;
}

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
  SetCursor(RecNo() - 1);
  emit recordChanged();
}

void RecordSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  if (ChangeCount() > 0)
    throw orvo::Error(
        QStringLiteral("%1: grave ou cancele as alterações pendentes antes de atualizar os dados")
            .arg(objectName()));
  std::vector<ColumnDef> columns;
  std::vector<RowValues> rows;
  RequireProvider()->Fetch(CommandText, params_, columns, rows, table_);
  ReplaceRows(columns, std::move(rows));
}

}  // namespace db
