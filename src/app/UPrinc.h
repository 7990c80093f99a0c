#pragma once

#include "platform/ui/ui.h"

// The main window: caption with the program's version, the menu "Cadastro" → "Usuário" (F12)
// and the same command in its context menu, and a status bar. When it is shown it reads the
// database settings from opcoes.txt in the settings folder (SettingsDir) and connects the data
// module; if that fails it tells the operator and ends the program.
class TFPrinc : public ui::Form {
  Q_OBJECT
 public:
  explicit TFPrinc(QWidget* parent = nullptr);

  ui::MainMenu* MainMenu1;
  ui::MenuItem* Cadastros1;
  ui::MenuItem* Usurio1;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Usuario1;
  ui::StatusBar* StatusBar1;

  // The operator of this session; nothing sets them yet.
  int CodUsuario = 0;
  QString Usuario;
  QString LogUsuario;

  void FormCreate() override;
  void FormShow() override;
  // "Cadastro" → "Usuário" and the context menu's "Usuário" (F12).
  virtual void Usurio1Click();
};

extern TFPrinc* FPrinc;
