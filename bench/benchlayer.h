#pragma once

// The operations of the user window as they run on the program's data layer alone, with the
// statements the standard form and the user window send: what db_bench measures against the
// QIBASE reference and window_bench against the window's own handlers.

#include <benchmark/benchmark.h>

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "forms/standard/padraosql.h"

namespace db {
class SqlQuery;
}

// The statements of the standard form and the user window, as they write them. A move (and the
// window's opening, a move to the last user) reads the ends of the table, the key moved to and its
// record in one statement: kMove[tag], tag 0 first, 1 previous, 2 next, 3 last.
inline const QString kMove[] = {
    padraosql::MoveWithEnds(QStringLiteral("USUARIO"), QStringLiteral("USU_COD"), 0),
    padraosql::MoveWithEnds(QStringLiteral("USUARIO"), QStringLiteral("USU_COD"), 1),
    padraosql::MoveWithEnds(QStringLiteral("USUARIO"), QStringLiteral("USU_COD"), 2),
    padraosql::MoveWithEnds(QStringLiteral("USUARIO"), QStringLiteral("USU_COD"), 3)};
inline const QString kLoad = padraosql::RecordByKey(QStringLiteral("USUARIO"), QStringLiteral("USU_COD"));
inline const QString kEmail =
    QStringLiteral("Select * from usuario where usu_email = :Email and usu_cod <> :Codigo");
inline const QString kKey =
    padraosql::RowsWithKey(QStringLiteral("USUARIO"), QStringLiteral("USU_COD")).join('\n');
inline const QString kGen = QStringLiteral("Select Gen_ID (GEN_USUARIO,1) from RDB$DataBase");

inline const char* const kOperations[] = {"Open", "First",      "Previous",    "Next",
                                          "Last", "EmailCheck", "SaveChanged", "SaveNew"};

// One way of running the window's operations against the database.
class Side {
 public:
  virtual ~Side() = default;
  virtual void Open() = 0;
  virtual void First() = 0;
  virtual void Previous() = 0;
  virtual void Next() = 0;
  virtual void Last() = 0;
  virtual void EmailCheck() = 0;
  virtual void SaveChanged() = 0;
  virtual void SaveNew() = 0;
  // Removes the users SaveNew added.
  virtual void Cleanup() = 0;

  void Run(const std::string& operation) {
    static const std::map<std::string, void (Side::*)()> table = {{"Open", &Side::Open},
                                                                  {"First", &Side::First},
                                                                  {"Previous", &Side::Previous},
                                                                  {"Next", &Side::Next},
                                                                  {"Last", &Side::Last},
                                                                  {"EmailCheck", &Side::EmailCheck},
                                                                  {"SaveChanged", &Side::SaveChanged},
                                                                  {"SaveNew", &Side::SaveNew}};
    (this->*table.at(operation))();
  }

 protected:
  int saved_ = 0;
};

// The program's data layer, as the standard form and the user window use it (DM connected to the
// benchmarks' database).
class Layer : public Side {
 public:
  Layer();
  void Open() override;
  void First() override;
  void Last() override;
  void Next() override;
  void Previous() override;
  void EmailCheck() override;
  void SaveChanged() override;
  void SaveNew() override;
  void Cleanup() override;

 private:
  // The move of that tag; false (the record left as it was) when there is no record to go to.
  bool Move(int tag);

  db::SqlQuery* key_ = nullptr;
  QString first_, last_, top_;
};

// Reports the run as the console does and collects each benchmark's time (the median, when the
// run is repeated), so that a table can show two sides of the same operations, the benchmarks
// "<side>/<operation>", with the ratio of the first side's time to the second's.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  struct Side {
    std::string name;
    std::string title;
  };
  void ReportRuns(const std::vector<Run>& runs) override;
  template <size_t N>
  void PrintTable(const Side& first, const Side& second, const char* ratioTitle,
                  const char* const (&operations)[N]) const {
    PrintTable(first, second, ratioTitle, std::vector<std::string>(operations, operations + N));
  }
  void PrintTable(const Side& first, const Side& second, const char* ratioTitle,
                  const std::vector<std::string>& operations) const;

 private:
  std::map<std::string, double> times_;  // milliseconds
};
