#include "platform/db/connection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

#include "platform/error.h"

namespace db {

namespace {
QAtomicInt connectionCounter;
const QString kDriver = QStringLiteral("QIBASE");
}  // namespace

QString DatabaseMessage(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.driverText().trimmed();
  // Statements run inside a block report where in the block they failed; that is noise here.
  static const QRegularExpression blockPos(QStringLiteral("\\s*-\\s*At block line: \\d+, col: \\d+\\s*$"));
  text.remove(blockPos);
  return text;
}

Connection::Connection(QObject* parent)
    : QObject(parent), qtName_(QStringLiteral("orvo-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

Connection::~Connection() {
  Disconnect();
  if (QSqlDatabase::contains(qtName_)) QSqlDatabase::removeDatabase(qtName_);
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

bool Connection::Connected() const {
  return QSqlDatabase::contains(qtName_) && QSqlDatabase::database(qtName_, false).isOpen();
}

QSqlDatabase Connection::Database() const { return QSqlDatabase::database(qtName_, false); }

void Connection::SetConnected(bool connected) {
  if (connected == Connected()) return;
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
  if (!QSqlDatabase::isDriverAvailable(kDriver))
    throw orvo::Error(QStringLiteral("O driver Firebird do Qt (QIBASE) não está instalado"));

  QSqlDatabase db = QSqlDatabase::contains(qtName_) ? QSqlDatabase::database(qtName_, false)
                                                    : QSqlDatabase::addDatabase(kDriver, qtName_);
  db.setDatabaseName(server.isEmpty() ? database : server + ':' + database);
  db.setUserName(Param(QStringLiteral("User_Name")));
  db.setPassword(Param(QStringLiteral("Password")));
  const QString charset = CharacterSet();
  db.setConnectOptions(charset.isEmpty() ? QString() : QStringLiteral("ISC_DPB_LC_CTYPE=") + charset);
  if (!db.open()) {
    const QString why = DatabaseMessage(db.lastError());
    db.setPassword(QString());
    throw orvo::DatabaseError(
        QStringLiteral("Não foi possível conectar ao banco de dados \"%1\"%2: %3")
            .arg(database, server.isEmpty() ? QString() : QStringLiteral(" no servidor ") + server, why),
        db.lastError().nativeErrorCode());
  }
  db.setPassword(QString());  // the open connection does not need it any more
  inTransaction_ = false;
}

void Connection::Disconnect() {
  if (!QSqlDatabase::contains(qtName_)) return;
  QSqlDatabase db = QSqlDatabase::database(qtName_, false);
  if (db.isOpen()) {
    if (inTransaction_) db.rollback();
    db.close();
  }
  inTransaction_ = false;
}

Connection* Transaction::CheckConnected() const {
  if (!connection_ || !connection_->Connected())
    throw orvo::Error(QStringLiteral("A transação não tem uma conexão aberta"));
  return connection_;
}

void Transaction::StartTransaction() {
  Connection* c = CheckConnected();
  if (c->inTransaction_) throw orvo::Error(QStringLiteral("A transação já está ativa"));
  QSqlDatabase db = c->Database();
  if (!db.transaction())
    throw orvo::DatabaseError(QStringLiteral("Não foi possível iniciar a transação: ") +
                              DatabaseMessage(db.lastError()));
  c->inTransaction_ = true;
}

void Transaction::Commit() {
  if (!Active()) return;
  QSqlDatabase db = connection_->Database();
  if (!db.commit())
    throw orvo::DatabaseError(QStringLiteral("Não foi possível confirmar a transação: ") +
                              DatabaseMessage(db.lastError()));
  connection_->inTransaction_ = false;
}

void Transaction::Rollback() {
  if (!Active()) return;
  QSqlDatabase db = connection_->Database();
  const bool ok = db.rollback();
  connection_->inTransaction_ = false;
  if (!ok)
    throw orvo::DatabaseError(QStringLiteral("Não foi possível desfazer a transação: ") +
                              DatabaseMessage(db.lastError()));
}

}  // namespace db
