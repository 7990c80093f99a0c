// Key-ordered navigation of the standard form: the first, previous, next and last record in key
// order, found by aggregates over the key column, the record set reloaded with the one key. A
// move asks for the table's ends, the key to go to and its record in one statement, so that it
// costs one round trip to the server.
#include "forms/standard/UCadPadrao.h"
#include "forms/standard/padraosql.h"

#include <algorithm>

void TFPadrao::PrepararQuNav() {
  quNavMin = Create<db::SqlQuery>(QStringLiteral("quNavMin"));
  quNavMax = Create<db::SqlQuery>(QStringLiteral("quNavMax"));
  quGetPriUlt = Create<db::SqlQuery>(QStringLiteral("quGetPriUlt"));
  const QString lines[] = {padraosql::NextKey(TableName, ChaveTable),
                           padraosql::PriorKey(TableName, ChaveTable),
                           padraosql::FirstAndLastKey(TableName, ChaveTable)};
  db::SqlQuery* queries[] = {quNavMin, quNavMax, quGetPriUlt};
  for (int i = 0; i < 3; ++i) {
    queries[i]->SetConnection(Conexao);
    queries[i]->Close();
    queries[i]->SQL = QStringList{lines[i]};
  }
}

void TFPadrao::GetMinMax(QString& vMin, QString& vMax) {
  quGetPriUlt->Close();
  quGetPriUlt->Open();
  vMin = quGetPriUlt->Fields(0)->AsString();
  vMax = quGetPriUlt->Fields(1)->AsString();
}

QString TFPadrao::GetAntProx(bool Min) { return KeyBeside(QUPai->FieldByName(ChaveTable)->AsString(), Min); }

QString TFPadrao::KeyBeside(const QString& key, bool next) {
  db::SqlQuery* q = next ? quNavMin : quNavMax;
  q->Close();
  q->ParamByName(QStringLiteral("ChaveAtual")).SetAsString(key);
  q->Open();
  return q->Fields(0)->AsString();
}

void TFPadrao::IrProReg(const QString& valueChave) { LoadKey(valueChave, nullptr); }

void TFPadrao::LoadKey(const QString& valueChave, db::Fetched* read) {
  // Closed and opened again as one change: each control shows the new record once.
  QUPai->WithControlsDisabled([&] {
    QUPai->Close();
    QUPai->CommandText = padraosql::RecordByKey(TableName, ChaveTable);
    // The key is bound, not written into the text; an empty key (the table was emptied meanwhile)
    // loads nothing.
    QUPai->ParamByName(QStringLiteral("Chave"))
        .SetAsVariant(valueChave.isEmpty() ? QVariant() : QVariant(valueChave));
    if (read)
      QUPai->OpenOn(std::move(*read));
    else
      QUPai->Open();
  });
}

void TFPadrao::btPriClick(QObject* Sender) {
  TabelaVazia(QString());
  QString vMin, vMax;
  const int tag = ui::Tag(Sender);
  if (tag >= 0 && tag <= 3)
    Mover(tag, vMin, vMax);
  else
    GetMinMax(vMin, vMax);  // no move: the buttons are set all the same
  AposMover(tag, vMin, vMax);
}

void TFPadrao::Mover(int tag, QString& vMin, QString& vMax) {
  std::vector<db::Param> params;
  if (tag == 1 || tag == 2) {
    params.emplace_back(QStringLiteral("ChaveAtual"));
    params.back().SetAsString(KeyText());
  }
  const db::Fetched all = QUPai->Read(padraosql::MoveWithEnds(TableName, ChaveTable, tag), params);
  const int keys = padraosql::kMoveKeyColumns;
  // The keys become texts as the navigation queries' fields make them (the current key is
  // compared with them as text): they are loaded into quGetPriUlt, which GetMinMax opens again
  // whenever it is asked.
  db::Fetched ends = db::Slice(all, 0, keys);
  quGetPriUlt->Load(ends.columns, std::move(ends.rows));
  vMin = quGetPriUlt->Fields(0)->AsString();
  vMax = quGetPriUlt->Fields(1)->AsString();
  const QString target = quGetPriUlt->Fields(2)->AsString();
  db::Fetched record = db::Slice(all, keys, int(all.columns.size()) - keys);
  // A record found has its key; with none, every column of the outer join is null.
  const bool found = !record.rows.empty() &&
                     std::any_of(record.rows.front().begin(), record.rows.front().end(),
                                 [](const QVariant& v) { return v.isValid() && !v.isNull(); });
  // A previous or next that finds no neighbour leaves the record where it is; a first or last of
  // an emptied table loads nothing.
  if (!found && (tag == 1 || tag == 2)) return;
  if (!found) {
    record.rows.clear();
    record.asRead.clear();
  }
  LoadKey(found ? target : QString(), &record);
}

void TFPadrao::AposMover(int tag, const QString& vMin, const QString& vMax) {
  const QString current = KeyText();
  btPri->setEnabled(tag != 0 && current != vMin);
  btAnt->setEnabled(btPri->isEnabled());
  btUlt->setEnabled(tag != 3 && current != vMax);
  btProx->setEnabled(btUlt->isEnabled());
  CarregarLabInfo();
}
