#include "platform/db/connection.h"

#include <ibase.h>

#include <QFileInfo>
#include <atomic>
#include <list>
#include <unordered_map>

#include "platform/db/charset.h"
#include "platform/db/fbapi.h"
#include "platform/db/servercall.h"
#include "platform/db/statement.h"

namespace db {

namespace {
// Statements kept per connection; the least recently used one goes first.
constexpr int kKeptStatements = 64;
constexpr int kDefaultLockTimeout = 10;
constexpr int kDefaultServerTimeout = 30;

// A whole number of seconds, 0 or more, from a parameter (its default when empty); raises with
// the parameter's name otherwise.
int Seconds(const QString& name, const QString& text, int fallback) {
  const QString value = text.trimmed();
  bool ok = true;
  const int seconds = value.isEmpty() ? fallback : value.toInt(&ok);
  if (!ok || seconds < 0)
    throw orvo::Error(
        QStringLiteral("O parâmetro %1 deve ser um número inteiro de segundos (0 ou mais): \"%2\"")
            .arg(name, value));
  return seconds;
}

// Lets go of a handle: asking the engine first unless `ask` is false or asking fails.
template <typename Handle, typename Ask>
void LetGo(Handle*& handle, bool ask, Ask askEngine) {
  if (!handle) return;
  bool released = false;
  if (ask) {
    fb::QuietStatus status;
    askEngine(handle, status.get());
    released = !status.Failed();  // a successful commit, rollback or detach let go of it
  }
  if (!released) handle->release();
  handle = nullptr;
}
}  // namespace

// One attachment to the database and what lives on it: the read-only transaction, the active
// transaction's engine transaction and the prepared statements. The connection holds it, and so
// does each call that runs on it, so that a call the connection gave up keeps what it uses until
// it returns, on its own thread; the last holder lets it go.
struct Session {
  struct Cached {
    std::unique_ptr<fb::Statement> statement;
    std::list<QString>::iterator use;
  };

  explicit Session(Firebird::IAttachment* a) : attachment(a) {}
  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Lets go of everything: asking the engine (statements freed, the active transaction rolled
  // back, the read-only one committed, then detaching), or, once the database is lost, without
  // asking it anything.
  void Close() {
    const bool ask = !lost;
    for (auto& [text, cached] : statements)
      if (!ask) cached.statement->Abandon();
    statements.clear();
    recent.clear();
    LetGo(write, ask, [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* s) { t->rollback(s); });
    LetGo(read, ask, [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* s) { t->commit(s); });
    // Letting go of an attachment without detaching ends it as well: the engine rolls back what
    // it held.
    LetGo(attachment, ask, [](Firebird::IAttachment* a, Firebird::CheckStatusWrapper* s) { a->detach(s); });
  }

  // Asks the server to stop the call running on the attachment; callable from any thread.
  void Cancel() {
    fb::QuietStatus status;
    attachment->cancelOperation(status.get(), fb_cancel_raise);
  }
  // Closes the attachment's connection to the server at once, from any thread, also while a call
  // runs on it: that call returns with a failure, and the server, once it reads the closed
  // connection, rolls back what the attachment held and ends it.
  void Abort() {
    fb::QuietStatus status;
    attachment->cancelOperation(status.get(), fb_cancel_abort);
  }

  Firebird::ITransaction* Begin(bool readOnly, int lockTimeout) {
    const QByteArray tpb = fb::TransactionParameters(readOnly, lockTimeout);
    fb::Status status(QStringLiteral("Não foi possível iniciar a transação: "));
    return attachment->startTransaction(status.get(), unsigned(tpb.size()),
                                        reinterpret_cast<const unsigned char*>(tpb.constData()));
  }

  Firebird::ITransaction* ReadTransaction(int lockTimeout) {
    if (!read) read = Begin(true, lockTimeout);
    return read;
  }

  // The statement of `sql`, prepared in `t` when it is not kept yet (`prepared` is then set).
  fb::Statement& Prepared(const QString& sql, unsigned charset, Firebird::ITransaction* t, bool& prepared) {
    auto it = statements.find(sql);
    if (it != statements.end()) {
      recent.splice(recent.begin(), recent, it->second.use);
      return *it->second.statement;
    }
    const std::optional<QByteArray> text = charset::Encode(sql, charset);
    if (!text)
      throw orvo::DatabaseError(
          QStringLiteral(
              "O comando tem um caractere que o conjunto de caracteres %1 da conexão não comporta: %2")
              .arg(charset::NameOf(charset), sql.left(80)));
    auto statement = std::make_unique<fb::Statement>(attachment, t, *text, charset);
    prepared = true;
    if (statements.size() >= kKeptStatements) {
      statements.erase(recent.back());
      recent.pop_back();
    }
    recent.push_front(sql);
    return *statements.emplace(sql, Cached{std::move(statement), recent.begin()}).first->second.statement;
  }

  void Forget(const QString& sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) return;
    recent.erase(it->second.use);
    statements.erase(it);
  }

  Firebird::IAttachment* attachment;
  Firebird::ITransaction* read = nullptr;
  Firebird::ITransaction* write = nullptr;  // the active Transaction's, once a statement ran in it
  std::unordered_map<QString, Cached> statements;
  std::list<QString> recent;  // statement texts, most recently used first
  std::atomic<bool> lost{false};
};

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
  try {
    Disconnect();
  } catch (...) {
    // Nothing is left to tell it to; the session went with what it could.
  }
}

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

QString Connection::Where() const {
  const QString server = Param(QStringLiteral("Server"));
  return server.isEmpty() ? QStringLiteral("banco de dados \"%1\"").arg(Param(QStringLiteral("Database")))
                          : QStringLiteral("servidor \"%1\"").arg(server);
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
  lockTimeout_ =
      Seconds(QStringLiteral("LockTimeout"), Param(QStringLiteral("LockTimeout")), kDefaultLockTimeout);
  serverTimeout_ =
      Seconds(QStringLiteral("ServerTimeout"), Param(QStringLiteral("ServerTimeout")), kDefaultServerTimeout);
  // A set this layer does not know is left to the engine; texts of the connection itself (the
  // statements, the names of columns) are then taken as NONE's.
  charset_ = charset::IdOf(CharacterSet()).value_or(charset::kNone);

  const QByteArray target = (server.isEmpty() ? database : server + ':' + database).toUtf8();
  const QByteArray dpb = fb::ConnectionParameters(Param(QStringLiteral("User_Name")),
                                                  Param(QStringLiteral("Password")), CharacterSet());
  struct Attaching {
    Firebird::IAttachment* attachment = nullptr;
    QString failure;  // the engine's text
    QString code;
    bool inUse = false;
    QString inUseText;
  };
  auto out = std::make_shared<Attaching>();
  const QString where =
      database + (server.isEmpty() ? QString() : QStringLiteral("\" no servidor \"") + server);
  const QString inUseContext = QStringLiteral("Não foi possível abrir o banco de dados \"%1\". ").arg(where);
  Await(
      Call::Attach, nullptr,
      [out, target, dpb, inUseContext] {
        fb::QuietStatus status;
        Firebird::IAttachment* attachment =
            fb::Dispatcher()->attachDatabase(status.get(), target.constData(), unsigned(dpb.size()),
                                             reinterpret_cast<const unsigned char*>(dpb.constData()));
        if (!status.Failed()) {
          out->attachment = attachment;
          return;
        }
        out->failure = fb::StatusText(status.get());
        out->code = QString::number(fb::ErrorCode(status.get()));
        out->inUse = fb::Classify(status.get()) == fb::Failure::InUse;
        if (out->inUse) out->inUseText = fb::Explain(status.get(), inUseContext);
      },
      // Nobody waits for an attachment made after its wait was given up.
      [out] { Session unwanted(std::exchange(out->attachment, nullptr)); });
  if (!out->attachment) {
    // An embedded database that another program holds open: say so, and what to close.
    QString cause = out->failure;
    if (const QString words = fb::NetworkWords(cause); !words.isEmpty())
      cause = words + QStringLiteral(" Mensagem do banco de dados: ") + cause;
    const QString message =
        out->inUse
            ? out->inUseText
            : QStringLiteral("Não foi possível conectar ao banco de dados \"%1\": %2").arg(where, cause);
    // Connecting again after the database was lost: it is still out of reach.
    if (connected_)
      throw ConnectionLostError(QStringLiteral("A conexão com o banco de dados foi perdida. ") + message,
                                out->code);
    throw orvo::DatabaseError(message, out->code);
  }
  session_ = std::make_shared<Session>(out->attachment);
  ++attachCount_;
  connected_ = true;
}

void Connection::Disconnect() {
  GiveUpWaiting();
  if (active_) active_->End();  // its engine transaction is rolled back with the session
  connected_ = false;
  std::shared_ptr<Session> s = std::move(session_);
  if (!s) return;
  try {
    Await(Call::Detach, s, [s] { s->Close(); });
  } catch (const orvo::Error&) {
    // The server did not answer: the attachment was given up, and the server ends it.
  }
}

std::shared_ptr<Session> Connection::Attached() {
  if (!connected_) throw orvo::Error(QStringLiteral("A conexão com o banco de dados não está aberta"));
  if (!session_) Connect();
  return session_;
}

void Connection::DropSession(bool lost) {
  if (!session_) return;
  if (lost) session_->lost = true;
  // A transaction in which no statement had run yet loses nothing: it begins again with the next
  // statement. One that held work has lost it, and its owners get their changes back.
  if (active_ && session_->write && active_->worked_) {
    active_->worked_ = false;
    active_->lostWork_ = true;
    active_->RunUndo();
  }
  session_.reset();
}

void Connection::CheckIdle() const {
  if (running_)
    throw orvo::Error(QStringLiteral(
        "O banco de dados ainda está atendendo à operação anterior; aguarde a resposta e tente de novo."));
}

void Connection::GiveUpWaiting() {
  if (!running_) return;
  running_->GiveUp();
  if (session_) {
    session_->Abort();
    DropSession(false);
  }
}

void Connection::Await(Call kind, const std::shared_ptr<Session>& session, std::function<void()> job,
                       std::function<void()> whenGivenUp, std::function<bool()> sentCommit) {
  CheckIdle();
  std::optional<ServerCall::Clock::duration> limit;
  int seconds = serverTimeout_;
  if (seconds > 0) {
    // A statement of a read-write transaction may wait for a row another one holds.
    if (kind == Call::Write) seconds += lockTimeout_;
    limit = std::chrono::seconds(seconds);
  }
  std::function<void()> cancel;
  if (session) cancel = [session] { session->Cancel(); };
  std::shared_ptr<ServerCall> call =
      ServerCall::Start(std::move(job), std::move(cancel), std::move(whenGivenUp), Where(), limit);
  running_ = call;
  Waiter::End end = Waiter::End::Cancelled;
  try {
    end = CurrentWaiter().Wait(*call);
  } catch (...) {
    // A waiter that fails counts as given up.
  }
  running_.reset();

  const bool closedMeanwhile = call->GivenUp();  // Close or Rollback from code that ran meanwhile
  if (!closedMeanwhile) {
    bool answered = end == Waiter::End::Answered;
    // An answer that came within the cancel's grace counts when it is no failure (the call was
    // over before the cancel reached it) and no written work hangs on the attachment.
    const bool workAtStake =
        active_ && session && session->write && (active_->worked_ || kind == Call::Write);
    if (!answered) answered = !call->GiveUp() && !call->Failure() && !workAtStake;
    if (answered) {
      // A cancel the server took after the call was over would stop the next one: the
      // attachment, which holds nothing now, is made anew with the next statement.
      if (call->CancelAsked() && session) {
        session->Abort();
        if (session_ == session) DropSession(false);
      }
      if (std::exception_ptr failure = call->Failure()) std::rethrow_exception(failure);
      return;
    }
    if (session) {
      session->Abort();
      if (session_ == session) DropSession(false);
    }
  }

  QString reason;
  if (closedMeanwhile)
    reason = QStringLiteral("a conexão foi fechada enquanto esperava a resposta do %1").arg(Where());
  else if (end == Waiter::End::TimedOut)
    reason = QStringLiteral("o %1 não respondeu em %2")
                 .arg(Where(), seconds == 1 ? QStringLiteral("1 segundo")
                                            : QStringLiteral("%1 segundos").arg(seconds));
  else
    reason = QStringLiteral("a espera pela resposta do %1 foi cancelada").arg(Where());
  if (kind == Call::Attach && !connected_)
    throw orvo::DatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados \"%1\": %2.")
                                  .arg(Param(QStringLiteral("Database")), reason));
  QString message = QStringLiteral("A conexão com o banco de dados foi perdida: ") + reason +
                    QStringLiteral(". A próxima operação tentará conectar de novo.");
  if (sentCommit && sentCommit())
    message += QStringLiteral(
        " A confirmação da gravação já tinha sido enviada ao servidor e pode ter sido concluída: confira o "
        "registro antes de gravá-lo de novo.");
  throw WaitEndedError(message);
}

quint64 Connection::Execute(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
                            std::vector<RowValues>* rows, bool countRows, std::vector<RowValues>* asRead) {
  CheckIdle();
  for (int attempt = 0;; ++attempt) {
    // Run again on a new attachment only what loses nothing by it: no statement of the caller's
    // transaction had run on the lost one, and no commit of the statement's own went out.
    const bool repeatable = !active_ || !active_->worked_;
    bool committing = false;
    try {
      return Run(sql, params, columns, rows, asRead, countRows, committing);
    } catch (const WaitEndedError&) {
      throw;  // the attachment went already; the operator is told before anything is tried again
    } catch (const ConnectionLostError&) {
      DropSession(true);
      if (attempt > 0 || !repeatable || committing) throw;
    }
  }
}

quint64 Connection::Run(const QString& sql, const QVariantList& params, std::vector<ColumnDef>* columns,
                        std::vector<RowValues>* rows, std::vector<RowValues>* asRead, bool countRows,
                        bool& committing) {
  std::shared_ptr<Session> s = Attached();
  // What the call delivers; it belongs to the call, which may outlive this frame when given up.
  struct Ran {
    std::vector<ColumnDef> columns;
    std::vector<RowValues> rows, asRead;
    quint64 affected = 0;
    bool readsOnly = true;
    std::atomic<bool> prepared{false};
    std::atomic<bool> committing{false};
  };
  auto out = std::make_shared<Ran>();
  const bool inTransaction = active_ != nullptr;
  const bool wantRows = rows != nullptr;
  const bool wantAsRead = asRead != nullptr;
  const unsigned charset = charset_;
  const int lockTimeout = lockTimeout_;
  const bool wantColumns = columns != nullptr;
  auto job = [s, out, sql, params, inTransaction, wantRows, wantAsRead, wantColumns, countRows, charset,
              lockTimeout] {
    if (inTransaction && !s->write) s->write = s->Begin(false, lockTimeout);
    bool prepared = false;
    fb::Statement& statement =
        s->Prepared(sql, charset, inTransaction ? s->write : s->ReadTransaction(lockTimeout), prepared);
    out->prepared = prepared;
    const bool schema = statement.ChangesSchema();
    out->readsOnly = statement.ReadsOnly();
    Firebird::ITransaction* t = nullptr;
    bool own = false;
    if (inTransaction)
      t = s->write;
    else if (statement.ReadsOnly())
      t = s->ReadTransaction(lockTimeout);
    else {
      t = s->Begin(false, lockTimeout);
      own = true;
    }
    try {
      statement.Run(s->attachment, t, params, wantRows ? &out->rows : nullptr,
                    wantAsRead ? &out->asRead : nullptr);
      if (countRows) out->affected = statement.AffectedRows();
      if (wantColumns) out->columns = statement.Columns();
      if (own) {
        out->committing = true;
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
      if (schema) s->Forget(sql);
      throw;
    }
    // A schema change is made once; keeping it prepared would only hold the objects it names.
    if (schema) s->Forget(sql);
  };
  try {
    Await(inTransaction ? Call::Write : Call::Read, s, std::move(job), {},
          [out] { return out->committing.load(); });
  } catch (...) {
    committing = out->committing;
    if (out->prepared) ++prepareCount_;
    throw;
  }
  if (out->prepared) ++prepareCount_;
  if (active_ && !out->readsOnly) active_->worked_ = true;
  if (columns) *columns = std::move(out->columns);
  if (rows) std::move(out->rows.begin(), out->rows.end(), std::back_inserter(*rows));
  if (asRead) std::move(out->asRead.begin(), out->asRead.end(), std::back_inserter(*asRead));
  return out->affected;
}

bool Connection::WriteBegun() const { return session_ && session_->write; }

bool Connection::CommitWrite(QString& message, QString& code, bool& lost) {
  CheckIdle();
  std::shared_ptr<Session> s = session_;
  struct Committing {
    bool failed = false;
    QString message, code;
    bool lost = false;
  };
  auto out = std::make_shared<Committing>();
  Await(
      Call::Commit, s,
      [s, out] {
        fb::QuietStatus status;
        s->write->commit(status.get());
        if (!status.Failed()) {
          s->write = nullptr;
          return;
        }
        out->failed = true;
        out->message = fb::Explain(status.get(), QStringLiteral("Não foi possível confirmar a transação: "));
        out->code = QString::number(fb::ErrorCode(status.get()));
        out->lost = fb::Classify(status.get()) == fb::Failure::ConnectionLost;
      },
      {}, [] { return true; });
  message = out->message;
  code = out->code;
  lost = out->lost;
  return !out->failed;
}

void Connection::RollbackWrite() {
  if (!WriteBegun()) return;
  // Rolling back discards the work: nothing is given back when the attachment goes with it.
  if (active_) active_->worked_ = false;
  if (running_) {
    GiveUpWaiting();
    return;
  }
  std::shared_ptr<Session> s = session_;
  auto failed = std::make_shared<bool>(false);
  try {
    Await(Call::Rollback, s, [s, failed] {
      fb::QuietStatus status;
      s->write->rollback(status.get());
      if (status.Failed()) {
        *failed = true;
        s->write->release();
      }
      s->write = nullptr;
    });
  } catch (const orvo::Error&) {
    return;  // given up: the attachment went, and its transaction with it
  }
  // The attachment goes, and the transaction with it.
  if (*failed) DropSession(true);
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
  Connection* c = connection_;
  if (!c || !c->WriteBegun()) {
    const bool lost = lostWork_;
    End();
    if (!lost) return;  // no statement ran in it
    // The database was lost after the last statement: what the transaction wrote is gone.
    throw ConnectionLostError(
        QStringLiteral("Não foi possível confirmar a transação: a conexão com o banco de dados foi perdida e "
                       "nada foi gravado."));
  }
  c->CheckIdle();
  QString message, code;
  bool lost = false;
  bool committed = false;
  try {
    committed = c->CommitWrite(message, code, lost);
  } catch (const orvo::Error&) {
    End();  // given up: the attachment went, and the changes were given back
    throw;
  }
  if (committed) {
    End();
    return;
  }
  if (lost) {
    c->DropSession(true);  // lets go of the transaction and gives the changes back
  } else {
    // Nothing may hold locks after a failed commit.
    c->RollbackWrite();
    RunUndo();
  }
  End();
  if (lost) throw ConnectionLostError(message, code);
  throw orvo::DatabaseError(message, code);
}

void Transaction::Rollback() {
  if (!active_) return;
  if (connection_) connection_->RollbackWrite();
  End();
}

}  // namespace db
