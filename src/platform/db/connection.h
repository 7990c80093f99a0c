#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

namespace db {

class Transaction;

// A database connection described by name=value parameters: Database, DriverID, User_Name,
// Password, CharacterSet and Server; it never asks for credentials. With Server empty the embedded engine
// opens the Database file itself; with Server set, that host's database server is asked for it.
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

  bool Connected() const;
  // Connects or disconnects; connecting raises orvo::Error saying why it failed.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The underlying Qt connection; valid while connected.
  QSqlDatabase Database() const;
  bool InTransaction() const { return inTransaction_; }
  QString CharacterSet() const { return Param(QStringLiteral("CharacterSet")); }

 private:
  friend class Transaction;
  void Connect();
  void Disconnect();

  QString qtName_;
  QStringList params_;
  bool inTransaction_ = false;
};

// The connection's transaction. Firebird gives a connection one transaction at a time through
// Qt: while it is active every statement of the connection runs in it.
class Transaction : public QObject {
  Q_OBJECT
 public:
  explicit Transaction(QObject* parent = nullptr) : QObject(parent) {}

  Connection* connection() const { return connection_; }
  void SetConnection(Connection* c) { connection_ = c; }

  bool Active() const { return connection_ && connection_->inTransaction_; }
  void StartTransaction();
  void Commit();
  void Rollback();

 private:
  Connection* CheckConnected() const;
  Connection* connection_ = nullptr;
};

// Error text of a Qt SQL error: the database's own message without the driver's decoration.
QString DatabaseMessage(const class QSqlError& error);

}  // namespace db
