#include "platform/db/connection.h"

#include <QFileInfo>

#include "platform/db/charset.h"
#include "platform/db/fbapi.h"
#include "platform/db/statement.h"

namespace db {

namespace {
// Statements kept per connection; the least recently used one goes first.
constexpr int kKeptStatements = 64;
constexpr int kDefaultLockTimeout = 10;
}  // namespace

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() { Disconnect(); }

void Connection::SetParam(const QString& name, const QString& value) {
  for (int i = 0; i < params_.size(); ++i) {
    if (params_[i].section('=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
      params_.removeAt(i);
      break;
    }
  }
  if (!value.isEmpty()) params_.append(name + '=' + value);
}

QString Connection::Param(const QString& name) const {
  for (const QString& line : params_)
    if (line.section('=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) return line.section('=', 1);
  return {};
}

void Connection::SetConnected(bool connected) {
  if (connected == connected_) return;
  connected ? Connect() : Disconnect();
}

void Connection::Connect() {
  const QString driverId = Param(QStringLiteral("DriverID"));
  if (driverId.isEmpty())
    throw orvo::Error(QStringLiteral("O parâmetro DriverID não foi informado (use FB)"));
  if (driverId.compare(QStringLiteral("FB"), Qt::CaseInsensitive) != 0)
    throw orvo::Error(
        QStringLiteral("Driver \"%1\" não suportado; o único driver disponível é FB").arg(driverId));
  const QString database = Param(QStringLiteral("Database"));
  if (database.isEmpty()) throw orvo::Error(QStringLiteral("O parâmetro Database não foi informado"));
  const QString server = Param(QStringLiteral("Server"));
  if (server.isEmpty() && !QFileInfo::exists(database))
    throw orvo::Error(QStringLiteral("O banco de dados \"%1\" não existe").arg(database));
  const QString lockTimeout = Param(QStringLiteral("LockTimeout")).trimmed();
  bool ok = true;
  const int seconds = lockTimeout.isEmpty() ? kDefaultLockTimeout : lockTimeout.toInt(&ok);
  if (!ok || seconds < 0)
    throw orvo::Error(
        QStringLiteral("O parâmetro LockTimeout deve ser um número inteiro de segundos (0 ou mais): \"%1\"")
            .arg(lockTimeout));
  lockTimeout_ = seconds;
  // A set this layer does not know is left to the engine; texts of the connection itself (the
  // statements, the names of columns) are then taken as NONE's.
  charset_ = charset::IdOf(CharacterSet()).value_or(charset::kNone);

  const QByteArray target = (server.isEmpty() ? database : server + ':' + database).toUtf8();
  const QByteArray dpb = fb::ConnectionParameters(Param(QStringLiteral("User_Name")),
                                                  Param(QStringLiteral("Password")), CharacterSet());
  fb::QuietStatus status;
  Firebird::IAttachment* attachment =
      fb::Dispatcher()->attachDatabase(status.get(), target.constData(), unsigned(dpb.size()),
                                       reinterpret_cast<const unsigned char*>(dpb.constData()));
  if (status.Failed()) {
    const QString where =
        database + (server.isEmpty() ? QString() : QStringLiteral("\" no servidor \"") + server);
    // An embedded database that another program holds open: say so, and what to close.
    const QString message =
        fb::Classify(status.get()) == fb::Failure::InUse
            ? fb::Explain(status.get(),
                          QStringLiteral("Não foi possível abrir o banco de dados \"%1\". ").arg(where))
            : QStringLiteral("Não foi possível conectar ao banco de dados \"%1\": %2")
                  .arg(where, fb::StatusText(status.get()));
    const QString code = QString::number(fb::ErrorCode(status.get()));
    // Connecting again after the database was lost: it is still out of reach.
    if (connected_)
      throw ConnectionLostError(QStringLiteral("A conexão com o banco de dados foi perdida. ") + message,
                                code);
    throw orvo::DatabaseError(message, code);
  }
  attachment_ = attachment;
  ++attachCount_;
  connected_ = true;
}

void Connection::Disconnect() {
  if (active_) {
    Transaction* t = active_;
    if (t->handle_) {
      fb::QuietStatus status;
      t->handle_->rollback(status.get());
      if (status.Failed()) t->handle_->release();
      t->handle_ = nullptr;
    }
    t->End();
  }
  statements_.clear();
  recent_.clear();
  if (read_) {
    fb::QuietStatus status;
    read_->commit(status.get());
    if (status.Failed()) read_->release();
    read_ = nullptr;
  }
  if (attachment_) {
    fb::QuietStatus status;
    attachment_->detach(status.get());
    if (status.Failed()) attachment_->release();
    attachment_ = nullptr;
  }
  connected_ = false;
}

void Connection::DropAttachment() {
  for (auto& [text, cached] : statements_) cached.statement->Abandon();
  statements_.clear();
  recent_.clear();
  if (read_) read_->release();
  read_ = nullptr;
  if (active_ && active_->handle_) {
    active_->handle_->release();
    active_->handle_ = nullptr;
    // A transaction in which no statement had run yet loses nothing: it begins again with the
    // next statement. One that held work has lost it, and its owners get their changes back.
    if (active_->worked_) {
      active_->worked_ = false;
      active_->lostWork_ = true;
      active_->RunUndo();
    }
  }
  // Letting go of the attachment ends it even with a transaction open: the engine rolls back
  // what it held.
  if (attachment_) attachment_->release();
  attachment_ = nullptr;
}

Firebird::IAttachment* Connection::Attachment() {
  if (!connected_) throw orvo::Error(QStringLiteral("A conexão com o banco de dados não está aberta"));
  if (!attachment_) Connect();
  return attachment_;
}

Firebird::ITransaction* Connection::Begin(bool readOnly) {
  const QByteArray tpb = fb::TransactionParameters(readOnly, lockTimeout_);
  fb::Status status(QStringLiteral("Não foi possível iniciar a transação: "));
  return attachment_->startTransaction(status.get(), unsigned(tpb.size()),
                                       reinterpret_cast<const unsigned char*>(tpb.constData()));
}

Firebird::ITransaction* Connection::ReadTransaction() {
  if (!read_) read_ = Begin(true);
  return read_;
}

fb::Statement& Connection::Prepared(const QString& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second.use);
    return *it->second.statement;
  }
  Firebird::ITransaction* t = active_ ? active_->handle_ : ReadTransaction();
  const std::optional<QByteArray> text = charset::Encode(sql, charset_);
  if (!text)
    throw orvo::DatabaseError(
        QStringLiteral(
            "O comando tem um caractere que o conjunto de caracteres %1 da conexão não comporta: %2")
            .arg(charset::NameOf(charset_), sql.left(80)));
  auto statement = std::make_unique<fb::Statement>(attachment_, t, *text, charset_);
  ++prepareCount_;
  if (statements_.size() >= kKeptStatements) {
    statements_.erase(recent_.back());
    recent_.pop_back();
  }
  recent_.push_front(sql);
  return *statements_.emplace(sql, Cached{std::move(statement), recent_.begin()}).first->second.statement;
}

void Connection::Forget(const QString& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) return;
  recent_.erase(it->second.use);
  statements_.erase(it);
}

quint64 Connection::Execute(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
                            std::vector<RowValues>* rows, bool countRows, std::vector<RowValues>* asRead) {
  const size_t rowsBefore = rows ? rows->size() : 0;
  const size_t asReadBefore = asRead ? asRead->size() : 0;
  for (int attempt = 0;; ++attempt) {
    // Run again on a new attachment only what loses nothing by it: no statement of the caller's
    // transaction had run on the lost one, and no commit of the statement's own went out.
    const bool repeatable = !active_ || !active_->worked_;
    bool committing = false;
    try {
      return Run(sql, params, columns, rows, asRead, countRows, committing);
    } catch (const ConnectionLostError&) {
      DropAttachment();
      if (attempt > 0 || !repeatable || committing) throw;
      if (rows) rows->resize(rowsBefore);
      if (asRead) asRead->resize(asReadBefore);
    }
  }
}

quint64 Connection::Run(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
                        std::vector<RowValues>* rows, std::vector<RowValues>* asRead, bool countRows,
                        bool& committing) {
  Firebird::IAttachment* attachment = Attachment();
  if (active_ && !active_->handle_) active_->handle_ = Begin(false);
  fb::Statement& statement = Prepared(sql);
  const bool schema = statement.ChangesSchema();
  Firebird::ITransaction* t = nullptr;
  bool own = false;
  if (active_)
    t = active_->handle_;
  else if (statement.ReadsOnly())
    t = ReadTransaction();
  else {
    t = Begin(false);
    own = true;
  }
  quint64 affected = 0;
  try {
    statement.Run(attachment, t, params, rows, asRead);
    if (active_ && !statement.ReadsOnly()) active_->worked_ = true;
    if (countRows) affected = statement.AffectedRows();
    if (columns) *columns = statement.Columns();
    if (own) {
      committing = true;
      fb::Status status;
      t->commit(status.get());
      own = false;
    }
  } catch (...) {
    if (own) {
      fb::QuietStatus status;
      t->rollback(status.get());
      if (status.Failed()) t->release();
    }
    if (schema) Forget(sql);
    throw;
  }
  // A schema change is made once; keeping it prepared would only hold the objects it names.
  if (schema) Forget(sql);
  return affected;
}

// ------------------------------------------------------------------------------------------------

Transaction::~Transaction() { Rollback(); }

Connection* Transaction::CheckConnected() const {
  if (!connection_ || !connection_->Connected())
    throw orvo::Error(QStringLiteral("A transação não tem uma conexão aberta"));
  return connection_;
}

void Transaction::StartTransaction() {
  Connection* c = CheckConnected();
  if (active_ || c->active_) throw orvo::Error(QStringLiteral("A transação já está ativa"));
  // The engine's transaction begins with the first statement: until then nothing is held.
  active_ = true;
  worked_ = false;
  lostWork_ = false;
  undo_.clear();
  c->active_ = this;
}

void Transaction::End() {
  active_ = false;
  worked_ = false;
  undo_.clear();
  if (connection_ && connection_->active_ == this) connection_->active_ = nullptr;
}

void Transaction::RunUndo() {
  auto undo = std::move(undo_);
  undo_.clear();
  for (auto& [owner, call] : undo)
    if (owner) call();
}

void Transaction::OnNotCommitted(QObject* owner, std::function<void()> undo) {
  for (const auto& entry : undo_)
    if (entry.first == owner) return;
  undo_.emplace_back(owner, std::move(undo));
}

void Transaction::Commit() {
  if (!active_) return;
  if (!handle_) {
    const bool lost = lostWork_;
    End();
    if (!lost) return;  // no statement ran in it
    // The database was lost after the last statement: what the transaction wrote is gone.
    throw ConnectionLostError(
        QStringLiteral("Não foi possível confirmar a transação: a conexão com o banco de dados foi perdida e "
                       "nada foi gravado."));
  }
  fb::QuietStatus status;
  handle_->commit(status.get());
  if (!status.Failed()) {
    handle_ = nullptr;
    End();
    return;
  }
  const QString message =
      fb::Explain(status.get(), QStringLiteral("Não foi possível confirmar a transação: "));
  const QString code = QString::number(fb::ErrorCode(status.get()));
  const bool lost = fb::Classify(status.get()) == fb::Failure::ConnectionLost;
  if (lost) {
    connection_->DropAttachment();  // lets go of the handle and gives the changes back
  } else {
    // Nothing may hold locks after a failed commit.
    RollBackHandle();
    RunUndo();
  }
  End();
  if (lost) throw ConnectionLostError(message, code);
  throw orvo::DatabaseError(message, code);
}

void Transaction::RollBackHandle() {
  if (!handle_) return;
  fb::QuietStatus status;
  handle_->rollback(status.get());
  if (status.Failed()) {
    handle_->release();
    handle_ = nullptr;
    // The attachment goes, and the transaction with it.
    if (connection_) connection_->DropAttachment();
  }
  handle_ = nullptr;
}

void Transaction::Rollback() {
  if (!active_) return;
  RollBackHandle();
  End();
}

}  // namespace db
