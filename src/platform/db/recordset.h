#pragma once

#include <QStringList>
#include <optional>

#include "platform/db/dataset.h"
#include "platform/db/sqlquery.h"
#include "platform/db/updatesql.h"

namespace db {

class Connection;

// Fills a record set from a source query and writes the record set's changes back to the table
// the query reads, one statement per changed record.
class Provider : public QObject {
  Q_OBJECT
 public:
  explicit Provider(QObject* parent = nullptr) : QObject(parent) {}

  SqlQuery* DataSet() const { return source_; }
  void SetDataSet(SqlQuery* source) { source_ = source; }
  Connection* connection() const;

  // The record set's own SQL text is what gets executed (otherwise the source query's). The
  // written statements name the table and columns as the database spells them, in quotes; after
  // an insert or update the row is read back as stored.
  bool AllowCommandText = true;

  // Runs `commandText` (the source query's own text when empty or not allowed) with the values
  // of its named parameters (null for those not given) and returns its columns and rows, also
  // exactly as the database delivered them.
  void Fetch(const QString& commandText, const std::vector<Param>& params, Fetched& fetched);

  // Runs one change statement; false with `error` set when it failed, touched no row or would
  // have touched several (and was undone). `returned` and `returnedAsRead` get what the
  // statement returned, when it returns anything.
  bool Apply(const ChangeStatement& statement, RowValues& returned, RowValues& returnedAsRead,
             QString& error);

 private:
  SqlQuery* source_ = nullptr;
};

// A cached table of records fed by a provider from an SQL text (CommandText). Inserted, changed
// and deleted records are kept as pending changes until ApplyUpdates writes them through the
// provider; a change that cannot be written stays pending with its failure's message.
class RecordSet : public DataSet {
  Q_OBJECT
 public:
  explicit RecordSet(QObject* parent = nullptr) : DataSet(parent) {}

  QString CommandText;
  // Values of the named parameters (":Name") of CommandText, sent with it on Open and Refresh.
  Param& ParamByName(const QString& name);
  // The provider is found by this name among the objects of the same owner, unless set directly.
  QString ProviderName;
  void SetProvider(Provider* provider) { provider_ = provider; }
  Provider* provider() const;

  // Ends an insert or edit (posting it when modified), writes the pending changes and returns how
  // many failed. Inside the connection's active transaction the writes stay in it; otherwise they
  // run in a transaction of their own, committed when no more than maxErrors failed (-1: any
  // number) and rolled back otherwise. Refusals of single records are counted, never raised.
  // When the database cannot be reached, or the transaction that holds the writes does not
  // commit, the record set is put back as it was before the call (in edit, with what was typed)
  // and, in the first case, the failure is raised.
  int ApplyUpdates(int maxErrors);
  void CancelUpdates();
  // Reads the current records again from the database.
  void Refresh();
  // True when the current record was last written by ApplyUpdates and the statement that wrote
  // it gave every field back as stored (what the database's triggers set included): reading it
  // again would only repeat what the record set holds.
  bool CurrentReadBack() const;

  // Runs `commandText` with `params` through the provider, as Open runs CommandText, and gives
  // back what it delivers without touching the record set: for a statement that reads, beside the
  // records, values about the table in the same round trip to the server.
  Fetched Read(const QString& commandText, const std::vector<Param>& params) const;
  // Opens (closing first) on records already read: `fetched` is what CommandText with the record
  // set's parameters delivers now, for example the record part of what Read gave back.
  void OpenOn(Fetched fetched);

  int ChangeCount() const;
  // Messages of the pending changes whose last write failed, in the order of the changes.
  QStringList UpdateErrors() const;
  // The table the changes are written to: that of the first column that comes from a table, as
  // the database spells it.
  const QString& UpdateTable() const { return table_; }

 protected:
  void DoOpen(Fetched& fetched) override;
  bool KeepsChangeLog() const override { return true; }

 private:
  Provider* RequireProvider() const;
  void FetchRows(Fetched& fetched);
  // The fields written to the update table, by index: one per column of it.
  std::vector<int> WrittenFields() const;
  // The columns of a pending change; raises orvo::Error (with the field's label) when a value
  // does not fit its column.
  QVector<ChangeColumn> ColumnsOf(const Row& row, bool inserted) const;
  // Takes what an insert or update returned as the row's values as read.
  void Adopt(Row& row, const ChangeStatement& statement, const RowValues& returned,
             const RowValues& returnedAsRead) const;

  Provider* provider_ = nullptr;
  std::optional<Fetched> given_;  // what OpenOn opens on
  QString table_;
  std::vector<Param> params_;
};

}  // namespace db
