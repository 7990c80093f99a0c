/*
 * Runs the user window's operations on the data module DM. Each move sends one kMove statement and
 * reopens the user record set from its result. The saves run the window's e-mail and key checks
 * inside a transaction. SideBySideReporter collects each benchmark's time, so that PrintTable can
 * set two sides of the same operation against each other.
 */
#include "benchlayer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include "benchdb.h"
#include "data/UDM.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

Layer::Layer() {
  ConnectDataModule();
  key_ = new db::SqlQuery(DM);
  key_->SetConnection(DM->Connection);
  Open();
  // The last code at the start; Cleanup removes every user above it, which are the ones SaveNew
  // added.
  top_ = last_;
}

void Layer::Open() { Move(3); }

void Layer::First() { Move(0); }

void Layer::Last() { Move(3); }

// At an end the run goes on from the other one.
void Layer::Next() {
  if (!Move(2)) Move(0);
}

void Layer::Previous() {
  if (!Move(1)) Move(3);
}

void Layer::EmailCheck() {
  db::SqlQuery* q = DM->QuBusca;
  q->Close();
  q->SQL.clear();
  q->SQL << kEmail;
  q->ParamByName("Email").SetAsString(DM->cdsUsuarioUSU_EMAIL->AsString());
  q->ParamByName("Codigo").SetAsVariant(DM->cdsUsuarioUSU_COD->AsVariant());
  q->Open();
  benchmark::DoNotOptimize(q->IsEmpty());
}

void Layer::SaveChanged() {
  DM->Transaction->StartTransaction();
  DM->cdsUsuario->Edit();
  // A counter gives each save a new login (BENCH1, BENCH2, and so on), so every save changes the
  // row.
  DM->cdsUsuarioUSU_USUARIO->SetAsString(QStringLiteral("BENCH%1").arg(++saved_));
  EmailCheck();
  if (DM->cdsUsuario->ApplyUpdates(-1) != 0) throw orvo::Error(DM->cdsUsuario->UpdateErrors().value(0));
  if (!DM->cdsUsuario->CurrentReadBack()) DM->cdsUsuario->Refresh();
  DM->Transaction->Commit();
}

void Layer::SaveNew() {
  DM->Transaction->StartTransaction();
  DM->cdsUsuario->Insert();
  const QString code = DM->cdsUsuarioUSU_COD->AsString();
  DM->cdsUsuarioUSU_NOME->SetAsString(QStringLiteral("NOVO ") + code);
  DM->cdsUsuarioUSU_EMAIL->SetAsString(QStringLiteral("novo%1@bench.local").arg(code));
  DM->cdsUsuarioUSU_PAINEL->SetAsString(QStringLiteral("USER"));
  EmailCheck();
  key_->Close();
  key_->SQL = QStringList{kKey};
  key_->ParamByName("Chave").SetAsString(code);
  key_->Open();
  if (DM->cdsUsuario->ApplyUpdates(-1) != 0) throw orvo::Error(DM->cdsUsuario->UpdateErrors().value(0));
  DM->Transaction->Commit();
  Last();
}

void Layer::Cleanup() {
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top_.toLongLong()});
  Open();
}

bool Layer::Move(int tag) {
  db::RecordSet* cds = DM->cdsUsuario;
  std::vector<db::Param> params{db::Param(QStringLiteral("ChaveAtual"))};
  // The current key tells the statement where to move from; it is empty when no record is open.
  params.front().SetAsString(cds->Active() && !cds->IsEmpty() ? DM->cdsUsuarioUSU_COD->AsString() : QString());
  const db::Fetched all = cds->Read(kMove[tag], params);
  const int keys = padraosql::kMoveKeyColumns;
  first_ = all.rows.front().value(0).toString();
  last_ = all.rows.front().value(1).toString();
  const QVariant key = all.rows.front().value(2);
  // A null target means there is no record to go to: first_ and last_ are updated, but the record
  // set is not.
  if (key.isNull()) return false;
  cds->WithControlsDisabled([&] {
    cds->Close();
    cds->CommandText = kLoad;
    cds->ParamByName(QStringLiteral("Chave")).SetAsVariant(key.toString());
    // The columns after the first kMoveKeyColumns are the record, so the set opens on them without
    // another read; kLoad, with the key bound, is its command.
    cds->OpenOn(db::Slice(all, keys, int(all.columns.size()) - keys));
  });
  return true;
}

void SideBySideReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    if (r.error_occurred) continue;
    // The division by 1000 relies on the microsecond unit that db_bench gives its benchmarks: 2500
    // becomes 2.5 ms.
    const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    // One run's time, unless the run is repeated: then its median.
    if (median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
      times_[r.run_name.str()] = r.GetAdjustedRealTime() / 1000.0;  // microseconds → ms
  }
}

void SideBySideReporter::PrintTable(const Side& first, const Side& second, const char* ratioTitle,
                                    const std::vector<std::string>& operations) const {
  std::printf("\n| operation | %s | %s | %s |\n|---|---|---|---|\n", first.title.c_str(),
              second.title.c_str(), ratioTitle);
  for (const std::string& op : operations) {
    const auto find = [&](const Side& side) {
      const auto it = times_.find(side.name + "/" + op);
      return it == times_.end() ? -1.0 : it->second;
    };
    const double a = find(first), b = find(second);
    // An operation the second side lacks gets no row. One the first side lacks shows dashes.
    // Otherwise the ratio is a / b: 3.0 ms against 1.5 ms gives 2.00×.
    if (b < 0) continue;
    if (a < 0)
      std::printf("| %s | – | %.3f | – |\n", op.c_str(), b);
    else
      std::printf("| %s | %.3f | %.3f | %.2f× |\n", op.c_str(), a, b, a / b);
  }
}
