// Record operations of the standard form: New, Change, Save, Cancel and Delete inside the
// window's transaction, with the mandatory-field and duplicate-key checks.
#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "forms/standard/UCadPadrao.h"
#include "forms/standard/padraosql.h"
#include "platform/error.h"

void TFPadrao::CheckBinding() const {
  if (!QUPai || !Transacao)
    throw orvo::Error(
        QStringLiteral("A janela %1 não está vinculada a um conjunto de dados e a uma transação.")
            .arg(Name()));
}

void TFPadrao::btNovoClick() {
  if (!InBrowseMode()) return;
  CheckBinding();
  ControlarPn('N');
  pgGeral->SetActivePageIndex(0);
  FocoPadrao();
  Transacao->StartTransaction();
  QUPai->Insert();
}

void TFPadrao::btAlterarClick() {
  TabelaVazia(QString());
  if (InBrowseMode() && KeyText() != QLatin1String("0")) {
    CheckBinding();
    varAlterar = QStringLiteral("Sim");
    ControlarPn('N');
    pgGeral->SetActivePageIndex(0);
    FocoPadrao();
    Transacao->StartTransaction();
    QUPai->Edit();
  } else {
    ui::MessageDlg(QStringLiteral("Não é permitido alterar este registro."), ui::MsgDlgType::mtInformation,
                   ui::MsgDlgButtons::mbOK);
  }
}

void TFPadrao::SaveRefused(const QString& why) {
  ui::MessageDlg(QStringLiteral("Não foi possível gravar o registro!\rErro: ") + why,
                 ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
}

void TFPadrao::btSalvarClick() {
  if (InBrowseMode()) return;
  CheckBinding();
  Focar(btSalvar);
  ValidarCamposObrigatorios(QUPai);
  if (QUPai->state() == db::DataSet::State::Insert) ValidaChaveCadastrada(KeyText());
  if (QUPai->ApplyUpdates(-1) != 0) {
    // Nothing was written: say why, and keep the record in edit so that it can be corrected and
    // saved again (the transaction stays open) or cancelled.
    const QString why = QUPai->UpdateErrors().value(0);
    QUPai->Edit();
    SaveRefused(why);
    return;
  }
  const bool changed = varAlterar == QLatin1String("Sim");
  // The record as stored now: the statement that wrote it gave it back, and is read again only
  // when it did not give back every field. A new record is followed by the move to the last
  // record below, which loads the record of the highest key (and the table's ends) after the
  // commit; loading it here as well would only cost another round trip to the server.
  if (changed && !QUPai->CurrentReadBack()) QUPai->Refresh();
  try {
    Transacao->Commit();
  } catch (const orvo::Error& e) {
    // A refused commit is rolled back and gives the record back in edit with what was typed: say
    // why and go on in a new transaction, so that it can be saved again or cancelled.
    Transacao->StartTransaction();
    SaveRefused(e.message());
    return;
  }
  SavedHere(changed);
  ControlarPn('S');
  if (!btNovo->isHidden()) Focar(btNovo);
  if (!changed) ui::Click(btUlt);
  HabilitarGuias();
  CarregarLabInfo();
  varAlterar = QStringLiteral("Não");
}

void TFPadrao::btCancelarClick() {
  if (InBrowseMode()) return;
  Focar(btCancelar);
  // Cancel always leads back to browse mode, also in a window without a binding.
  if (QUPai) {
    QUPai->Cancel();
    QUPai->CancelUpdates();
  }
  if (Transacao) Transacao->Rollback();
  // A cancelled change must not make the next save of a new record take the change path.
  varAlterar = QStringLiteral("Não");
  ControlarPn('S');
  HabilitarGuias();
  // What another desk did meanwhile to the record shown before the edit.
  FollowOtherDesks();
}

void TFPadrao::btExcluirClick() {
  TabelaVazia(QString());
  if (!InBrowseMode() || KeyText() == QLatin1String("0")) {
    ui::MessageDlg(QStringLiteral("Não é permitido excluir este registro."), ui::MsgDlgType::mtInformation,
                   ui::MsgDlgButtons::mbOK);
    return;
  }
  if (ui::MessageDlg(QStringLiteral("Tem certeza que deseja excluir o registro?"),
                     ui::MsgDlgType::mtConfirmation, ui::MsgDlgButtons::mbYesNo) != ui::mrYes)
    return;
  try {
    QUPai->Delete();
    if (QUPai->ApplyUpdates(0) != 0) {
      // The database refused the deletion: the record stays, and the operator is told why.
      const QString why = QUPai->UpdateErrors().value(0);
      QUPai->CancelUpdates();
      throw orvo::Error(why);
    }
    AbrirTb();
    CarregarLabInfo();
  } catch (const std::exception& e) {
    QUPai->CancelUpdates();  // a deletion that was not written leaves the record on display
    ui::MessageDlg(
        QStringLiteral("Ocorreu um erro ao tentar excluir o registro!\rErro: ") + orvo::MessageOf(e),
        ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
  }
}

void TFPadrao::ValidarCamposObrigatorios(db::DataSet* DataSet) {
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    db::Field* field = DataSet->Fields(i);
    if (!field->Required() || !field->AsString().isEmpty()) continue;
    // Show every control of the field: its sheet becomes the active page and it takes the focus
    // when it can (the last of several keeps it).
    auto PorFoco = [this](QWidget* campo) {
      if (auto* sheet = qobject_cast<ui::TabSheet*>(campo->parentWidget());
          sheet && sheet->PageControl() == pgGeral)
        pgGeral->SetActivePage(sheet);
      Focar(campo);
    };
    for (QObject* c : Components()) {
      if (auto* edit = qobject_cast<ui::DBEdit*>(c); edit && edit->DataField() == field->FieldName())
        PorFoco(edit);
      else if (auto* combo = qobject_cast<ui::DBComboBox*>(c);
               combo && combo->DataField() == field->FieldName())
        PorFoco(combo);
    }
    ui::MessageDlg(
        QStringLiteral("O Campo \"") + field->DisplayLabel() + QStringLiteral("\" deve ser preenchido!"),
        ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
    orvo::Abort();
  }
}

void TFPadrao::ValidaChaveCadastrada(const QString& varValorChave) {
  if (!quChave_) quChave_ = Create<db::SqlQuery>(QStringLiteral("quChaveCadastrada"));
  quChave_->SetConnection(Conexao);
  quChave_->Close();
  quChave_->SQL = padraosql::RowsWithKey(TableName, ChaveTable);
  quChave_->ParamByName(QStringLiteral("Chave")).SetAsString(varValorChave);
  quChave_->Open();
  if (!quChave_->IsEmpty()) {
    ui::MessageDlg(QStringLiteral("Registro já cadastrado!"), ui::MsgDlgType::mtInformation,
                   ui::MsgDlgButtons::mbOK);
    orvo::Abort();
  }
}
