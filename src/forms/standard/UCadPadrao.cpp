// The standard form's design and life cycle: the frame of controls and the context menu, creation,
// showing and closing, the two modes, mandatory-field painting, Enter moving the focus, the
// caption line, loading the highest record and applying the layout file.
#include "forms/standard/UCadPadrao.h"

#include <QDir>
#include <QFileInfo>

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "forms/standard/layoutfile.h"
#include "forms/standard/padraosql.h"
#include "platform/error.h"

namespace {

ui::BitBtn* MakeButton(TFPadrao* form, const char* name, QWidget* parent, QRect bounds, int tag,
                       QStyle::StandardPixmap glyph, const QString& caption = {}) {
  auto* b = form->Create<ui::BitBtn>(QString::fromLatin1(name), parent);
  ui::SetBounds(b, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  ui::SetTag(b, tag);
  b->SetStandardGlyph(glyph);
  if (!caption.isEmpty()) {
    b->SetCaption(caption);
    b->setFont(ui::PixelFont(QStringLiteral("Arial"), 13, true));
  }
  return b;
}

ui::MenuItem* MakeItem(TFPadrao* form, const char* name, const QString& caption,
                       const QKeySequence& key = {}) {
  auto* item = form->Create<ui::MenuItem>(QString::fromLatin1(name), form);
  if (caption == QLatin1String("-"))
    item->setSeparator(true);
  else
    item->SetCaption(caption);
  if (!key.isEmpty()) item->SetShortCut(key);
  form->PopupMenu1->Add(item);
  return item;
}

// Whether a [LABELS] entry may give the component a text: controls whose text is a caption of
// their own (labels, buttons, panels, tab sheets...). Edits and data-bound controls show data,
// which a layout file must never put on screen as if the record held it; menu items, queries and
// the like are no controls.
bool TakesCaption(QObject* c) {
  return c && c->isWidgetType() && !dynamic_cast<ui::DataControl*>(c) && !qobject_cast<QLineEdit*>(c) &&
         ui::HasText(c);
}

}  // namespace

TFPadrao::TFPadrao(QWidget* parent) : ui::Form(parent) { BuildDesign(); }

TFPadrao::~TFPadrao() { DestroyComponents(); }

void TFPadrao::BuildDesign() {
  setObjectName(QStringLiteral("FPadrao"));
  SetCaption(QStringLiteral("FPadrao"));
  setFont(ui::PixelFont());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetClientSize(547, 406);

  // Search and navigation bar with the caption line.
  pnPesquisa = Create<ui::Panel>(QStringLiteral("pnPesquisa"), this);
  ui::SetBounds(pnPesquisa, 0, 0, 547, 44);
  pnPesquisa->SetBevelInner(ui::Bevel::Lowered);
  pnPesquisa->SetAlign(ui::Align::Top);
  btPesq = MakeButton(this, "btPesq", pnPesquisa, {5, 4, 50, 36}, 0, QStyle::SP_FileDialogContentsView);
  btPri = MakeButton(this, "btPri", pnPesquisa, {63, 4, 50, 36}, 0, QStyle::SP_MediaSkipBackward);
  btAnt = MakeButton(this, "btAnt", pnPesquisa, {113, 4, 50, 36}, 1, QStyle::SP_MediaSeekBackward);
  btProx = MakeButton(this, "btProx", pnPesquisa, {163, 4, 50, 36}, 2, QStyle::SP_MediaSeekForward);
  btUlt = MakeButton(this, "btUlt", pnPesquisa, {213, 4, 50, 36}, 3, QStyle::SP_MediaSkipForward);
  btPesq->setToolTip(QStringLiteral("Pesquisar"));
  btPri->setToolTip(QStringLiteral("Primeiro"));
  btAnt->setToolTip(QStringLiteral("Anterior"));
  btProx->setToolTip(QStringLiteral("Próximo"));
  btUlt->setToolTip(QStringLiteral("Último"));
  LabInfo = Create<ui::Label>(QStringLiteral("LabInfo"), pnPesquisa);
  LabInfo->SetAutoSize(false);
  ui::SetBounds(LabInfo, 267, 12, 277, 16);
  LabInfo->setFont(ui::PixelFont(QStringLiteral("MS Sans Serif"), 13, true));
  LabInfo->setStyleSheet(QStringLiteral("color: black"));

  // New/Change/Delete, and in its place in edit mode Save/Cancel.
  pnSuperior = Create<ui::Panel>(QStringLiteral("pnSuperior"), this);
  ui::SetBounds(pnSuperior, 0, 44, 547, 40);
  pnSuperior->SetBevelOuter(ui::Bevel::None);
  pnSuperior->SetBevelInner(ui::Bevel::Raised);
  pnSuperior->SetAlign(ui::Align::Top);
  pnNovo = Create<ui::Panel>(QStringLiteral("pnNovo"), pnSuperior);
  ui::SetBounds(pnNovo, 1, 1, 328, 38);
  pnNovo->SetBevelOuter(ui::Bevel::None);
  pnNovo->SetAlign(ui::Align::Left);
  btNovo = MakeButton(this, "btNovo", pnNovo, {4, 2, 90, 32}, 0, QStyle::SP_FileIcon, QStringLiteral("Novo"));
  btNovo->setToolTip(QStringLiteral("Novo"));
  btNovo->setStatusTip(QStringLiteral("F2"));
  btNovo->setProperty("Hint", QStringLiteral("Novo | F2"));
  btAlterar = MakeButton(this, "btAlterar", pnNovo, {103, 2, 90, 32}, 0, QStyle::SP_FileDialogDetailedView,
                         QStringLiteral("Alterar"));
  btExcluir = MakeButton(this, "btExcluir", pnNovo, {203, 2, 90, 32}, 0, QStyle::SP_TrashIcon,
                         QStringLiteral("Excluir"));
  pnSalvar = Create<ui::Panel>(QStringLiteral("pnSalvar"), pnSuperior);
  ui::SetBounds(pnSalvar, 329, 1, 288, 38);
  pnSalvar->SetBevelOuter(ui::Bevel::None);
  pnSalvar->setVisible(false);
  pnSalvar->SetAlign(ui::Align::Left);
  btSalvar = MakeButton(this, "btSalvar", pnSalvar, {4, 2, 90, 32}, 0, QStyle::SP_DialogSaveButton,
                        QStringLiteral("Salvar"));
  btCancelar = MakeButton(this, "btCancelar", pnSalvar, {104, 2, 100, 32}, 0, QStyle::SP_DialogCancelButton,
                          QStringLiteral("Cancelar"));
  LabAviso = Create<ui::Label>(QStringLiteral("LabAviso"), pnSuperior);
  LabAviso->SetAutoSize(false);
  ui::SetBounds(LabAviso, 294, 1, 250, 38);
  LabAviso->setWordWrap(true);
  LabAviso->setFont(ui::PixelFont(QStringLiteral("Arial"), 12, true));
  LabAviso->setStyleSheet(QStringLiteral("color: #b00000"));
  LabAviso->setVisible(false);

  // The data pages.
  pgGeral = Create<ui::PageControl>(QStringLiteral("pgGeral"), this);
  ui::SetBounds(pgGeral, 0, 84, 547, 303);
  pgGeral->SetAlign(ui::Align::Top);
  tsDadosGerais = Create<ui::TabSheet>(QStringLiteral("tsDadosGerais"));
  tsDadosGerais->SetCaption(QStringLiteral("Dados Gerais"));
  tsDadosGerais->SetPageControl(pgGeral);
  Label1 = Create<ui::Label>(QStringLiteral("Label1"), QStringLiteral("Código:"), tsDadosGerais);
  ui::SetBounds(Label1, 11, 10, 49, 16);
  Label1->setFont(ui::PixelFont(QStringLiteral("Arial"), 13, true));
  Bevel1 = Create<QFrame>(QStringLiteral("Bevel1"), tsDadosGerais);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  ui::SetAlign(Bevel1, ui::Align::Client);
  Bevel1->lower();
  dbPadrao = Create<ui::DBEdit>(QStringLiteral("dbPadrao"), tsDadosGerais);
  ui::SetBounds(dbPadrao, 11, 28, 121, 24);
  dbPadrao->SetCharCase(ui::CharCase::UpperCase);
  dbPadrao->OnKeyPress = [this](QObject* sender, QChar& key) { dbPadraoKeyPress(sender, key); };

  StatusBar1 = Create<ui::StatusBar>(QStringLiteral("StatusBar1"), this);
  ui::SetBounds(StatusBar1, 0, 387, 547, 19);
  ui::SetAlign(StatusBar1, ui::Align::Top);
  StatusBar1->AddPanel(QStringLiteral("ID: FPadrao"), 140, Qt::AlignLeft);
  StatusBar1->AddPanel(QStringLiteral("F2 - Novo"), 70, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("F3 - Alterar"), 78, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("F4 - Salvar"), 76, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("F5 - Cancelar"), 80, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("Esc - Fechar"), 70, Qt::AlignCenter);
  ui::SetAutoSize(this, true);

  // The context menu carries the shortcut keys of the window.
  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  SetPopupMenu(PopupMenu1);
  Novo1 = MakeItem(this, "Novo1", QStringLiteral("Novo"), QKeySequence(Qt::Key_F2));
  Alterar1 = MakeItem(this, "Alterar1", QStringLiteral("Alterar"), QKeySequence(Qt::Key_F3));
  Excluir1 = MakeItem(this, "Excluir1", QStringLiteral("Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  Salvar1 = MakeItem(this, "Salvar1", QStringLiteral("Salvar"), QKeySequence(Qt::Key_F4));
  Cancelar1 = MakeItem(this, "Cancelar1", QStringLiteral("Cancelar"), QKeySequence(Qt::Key_F5));
  N2 = MakeItem(this, "N2", QStringLiteral("-"));
  Pesquisar1 = MakeItem(this, "Pesquisar1", QStringLiteral("Pesquisar"), QKeySequence(Qt::CTRL | Qt::Key_F));
  Localizar1 = MakeItem(this, "Localizar1", QStringLiteral("Localizar"), QKeySequence(Qt::CTRL | Qt::Key_L));
  N3 = MakeItem(this, "N3", QStringLiteral("-"));
  Fechar1 = MakeItem(this, "Fechar1", QStringLiteral("Fechar"), QKeySequence(Qt::Key_Escape));

  // Handlers go through virtual calls, so that a derived window's own handler takes their place.
  ui::OnClick(btPesq, [this] { btPesqClick(); });
  for (ui::BitBtn* b : {btPri, btAnt, btProx, btUlt}) ui::OnClick(b, [this, b] { btPriClick(b); });
  ui::OnClick(btNovo, [this] { btNovoClick(); });
  ui::OnClick(btAlterar, [this] { btAlterarClick(); });
  ui::OnClick(btExcluir, [this] { btExcluirClick(); });
  ui::OnClick(btSalvar, [this] { btSalvarClick(); });
  ui::OnClick(btCancelar, [this] { btCancelarClick(); });
  Novo1->OnClick([this] { btNovoClick(); });
  Alterar1->OnClick([this] { btAlterarClick(); });
  Excluir1->OnClick([this] { btExcluirClick(); });
  Salvar1->OnClick([this] { btSalvarClick(); });
  Cancelar1->OnClick([this] { btCancelarClick(); });
  Pesquisar1->OnClick([this] { btPesqClick(); });
  Localizar1->OnClick([this] { Localizar1Click(); });
  Fechar1->OnClick([this] { btSairClick(); });

  // The search bar, the record bars, then the page control: its tabs, then its pages.
  ui::SetTabOrder({btPesq, btPri, btAnt, btProx, btUlt, btNovo, btAlterar, btExcluir, btSalvar, btCancelar,
                   pgGeral->TabBar(), dbPadrao});
}

// ------------------------------------------------------------------------------------------------
// Virtual operations

void TFPadrao::setCaption() {
  throw orvo::Error(QStringLiteral("A janela %1 não define o seu título para um novo registro").arg(Name()));
}

void TFPadrao::FocoPadrao() {
  pgGeral->SetActivePageIndex(0);
  Focar(dbPadrao);
}

void TFPadrao::CalcFields(db::DataSet*) {}

void TFPadrao::HabilitarGuias() {}

// ------------------------------------------------------------------------------------------------
// Life cycle

void TFPadrao::FormCreate() {
  if (Name() != QLatin1String("FPadrao")) {
    QUPai = DSPadrao ? qobject_cast<db::RecordSet*>(DSPadrao->DataSet()) : nullptr;
    if (!QUPai) {
      // Without a record set there is nothing this window can show: it closes as soon as it opens.
      ui::ShowMessage(QStringLiteral("DBPadrao sem vínculo com a Query!"));
      QMetaObject::invokeMethod(
          this, [this] { ui::Guard([this] { Close(); }); }, Qt::QueuedConnection);
      return;
    }
    PrepararQuNav();
    if (!QUPai->Active()) {
      // The record of the highest key with the buttons set, in one round trip to the server: what
      // loading it (AbrirTb) and then moving to the last record do one after the other. An empty
      // table opens the record set with no record and leaves the buttons as they are.
      QString vMin, vMax;
      Mover(3, vMin, vMax);
      if (!QUPai->IsEmpty()) AposMover(3, vMin, vMax);
    }
    WatchOtherDesks();
  }
  CarregarLabInfo();
  ControlarEstadoBotoes(this, QUPai, 0);
}

void TFPadrao::FormShow() {
  btPesq->setFocus();
  PintarCamposObrigatorios(QUPai, 0);
  ControlarPn('S');
  LoadIniConf();
  pgGeral->SetActivePageIndex(0);
  StatusBar1->Panels(0)->setText(QStringLiteral("ID: ") + ui::UpperAscii(Name()));
  if (Caption() == QLatin1String("Novo")) {
    setCaption();
    ui::Click(btNovo);
  }
  dbPadrao->SetDataSource(DSPadrao);
  HabilitarGuias();
}

void TFPadrao::FormClose(ui::CloseAction& Action) {
  if (!InBrowseMode()) {
    ui::MessageDlg(QStringLiteral("Salve ou Cancele a Operação!"), ui::MsgDlgType::mtInformation,
                   ui::MsgDlgButtons::mbOK);
    Action = ui::CloseAction::caNone;
    orvo::Abort();
  }
  if (QUPai) QUPai->Close();
}

void TFPadrao::FormDestroy() {}

void TFPadrao::btSairClick() {
  if (InBrowseMode()) Close();
}

// ------------------------------------------------------------------------------------------------
// Modes, painting, keys

void TFPadrao::ControlarPn(QChar Modo) {
  const bool browse = Modo == 'S';
  const bool edit = Modo == 'N';
  LabAviso->setVisible(false);  // a notice belongs to the edit it was shown in
  pnNovo->setVisible(browse);
  pnPesquisa->setVisible(browse);
  pnSalvar->setVisible(edit);
  for (int i = 0; i < pgGeral->PageCount(); ++i) {
    ui::TabSheet* sheet = pgGeral->Pages(i);
    sheet->setEnabled(ui::Tag(sheet) != 0 ? browse : edit);
  }
  const bool searching = !pnPesquisa->isHidden();
  Novo1->setEnabled(btNovo->isEnabled() && searching);
  Alterar1->setEnabled(btAlterar->isEnabled() && searching);
  Excluir1->setEnabled(btExcluir->isEnabled() && searching);
  Salvar1->setEnabled(!searching);
  Cancelar1->setEnabled(!searching);
  Pesquisar1->setEnabled(searching);
  Localizar1->setEnabled(searching);
  Fechar1->setEnabled(searching);
}

void TFPadrao::PintarCamposObrigatorios(db::DataSet* aQuery, int ATag) {
  if (!aQuery) return;
  for (int i = 0; i < aQuery->FieldCount(); ++i) {
    db::Field* field = aQuery->Fields(i);
    if (!field->Required()) continue;
    for (QObject* c : Components()) {
      if (ui::Tag(c) != ATag) continue;
      if (auto* edit = qobject_cast<ui::DBEdit*>(c); edit && edit->DataField() == field->FieldName())
        edit->SetColor(ui::cl3DLight);
      else if (auto* combo = qobject_cast<ui::DBComboBox*>(c);
               combo && combo->DataField() == field->FieldName())
        combo->SetColor(ui::cl3DLight);
    }
  }
}

void TFPadrao::AvancarTab(QChar& varKey, ui::Form* varForm) {
  if (varKey != QChar(13)) return;
  varKey = QChar(0);
  ui::SelectNext(varForm);
}

void TFPadrao::dbPadraoKeyPress(QObject*, QChar& Key) { AvancarTab(Key, this); }

void TFPadrao::TabelaVazia(const QString& aMns) {
  if (QUPai && QUPai->Active() && !QUPai->IsEmpty()) return;
  if (!aMns.isEmpty()) ui::MessageDlg(aMns, ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
  orvo::Abort();
}

QString TFPadrao::KeyText() const {
  if (!QUPai || !QUPai->Active() || QUPai->IsEmpty()) return {};
  db::Field* key = QUPai->FindField(ChaveTable);
  return key ? key->AsString() : QString();
}

// ------------------------------------------------------------------------------------------------
// Loading and the caption line

void TFPadrao::AbrirTb() {
  // Closed and opened again as one change: each control shows the new record once.
  QUPai->WithControlsDisabled([this] {
    QUPai->Close();
    QUPai->CommandText = padraosql::HighestRecord(TableName, ChaveTable);
    QUPai->Open();
  });
}

void TFPadrao::CarregarLabInfo() {
  if (!QUPai || !QUPai->Active() || QUPai->IsEmpty() || CampoLabel.isEmpty()) return;
  auto exactField = [this](const QString& name) -> db::Field* {
    for (int i = 0; i < QUPai->FieldCount(); ++i)
      if (QUPai->Fields(i)->FieldName() == name) return QUPai->Fields(i);
    return nullptr;
  };
  db::Field* key = exactField(ChaveTable);
  if (!key) return;
  QString line = key->AsString();
  if (!line.isEmpty()) {
    if (db::Field* caption = exactField(CampoLabel)) {
      // A null caption value empties the whole line; any other value is appended as its text.
      line = caption->IsNull() ? QString() : line + QStringLiteral(" - ") + caption->AsString();
    }
  }
  LabInfo->SetCaption(line);
  LabInfo->setToolTip(QString());
}

// ------------------------------------------------------------------------------------------------
// Layout file

QString TFPadrao::LayoutFileName(FileUse use) const { return LayoutFilePath(Name(), use); }

bool TFPadrao::LayoutFileFits() const {
  const QString fileName = LayoutFileName();
  if (!layoutfile::TooLarge(fileName)) return true;
  ui::MessageDlg(QStringLiteral("O arquivo de leiaute \"%1\" tem mais de %2 MB e não é usado.")
                     .arg(QDir::toNativeSeparators(fileName))
                     .arg(layoutfile::kMaxSize >> 20),
                 ui::MsgDlgType::mtWarning, ui::MsgDlgButtons::mbOK);
  return false;
}

void TFPadrao::LoadIniConf() {
  const QString fileName = LayoutFileName();
  if (!QFileInfo::exists(fileName) || !LayoutFileFits()) return;
  const layoutfile::Contents layout = layoutfile::Read(fileName);
  for (const layoutfile::Entry& e : layout.labels) {
    QObject* c = FindComponent(e.name);
    if (TakesCaption(c)) ui::SetText(c, e.value);
  }
  for (const layoutfile::Entry& e : layout.masks) {
    auto* edit = qobject_cast<ui::DBEdit*>(FindComponent(e.name));
    if (db::Field* field = edit ? edit->Field() : nullptr) field->SetEditMask(e.value);
  }
  for (const layoutfile::Entry& e : layout.sheets) {
    // A name that cannot name a new sheet (not an identifier, or taken) is skipped.
    if (!layoutfile::IsSheetName(e.name) || pgGeral->FindComponent(e.name)) continue;
    AddTS(e.name, e.value);
  }
}

QString TFPadrao::AddTS(const QString& nameTbs, const QString& oCap) {
  auto* sheet = new ui::TabSheet;
  pgGeral->AddComponent(sheet);
  try {
    sheet->SetCaption(oCap);
    ui::SetName(sheet, nameTbs);
  } catch (...) {
    delete sheet;
    throw;
  }
  // A sheet without a title shows its name, as a newly named control does.
  if (oCap.isEmpty()) sheet->SetCaption(nameTbs);
  sheet->SetPageControl(pgGeral);
  return sheet->objectName();
}
