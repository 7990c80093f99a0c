#pragma once

// The user window as the main window opens and closes it, for tests that drive it.

#include "common/UFuncaoForms.h"
#include "forms/users/UCadUsuario.h"
#include "support/widgets.h"

namespace testsupport {

// Creates the user window through the main window's own call, shows it and makes it active.
inline TFCadUsuario* OpenUsersWindow() {
  CriarForm(FCadUsuario);
  ShowActive(FCadUsuario);
  return FCadUsuario;
}

// Closes the user window's record set and destroys the window, when one is open.
inline void CloseUsersWindow() {
  if (!FCadUsuario) return;
  FCadUsuario->QUPai->Close();
  DestruirForm(FCadUsuario);
}

}  // namespace testsupport
