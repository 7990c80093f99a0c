#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

// Where the benchmarks run: a database of `users` users, made once beside them
// (bench-data/users-<N>.fdb) and reused, on the embedded engine or through a server.
struct BenchOptions {
  qint64 users = 1000000;
  QString server;    // empty: the embedded engine
  QString password;  // SYSDBA's, for a server
  bool roundTrips = false;
  QString dataDir;  // where the database files live (default: bench-data beside the benchmark)
  int delayMs = 0;  // through a proxy of the bench's own that adds this much to every round trip
};

// Takes --users N, --data DIR, --server HOST, --password P, --delay MS and --roundtrips out of
// the arguments; the rest is left for the benchmark library.
BenchOptions ParseBenchOptions(int& argc, char** argv);
const BenchOptions& Options();

// The folder of the benchmarks' files.
QString BenchDataDir();
// The database file `name`.fdb in the data folder, created on first use with the schema and
// filled by `fill` (the non-unique indexes are built once the rows are in); a file made before
// is brought up to the schema.
QString BenchDatabase(const QString& name, const std::function<void(db::Connection&)>& fill);
// The database file of the chosen size in the data folder, created on first use.
QString BenchDatabasePath();
// The connection parameters of the database the benchmarks use (through the server when one was
// chosen: a copy of the file that the server may open).
QStringList BenchConnectionParams();
void ConfigureBenchConnection(db::Connection& c);
// DM connected to that database.
void ConnectDataModule();
// The Server setting for a server given as HOST or HOST/PORT: the same, or with a delay the
// delaying proxy's port on 127.0.0.1 (started on first use, to the server's port on 127.0.0.1).
QString ServerThroughDelay(const QString& server, int delayMs);
// The program's peak memory so far, in KiB.
long PeakMemoryKiB();
// Its resident memory now, and the highest since the last ResetPeakMemory (Linux), in KiB.
long ResidentKiB();
long PeakResidentKiB();
void ResetPeakMemory();
