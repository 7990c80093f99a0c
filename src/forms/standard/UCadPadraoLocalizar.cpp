// The locate command of the standard form: finds a record by a few letters or its code and shows
// it as a navigation move does.
#include "forms/locate/ULocalizar.h"
#include "forms/standard/UCadPadrao.h"

void TFPadrao::Localizar1Click() {
  if (!InBrowseMode()) return;
  QStringList campos = CamposLocalizar;
  if (campos.isEmpty()) {
    if (!CampoLabel.isEmpty()) campos << CampoLabel;
    campos << ChaveTable;
  }
  data::LocateTarget alvo;
  alvo.table = TableName;
  alvo.key = ChaveTable;
  alvo.caption = CampoLabel;
  alvo.fields = campos;
  alvo.words = PalavrasLocalizar;
  TFLocalizar dialog(Conexao, alvo, QUPai, NomeRegistro, this);
  if (dialog.ShowModal() == ui::mrOk && !dialog.Chave.isEmpty()) IrParaChave(dialog.Chave);
}

void TFPadrao::IrParaChave(const QString& valueChave) {
  const QString before = KeyText();
  QString vMin, vMax;
  GetMinMax(vMin, vMax);
  IrProReg(valueChave);
  if (QUPai->IsEmpty()) {
    // Deleted from another desk after the search showed it: stay on the record that was shown.
    IrProReg(before);
    AposMover(-1, vMin, vMax);
    ui::MessageDlg(QStringLiteral("O registro escolhido não existe mais."), ui::MsgDlgType::mtInformation,
                   ui::MsgDlgButtons::mbOK);
    return;
  }
  AposMover(-1, vMin, vMax);
}
