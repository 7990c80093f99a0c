#pragma once

#include <QString>

// A database of a million users for the benchmarks, created once beside them
// (bench-data/users-1M.fdb) and reused; DM is connected to it.
QString BenchDatabasePath();
void ConnectDataModule();
