// The load run: N desks (load_desk processes, each the program's data module and user window)
// against one database on a Firebird server, working at once for a given time; then the figures
// and an audit of the database.
//
//   load_bench --desks N --seconds S [--users U] [--server HOST] [--delay MS] [--hot K]
//              [--seed N] [--json]
//
// SYSDBA's password is taken from ISC_PASSWORD and handed to the desks the same way, never on a
// command line, where other users of the machine could read it.
//
// The database is made afresh on the server with U demonstration users (default 1000). With
// --delay every desk reaches the server through the bench's delaying proxy. The report gives the
// operations per second of all desks together, p50 and p99 per kind of operation, the saves
// refused because another desk had changed or deleted the user, the delivery of live refreshes
// (from a save acknowledged at one desk to another desk's window having shown it), and the audit:
//   - every save a desk acknowledged is in the database: a new user is there unless a deletion
//     of it was acknowledged; a user changed at some desk holds the value of a change that no
//     acknowledged change of it began after (values are unique to each save);
//   - no code is stored twice, and no two new users were given the same code;
//   - once the desks have ended, no transaction is left in MON$TRANSACTIONS;
//   - the oldest active transaction advanced during the run.
// The exit status is 0 when the audit passes, 1 when it does not, 2 when the run could not be
// made. --json prints the figures and the audit as one JSON object instead of the tables.
// --sabotage (for the test of the audit itself) takes one acknowledged new user away and puts
// another name on one acknowledged change before the audit.

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "benchdb.h"
#include "data/database.h"
#include "platform/db/connection.h"
#include "platform/error.h"

namespace {

qint64 Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString Arg(const QStringList& args, const QString& name, const QString& fallback = {}) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

// Reads the monitoring tables, each time in a new transaction (the engine keeps one picture of
// them per transaction).
class Monitor {
 public:
  explicit Monitor(db::Connection& c) : c_(c) {}
  QVariant Value(const QString& sql, const QVariantList& params = {}) {
    db::Transaction t;
    t.SetConnection(&c_);
    t.StartTransaction();
    std::vector<db::RowValues> rows;
    c_.Execute(sql, params, nullptr, &rows);
    t.Commit();
    return rows.empty() ? QVariant() : rows.front().value(0);
  }
  qint64 OldestActive() { return Value("select MON$OLDEST_ACTIVE from MON$DATABASE").toLongLong(); }
  // Transactions of the program's attachments other than the monitor's own.
  qint64 OpenTransactions() {
    return Value("select count(*) from MON$TRANSACTIONS t join MON$ATTACHMENTS a "
                 "on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                 "where a.MON$SYSTEM_FLAG = 0 and t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
        .toLongLong();
  }

 private:
  db::Connection& c_;
};

struct Ack {
  QString kind;
  int code;
  QString value;
  qint64 began, returned;
  int desk;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int desks = Arg(args, "--desks", "5").toInt();
  const double seconds = Arg(args, "--seconds", "20").toDouble();
  const qint64 users = Arg(args, "--users", "1000").toLongLong();
  const QString server = Arg(args, "--server", qEnvironmentVariable("ORVO_FB_SERVER", "127.0.0.1"));
  const QString password = qEnvironmentVariable("ISC_PASSWORD");
  const int delay = Arg(args, "--delay", "0").toInt();
  const QString hot = Arg(args, "--hot", "50");
  const QString seed = Arg(args, "--seed", "1");
  const bool json = args.contains("--json");
  const bool sabotage = args.contains("--sabotage");

  // The database, on the server, in a folder the server (its own user) can write into.
  QTemporaryDir dir;
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
  const QString path = dir.filePath("carga.fdb");
  db::Connection admin;
  int firstNew = 0;
  try {
    data::CreateDatabase({path, server, "SYSDBA", password});
    data::OpenDatabase(admin, {path, server, "SYSDBA", password});
    firstNew = int(data::AddDemoUsers(admin, users)) + 1;
  } catch (const orvo::Error& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    return 2;
  }
  Monitor monitor(admin);
  const qint64 oldestBefore = monitor.OldestActive();
  const QString deskServer = ServerThroughDelay(server, delay);

  // The desks open their windows, then all begin at once.
  std::vector<std::unique_ptr<QProcess>> processes;
  const QString program = QCoreApplication::applicationDirPath() + "/load_desk";
  for (int i = 1; i <= desks; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, {"--database", path, "--server", deskServer, "--desk",
                       QString::number(i), "--seconds", QString::number(seconds), "--seed", seed, "--hot", hot,
                       "--first-new", QString::number(firstNew)});
    processes.push_back(std::move(p));
  }
  for (auto& p : processes) {
    while (!p->canReadLine())
      if (!p->waitForReadyRead(120000)) {
        std::fprintf(stderr, "load_bench: a desk did not open its window\n");
        for (auto& q : processes) q->kill();
        return 2;
      }
    p->readLine();
  }
  const qint64 began = Now();
  for (auto& p : processes) {
    p->write("go\n");
    p->waitForBytesWritten(10000);
  }

  // While they work, the oldest active transaction is watched.
  std::vector<qint64> oldest{oldestBefore};
  while (Now() - began < qint64(seconds * 1e9)) {
    QThread::msleep(1000);
    oldest.push_back(monitor.OldestActive());
  }
  std::vector<QJsonObject> results;
  bool failed = false;
  for (auto& p : processes) {
    while (!p->canReadLine() && p->state() != QProcess::NotRunning) p->waitForReadyRead(60000);
    results.push_back(QJsonDocument::fromJson(p->readLine()).object());
    if (!p->waitForFinished(60000) || p->exitCode() != 0 || results.back().isEmpty()) {
      std::fprintf(stderr, "load_bench: a desk ended badly (exit %d)\n", p->exitCode());
      failed = true;
    }
  }
  const double elapsed = double(Now() - began) / 1e9;

  // Figures.
  QMap<QString, std::vector<double>> times;
  std::vector<Ack> acks;
  QMap<QString, int> refused;
  QStringList unexpected;
  struct Refresh {
    int code;
    qint64 at;
    int desk;
  };
  std::vector<Refresh> refreshes;
  qint64 operations = 0;
  for (const QJsonObject& r : results) {
    const int desk = r["desk"].toInt();
    const QJsonObject t = r["times"].toObject();
    for (auto it = t.begin(); it != t.end(); ++it)
      for (const auto& v : it.value().toArray()) {
        times[it.key()].push_back(v.toDouble());
        ++operations;
      }
    for (const auto& v : r["acks"].toArray()) {
      const QJsonArray a = v.toArray();
      acks.push_back({a[0].toString(), a[1].toInt(), a[2].toString(), qint64(a[3].toDouble()),
                      qint64(a[4].toDouble()), desk});
    }
    for (const auto& v : r["refused"].toArray()) ++refused[v.toArray()[0].toString()];
    for (const auto& v : r["unexpected"].toArray())
      unexpected << QStringLiteral("desk %1, %2: %3").arg(desk).arg(v.toArray()[0].toString(), v.toArray()[1].toString());
    for (const auto& v : r["refreshes"].toArray())
      refreshes.push_back({v.toArray()[0].toInt(), qint64(v.toArray()[1].toDouble()), desk});
  }
  // A refresh is matched with the last save of that user at another desk that began before it.
  std::vector<double> delivery;
  for (const Refresh& f : refreshes) {
    const Ack* match = nullptr;
    for (const Ack& a : acks)
      if (a.code == f.code && a.desk != f.desk && a.kind != "create" && a.began < f.at &&
          (!match || a.returned > match->returned))
        match = &a;
    if (match) delivery.push_back(std::max(0.0, double(f.at - match->returned) / 1e6));
  }

  if (sabotage) {
    // A save that nothing came after: the last of its user, which no deletion took away.
    auto last = [&](const char* kind) {
      for (auto a = acks.rbegin(); a != acks.rend(); ++a) {
        if (a->kind != kind) continue;
        bool later = false;
        for (const Ack& b : acks) later = later || (b.code == a->code && b.began > a->began);
        if (!later) return a->code;
      }
      return 0;
    };
    admin.Execute("delete from USUARIO where USU_COD = ?", {last("create")});
    admin.Execute("update USUARIO set USU_NOME = 'PERDIDO' where USU_COD = ?", {last("change")});
  }

  // Audit.
  QStringList problems;
  std::vector<db::RowValues> rows;
  admin.Execute("select USU_COD, USU_NOME from USUARIO", {}, nullptr, &rows);
  QMap<int, QString> stored;
  qint64 storedRows = 0;
  for (const auto& row : rows) {
    stored.insert(row.value(0).toInt(), row.value(1).toString());
    ++storedRows;
  }
  if (storedRows != stored.size())
    problems << QStringLiteral("%1 códigos repetidos na tabela").arg(storedRows - stored.size());
  QMap<int, const Ack*> deleted;
  QSet<int> created;
  for (const Ack& a : acks) {
    if (a.kind == "delete") deleted[a.code] = &a;
    if (a.kind != "create") continue;
    if (created.contains(a.code)) problems << QStringLiteral("o código %1 foi dado a dois usuários novos").arg(a.code);
    created.insert(a.code);
  }
  int savesChecked = 0;
  for (const Ack& a : acks) {
    if (a.kind == "delete") {
      if (stored.contains(a.code)) problems << QStringLiteral("o usuário %1 excluído ainda está lá").arg(a.code);
      continue;
    }
    ++savesChecked;
    if (deleted.contains(a.code)) continue;
    if (!stored.contains(a.code)) {
      problems << QStringLiteral("o usuário %1 gravado na mesa %2 não está lá").arg(a.code).arg(a.desk);
      continue;
    }
    // Superseded only by a save of the same user that began after this one returned.
    bool superseded = false;
    for (const Ack& b : acks)
      superseded = superseded || (b.code == a.code && b.kind != "delete" && b.began > a.returned);
    if (!superseded && stored[a.code] != a.value) {
      // Another save that overlapped this one may have come last; it must be one acknowledged.
      bool overlapping = false;
      for (const Ack& b : acks)
        overlapping = overlapping || (b.code == a.code && b.value == stored[a.code] && b.returned >= a.began);
      if (!overlapping)
        problems << QStringLiteral("o usuário %1 tem \"%2\" e não \"%3\", gravado na mesa %4")
                        .arg(a.code)
                        .arg(stored[a.code], a.value)
                        .arg(a.desk);
    }
  }
  const qint64 left = monitor.OpenTransactions();
  if (left != 0) problems << QStringLiteral("%1 transações ficaram abertas").arg(left);
  const qint64 oldestAfter = monitor.OldestActive();
  oldest.push_back(oldestAfter);
  if (oldestAfter <= oldestBefore)
    problems << QStringLiteral("a transação ativa mais antiga não avançou (%1)").arg(oldestBefore);
  if (!unexpected.isEmpty()) problems << unexpected;
  if (failed) problems << QStringLiteral("uma mesa terminou com erro");
  admin.Close();

  const int conflicts = refused.value("change") + refused.value("create") + refused.value("delete");
  if (json) {
    QJsonObject out{{"desks", desks},
                    {"seconds", elapsed},
                    {"operations", operations},
                    {"acknowledged", qint64(acks.size())},
                    {"savesChecked", savesChecked},
                    {"conflicts", conflicts},
                    {"refreshes", qint64(delivery.size())},
                    {"openTransactions", left},
                    {"oldestBefore", oldestBefore},
                    {"oldestAfter", oldestAfter},
                    {"problems", QJsonArray::fromStringList(problems)}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  } else {
    std::printf("desks %d, %.1f s%s: %lld operations, %.1f per second; %d refused as conflicts "
                "(change %d, create %d, delete %d)\n",
                desks, elapsed, delay ? qPrintable(QStringLiteral(", %1 ms per round trip").arg(delay)) : "",
                operations, double(operations) / elapsed, conflicts, refused.value("change"),
                refused.value("create"), refused.value("delete"));
    std::printf("| operation | count | p50 ms | p99 ms |\n|---|---|---|---|\n");
    for (const char* kind : {"move", "change", "create", "delete"})
      std::printf("| %s | %zu | %.1f | %.1f |\n", kind, times[kind].size(), Percentile(times[kind], 0.5),
                  Percentile(times[kind], 0.99));
    std::printf("| live refresh delivered | %zu | %.1f | %.1f |\n", delivery.size(), Percentile(delivery, 0.5),
                Percentile(delivery, 0.99));
    std::printf("audit: %d acknowledged saves and %zu deletions checked; %lld users stored; %lld "
                "transactions left; oldest active %lld -> %lld\n",
                savesChecked, acks.size() - size_t(savesChecked), storedRows, left, oldestBefore, oldestAfter);
    for (const QString& p : problems) std::printf("PROBLEM: %s\n", qPrintable(p));
    if (problems.isEmpty()) std::printf("audit passed\n");
  }
  return problems.isEmpty() ? 0 : 1;
}
