#include "platform/db/fbapi.h"

#include <ibase.h>

#include <QStringList>
#include <initializer_list>

#include "platform/db/connection.h"

namespace db::fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* util = Master()->getUtilInterface();
  return util;
}

Firebird::IProvider* Dispatcher() {
  static Firebird::IProvider* provider = Master()->getDispatcher();
  return provider;
}

namespace {

// Calls `visit` with every error code of the status, in order.
template <typename Visit>
void ForEachCode(Firebird::IStatus* status, Visit visit) {
  const intptr_t* v = status->getErrors();
  while (v && *v != isc_arg_end) {
    const intptr_t kind = v[0];
    if (kind == isc_arg_gds) visit(long(v[1]));
    v += (kind == isc_arg_cstring) ? 3 : 2;
  }
}

bool Has(Firebird::IStatus* status, std::initializer_list<long> codes) {
  bool found = false;
  ForEachCode(status, [&](long code) {
    for (long c : codes) found = found || code == c;
  });
  return found;
}

}  // namespace

Failure Classify(Firebird::IStatus* status) {
  if (Has(status, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                   isc_conn_lost, isc_att_shutdown, isc_shutdown}))
    return Failure::ConnectionLost;
  if (Has(status, {isc_lock_timeout, isc_lock_conflict})) return Failure::LockTimeout;
  if (Has(status, {isc_update_conflict, isc_deadlock})) return Failure::UpdateConflict;
  if (Has(status, {isc_unique_key_violation, isc_no_dup})) return Failure::UniqueKey;
  if (Has(status, {isc_foreign_key})) return Failure::ForeignKey;
  return Failure::Other;
}

long ErrorCode(Firebird::IStatus* status) {
  long first = 0;
  ForEachCode(status, [&](long code) {
    if (!first) first = code;
  });
  return first;
}

QString StatusText(Firebird::IStatus* status) {
  char buffer[4096];
  const unsigned n = Util()->formatStatus(buffer, sizeof buffer, status);
  QStringList lines;
  for (QString line : QString::fromUtf8(buffer, int(std::min<unsigned>(n, sizeof buffer - 1))).split('\n')) {
    line = line.trimmed();
    if (line.startsWith('-')) line = line.mid(1).trimmed();  // continuation lines
    if (!line.isEmpty()) lines << line;
  }
  return lines.join(QStringLiteral(" - "));
}

QString Explain(Firebird::IStatus* status, const QString& context) {
  QString sentence;
  switch (Classify(status)) {
    case Failure::ConnectionLost:
      sentence = QStringLiteral(
          "A conexão com o banco de dados foi perdida; a próxima operação tentará conectar de novo.");
      break;
    case Failure::LockTimeout:
      sentence =
          QStringLiteral("O registro está bloqueado por outro usuário e a espera pela liberação terminou.");
      break;
    case Failure::UpdateConflict:
      // The engine reports a row still held when the wait ends, and a row changed by a
      // transaction that committed during the wait, with the same codes.
      sentence = QStringLiteral("Outro usuário está alterando este registro ou acabou de alterá-lo.");
      break;
    case Failure::UniqueKey:
      sentence = QStringLiteral("Já existe um registro com este valor, que não pode se repetir.");
      break;
    case Failure::ForeignKey:
      sentence = QStringLiteral("O registro está ligado a registros de outra tabela.");
      break;
    case Failure::Other:
      break;
  }
  QString text = StatusText(status);
  if (!sentence.isEmpty()) text = sentence + QStringLiteral(" Mensagem do banco de dados: ") + text;
  return context.isEmpty() ? text : context + text;
}

void Raise(Firebird::IStatus* status, const QString& context) {
  const QString message = Explain(status, context);
  const QString code = QString::number(ErrorCode(status));
  if (Classify(status) == Failure::ConnectionLost) throw ConnectionLostError(message, code);
  throw orvo::DatabaseError(message, code);
}

QByteArray ConnectionParameters(const QString& user, const QString& password, const QString& charset) {
  QByteArray dpb;
  dpb.append(char(isc_dpb_version1));
  auto add = [&](char tag, const QString& value) {
    if (value.isEmpty()) return;
    const QByteArray bytes = value.toUtf8().left(255);
    dpb.append(tag);
    dpb.append(char(bytes.size()));
    dpb.append(bytes);
  };
  add(isc_dpb_user_name, user);
  add(isc_dpb_password, password);
  add(isc_dpb_lc_ctype, charset);
  return dpb;
}

void AppendNumber(QByteArray& buffer, char tag, quint32 value) {
  buffer.append(tag).append(char(4));
  for (int i = 0; i < 4; ++i) buffer.append(char((value >> (8 * i)) & 0xff));
}

QByteArray TransactionParameters(bool readOnly, int lockTimeout) {
  QByteArray tpb;
  tpb.append(char(isc_tpb_version3));
  tpb.append(char(readOnly ? isc_tpb_read : isc_tpb_write));
  tpb.append(char(isc_tpb_read_committed));
  tpb.append(char(isc_tpb_rec_version));
  if (readOnly || lockTimeout <= 0) {
    tpb.append(char(isc_tpb_nowait));
  } else {
    tpb.append(char(isc_tpb_wait));
    AppendNumber(tpb, char(isc_tpb_lock_timeout), quint32(lockTimeout));
  }
  return tpb;
}

}  // namespace db::fb
