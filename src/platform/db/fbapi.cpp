/*
 * Gives access to the Firebird client library's interfaces and turns its status vectors into
 * results for the program. Classify sorts error codes into Failure kinds, ErrorCode takes the
 * first code, and StatusText flattens the engine's message. Raise builds on these: it calls
 * Explain, which adds a Portuguese sentence and network wording to the engine text, then throws
 * ConnectionLostError or DatabaseError. Build and its callers fill connection, creation and
 * transaction parameter blocks through the library's builder.
 */
#include "platform/db/fbapi.h"

#include <ibase.h>

#include <QStringList>
#include <initializer_list>

#include "platform/db/connection.h"

namespace db::fb {

// A function-local static is set up once, on the first call, and later calls return the same
// pointer; Util and Dispatcher depend on it the same way.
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
  // The vector holds a kind followed by its values and ends at isc_arg_end. An isc_arg_cstring
  // entry takes three slots (kind, length, pointer) and every other kind takes two, which is how v
  // steps to the next entry.
  while (v && *v != isc_arg_end) {
    const intptr_t kind = v[0];
    // Only isc_arg_gds entries are passed to visit; every other kind is skipped.
    if (kind == isc_arg_gds) visit(long(v[1]));
    v += (kind == isc_arg_cstring) ? 3 : 2;
  }
}

bool Has(Firebird::IStatus* status, std::initializer_list<long> codes) {
  bool found = false;
  ForEachCode(status, [&](long code) {
    // True once any code in the status equals any listed code; the order of codes on either side
    // does not matter.
    for (long c : codes) found = found || code == c;
  });
  return found;
}

}  // namespace

// The order of the checks sets the priority. A status that carries both isc_network_error and
// isc_lock_conflict is classed as ConnectionLost, because that test comes first.
Failure Classify(Firebird::IStatus* status) {
  if (Has(status, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                   isc_conn_lost, isc_att_shutdown, isc_shutdown}))
    return Failure::ConnectionLost;
  if (Has(status, {isc_lock_timeout, isc_lock_conflict})) return Failure::LockTimeout;
  if (Has(status, {isc_update_conflict, isc_deadlock})) return Failure::UpdateConflict;
  if (Has(status, {isc_unique_key_violation, isc_no_dup})) return Failure::UniqueKey;
  if (Has(status, {isc_foreign_key})) return Failure::ForeignKey;
  if (Has(status, {isc_already_opened})) return Failure::InUse;
  if (Has(status, {isc_transliteration_failed})) return Failure::Transliteration;
  return Failure::Other;
}

long ErrorCode(Firebird::IStatus* status) {
  long first = 0;
  ForEachCode(status, [&](long code) {
    if (!first) first = code;
  });
  // The first isc_arg_gds code, or 0 when the status has none.
  return first;
}

QString StatusText(Firebird::IStatus* status) {
  char buffer[4096];
  const unsigned n = Util()->formatStatus(buffer, sizeof buffer, status);
  QStringList lines;
  // The length is capped one below the buffer size, so the text never reads past the buffer even
  // when n reports more than it holds.
  for (QString line : QString::fromUtf8(buffer, int(std::min<unsigned>(n, sizeof buffer - 1))).split('\n')) {
    line = line.trimmed();
    // The engine starts continuation lines with '-'. For example, "Error A\n-detail B" becomes
    // "Error A - detail B".
    if (line.startsWith('-')) line = line.mid(1).trimmed();  // continuation lines
    if (!line.isEmpty()) lines << line;
  }
  return lines.join(QStringLiteral(" - "));
}

QString NetworkWords(const QString& engineText) {
  // The engine's words for the network failures operators meet most often, and ours for them.
  static const struct {
    const char* engine;
    const char* words;
  } kWords[] = {
      {"Unable to complete network request",
       "Não foi possível se comunicar com o servidor pela rede: ele pode estar desligado, fora da rede ou "
       "bloqueado por um firewall."},
      {"Error reading data from the connection",
       "A comunicação com o servidor foi interrompida enquanto a resposta era lida."},
      {"Error writing data to the connection",
       "A comunicação com o servidor foi interrompida enquanto o pedido era enviado."},
      {"Operation too slow", "O servidor demorou demais para responder."},
  };
  // The first entry whose engine text appears in engineText wins, compared case-insensitively;
  // with no match the result is empty.
  for (const auto& w : kWords)
    if (engineText.contains(QLatin1String(w.engine), Qt::CaseInsensitive)) return QString::fromUtf8(w.words);
  return {};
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
    case Failure::InUse:
      sentence = QStringLiteral(
          "O banco de dados está em uso por outro programa neste computador: sem servidor, só um programa "
          "por vez pode abrir o arquivo. Feche o orvo (e qualquer outro programa que use este banco) e tente "
          "de novo.");
      break;
    case Failure::Transliteration:
      sentence = QStringLiteral(
          "O texto tem um caractere que o conjunto de caracteres do banco de dados não comporta.");
      break;
    case Failure::Other:
      break;
  }
  QString text = StatusText(status);
  // Only a classified failure gets a sentence, and network wording is added only after one. For
  // Failure::Other the result is the bare engine text. ConnectionLost with "Unable to complete
  // network request" gives the sentence, the network words, " Mensagem do banco de dados: " and
  // then the engine text.
  if (!sentence.isEmpty()) {
    const QString words = NetworkWords(text);
    if (!words.isEmpty()) sentence += ' ' + words;
    text = sentence + QStringLiteral(" Mensagem do banco de dados: ") + text;
  }
  // context is joined with no separator, so it carries its own ending, as in "Parâmetros
  // inválidos: ".
  return context.isEmpty() ? text : context + text;
}

void Raise(Firebird::IStatus* status, const QString& context) {
  const QString message = Explain(status, context);
  const QString code = QString::number(ErrorCode(status));
  // A lost connection is thrown as its own type and every other failure as DatabaseError; both
  // carry the first error code as text.
  if (Classify(status) == Failure::ConnectionLost) throw ConnectionLostError(message, code);
  throw orvo::DatabaseError(message, code);
}

namespace {

// A parameter buffer of the given kind, filled by `fill` through the library's builder.
template <typename Fill>
QByteArray Build(unsigned kind, Fill fill) {
  Status status(QStringLiteral("Parâmetros inválidos: "));
  Firebird::IXpbBuilder* builder = Util()->getXpbBuilder(status.get(), kind, nullptr, 0);
  // The builder is disposed on every exit from the function, whether it returns normally or leaves
  // by an exception.
  struct Disposer {
    Firebird::IXpbBuilder* b;
    ~Disposer() { b->dispose(); }
  } disposer{builder};
  fill(builder, status.get());
  const unsigned length = builder->getBufferLength(status.get());
  const unsigned char* buffer = builder->getBuffer(status.get());
  // The bytes are copied into the QByteArray before the disposer runs at scope end, since the
  // builder owns that buffer.
  return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(length));
}

void AddIdentity(Firebird::IXpbBuilder* b, RaisingStatusWrapper* s, const QString& user,
                 const QString& password, const QString& charset) {
  auto add = [&](unsigned char tag, const QString& value) {
    // Empty values are left out of the block entirely, rather than written as empty tags.
    if (value.isEmpty()) return;
    const QByteArray bytes = value.toUtf8();
    b->insertBytes(s, tag, bytes.constData(), unsigned(bytes.size()));
  };
  add(isc_dpb_user_name, user);
  add(isc_dpb_password, password);
  add(isc_dpb_lc_ctype, charset);
}

}  // namespace

QByteArray ConnectionParameters(const QString& user, const QString& password, const QString& charset) {
  return Build(Firebird::IXpbBuilder::DPB, [&](Firebird::IXpbBuilder* b, RaisingStatusWrapper* s) {
    AddIdentity(b, s, user, password, charset);
  });
}

QByteArray CreationParameters(const QString& user, const QString& password, const QString& charset,
                              int pageSize) {
  return Build(Firebird::IXpbBuilder::DPB, [&](Firebird::IXpbBuilder* b, RaisingStatusWrapper* s) {
    AddIdentity(b, s, user, password, charset);
    b->insertString(s, isc_dpb_set_db_charset, charset.toUtf8().constData());
    b->insertInt(s, isc_dpb_page_size, pageSize);
  });
}

QByteArray TransactionParameters(bool readOnly, int lockTimeout) {
  return Build(Firebird::IXpbBuilder::TPB, [&](Firebird::IXpbBuilder* b, RaisingStatusWrapper* s) {
    b->insertTag(s, readOnly ? isc_tpb_read : isc_tpb_write);
    b->insertTag(s, isc_tpb_read_committed);
    b->insertTag(s, isc_tpb_rec_version);
    // Read-only transactions, and any lock timeout of zero or less, never wait for a lock. For
    // example, readOnly false with lockTimeout 5 gives write, read_committed, rec_version, wait
    // and lock_timeout 5, while lockTimeout 0 gives nowait.
    if (readOnly || lockTimeout <= 0) {
      b->insertTag(s, isc_tpb_nowait);
    } else {
      b->insertTag(s, isc_tpb_wait);
      b->insertInt(s, isc_tpb_lock_timeout, lockTimeout);
    }
  });
}

}  // namespace db::fb
