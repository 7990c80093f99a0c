/*
 * The main window: its constructor builds the "Cadastro" menu and a context menu that share one
 * command for the user window, plus a status bar. FormCreate puts the build information in the
 * caption. FormShow reads the connection settings from opcoes.txt and connects the data module;
 * any failure ends in a message and the program's end.
 */
#include "app/UPrinc.h"

#include <QFont>

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"

// Null until main creates the window through the application's CreateForm.
TFPrinc* FPrinc = nullptr;

TFPrinc::TFPrinc(QWidget* parent) : ui::Form(parent) {
  setObjectName(QStringLiteral("FPrinc"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setFont(ui::PixelFont());
  move(0, 0);
  SetClientSize(1051, 608);
  setWindowState(Qt::WindowMaximized);

  MainMenu1 = Create<ui::MainMenu>(QStringLiteral("MainMenu1"), this);
  Cadastros1 = Create<ui::MenuItem>(QStringLiteral("Cadastros1"), this);
  Cadastros1->SetCaption(QStringLiteral("Cadastro"));
  Usurio1 = Create<ui::MenuItem>(QStringLiteral("Usurio1"), this);
  Usurio1->SetCaption(QStringLiteral("Usuário"));
  Usurio1->SetShortCut(QKeySequence(Qt::Key_F12));
  // Both menu items call this same handler, so F12 and either menu open the same window.
  Usurio1->OnClick([this] { Usurio1Click(); });
  Cadastros1->Add(Usurio1);
  MainMenu1->Add(Cadastros1);
  SetMainMenu(MainMenu1);

  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  Usuario1 = Create<ui::MenuItem>(QStringLiteral("Usuario1"), this);
  Usuario1->SetCaption(QStringLiteral("Usuário"));
  Usuario1->SetShortCut(QKeySequence(Qt::Key_F12));
  Usuario1->OnClick([this] { Usurio1Click(); });
  PopupMenu1->Add(Usuario1);
  SetPopupMenu(PopupMenu1);

  StatusBar1 = Create<ui::StatusBar>(QStringLiteral("StatusBar1"), this);
  StatusBar1->AddPanel(QString(), 50);
  StatusBar1->SetSimplePanel(true);
  ui::SetAlign(StatusBar1, ui::Align::Bottom);
}

void TFPrinc::FormCreate() { SetCaption(QStringLiteral("Teste Orvo - Versão ") + GetBuildInfo()); }

namespace {

// The details of the start-up message when no opcoes.txt was found: where it was looked for,
// and the command that makes a database and settings for this user.
QString SettingsNotFound() {
  const SettingsPlaces places = CurrentSettingsPlaces();
  QString text =
      QStringLiteral("Nenhum arquivo opcoes.txt foi encontrado. Locais procurados, nesta ordem:\n");
  // Empty places are skipped; the order is the order of the search the message describes.
  for (const QString& dir : {places.executable, places.user, places.system})
    if (!dir.isEmpty()) text += QStringLiteral("  ") + dir + QStringLiteral("opcoes.txt\n");
  // An installed copy names the command alone; otherwise it is given in the executable's folder.
  const QString command =
      RunningInstalled() ? QStringLiteral("orvo-initdb") : ExecutableDir() + QStringLiteral("orvo-initdb");
  text += QStringLiteral("\nPara criar um banco de dados e as configurações deste usuário, execute:\n  ") +
          command;
  return text;
}

}  // namespace

void TFPrinc::FormShow() {
  CaminhoEXE = ExecutableDir();
  // Taken before the settings are read; it decides whether the message shows the exception or
  // where the settings were looked for.
  const bool found = !FindSettingsDir().isEmpty();
  // Used even when nothing was found; then every setting reads as empty and connecting fails into
  // the catch below.
  ArqIni = std::make_unique<ini::IniFile>(SettingsDir() + QStringLiteral("opcoes.txt"));
  try {
    db::Connection* connection = DM->Connection;
    // Disconnecting and clearing first keeps no earlier parameter alive beside the ones read now.
    connection->SetConnected(false);
    connection->ClearParams();
    for (const char* key : {"Database", "DriverID", "User_Name", "Password", "CharacterSet", "Server",
                            "LockTimeout", "ServerTimeout"}) {
      const QString name = QString::fromLatin1(key);
      connection->SetParam(name, ArqIni->ReadString(QStringLiteral("CONFIGURACAO"), name, QString()));
    }
    // Connecting is the step that throws when a setting is wrong or missing.
    connection->SetConnected(true);
  } catch (...) {
    // The cause goes to the details area, so the operator can see which setting is wrong, or
    // where the settings were looked for when there are none.
    ui::MessageDlg(QStringLiteral("Caminho do banco de dados de origem está incorreto, verifique as "
                                  "configurações no arquivo opcoes.txt"),
                   ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK,
                   found ? ui::ExceptionMessage(std::current_exception()) : SettingsNotFound());
    // Reached only after the operator has closed the message.
    ui::Terminate();
  }
}

void TFPrinc::Usurio1Click() { AbrirDestruirForm(FCadUsuario); }
