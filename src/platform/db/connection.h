#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/error.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace db {

namespace fb {
class Statement;
}

class Transaction;

// The database could not be reached any more (the server stopped, the network went away). The
// connection lets go of its attachment; the next statement attaches again.
class ConnectionLostError : public orvo::DatabaseError {
 public:
  using orvo::DatabaseError::DatabaseError;
};

// A database connection described by name=value parameters: Database, DriverID, User_Name,
// Password, CharacterSet, Server and LockTimeout; it never asks for credentials. With Server empty
// the embedded engine opens the Database file itself; with Server set, that host's database
// server is asked for it.
//
// Statements are prepared once per connection and kept, keyed by their text. Outside a
// transaction a select runs in one long-lived read-only read-committed transaction (which holds
// no record versions back), and any other statement in a short read-write transaction of its
// own. While a Transaction of the connection is active, every statement runs in it.
class Connection : public QObject {
  Q_OBJECT
 public:
  explicit Connection(QObject* parent = nullptr);
  ~Connection() override;

  // The parameter list, as name=value lines in the order they were set.
  const QStringList& Params() const { return params_; }
  void ClearParams() { params_.clear(); }
  // Sets a parameter; an empty value removes it from the list.
  void SetParam(const QString& name, const QString& value);
  QString Param(const QString& name) const;

  // True from a successful connect until Close, also while the attachment is being re-made
  // after the database was lost.
  bool Connected() const { return connected_; }
  // Connects or disconnects; connecting raises orvo::Error saying why it failed.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  bool InTransaction() const { return active_ != nullptr; }
  Transaction* ActiveTransaction() const { return active_; }
  QString CharacterSet() const { return Param(QStringLiteral("CharacterSet")); }
  // Seconds a write waits for a row another transaction holds (LockTimeout, default 10).
  int LockTimeout() const { return lockTimeout_; }

  // Runs `sql` (positional "?" markers) with one value per marker. Rows are appended to `rows`
  // when it is given, and exactly as the database delivered them to `asRead` (a StoredValue per
  // value); `columns` describes them. Returns the number of rows the statement inserted, changed
  // or deleted when `countRows` is set (0 otherwise). When the database was lost, the statement
  // is run once more on a new attachment if that loses nothing (no statement that may write had
  // run in an active transaction on the old one); otherwise ConnectionLostError is raised and the
  // next statement attaches again.
  quint64 Execute(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns = nullptr,
                  std::vector<RowValues>* rows = nullptr, bool countRows = false,
                  std::vector<RowValues>* asRead = nullptr);

  // How often this connection attached to its database and prepared a statement.
  int AttachCount() const { return attachCount_; }
  int PrepareCount() const { return prepareCount_; }

 private:
  friend class Transaction;
  void Connect();
  void Disconnect();
  // The attachment, made again when the database was lost; starts an active transaction again.
  Firebird::IAttachment* Attachment();
  fb::Statement& Prepared(const QString& sql);
  void Forget(const QString& sql);
  Firebird::ITransaction* ReadTransaction();
  Firebird::ITransaction* Begin(bool readOnly);
  // Lets go of every handle after the database was lost; the active transaction loses its work.
  void DropAttachment();
  // One attempt of Execute; `committing` tells whether a commit of its own went out.
  quint64 Run(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
              std::vector<RowValues>* rows, std::vector<RowValues>* asRead, bool countRows, bool& committing);

  QStringList params_;
  bool connected_ = false;
  unsigned charset_ = 0;  // the connection's character set, as the engine numbers it
  int lockTimeout_ = 10;
  int attachCount_ = 0;
  int prepareCount_ = 0;
  Firebird::IAttachment* attachment_ = nullptr;
  Firebird::ITransaction* read_ = nullptr;
  Transaction* active_ = nullptr;
  struct Cached {
    std::unique_ptr<fb::Statement> statement;
    std::list<QString>::iterator use;
  };
  std::unordered_map<QString, Cached> statements_;
  std::list<QString> recent_;  // statement texts, most recently used first
};

// A read-write transaction on a connection: read committed, waiting for locked rows no longer
// than the connection's LockTimeout. While it is active every statement of the connection runs
// in it.
class Transaction : public QObject {
  Q_OBJECT
 public:
  explicit Transaction(QObject* parent = nullptr) : QObject(parent) {}
  ~Transaction() override;

  Connection* connection() const { return connection_; }
  void SetConnection(Connection* c) { connection_ = c; }

  // From StartTransaction until Commit or Rollback. The engine's transaction begins with the
  // first statement run in it, so an edit that has not written yet holds nothing. A transaction
  // whose database was lost stays active: it begins again, empty, with the next statement (which
  // connects again first), and cannot be committed before.
  bool Active() const { return active_; }
  void StartTransaction();
  // Commits. When the commit fails, the transaction is rolled back (or, when that fails too, its
  // attachment is dropped and made again with the next statement), the record sets that wrote
  // in it get their changes back as pending, and the failure is raised.
  void Commit();
  // Rolls back; when that fails the attachment is dropped, which ends the transaction as well.
  void Rollback();

  // Runs `undo` when the transaction ends without committing what was written in it (its commit
  // failed, or its database was lost after a statement had run in it); not on Rollback. One undo
  // per owner, the first kept.
  void OnNotCommitted(QObject* owner, std::function<void()> undo);

 private:
  friend class Connection;
  Connection* CheckConnected() const;
  void End();
  void RunUndo();
  // Rolls the engine's transaction back; when that fails, drops the attachment, which ends it.
  void RollBackHandle();

  QPointer<Connection> connection_;
  Firebird::ITransaction* handle_ = nullptr;
  bool active_ = false;
  bool worked_ = false;    // a statement that may write ran in it: losing it loses work
  bool lostWork_ = false;  // its database was lost while it held work
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> undo_;
};

}  // namespace db
