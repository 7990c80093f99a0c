/*
 * Drives the locate dialog: the constructor builds the entry, the grid over a LocateModel and the
 * status bar, and picks the fields the export will write. Each change in the entry restarts a
 * single-shot pause timer whose timeout runs Atualizar, which searches through the model and then
 * starts a zero-interval timer that runs Contar one step at a time. Enter, a double click or the
 * key filter call Ir, which keeps the row's first value in Chave and ends the modal run.
 * Exportar1Click opens a second Locator over the export columns and runs a CsvExport inside the
 * progress window.
 */
#include "forms/locate/ULocalizar.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

#include "data/export.h"
#include "forms/locate/UExportar.h"
#include "platform/error.h"

namespace {

// The display label of the field of `rotulos` named `campo`; `campo` itself when `rotulos` is null
// or has no such field.
QString Titulo(const db::DataSet* rotulos, const QString& campo) {
  const db::Field* field = rotulos ? rotulos->FindField(campo) : nullptr;
  return field ? field->DisplayLabel() : campo;
}

// "Nome, E-mail, Usuário ou Código".
QString Lista(const QStringList& itens) {
  // No items give an empty text and one item gives that item; {"Nome", "E-mail", "Código"} gives
  // "Nome, E-mail ou Código".
  if (itens.size() < 2) return itens.join(QString());
  return itens.mid(0, itens.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ") + itens.last();
}

// Grouped the Brazilian way: 1234 gives "1.234".
QString Milhares(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

// A file name made of a text: its letters without accents.
QString NomeDeArquivo(const QString& texto) {
  QString nome;
  // Form D splits an accented letter into its base letter and a combining mark, which
  // isLetterOrNumber rejects, so "usuários" gives "usuarios"; spaces and punctuation go too.
  for (QChar c : texto.normalized(QString::NormalizationForm_D))
    if (c.isLetterOrNumber()) nome += c;
  return nome.isEmpty() ? QStringLiteral("registros") : nome;
}

}  // namespace

TFLocalizar::TFLocalizar(db::Connection* conexao, data::LocateTarget alvo, const db::DataSet* rotulos,
                         const QString& registro, QWidget* parent)
    : ui::Form(parent), alvo_(std::move(alvo)), registro_(registro) {
  setObjectName(QStringLiteral("FLocalizar"));
  SetCaption(QStringLiteral("Localizar"));
  setFont(ui::PixelFont());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetClientSize(640, 420);

  QStringList campos;
  // The placeholder names the fields the search looks in, not the columns the grid shows.
  for (const QString& campo : alvo_.fields) campos << Titulo(rotulos, campo);
  // Made before the export fields are chosen, because the fallback below reads its columns.
  locator_ = std::make_unique<data::Locator>(conexao, alvo_);
  // What the export writes: the fields the window shows, in their order; without the window's
  // fields, those of the grid.
  for (int f = 0; rotulos && f < rotulos->FieldCount(); ++f)
    if (const db::Field* field = rotulos->Fields(f); field->Visible()) {
      exportados_ << field->FieldName();
      titulosExportados_ << field->DisplayLabel();
    }
  // Only when `rotulos` is null or shows no field: the export then writes the grid's columns.
  if (exportados_.isEmpty())
    for (const QString& coluna : locator_->Columns()) {
      exportados_ << coluna;
      titulosExportados_ << Titulo(rotulos, coluna);
    }

  pnEntrada = Create<ui::Panel>(QStringLiteral("pnEntrada"), this);
  pnEntrada->SetBevelOuter(ui::Bevel::None);
  ui::SetBounds(pnEntrada, 0, 0, 640, 40);
  pnEntrada->SetAlign(ui::Align::Top);
  LabLocalizar = Create<ui::Label>(QStringLiteral("LabLocalizar"), QStringLiteral("Localizar:"), pnEntrada);
  LabLocalizar->setFont(ui::PixelFont(QStringLiteral("Arial"), 13, true));
  ui::SetBounds(LabLocalizar, 8, 12, 70, 16);
  EdLocalizar = Create<QLineEdit>(QStringLiteral("EdLocalizar"), pnEntrada);
  ui::SetBounds(EdLocalizar, 80, 8, 552, 24);
  // The entry never holds more text than the locator accepts.
  EdLocalizar->setMaxLength(data::Locator::kMaxText);
  EdLocalizar->setPlaceholderText(Lista(campos));
  // Enter and Down in the entry are taken by eventFilter.
  EdLocalizar->installEventFilter(this);

  StatusBar1 = Create<ui::StatusBar>(QStringLiteral("StatusBar1"), this);
  ui::SetBounds(StatusBar1, 0, 401, 640, 19);
  StatusBar1->SetAlign(ui::Align::Bottom);
  StatusBar1->AddPanel(QStringLiteral("Enter - Ir"), 90, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("Ctrl+E - Exportar"), 120, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("Esc - Fechar"), 90, Qt::AlignCenter);
  // Panel 3 holds the count: Atualizar clears it and Contar fills it.
  StatusBar1->AddPanel(QString(), 340, Qt::AlignLeft);

  QStringList titulos;
  for (const QString& coluna : locator_->Columns()) titulos << Titulo(rotulos, coluna);
  // The grid's columns are the locator's, which may differ from the fields the export writes.
  model_ = new LocateModel(locator_.get(), titulos, this);
  GrLocalizar = Create<QTableView>(QStringLiteral("GrLocalizar"), this);
  GrLocalizar->setModel(model_);
  GrLocalizar->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GrLocalizar->setSelectionBehavior(QAbstractItemView::SelectRows);
  GrLocalizar->setSelectionMode(QAbstractItemView::SingleSelection);
  GrLocalizar->setTabKeyNavigation(false);
  GrLocalizar->setWordWrap(false);
  GrLocalizar->verticalHeader()->setVisible(false);
  GrLocalizar->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  GrLocalizar->verticalHeader()->setDefaultSectionSize(20);
  GrLocalizar->horizontalHeader()->setStretchLastSection(true);
  const int larguras[] = {70, 240, 200};
  // Widths only for the first three columns, fewer when there are fewer; the last one stretches.
  for (int c = 0; c < std::min<int>(int(titulos.size()), 3); ++c) GrLocalizar->setColumnWidth(c, larguras[c]);
  ui::SetAlign(GrLocalizar, ui::Align::Client);
  GrLocalizar->installEventFilter(this);
  connect(GrLocalizar, &QTableView::doubleClicked, this,
          ui::Handler([this](const QModelIndex& index) { Ir(index.row()); }));

  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  SetPopupMenu(PopupMenu1);
  Exportar1 = Create<ui::MenuItem>(QStringLiteral("Exportar1"), this);
  Exportar1->SetCaption(QStringLiteral("Exportar…"));
  Exportar1->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_E));
  Exportar1->OnClick([this] { Exportar1Click(); });
  PopupMenu1->Add(Exportar1);
  Fechar1 = Create<ui::MenuItem>(QStringLiteral("Fechar1"), this);
  Fechar1->SetCaption(QStringLiteral("Fechar"));
  Fechar1->SetShortCut(QKeySequence(Qt::Key_Escape));
  Fechar1->OnClick([this] { Close(); });
  PopupMenu1->Add(Fechar1);

  // One search per pause in the typing, not one per key.
  tmAtualizar = new QTimer(this);
  tmAtualizar->setSingleShot(true);
  tmAtualizar->setInterval(kPausaMs);
  connect(tmAtualizar, &QTimer::timeout, this, [this] { ui::Guard([this] { Atualizar(); }); });
  // Every key restarts the single-shot timer, so Atualizar runs once the typing stops for
  // kPausaMs.
  connect(EdLocalizar, &QLineEdit::textChanged, tmAtualizar, qOverload<>(&QTimer::start));
  // The count comes once the first rows are painted.
  tmContar = new QTimer(this);
  tmContar->setSingleShot(true);
  // Interval 0: Contar runs once control is back in the event loop, after the grid has painted.
  tmContar->setInterval(0);
  connect(tmContar, &QTimer::timeout, this, [this] { ui::Guard([this] { Contar(); }); });

  ui::SetTabOrder({EdLocalizar, GrLocalizar});
}

TFLocalizar::~TFLocalizar() { DestroyComponents(); }

// An empty entry lists every record.
void TFLocalizar::FormShow() {
  EdLocalizar->setFocus();
  // Called directly, so the first page shows without waiting for the pause.
  Atualizar();
}

// Appends an "s": "usuário" gives "usuários".
QString TFLocalizar::Plural() const { return registro_ + QLatin1Char('s'); }

QString TFLocalizar::TextoContagem(qint64 contagem, const QString& registro) {
  if (contagem <= 0) return QStringLiteral("Nenhum %1 encontrado").arg(registro);
  if (contagem == 1) return QStringLiteral("1 %1").arg(registro);
  // With kContagemMax 10000, a count of 10001 gives "mais de 10.000"; 1234 with "usuário" gives
  // "1.234 usuários" below.
  if (contagem > kContagemMax) return QStringLiteral("mais de %1").arg(Milhares(kContagemMax));
  return QStringLiteral("%1 %2s").arg(Milhares(contagem), registro);
}

void TFLocalizar::Atualizar() {
  // A pending pause would otherwise run the same search a second time.
  tmAtualizar->stop();
  StatusBar1->Panels(3)->setText(QString());
  contagem_ = 0;
  // The count starts again from the first match of the new text.
  contagemAte_ = {};
  model_->Search(EdLocalizar->text());
  if (model_->rowCount() > 0) GrLocalizar->setCurrentIndex(model_->index(0, 0));
  GrLocalizar->scrollToTop();
  tmContar->start();
}

// A step of the count at a time, so that the typing is taken in between.
void TFLocalizar::Contar() {
  // Never reads beyond kContagemMax + 1 in all: with 9500 counted, the step is min(1000, 501) =
  // 501.
  const qint64 passo = std::min<qint64>(kPassoContagem, kContagemMax + 1 - contagem_);
  // Counts the matches of the text last searched, which may lag the entry; it goes on from
  // contagemAte_ and stores where the next step starts.
  const qint64 contados = locator_->Count(model_->Text(), passo, contagemAte_, &contagemAte_);
  contagem_ += contados;
  // A full step may leave more to count; a short one means the matches ran out. With 2300 matches
  // the steps read 1000, 1000 and 300, and the bar shows "2.300 …s".
  if (contados == passo && contagem_ <= kContagemMax) {
    tmContar->start();
    return;
  }
  StatusBar1->Panels(3)->setText(TextoContagem(contagem_, registro_));
}

void TFLocalizar::Ir(int row) {
  const QVariant key = model_->Value(row, 0);
  // Column 0 holds the key; it is null outside the rows held, such as row 0 of an empty grid, and
  // the dialog then stays open.
  if (key.isNull()) return;
  Chave = key.toString();
  SetModalResult(ui::mrOk);  // ends the modal run
}

bool TFLocalizar::EntrarNaGrade() {
  // A search still waiting for its pause runs first, so the grid matches the entry.
  if (tmAtualizar->isActive()) Atualizar();
  if (model_->rowCount() == 0) return false;
  if (!GrLocalizar->currentIndex().isValid()) GrLocalizar->setCurrentIndex(model_->index(0, 0));
  GrLocalizar->setFocus();
  return true;
}

void TFLocalizar::Exportar1Click() {
  if (tmAtualizar->isActive()) Atualizar();  // what the entry says, not what it said
  // Offered in the home folder, such as "usuarios.csv" for "usuário".
  QString arquivo = QDir::home().filePath(NomeDeArquivo(Plural()).toLower() + QStringLiteral(".csv"));
  if (!ui::SaveFileDialog(QStringLiteral("Exportar"), QStringLiteral("Arquivos CSV (*.csv)"), arquivo))
    return;
  // A name typed without an extension gets ".csv".
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".csv");
  arquivo = QDir::toNativeSeparators(QFileInfo(arquivo).absoluteFilePath());
  // Answering anything but Yes leaves the existing file alone and exports nothing.
  if (QFileInfo::exists(arquivo) &&
      ui::MessageDlg(QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(arquivo),
                     ui::MsgDlgType::mtConfirmation, ui::MsgDlgButtons::mbYesNo) != ui::mrYes)
    return;

  data::LocateTarget alvo = alvo_;
  alvo.columns = exportados_;
  // A locator of its own over a copy of the target, its columns replaced by the export fields, so
  // the export does not read through the grid's model or its row limit.
  data::Locator locator(locator_->Connection(), alvo);
  QString erro;
  qint64 gravados = 0;
  bool concluida = false;
  try {
    // The constructor may throw before the window shows; that failure is caught below like one
    // from a step.
    data::CsvExport exportacao(locator, model_->Text(), titulosExportados_, arquivo);
    TFExportar progresso(exportacao, Plural(), this);
    // mrOk only when a step reported nothing left; a cancel returns another result with Erro
    // empty.
    concluida = progresso.ShowModal() == ui::mrOk;
    erro = progresso.Erro;
    gravados = exportacao.Written();
  } catch (const orvo::Error& e) {
    erro = e.message();
  }
  // A failure is shown first; a cancel without error shows nothing.
  if (!erro.isEmpty()) {
    ui::MessageDlg(erro, ui::MsgDlgType::mtError, ui::MsgDlgButtons::mbOK);
  } else if (concluida) {
    ui::MessageDlg(QStringLiteral("Exportação concluída: %1 em \"%2\".")
                       .arg(gravados == 1 ? QStringLiteral("1 %1").arg(registro_)
                                          : QStringLiteral("%1 %2").arg(Milhares(gravados), Plural()),
                            arquivo),
                   ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK);
  }
}

bool TFLocalizar::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses are handled here.
  if (event->type() != QEvent::KeyPress) return ui::Form::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Any modifier other than the keypad's lets the key through, so Ctrl+E and Shift+arrows keep
  // their own meaning while keypad Enter still counts as Enter.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  bool handled = false;
  ui::Guard([&] {
    if (watched == EdLocalizar && enter) {
      // Straight to the highlighted row, as "Enter - Ir" says; nothing when nothing matches.
      if (tmAtualizar->isActive()) Atualizar();
      const QModelIndex current = GrLocalizar->currentIndex();
      // Without a current row, row 0; Ir does nothing when the grid is empty.
      Ir(current.isValid() ? current.row() : 0);
      handled = true;
    } else if (watched == EdLocalizar && key->key() == Qt::Key_Down) {
      // The key is consumed even when the grid has no rows to enter.
      EntrarNaGrade();
      handled = true;
    } else if (watched == GrLocalizar && enter) {
      Ir(GrLocalizar->currentIndex().row());
      handled = true;
    } else if (watched == GrLocalizar && key->key() == Qt::Key_Up && GrLocalizar->currentIndex().row() <= 0) {
      EdLocalizar->setFocus();
      handled = true;
    }
  });
  // False lets the key go on to the watched widget.
  return handled;
}
