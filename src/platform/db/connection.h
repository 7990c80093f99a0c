#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/error.h"

namespace db {

namespace fb {
class Statement;
}

class Transaction;
class ServerCall;
struct Session;

// The database could not be reached any more (the server stopped, the network went away). The
// connection lets go of its attachment; the next statement attaches again.
class ConnectionLostError : public orvo::DatabaseError {
 public:
  using orvo::DatabaseError::DatabaseError;
};

// A wait for the server ended without its answer: the operator gave it up, or its time ran out
// (ServerTimeout). The connection let go of its attachment, as after a lost one.
class WaitEndedError : public ConnectionLostError {
 public:
  using ConnectionLostError::ConnectionLostError;
};

// A database connection described by name=value parameters: Database, DriverID, User_Name,
// Password, CharacterSet, Server, LockTimeout and ServerTimeout; it never asks for credentials.
// With Server empty the embedded engine opens the Database file itself; with Server set, that
// host's database server is asked for it.
//
// Statements are prepared once per connection and kept, keyed by their text. Outside a
// transaction a select runs in one long-lived read-only read-committed transaction (which holds
// no record versions back), and any other statement in a short read-write transaction of its
// own. While a Transaction of the connection is active, every statement runs in it.
//
// Every call that may wait for the server (attaching, preparing, running, fetching, committing,
// rolling back, detaching) runs on a thread of its own while the calling thread waits through the
// program's waiter (servercall.h), for at most ServerTimeout seconds (LockTimeout more for a
// statement of a read-write transaction, which may wait for a locked row). When the operator
// gives the wait up or the time runs out, the server is asked to cancel the call; a call that
// has not returned shortly after is given up with its attachment, whose connection to the server
// is closed (the server rolls back what it held once it reads that), and WaitEndedError is
// raised: the next statement attaches again, as after a lost database.
//
// While a call waits, the waiter may let other code run on the waiting thread (a window's event
// loop). A statement or commit of the same connection from there is refused with a message;
// Close, and Rollback of its transaction, give the waiting call up instead of waiting behind it.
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
  // Seconds a call waits for the server's answer (ServerTimeout, default 30; 0: no end).
  int ServerTimeout() const { return serverTimeout_; }
  // Whether a call of this connection is waiting for the server.
  bool Waiting() const { return running_ != nullptr; }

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
  // What a call is, for its time limit and for the message when it is given up.
  enum class Call { Attach, Read, Write, Commit, Rollback, Detach };

  void Connect();
  void Disconnect();
  // The attachment, made again when the database was lost; starts an active transaction again.
  std::shared_ptr<Session> Attached();
  // Lets go of the attachment after the database was lost (`lost`: it cannot be asked anything
  // any more) or the wait for it was given up; an active transaction that had written loses its
  // work, and its owners get their changes back.
  void DropSession(bool lost);
  // Runs `job` on a thread of its own and waits for it through the waiter; rethrows what the job
  // raised. When the wait is given up, closes `session`'s connection to the server, drops it
  // and raises WaitEndedError; `whenGivenUp` then runs on the job's thread once the job returns,
  // and `sentCommit` tells whether the job had asked the server to commit.
  void Await(Call kind, const std::shared_ptr<Session>& session, std::function<void()> job,
             std::function<void()> whenGivenUp = {}, std::function<bool()> sentCommit = {});
  // Refuses a statement while another call of the connection waits.
  void CheckIdle() const;
  // Gives up the call that waits (from code that runs while it waits): its attachment goes.
  void GiveUpWaiting();
  // "servidor "host"" or "banco de dados "file"", for the messages.
  QString Where() const;
  // Commits the active transaction's engine transaction: false with the failure told when the
  // engine refused; raises WaitEndedError when the wait was given up.
  bool CommitWrite(QString& message, QString& code, bool& lost);
  // Rolls the active transaction's engine transaction back; when that fails or is given up the
  // attachment goes, which ends it as well. Never raises.
  void RollbackWrite();
  bool WriteBegun() const;
  // One attempt of Execute; `committing` tells whether a commit of its own went out.
  quint64 Run(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
              std::vector<RowValues>* rows, std::vector<RowValues>* asRead, bool countRows, bool& committing);

  QStringList params_;
  bool connected_ = false;
  unsigned charset_ = 0;  // the connection's character set, as the engine numbers it
  int lockTimeout_ = 10;
  int serverTimeout_ = 30;
  int attachCount_ = 0;
  int prepareCount_ = 0;
  std::shared_ptr<Session> session_;
  Transaction* active_ = nullptr;
  std::shared_ptr<ServerCall> running_;  // the call being waited for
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

  QPointer<Connection> connection_;
  bool active_ = false;
  bool worked_ = false;    // a statement that may write ran in it: losing it loses work
  bool lostWork_ = false;  // its database was lost while it held work
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> undo_;
};

}  // namespace db
