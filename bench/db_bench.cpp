// What each operation of the user window asks of the database, run as the window runs it on the
// program's data layer: opening the window, the four moves, the e-mail check, saving a changed
// user and saving a new one. Built with Qt SQL (db_compare_bench), the same statements also run
// through plain QIBASE with a fresh query per statement, the way the program worked before, and
// the run ends with a table of both and their ratio.
//
//   db_bench [--users N] [--server HOST --password P] [--roundtrips] [benchmark options]
//
// --roundtrips runs each operation once after a warm-up, between marker lines written to
// standard error, so that a system-call trace can count its round trips to a server.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <map>

#ifdef ORVO_BENCH_QIBASE
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#endif

#include "benchdb.h"
#include "benchlayer.h"
#include "common/UFuncao.h"
#include "data/UDM.h"
#include "forms/standard/padraosql.h"
#include "platform/db/servercall.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

namespace {

#ifdef ORVO_BENCH_QIBASE
// Plain QIBASE with a fresh query per statement: each statement is prepared again and, outside
// a save, runs in a transaction of its own; changes go through a block that counts their rows.
class Qibase : public Side {
 public:
  Qibase() {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("reference"));
    QString database, server;
    for (const QString& p : BenchConnectionParams()) {
      const QString name = p.section('=', 0, 0), value = p.section('=', 1);
      if (name == "Database") database = value;
      if (name == "Server") server = value;
      if (name == "User_Name") db_.setUserName(value);
      if (name == "Password") db_.setPassword(value);
    }
    db_.setDatabaseName(server.isEmpty() ? database : server + ':' + database);
    db_.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db_.open()) throw orvo::Error(db_.lastError().text());
    Open();
    top_ = last_;
  }
  ~Qibase() override { db_.close(); }

  void Open() override { Last(); }
  void First() override { Move(0); }
  void Last() override { Move(3); }
  void Next() override {
    if (!Move(2)) Move(0);  // at an end the run goes on from the other one
  }
  void Previous() override {
    if (!Move(1)) Move(3);
  }
  void EmailCheck() override {
    benchmark::DoNotOptimize(Row(kEmail, {row_.value(kEmailColumn), row_.value(0)}));
  }
  void SaveChanged() override {
    db_.transaction();
    QVariantList changed = row_;
    changed[kLoginColumn] = QStringLiteral("QIBASE%1").arg(++saved_);
    changed[kUpdatedColumn] = QDate::currentDate();
    Row(kEmail, {changed.value(kEmailColumn), changed.value(0)});
    Change(Update(row_, changed));
    row_ = changed;
    db_.commit();
  }
  void SaveNew() override {
    db_.transaction();
    const QVariant code = Row(kGen, {}).value(0);
    const QVariantList added{code,
                             QStringLiteral("NOVO ") + code.toString(),
                             QVariant(),
                             QVariant(),
                             QStringLiteral("novo%1@qibase.local").arg(code.toString()),
                             QStringLiteral("USER"),
                             QDate::currentDate(),
                             QDate::currentDate(),
                             QStringLiteral("SIM")};
    Row(kEmail, {added.value(kEmailColumn), code});
    Row(kKey, {code.toString()});
    Change(Insert(added));
    row_ = added;
    db_.commit();
    Last();
  }
  void Cleanup() override {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("delete from USUARIO where USU_COD > ?"));
    q.addBindValue(top_);
    q.exec();
    Open();
  }

 private:
  static constexpr int kLoginColumn = 2, kEmailColumn = 4, kUpdatedColumn = 7;
  struct Statement {
    QString sql;
    QVariantList params;
  };

  // The first row of a statement, read through a query of its own.
  QVariantList Row(const QString& sql, const QVariantList& params) {
    return Raw(db::ParseNamedParams(sql).sql, params);
  }
  // The same for a text with positional markers only (a block names its own variables).
  QVariantList Raw(const QString& sql, const QVariantList& params) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw orvo::Error(q.lastError().text());
    for (const QVariant& p : params) q.addBindValue(p);
    if (!q.exec()) throw orvo::Error(q.lastError().text());
    QVariantList values;
    if (q.next())
      for (int i = 0; i < q.record().count(); ++i) values << q.value(i);
    while (q.next()) {
    }
    return values;
  }
  void Change(const Statement& s) {
    if (Raw(s.sql, s.params).value(0).toInt() != 1) throw orvo::Error(QStringLiteral("nothing was written"));
  }
  // The ends, the key moved to and its record in one statement, as the window moves.
  bool Move(int tag) {
    const QVariant key = row_.value(0);
    const QVariantList row = Row(kMove[tag], tag == 1 || tag == 2 ? QVariantList{key, key} : QVariantList{});
    first_ = row.value(0).toString();
    last_ = row.value(1).toString();
    if (row.value(2).isNull()) return false;
    row_ = row.mid(padraosql::kMoveKeyColumns);
    return true;
  }

  // The change statements as the provider wrote them for this driver: a block with a typed
  // parameter per value that returns the count of the rows it touched.
  static QString Column(int i) {
    static const char* names[] = {"USU_COD",    "USU_NOME",   "USU_USUARIO", "USU_SENHA", "USU_EMAIL",
                                  "USU_PAINEL", "USU_DTCRIA", "USU_DTATU",   "USU_STATUS"};
    return QString::fromLatin1(names[i]);
  }
  struct Block {
    QStringList decls;
    QVariantList params;
    QString Bind(int column, const QVariant& v) {
      const QString p = QStringLiteral("P%1").arg(params.size());
      decls << QStringLiteral("%1 TYPE OF COLUMN \"USUARIO\".\"%2\" = ?").arg(p, Column(column));
      params << v;
      return ':' + p;
    }
    QString WhereAll(const QVariantList& old) {
      QStringList conds;
      for (int i = 0; i < old.size(); ++i)
        conds << (old[i].isNull() ? QStringLiteral("\"%1\" IS NULL").arg(Column(i))
                                  : QStringLiteral("\"%1\" = ").arg(Column(i)) + Bind(i, old[i]));
      return QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    }
    Statement Finish(const QString& statement) {
      return {QStringLiteral("EXECUTE BLOCK (") + decls.join(QStringLiteral(", ")) +
                  QStringLiteral(") RETURNS (ROWS_AFFECTED INTEGER) AS BEGIN ") + statement +
                  QStringLiteral("; ROWS_AFFECTED = ROW_COUNT; SUSPEND; END"),
              params};
    }
  };
  static Statement Update(const QVariantList& old, const QVariantList& now) {
    Block b;
    QStringList sets;
    for (int i = 0; i < now.size(); ++i)
      if (old[i] != now[i]) sets << QStringLiteral("\"%1\" = ").arg(Column(i)) + b.Bind(i, now[i]);
    const QString where = b.WhereAll(old);
    return b.Finish(QStringLiteral("UPDATE \"USUARIO\" SET ") + sets.join(QStringLiteral(", ")) + where);
  }
  static Statement Insert(const QVariantList& values) {
    Block b;
    QStringList names, markers;
    for (int i = 0; i < values.size(); ++i) {
      names << '"' + Column(i) + '"';
      markers << b.Bind(i, values[i]);
    }
    return b.Finish(QStringLiteral("INSERT INTO \"USUARIO\" (%1) VALUES (%2)")
                        .arg(names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))));
  }

  QSqlDatabase db_;
  QVariantList row_;
  QString first_, last_, top_;
};
#endif

std::unique_ptr<Side> MakeSide(const std::string& name) {
#ifdef ORVO_BENCH_QIBASE
  if (name == "qibase") {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))) return nullptr;
    return std::make_unique<Qibase>();
  }
#endif
  if (name == "layer") return std::make_unique<Layer>();
  return nullptr;
}

std::vector<std::string> SideNames() {
#ifdef ORVO_BENCH_QIBASE
  return {"qibase", "layer"};
#else
  return {"layer"};
#endif
}

// Before changes are saved, each side goes to a user of its own (the two sides share the
// database): the reference to the first, the data layer to the last.
// A Next starts from the first user and a Previous from the last, so that neither wraps round.
void Settle(const std::string& side, Side& s, const std::string& op) {
  if (op == "Next") s.First();
  if (op == "Previous") s.Last();
  if (op != "SaveChanged") return;
  if (side == "qibase")
    s.First();
  else
    s.Last();
}

void Marker(const char* what, const std::string& side, const char* op) {
  const std::string line = "@@" + std::string(what) + " " + side + " " + op + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) std::perror("write");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ParseBenchOptions(argc, argv);
  std::map<std::string, std::unique_ptr<Side>> sides;
  try {
    for (const std::string& name : SideNames())
      if (auto side = MakeSide(name)) sides[name] = std::move(side);
  } catch (const orvo::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  if (Options().roundTrips) {
    for (auto& [name, side] : sides) {
      for (const char* op : kOperations) {
        Settle(name, *side, op);
        side->Run(op);  // prepares what it keeps
        side->Run(op);
        Marker("BEGIN", name, op);
        side->Run(op);
        Marker("END", name, op);
      }
      side->Cleanup();
    }
  } else {
    for (const char* op : kOperations)
      for (auto& [name, side] : sides) {
        Side* s = side.get();
        const std::string operation = op, sideName = name;
        benchmark::RegisterBenchmark((name + "/" + op).c_str(), [s, operation,
                                                                 sideName](benchmark::State& state) {
          try {
            Settle(sideName, *s, operation);
            for (auto _ : state) s->Run(operation);
          } catch (const orvo::Error& e) {
            state.SkipWithError(e.what());
          }
          if (operation == "SaveNew") s->Cleanup();
        })->Unit(benchmark::kMicrosecond);
      }
    // What every call to the database adds: the hop to the thread that makes it and back.
    benchmark::RegisterBenchmark("hop/EmptyCall", [](benchmark::State& state) {
      for (auto _ : state) {
        auto call = db::ServerCall::Start([] {}, {}, {}, QString(), std::nullopt);
        db::CurrentWaiter().Wait(*call);
      }
    })->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable({"qibase", "QIBASE, fresh query per statement (ms)"}, {"layer", "data layer (ms)"},
                        "ratio", kOperations);
  }
  std::printf("\nusers: %lld; peak memory: %.1f MiB\n", Options().users, PeakMemoryKiB() / 1024.0);
  sides.clear();
  delete DM;
  return 0;
}
