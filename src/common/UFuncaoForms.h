#pragma once

// Window helpers shared by the windows: opening a window through its global variable so that at
// most one instance exists, focusing a control only when it can take the focus, and enabling a
// window's New/Change/Delete buttons.

#include <QString>

#include "common/UFuncao.h"
#include "platform/db/dataset.h"
#include "platform/ui/ui.h"

namespace ufuncao_detail {
// Tells the operator the window is already open, then ends the operation with the silent abort.
[[noreturn]] void RefuseOpen();
// Writes "ID: " and the upper-cased window name into the first panel of its StatusBar1, and sets
// the caption when one is given.
void AfterCreate(ui::Form* form, const QString& caption);
}  // namespace ufuncao_detail

// Creates a window of class T, owned by the application, into `varForm`. While `varForm` is set
// the window counts as open: a second call shows "Não é possível visualizar a Janela. Ela já
// está aberta!" and ends with the silent abort. The variable is set before the window's
// FormCreate runs and is empty again if the constructor fails (the failure goes on). A
// component named StatusBar1 (letter case ignored) that is a status bar with panels gets
// "ID: " and the window's name in upper case in its first panel; a non-empty `varParam`
// becomes the caption.
template <class T>
void CriarForm(T*& varForm, const QString& varParam = QString()) {
  if (varForm) ufuncao_detail::RefuseOpen();
  ui::App()->CreateForm(varForm, false);
  ufuncao_detail::AfterCreate(varForm, varParam);
}

// Frees the window held in `varForm` (nothing when it is empty), then empties the variable.
template <class T>
void DestruirForm(T*& varForm) {
  delete varForm;
  varForm = nullptr;
}

// Creates the window into `varForm` (CriarForm), shows it modally and, when the modal run has
// ended, frees it and empties the variable, also when the run ended with a failure (which then
// goes on to the caller).
template <class T>
void AbrirDestruirForm(T*& varForm) {
  CriarForm(varForm);
  try {
    varForm->ShowModal();
  } catch (...) {
    DestruirForm(varForm);
    throw;
  }
  DestruirForm(varForm);
}

// Gives `campo` the focus if it can take it (ui::CanFocus); otherwise does nothing.
void Focar(QWidget* campo);

// Enables the bitmap buttons owned by `AForm` whose names begin with "btNovo", "btAlterar" or
// "btExcluir" (letter case ignored) and whose Tag is `ATag`; others are left as they are. The
// record set is not consulted.
void ControlarEstadoBotoes(ui::Form* AForm, db::DataSet* ATabela, int ATag);
