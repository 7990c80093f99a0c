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
};

// Takes --users N, --data DIR, --server HOST, --password P and --roundtrips out of the
// arguments; the rest is left for the benchmark library.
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
// The program's peak memory so far, in KiB.
long PeakMemoryKiB();
// Its resident memory now, and the highest since the last ResetPeakMemory (Linux), in KiB.
long ResidentKiB();
long PeakResidentKiB();
void ResetPeakMemory();
