/*
 * Checks the SQL texts that padraosql builds for the standard form's record moves, each compared
 * with the exact expected string. Table and key names are written straight into the text, and the
 * current key reaches the server only as the named parameters :Chave or :ChaveAtual. MoveWithEnds
 * is checked for the move codes 0 to 3, on two tables. Names holding %1 or %2 are checked to come
 * out literally.
 */
#include "forms/standard/padraosql.h"

#include <gtest/gtest.h>

namespace {

// The texts for the user window and for a table of other names: names go in where they belong,
// values only as parameters.
TEST(PadraoSql, TextsOfTheStandardForm) {
  struct Case {
    const char* what;
    QString text;
    const char* expected;
  };
  // In the MoveWithEnds cases, code 0 targets min(key), 1 the greatest key below :ChaveAtual, 2
  // the smallest key above it and 3 max(key). The left join from RDB$DATABASE, Firebird's one-row
  // table, gives one row with both ends even when the target key is null, leaving the R.* columns
  // null.
  const Case cases[] = {
      {"highest record", padraosql::HighestRecord("USUARIO", "USU_COD"),
       "select * from USUARIO where USU_COD = ( select max(USU_COD) from USUARIO)"},
      {"record by key", padraosql::RecordByKey("USUARIO", "USU_COD"),
       "select * from USUARIO where USU_COD = :Chave"},
      {"first and last key", padraosql::FirstAndLastKey("USUARIO", "USU_COD"),
       "select (select min(USU_COD) from USUARIO), (select max(USU_COD) from USUARIO) from RDB$DATABASE"},
      {"next key", padraosql::NextKey("USUARIO", "USU_COD"),
       "select min(USU_COD) from USUARIO where USU_COD > :ChaveAtual"},
      {"prior key", padraosql::PriorKey("USUARIO", "USU_COD"),
       "select max(USU_COD) from USUARIO where USU_COD < :ChaveAtual"},
      {"rows with the key", padraosql::RowsWithKey("USUARIO", "USU_COD").join('\n'),
       "Select * from USUARIO\nWhere USU_COD = :Chave"},
      {"another table", padraosql::HighestRecord("CLIENTE", "CLI_ID"),
       "select * from CLIENTE where CLI_ID = ( select max(CLI_ID) from CLIENTE)"},
      {"another table's ends", padraosql::FirstAndLastKey("CLIENTE", "CLI_ID"),
       "select (select min(CLI_ID) from CLIENTE), (select max(CLI_ID) from CLIENTE) from RDB$DATABASE"},
      {"first record with the ends", padraosql::MoveWithEnds("USUARIO", "USU_COD", 0),
       "select (select min(USU_COD) from USUARIO), (select max(USU_COD) from USUARIO), (select "
       "min(USU_COD) from USUARIO), R.* from RDB$DATABASE left join USUARIO R on R.USU_COD = (select "
       "min(USU_COD) from USUARIO)"},
      {"previous record with the ends", padraosql::MoveWithEnds("USUARIO", "USU_COD", 1),
       "select (select min(USU_COD) from USUARIO), (select max(USU_COD) from USUARIO), (select "
       "max(USU_COD) from USUARIO where USU_COD < :ChaveAtual), R.* from RDB$DATABASE left join USUARIO R "
       "on R.USU_COD = (select max(USU_COD) from USUARIO where USU_COD < :ChaveAtual)"},
      {"next record with the ends", padraosql::MoveWithEnds("USUARIO", "USU_COD", 2),
       "select (select min(USU_COD) from USUARIO), (select max(USU_COD) from USUARIO), (select "
       "min(USU_COD) from USUARIO where USU_COD > :ChaveAtual), R.* from RDB$DATABASE left join USUARIO R "
       "on R.USU_COD = (select min(USU_COD) from USUARIO where USU_COD > :ChaveAtual)"},
      {"last record with the ends", padraosql::MoveWithEnds("CLIENTE", "CLI_ID", 3),
       "select (select min(CLI_ID) from CLIENTE), (select max(CLI_ID) from CLIENTE), (select "
       "max(CLI_ID) from CLIENTE), R.* from RDB$DATABASE left join CLIENTE R on R.CLI_ID = (select "
       "max(CLI_ID) from CLIENTE)"},
      {"a move's names that look like placeholders", padraosql::MoveWithEnds("T%2", "K%1", 2),
       "select (select min(K%1) from T%2), (select max(K%1) from T%2), (select min(K%1) from T%2 "
       "where K%1 > :ChaveAtual), R.* from RDB$DATABASE left join T%2 R on R.K%1 = (select min(K%1) "
       "from T%2 where K%1 > :ChaveAtual)"},
      {"names that look like placeholders stay as they are", padraosql::NextKey("T%2", "K%1"),
       "select min(K%1) from T%2 where K%1 > :ChaveAtual"},
  };
  // The text of c.what names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
  // RowsWithKey gives a list of two lines, compared here as a list; the joined case above checks
  // the same lines on another table.
  EXPECT_EQ(padraosql::RowsWithKey("CLIENTE", "CLI_ID"),
            QStringList({"Select * from CLIENTE", "Where CLI_ID = :Chave"}));
}

}  // namespace
