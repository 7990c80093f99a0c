#include "app/UPrinc.h"

#include <QFont>

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"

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

void TFPrinc::FormShow() {
  CaminhoEXE = ExecutableDir();
  ArqIni = std::make_unique<ini::IniFile>(CaminhoEXE + QStringLiteral("opcoes.txt"));
  try {
    db::Connection* connection = DM->Connection;
    connection->SetConnected(false);
    connection->ClearParams();
    for (const char* key :
         {"Database", "DriverID", "User_Name", "Password", "CharacterSet", "Server", "LockTimeout"}) {
      const QString name = QString::fromLatin1(key);
      connection->SetParam(name, ArqIni->ReadString(QStringLiteral("CONFIGURACAO"), name, QString()));
    }
    connection->SetConnected(true);
  } catch (...) {
    // The cause goes to the details area, so the operator can see which setting is wrong.
    ui::MessageDlg(QStringLiteral("Caminho do banco de dados de origem está incorreto, verifique as "
                                  "configurações no arquivo opcoes.txt"),
                   ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK,
                   ui::ExceptionMessage(std::current_exception()));
    ui::Terminate();
  }
}

void TFPrinc::Usurio1Click() { AbrirDestruirForm(FCadUsuario); }
