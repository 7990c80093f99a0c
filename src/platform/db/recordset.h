#pragma once

#include <QStringList>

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
  // written statements always use quoted identifiers, and values are never read back after a
  // write: the record set keeps the values it sent.
  bool AllowCommandText = true;

  // Runs `commandText` (the source query's own text when empty or not allowed) with the values
  // of its named parameters (null for those not given) and returns its columns and rows; `table`
  // becomes the table the text selects from.
  void Fetch(const QString& commandText, const std::vector<Param>& params, std::vector<ColumnDef>& columns,
             std::vector<RowValues>& rows, QString& table);

  // Runs one change statement; false with `error` set when it failed or touched no row.
  bool Apply(const ChangeStatement& statement, QString& error);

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

  int ChangeCount() const;
  // Messages of the pending changes whose last write failed, in the order of the changes.
  QStringList UpdateErrors() const;
  const QString& UpdateTable() const { return table_; }

 protected:
  void DoOpen(std::vector<ColumnDef>& columns, std::vector<RowValues>& rows) override;
  bool KeepsChangeLog() const override { return true; }

 private:
  Provider* RequireProvider() const;
  QVector<ChangeColumn> ColumnsOf(const Row& row) const;

  Provider* provider_ = nullptr;
  QString table_;
  std::vector<Param> params_;
};

}  // namespace db
