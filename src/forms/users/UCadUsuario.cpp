/*
 * The user registration window, built on the standard form TFPadrao. The constructor moves
 * inherited controls and places the user's data-bound fields on the general sheet, with a panel of
 * dates below the page control, all bound to DM->dsUsuario. FormCreate points the standard form at
 * the data module's connection, transaction and user data set, and names the table, key and search
 * fields. Only then does it hand over to TFPadrao::FormCreate. btSalvarClick checks the e-mail
 * before the standard save runs.
 */
#include "forms/users/UCadUsuario.h"

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"

TFCadUsuario* FCadUsuario = nullptr;

namespace {
// Every font here is 13 pixels: bold for captions, regular for data controls.
QFont Font(const char* family, bool bold) { return ui::PixelFont(QString::fromLatin1(family), 13, bold); }
}  // namespace

// Positions and sizes are in pixels within each control's parent; inherited controls keep their
// other bounds.
TFCadUsuario::TFCadUsuario(QWidget* parent) : TFPadrao(parent) {
  setObjectName(QStringLiteral("FCadUsuario"));
  SetCaption(QStringLiteral("Cadastro de Usuário"));

  btNovo->SetStandardGlyph(QStyle::SP_FileDialogNewFolder);
  ui::SetBounds(btNovo, 5, btNovo->y(), btNovo->width(), btNovo->height());
  ui::SetBounds(btAlterar, 104, 1, btAlterar->width(), btAlterar->height());

  // Each label is created on tsDadosGerais with an object name equal to its member's name, and is
  // bold with Arial unless another family is passed.
  auto label = [this](const char* name, const QString& caption, int left, int top,
                      const char* family = "Arial") {
    auto* l = Create<ui::Label>(QString::fromLatin1(name), caption, tsDadosGerais);
    l->setFont(Font(family, true));
    l->move(left, top);
    return l;
  };
  // Returns the edit it was given, so a new edit can be created, set up and stored in one line,
  // and the inherited dbPadrao can be set up the same way. Each edit is 24 pixels high, bound to
  // dsUsuario, and sends its key presses to dbPadraoKeyPress.
  auto edit = [this](ui::DBEdit* e, const char* field, int left, int top, int width, ui::CharCase charCase) {
    e->setFont(Font("Arial", false));
    ui::SetBounds(e, left, top, width, 24);
    e->SetCharCase(charCase);
    e->SetDataSource(DM->dsUsuario);
    e->SetDataField(QString::fromLatin1(field));
    e->OnKeyPress = [this](QObject* sender, QChar& key) { dbPadraoKeyPress(sender, key); };
    return e;
  };

  // The frame spans the sheet's width at a height of its own.
  ui::SetAlign(Bevel1, ui::Align::Top);
  ui::SetBounds(Bevel1, 0, 0, Bevel1->width(), 160);
  ui::SetBounds(Label1, 11, 9, Label1->width(), Label1->height());
  // The code is shown but cannot be typed.
  DBEdit2 = edit(Create<ui::DBEdit>(QStringLiteral("DBEdit2"), tsDadosGerais), "USU_COD", 11, 27, 77,
                 ui::CharCase::UpperCase);
  DBEdit2->setEnabled(false);
  Label5 = label("Label5", QStringLiteral("Nome:"), 100, 9);
  // The inherited dbPadrao becomes the name field.
  edit(dbPadrao, "USU_NOME", 100, 27, 418, ui::CharCase::UpperCase);
  Label6 = label("Label6", QStringLiteral("E-mail:"), 11, 57);
  // E-mail is kept in lower case, while the other text fields are kept in upper case.
  DBEdit3 = edit(Create<ui::DBEdit>(QStringLiteral("DBEdit3"), tsDadosGerais), "USU_EMAIL", 11, 74, 374,
                 ui::CharCase::LowerCase);
  Label8 = label("Label8", QStringLiteral("Painel:"), 403, 57);
  DBComboBox1 = Create<ui::DBComboBox>(QStringLiteral("DBComboBox1"), tsDadosGerais);
  DBComboBox1->setFont(Font("Arial", false));
  ui::SetBounds(DBComboBox1, 403, 74, 115, 24);
  // Only ADMIN and USER are offered for the panel.
  DBComboBox1->SetItems({QStringLiteral("ADMIN"), QStringLiteral("USER")});
  DBComboBox1->SetDataSource(DM->dsUsuario);
  DBComboBox1->SetDataField(QStringLiteral("USU_PAINEL"));
  DBComboBox1->OnKeyPress = [this](QObject* sender, QChar& key) { dbPadraoKeyPress(sender, key); };
  Label7 = label("Label7", QStringLiteral("Usuário:"), 11, 101);
  DBEdit4 = edit(Create<ui::DBEdit>(QStringLiteral("DBEdit4"), tsDadosGerais), "USU_USUARIO", 11, 120, 174,
                 ui::CharCase::UpperCase);
  Label2 = label("Label2", QStringLiteral("Senha:"), 203, 101, "MS Sans Serif");
  DBEdit1 = edit(Create<ui::DBEdit>(QStringLiteral("DBEdit1"), tsDadosGerais), "USU_SENHA", 202, 120, 150,
                 ui::CharCase::UpperCase);
  // The password is echoed as '*' on a button-face background.
  DBEdit1->SetPasswordChar('*');
  DBEdit1->SetColor(ui::clBtnFace);
  DBCheckBox1 = Create<ui::DBCheckBox>(QStringLiteral("DBCheckBox1"), tsDadosGerais);
  DBCheckBox1->setText(QStringLiteral("Ativo"));
  DBCheckBox1->setFont(Font("Arial", false));
  ui::SetBounds(DBCheckBox1, 465, 134, 53, 17);
  // The check box writes "SIM" or "NÃO" into USU_STATUS.
  DBCheckBox1->SetValueChecked(QStringLiteral("SIM"));
  DBCheckBox1->SetValueUnchecked(QStringLiteral("NÃO"));
  DBCheckBox1->SetDataSource(DM->dsUsuario);
  DBCheckBox1->SetDataField(QStringLiteral("USU_STATUS"));
  // The box takes focus only from a click, so Tab passes over it even though it is last in the tab
  // order.
  DBCheckBox1->setFocusPolicy(Qt::ClickFocus);
  // The tab order runs left to right, then top to bottom.
  ui::SetTabOrder({DBEdit2, dbPadrao, DBEdit3, DBComboBox1, DBEdit4, DBEdit1, DBCheckBox1});

  // The dates panel sits between the page control and the status bar.
  ui::SetBounds(pgGeral, pgGeral->x(), pgGeral->y(), pgGeral->width(), 191);
  PnData = Create<ui::Panel>(QStringLiteral("PnData"), this);
  // The panel is 547 by 26 pixels.
  ui::SetBounds(PnData, 0, 275, 547, 26);
  PnData->SetBevelInner(ui::Bevel::Lowered);
  ui::SetAlign(StatusBar1, ui::Align::None);
  PnData->SetAlign(ui::Align::Top);
  ui::SetAlign(StatusBar1, ui::Align::Top);
  auto dateLabel = [this](const char* name, const QString& caption, int left) {
    auto* l = Create<ui::Label>(QString::fromLatin1(name), caption, PnData);
    l->setFont(Font("Arial", false));
    l->move(left, 6);
    return l;
  };
  // Each date is a read-only text of 65 by 17 pixels, showing its field from dsUsuario.
  auto dateText = [this](const char* name, const char* field, int left) {
    auto* t = Create<ui::DBText>(QString::fromLatin1(name), PnData);
    t->setFont(Font("Arial", false));
    ui::SetBounds(t, left, 6, 65, 17);
    t->SetDataSource(DM->dsUsuario);
    t->SetDataField(QString::fromLatin1(field));
    return t;
  };
  Label3 = dateLabel("Label3", QStringLiteral("Data criação:"), 15);
  DBText1 = dateText("DBText1", "USU_DTCRIA", 98);
  Label4 = dateLabel("Label4", QStringLiteral("Última atualização:"), 303);
  DBText2 = dateText("DBText2", "USU_DTATU", 420);
}

// Everything the standard form is built from (connection, transaction, data set, table, key and
// search fields) is assigned first, and the base FormCreate is called last.
void TFCadUsuario::FormCreate() {
  Conexao = DM->Connection;
  Transacao = DM->Transaction;
  CDSPadrao = DM->cdsUsuario;
  DSPadrao = DM->dsUsuario;
  TableName = QStringLiteral("USUARIO");
  ChaveTable = QStringLiteral("USU_COD");
  CampoLabel = QStringLiteral("USU_NOME");
  Descricao = QStringLiteral("Código");
  CamposLocalizar = {QStringLiteral("USU_NOME"), QStringLiteral("USU_EMAIL"), QStringLiteral("USU_USUARIO"),
                     QStringLiteral("USU_COD")};
  PalavrasLocalizar = {QStringLiteral("USUARIO_PALAVRA"), QStringLiteral("UPA_COD"),
                       QStringLiteral("UPA_POS"), QStringLiteral("UPA_TEXTO"), QStringLiteral("UPA_NOME")};
  NomeRegistro = QStringLiteral("usuário");
  TFPadrao::FormCreate();
}

// Each refusal shows a warning, puts the focus on the e-mail edit and returns, so the record stays
// in edit with what was typed.
void TFCadUsuario::btSalvarClick() {
  // Moving the focus makes the edit that had it write its text into its field.
  ui::SetFocus(btSalvar);
  // An empty e-mail skips both the format and the duplicate checks.
  if (DM->cdsUsuarioUSU_EMAIL->AsString().isEmpty()) {
    TFPadrao::btSalvarClick();
    return;
  }
  if (!ValidarEMail(DBEdit3->text())) {
    ui::MessageDlg(QStringLiteral("E-mail informado é inválido!"), ui::MsgDlgType::mtWarning,
                   ui::MsgDlgButtons::mbOK);
    Focar(DBEdit3);
    return;
  }
  // The data module's shared query is used, and its SQL is replaced each time.
  db::SqlQuery* q = DM->QuBusca;
  q->Close();
  q->SQL.clear();
  // Rows with this record's own code are excluded, so saving a change that keeps the same e-mail
  // is not taken for a duplicate.
  q->SQL << QStringLiteral("Select * from usuario where usu_email = :Email and usu_cod <> :Codigo");
  q->ParamByName(QStringLiteral("Email")).SetAsString(DM->cdsUsuarioUSU_EMAIL->AsString());
  q->ParamByName(QStringLiteral("Codigo")).SetAsVariant(DM->cdsUsuarioUSU_COD->AsVariant());
  q->Open();
  if (!q->IsEmpty()) {
    ui::MessageDlg(QStringLiteral("Já existe um usuário cadastrado com o e-mail informado!"),
                   ui::MsgDlgType::mtWarning, ui::MsgDlgButtons::mbOK);
    Focar(DBEdit3);
    return;
  }
  TFPadrao::btSalvarClick();
}
