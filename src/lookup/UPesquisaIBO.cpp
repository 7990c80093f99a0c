/*
 * Builds and runs the company lookup dialog. The constructor lays out the entry band, the progress
 * band, the reply grid and the bottom band, and wires each control's events to the handlers below.
 * A search fetches the CNPJ reply on a worker through an HTTP client held in search_, then loads
 * it into QuConsulta2, which the grid shows through DsConsulta2. Closing or destroying the window
 * cancels a running search through that same client. A double click or Enter on the grid reopens
 * the opener's Query on the key read from QuConsulta and closes the dialog, so Query, NomeTabela
 * and Chave must be set before it is shown.
 */
#include "lookup/UPesquisaIBO.h"

#include <QScreen>
#include <algorithm>
#include <exception>
#include <iostream>

#include "lookup/adminapi.h"
#include "lookup/cnpjsearch.h"
#include "lookup/jsontable.h"
#include "platform/net/httpclient.h"
#include "platform/ui/waiting.h"

TFPesquisaIBO* FPesquisaIBO = nullptr;

namespace {

// Every control here uses Arial sized in pixels; bold is optional.
QFont ArialFont(int pixels, bool bold = false) {
  return ui::PixelFont(QStringLiteral("Arial"), pixels, bold);
}

// Labels draw their text in the palette's WindowText role, so changing that role recolours the
// text.
void SetTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);

}  // namespace

TFPesquisaIBO::TFPesquisaIBO(QWidget* parent) : ui::Form(parent) { BuildDesign(); }

// A search still running is cancelled; the BtPesquisarClick that waits for it then finds the
// window gone through its QPointer and returns without touching any member.
TFPesquisaIBO::~TFPesquisaIBO() {
  if (search_) search_->Cancel();
  DestroyComponents();
}

void TFPesquisaIBO::BuildDesign() {
  setObjectName(QStringLiteral("FPesquisaIBO"));
  SetCaption(QStringLiteral("Consulta de"));
  setFont(ArialFont(13));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetClientSize(672, 436);
  // The fixed size equals the client size, so the absolute coordinates used below always hold.
  setFixedSize(672, 436);

  // Data: the reply table the grid shows, and the query the selection reads.
  QuConsulta2 = Create<db::MemTable>(QStringLiteral("QuConsulta2"), this);
  DsConsulta2 = Create<db::DataSource>(QStringLiteral("DsConsulta2"), this);
  DsConsulta2->SetDataSet(QuConsulta2);
  QuConsulta = Create<db::SqlQuery>(QStringLiteral("QuConsulta"), this);
  DsConsulta = Create<db::DataSource>(QStringLiteral("DsConsulta"), this);
  DsConsulta->SetDataSet(QuConsulta);

  // The entry band.
  Panel1 = Create<ui::Panel>(QStringLiteral("Panel1"), this);
  ui::SetBounds(Panel1, 0, 0, 672, 57);
  Panel1->SetAlign(ui::Align::Top);
  Label3 = Create<ui::Label>(QStringLiteral("Label3"),
                             QStringLiteral("Consulta de CNPJ (Informar apenas números)"), Panel1);
  Label3->setFont(ArialFont(13, true));
  Label3->move(8, 8);
  EdCons = Create<ui::MaskEdit>(QStringLiteral("EdCons"), Panel1);
  ui::SetBounds(EdCons, 8, 26, 321, 24);
  EdCons->SetCharCase(ui::CharCase::UpperCase);
  EdCons->OnKeyPress = [this](QObject* sender, QChar& key) { EdConsKeyPress(sender, key); };
  BtPesquisar = Create<ui::Button>(QStringLiteral("BtPesquisar"), Panel1);
  ui::SetBounds(BtPesquisar, 336, 26, 89, 25);
  BtPesquisar->SetCaption(QStringLiteral("Pesquisar"));
  BtPesquisar->setFont(ArialFont(13, true));
  BtPesquisar->OnClick([this] { BtPesquisarClick(); });
  // Kept hidden: the search takes the CNPJ only.
  CbConsultarPor = Create<ui::ComboBox>(QStringLiteral("CbConsultarPor"), Panel1);
  ui::SetBounds(CbConsultarPor, 432, 26, 113, 24);
  CbConsultarPor->setVisible(false);
  CbConsultarPor->OnKeyPress = [this](QObject* sender, QChar& key) { CbConsultarPorKeyPress(sender, key); };
  CbConsultarPor->OnExit = [this](QObject* sender) { CbConsultarPorExit(sender); };
  CbTipo = Create<ui::ComboBox>(QStringLiteral("CbTipo"), Panel1);
  ui::SetBounds(CbTipo, 552, 26, 113, 24);
  CbTipo->addItems(
      {QStringLiteral("Iniciando por"), QStringLiteral("Terminando por"), QStringLiteral("Igual")});
  CbTipo->setVisible(false);
  CbTipo->OnKeyPress = [this](QObject* sender, QChar& key) { CbTipoKeyPress(sender, key); };

  // The progress band: a gauge under fixed captions.
  Panel2 = Create<ui::Panel>(QStringLiteral("Panel2"), this);
  ui::SetBounds(Panel2, 0, 57, 672, 23);
  Panel2->SetAlign(ui::Align::Top);
  Gauge1 = Create<QProgressBar>(QStringLiteral("Gauge1"), Panel2);
  // The range starts at its minimum, so the bar is drawn empty.
  Gauge1->setRange(1, 3);
  Gauge1->setValue(1);
  Gauge1->setTextVisible(false);
  Gauge1->setStyleSheet(QStringLiteral("QProgressBar { background-color: silver; border: none; }"));
  ui::SetAlign(Gauge1, ui::Align::Client);
  // Each caption is a small label on the progress band: maroon for fixed text, bold navy for the
  // progress counter. raise() keeps it painted above the gauge, which fills the whole band.
  auto caption = [this](const char* name, const QString& text, int left, bool progress = false) {
    auto* label = Create<ui::Label>(QString::fromLatin1(name), text, Panel2);
    label->setFont(ArialFont(11, progress));
    SetTextColor(label, progress ? kNavy : kMaroon);
    label->move(left, 5);
    label->raise();
    return label;
  };
  Label4 = caption("Label4", QStringLiteral("Consultar por:"), 7);
  LbConsPor = caption("LbConsPor", QStringLiteral("_"), 75);
  Label6 = caption("Label6", QStringLiteral("Entrada:"), 199);
  LbEntrada = caption("LbEntrada", QStringLiteral("_"), 239);
  Label7 = caption("Label7", QStringLiteral("Total de Registros:"), 487);
  LbTotalReg = caption("LbTotalReg", QStringLiteral("_"), 576);
  LbProgress = caption("LbProgress", QStringLiteral("0 / 3"), 636, true);

  // The reply grid.
  DBGrid1 = Create<ui::DBGrid>(QStringLiteral("DBGrid1"), this);
  ui::SetBounds(DBGrid1, 0, 80, 672, 298);
  ui::SetAlign(DBGrid1, ui::Align::Top);
  DBGrid1->SetDataSource(DsConsulta2);
  DBGrid1->OnDblClick = [this](QObject* sender) { DBGrid1DblClick(sender); };
  DBGrid1->OnKeyPress = [this](QObject* sender, QChar& key) { DBGrid1KeyPress(sender, key); };
  DBGrid1->OnTitleClick = [this](int column) { DBGrid1TitleClick(column); };

  // The bottom band.
  Panel3 = Create<ui::Panel>(QStringLiteral("Panel3"), this);
  ui::SetBounds(Panel3, 0, 378, 672, 39);
  Panel3->SetAlign(ui::Align::Top);
  Button1 = Create<ui::Button>(QStringLiteral("Button1"), Panel3);
  ui::SetBounds(Button1, 5, 8, 113, 25);
  Button1->SetCaption(QStringLiteral("Limpar Consulta"));
  Button1->setFont(ArialFont(13, true));
  Button1->OnClick([this] { Button1Click(); });

  StatusBar1 = Create<ui::StatusBar>(QStringLiteral("StatusBar1"), this);
  ui::SetBounds(StatusBar1, 0, 417, 672, 19);
  StatusBar1->SetAlign(ui::Align::Top);
  StatusBar1->setFont(ArialFont(12));
  StatusBar1->AddPanel(QStringLiteral("ID:FPesquisaIBO"), 100);
  StatusBar1->AddPanel(QStringLiteral("Esc - Sair"), 75);

  // The context menu carries the dialog's keys.
  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  SetPopupMenu(PopupMenu1);
  Focarentrada1 = Create<ui::MenuItem>(QStringLiteral("Focarentrada1"), this);
  Focarentrada1->SetCaption(QStringLiteral("Focar entrada"));
  Focarentrada1->SetShortCut(QKeySequence(Qt::Key_F3));
  Focarentrada1->OnClick([this] { Focarentrada1Click(); });
  PopupMenu1->Add(Focarentrada1);
  Sair1 = Create<ui::MenuItem>(QStringLiteral("Sair1"), this);
  Sair1->SetCaption(QStringLiteral("Sair"));
  Sair1->SetShortCut(QKeySequence(Qt::Key_Escape));
  Sair1->OnClick([this] { Sair1Click(); });
  PopupMenu1->Add(Sair1);

  // Tab moves through entry, search button, grid and clear button; the hidden combo boxes are left
  // out.
  ui::SetTabOrder({EdCons, BtPesquisar, DBGrid1, Button1});
}

// ------------------------------------------------------------------------------------------------
// Operations that do not use the window

void TFPesquisaIBO::AutenticarEListarUsuarios() { lookup::AutenticarEListarUsuarios(std::cout); }

void TFPesquisaIBO::JsonToDataset(db::DataSet* aDataset, const QString& aJSON) {
  lookup::JsonToDataset(aDataset, aJSON);
}

// ------------------------------------------------------------------------------------------------
// Handlers

void TFPesquisaIBO::FormShow() {
  // Moving by the difference of the two centres puts the window's centre on the screen's: for an
  // available area of 1920x1040 at the origin, (959,519) minus the window's (335,217) gives
  // (624,302).
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  ui::SetFocus(EdCons);
}

// The search is cancelled, the query closed and the table name forgotten, so the next opener must
// set NomeTabela again.
void TFPesquisaIBO::FormClose(ui::CloseAction&) {
  if (search_) search_->Cancel();
  QuConsulta->Close();
  NomeTabela.clear();
}

void TFPesquisaIBO::BtPesquisarClick() {
  if (EdCons->text().isEmpty()) {
    ui::MessageDlg(QStringLiteral("Informe o CNPJ"), ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
    return;
  }
  if (search_) return;  // the search already running goes on
  // The settings, entry and client are captured by value, so the worker never reads the form or
  // its controls.
  const lookup::CnpjSettings settings = lookup::ReadCnpjSettings();
  const QString entry = EdCons->text();
  const auto client = std::make_shared<net::HttpClient>();
  lookup::ReplyTable reply;
  std::exception_ptr failure;
  {
    ui::WaitCursor wait;
    // The window may be destroyed while RunAside waits; the QPointer is then null and the method
    // returns without touching members.
    QPointer<TFPesquisaIBO> self(this);
    // While search_ holds the client, FormClose and the destructor can cancel the request, and a
    // second click is ignored.
    search_ = client;
    try {
      reply = ui::RunAside<lookup::ReplyTable>([=] { return lookup::FetchCnpj(*client, settings, entry); },
                                           [=] { client->Cancel(); });
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) return;
    search_.reset();
  }
  if (client->Cancelled()) return;  // the window was closed meanwhile: nobody waits for the reply
  if (failure) std::rethrow_exception(failure);
  lookup::FillDataSet(*QuConsulta2, reply);
  // The first columns get the width of the opener's fields; a reply with fewer columns than the
  // opener has fields only has those few narrowed.
  const int fields = Query ? Query->FieldCount() : 0;
  // With 4 fields on Query and a reply of 10 columns, columns 0 to 3 become 50 wide; without a
  // Query no width changes.
  const int columns = std::min(fields, DBGrid1->ColumnCount());
  for (int i = 0; i < columns; ++i) DBGrid1->setColumnWidth(i, 50);
}

void TFPesquisaIBO::EdConsKeyPress(QObject*, QChar& Key) {
  // Enter in the entry acts as a click on Search, and zeroing the key stops it from going any
  // further.
  if (Key != QChar(13)) return;
  ui::Click(BtPesquisar);
  Key = QChar(0);
}

void TFPesquisaIBO::DBGrid1DblClick(QObject*) {
  // Nothing happens when QuConsulta has no record to read the key from.
  if (QuConsulta->IsEmpty()) return;
  // Query must be closed before its command text changes; NomeTabela and Chave go into the SQL
  // exactly as the opener set them.
  Query->Close();
  // The key goes in as a parameter, never as SQL text.
  Query->CommandText = QStringLiteral("Select * from ") + NomeTabela + QStringLiteral(" where ") + Chave +
                       QStringLiteral(" = :CHAVE");
  // The value is the field named Chave in QuConsulta's current record, read as a string.
  Query->ParamByName(QStringLiteral("CHAVE")).SetAsString(QuConsulta->FieldByName(Chave)->AsString());
  Query->Open();
  // Closing leaves Query open on the chosen record for the opener to read.
  Close();
}

void TFPesquisaIBO::DBGrid1KeyPress(QObject* Sender, QChar& Key) {
  // Enter on the grid does the same as a double click.
  if (Key == QChar(13)) DBGrid1DblClick(Sender);
}

void TFPesquisaIBO::DBGrid1TitleClick(int) {}

void TFPesquisaIBO::Button1Click() { QuConsulta->Close(); }

void TFPesquisaIBO::Focarentrada1Click() { ui::SetFocus(EdCons); }

void TFPesquisaIBO::Sair1Click() { Close(); }

// Enter moves from one hidden combo box to the next, CbConsultarPor to CbTipo, then CbTipo to the
// entry.
void TFPesquisaIBO::CbConsultarPorKeyPress(QObject*, QChar& Key) {
  if (Key == QChar(13)) ui::SetFocus(CbTipo);
}

void TFPesquisaIBO::CbTipoKeyPress(QObject*, QChar& Key) {
  if (Key == QChar(13)) ui::SetFocus(EdCons);
}

void TFPesquisaIBO::CbConsultarPorExit(QObject*) {}

// The first field's name is stored in a dynamic property named IndexFieldNames; Fields(0) needs
// the query to have at least one field.
void TFPesquisaIBO::QuConsultaBeforeClose(db::DataSet*) {
  // The query keeps no index of its own; the order is recorded for whoever reads it.
  QuConsulta->setProperty("IndexFieldNames", QuConsulta->Fields(0)->FieldName());
}
