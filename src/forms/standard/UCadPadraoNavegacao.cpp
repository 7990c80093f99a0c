// Key-ordered navigation of the standard form: the first, previous, next and last record in key
// order, found by aggregates over the key column, the record set reloaded with the one key.
#include "forms/standard/UCadPadrao.h"
#include "forms/standard/padraosql.h"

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

void TFPadrao::IrProReg(const QString& valueChave) {
  // Closed and opened again as one change: each control shows the new record once.
  QUPai->WithControlsDisabled([&] {
    QUPai->Close();
    QUPai->CommandText = padraosql::RecordByKey(TableName, ChaveTable);
    // The key is bound, not written into the text; an empty key (the table was emptied meanwhile)
    // loads nothing.
    QUPai->ParamByName(QStringLiteral("Chave"))
        .SetAsVariant(valueChave.isEmpty() ? QVariant() : QVariant(valueChave));
    QUPai->Open();
  });
}

void TFPadrao::btPriClick(QObject* Sender) {
  TabelaVazia(QString());
  QString vMin, vMax;
  GetMinMax(vMin, vMax);
  const int tag = ui::Tag(Sender);
  switch (tag) {
    case 0:
      IrProReg(vMin);
      break;
    case 1:
    case 2: {
      const QString key = GetAntProx(tag == 2);
      if (!key.isEmpty()) IrProReg(key);
      break;
    }
    case 3:
      IrProReg(vMax);
      break;
    default:
      break;
  }
  AposMover(tag, vMin, vMax);
}

void TFPadrao::AposMover(int tag, const QString& vMin, const QString& vMax) {
  const QString current = KeyText();
  btPri->setEnabled(tag != 0 && current != vMin);
  btAnt->setEnabled(btPri->isEnabled());
  btUlt->setEnabled(tag != 3 && current != vMax);
  btProx->setEnabled(btUlt->isEnabled());
  CarregarLabInfo();
}
