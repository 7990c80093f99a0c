// Reading a CNPJ reply into the lookup dialog's grid: the text read into columns and rows, the
// memory table filled, and a grid bound to it laid out, for replies of growing size. The time per
// member stays flat when filling the grid is linear in the reply's size. Runs on Qt's offscreen
// platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "benchui.h"
#include "lookup/UPesquisaIBO.h"
#include "lookup/jsontable.h"

namespace {

// One object of n distinct members.
QByteArray WideReply(int n) {
  std::string body = "{";
  for (int i = 0; i < n; ++i) body += (i ? ", \"membro" : "\"membro") + std::to_string(i) + "\": \"valor\"";
  return QByteArray::fromStdString(body + "}");
}

// An array of n objects of three members.
QByteArray LongReply(int n) {
  std::string body = "[";
  for (int i = 0; i < n; ++i)
    body += (i ? ", " : "") + std::string(R"({"cnpj": ")") + std::to_string(i) +
            R"(", "nome": "EMPRESA LTDA", "capital": 1000.50})";
  return QByteArray::fromStdString(body + "]");
}

// For comparison, the way the table used to be filled: field definitions, then one appended
// record at a time, each one heard by the grid.
void FillRowByRow(db::MemTable& table, const lookup::ReplyTable& read) {
  table.Close();
  table.FieldDefs.clear();
  for (const QString& name : read.columns)
    table.FieldDefs.push_back({name, db::FieldType::String, lookup::kReplyFieldSize});
  table.CreateDataSet();
  for (const QStringList& row : read.rows) table.AppendRecord(db::RowValues(row.begin(), row.end()));
  table.First();
}

// Reads the reply and fills a memory table with a grid bound to it, as the dialog has them; row by
// row, only the filling is measured.
void FillGrid(benchmark::State& state, const QByteArray& reply, bool rowByRow = false) {
  db::MemTable table;
  db::DataSource source;
  source.SetDataSet(&table);
  ui::DBGrid grid;
  grid.SetDataSource(&source);
  grid.resize(672, 298);
  grid.show();
  const lookup::ReplyTable read = rowByRow ? lookup::TableFromJson(reply) : lookup::ReplyTable{};
  for (auto _ : state) {
    if (rowByRow)
      FillRowByRow(table, read);
    else
      lookup::FillDataSet(table, lookup::TableFromJson(reply));
    QApplication::processEvents();  // the grid lays out its columns and rows
    benchmark::DoNotOptimize(grid.ColumnCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same without a grid: reading and filling the table alone.
void FillTable(benchmark::State& state, const QByteArray& reply) {
  db::MemTable table;
  for (auto _ : state) {
    lookup::FillDataSet(table, lookup::TableFromJson(reply));
    benchmark::DoNotOptimize(table.FieldCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FillTableFromOneObject(benchmark::State& state) { FillTable(state, WideReply(int(state.range(0)))); }
BENCHMARK(BM_FillTableFromOneObject)->RangeMultiplier(4)->Range(1024, 262144)->Unit(benchmark::kMillisecond);

void BM_FillGridRowByRowFromOneObject(benchmark::State& state) {
  FillGrid(state, WideReply(int(state.range(0))), true);
}
BENCHMARK(BM_FillGridRowByRowFromOneObject)
    ->RangeMultiplier(4)
    ->Range(1024, 16384)
    ->Unit(benchmark::kMillisecond);

void BM_FillGridRowByRowFromAnArray(benchmark::State& state) {
  FillGrid(state, LongReply(int(state.range(0))), true);
}
BENCHMARK(BM_FillGridRowByRowFromAnArray)
    ->RangeMultiplier(4)
    ->Range(1024, 16384)
    ->Unit(benchmark::kMillisecond);

void BM_FillGridFromOneObject(benchmark::State& state) { FillGrid(state, WideReply(int(state.range(0)))); }
BENCHMARK(BM_FillGridFromOneObject)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

void BM_FillGridFromAnArray(benchmark::State& state) { FillGrid(state, LongReply(int(state.range(0)))); }
BENCHMARK(BM_FillGridFromAnArray)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
