#include "benchlayer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include "benchdb.h"
#include "data/UDM.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

Layer::Layer() {
  ConnectDataModule();
  for (auto [query, sql] : {std::pair{&ends_, kEnds}, {&next_, kNext}, {&prior_, kPrior}}) {
    *query = new db::SqlQuery(DM);
    (*query)->SetConnection(DM->Connection);
    (*query)->SQL << sql;
  }
  key_ = new db::SqlQuery(DM);
  key_->SetConnection(DM->Connection);
  Open();
  top_ = last_;
}

void Layer::Open() {
  LoadText(kLoadLast);
  Last();
}

void Layer::First() {
  Ends();
  Load(first_);
}

void Layer::Last() {
  Ends();
  Load(last_);
}

void Layer::Next() { Move(next_, first_); }

void Layer::Previous() { Move(prior_, last_); }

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
  DM->cdsUsuarioUSU_USUARIO->SetAsString(QStringLiteral("BENCH%1").arg(++saved_));
  EmailCheck();
  if (DM->cdsUsuario->ApplyUpdates(-1) != 0) throw orvo::Error(DM->cdsUsuario->UpdateErrors().value(0));
  DM->cdsUsuario->Refresh();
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
  LoadText(kLoadLast);
  DM->Transaction->Commit();
  Last();
}

void Layer::Cleanup() {
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top_.toLongLong()});
  Open();
}

void Layer::Ends() {
  ends_->Close();
  ends_->Open();
  first_ = ends_->Fields(0)->AsString();
  last_ = ends_->Fields(1)->AsString();
}

void Layer::Load(const QString& key) {
  db::RecordSet* cds = DM->cdsUsuario;
  cds->Close();
  cds->CommandText = kLoad;
  cds->ParamByName("Chave").SetAsVariant(key);
  cds->Open();
}

void Layer::LoadText(const QString& sql) {
  DM->cdsUsuario->Close();
  DM->cdsUsuario->CommandText = sql;
  DM->cdsUsuario->Open();
}

void Layer::Move(db::SqlQuery* neighbour, const QString& wrap) {
  Ends();
  neighbour->Close();
  neighbour->ParamByName("ChaveAtual").SetAsString(DM->cdsUsuarioUSU_COD->AsString());
  neighbour->Open();
  const QString key = neighbour->Fields(0)->AsString();
  Load(key.isEmpty() ? wrap : key);  // at an end the run goes on from the other one
}

void SideBySideReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    if (r.error_occurred) continue;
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
    if (b < 0) continue;
    if (a < 0)
      std::printf("| %s | – | %.3f | – |\n", op.c_str(), b);
    else
      std::printf("| %s | %.3f | %.3f | %.2f× |\n", op.c_str(), a, b, a / b);
  }
}
