/*
 * Carries out the non-template parts of the window helpers. CriarForm calls RefuseOpen when the
 * window's variable is already set and AfterCreate once the window exists; Focar guards the focus,
 * and ControlarEstadoBotoes enables buttons by name and Tag.
 */
#include "common/UFuncaoForms.h"

#include "platform/error.h"

namespace ufuncao_detail {

void RefuseOpen() {
  ui::MessageDlg(QStringLiteral("Não é possível visualizar a Janela. Ela já está aberta!"),
                 ui::MsgDlgType::mtError, ui::MsgDlgButtons::mbOK);
  // The message comes first so the operator sees why nothing opened before the operation is ended.
  orvo::Abort();
}

void AfterCreate(ui::Form* form, const QString& caption) {
  auto* bar = qobject_cast<ui::StatusBar*>(form->FindComponent(QStringLiteral("StatusBar1")));
  if (bar && bar->PanelCount() > 0)
    bar->Panels(0)->setText(QStringLiteral("ID: ") + ui::UpperAscii(form->Name()));
  if (!caption.isEmpty()) form->SetCaption(caption);
}

}  // namespace ufuncao_detail

void Focar(QWidget* campo) {
  if (ui::CanFocus(campo)) ui::SetFocus(campo);
}

void ControlarEstadoBotoes(ui::Form* AForm, db::DataSet* ATabela, int ATag) {
  Q_UNUSED(ATabela);
  // Only components the form owns are checked; a button with another Tag or another name prefix
  // keeps its state, and no button is disabled here.
  for (QObject* c : AForm->Components()) {
    auto* button = qobject_cast<ui::BitBtn*>(c);
    if (!button || ui::Tag(button) != ATag) continue;
    const QString name = button->objectName();
    if (ui::StartsWithAscii(name, QStringLiteral("btNovo")) ||
        ui::StartsWithAscii(name, QStringLiteral("btAlterar")) ||
        ui::StartsWithAscii(name, QStringLiteral("btExcluir")))
      button->setEnabled(true);
  }
  AForm->update();
}
