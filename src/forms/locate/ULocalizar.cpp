#include "forms/locate/ULocalizar.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {

QString Titulo(const db::DataSet* rotulos, const QString& campo) {
  const db::Field* field = rotulos ? rotulos->FindField(campo) : nullptr;
  return field ? field->DisplayLabel() : campo;
}

// "Nome, E-mail, Usuário ou Código".
QString Lista(const QStringList& itens) {
  if (itens.size() < 2) return itens.join(QString());
  return itens.mid(0, itens.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ") + itens.last();
}

}  // namespace

TFLocalizar::TFLocalizar(db::Connection* conexao, data::LocateTarget alvo, const db::DataSet* rotulos,
                         QWidget* parent)
    : ui::Form(parent) {
  setObjectName(QStringLiteral("FLocalizar"));
  SetCaption(QStringLiteral("Localizar"));
  setFont(ui::PixelFont());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetClientSize(640, 420);

  QStringList campos;
  for (const QString& campo : alvo.fields) campos << Titulo(rotulos, campo);
  locator_ = std::make_unique<data::Locator>(conexao, std::move(alvo));

  pnEntrada = Create<ui::Panel>(QStringLiteral("pnEntrada"), this);
  pnEntrada->SetBevelOuter(ui::Bevel::None);
  ui::SetBounds(pnEntrada, 0, 0, 640, 40);
  pnEntrada->SetAlign(ui::Align::Top);
  LabLocalizar = Create<ui::Label>(QStringLiteral("LabLocalizar"), QStringLiteral("Localizar:"), pnEntrada);
  LabLocalizar->setFont(ui::PixelFont(QStringLiteral("Arial"), 13, true));
  ui::SetBounds(LabLocalizar, 8, 12, 70, 16);
  EdLocalizar = Create<QLineEdit>(QStringLiteral("EdLocalizar"), pnEntrada);
  ui::SetBounds(EdLocalizar, 80, 8, 552, 24);
  EdLocalizar->setMaxLength(data::Locator::kMaxText);
  EdLocalizar->setPlaceholderText(Lista(campos));
  EdLocalizar->installEventFilter(this);

  StatusBar1 = Create<ui::StatusBar>(QStringLiteral("StatusBar1"), this);
  ui::SetBounds(StatusBar1, 0, 401, 640, 19);
  StatusBar1->SetAlign(ui::Align::Bottom);
  StatusBar1->AddPanel(QStringLiteral("Enter - Ir"), 90, Qt::AlignCenter);
  StatusBar1->AddPanel(QStringLiteral("Esc - Fechar"), 90, Qt::AlignCenter);

  GrLocalizar = Create<QTableWidget>(QStringLiteral("GrLocalizar"), this);
  GrLocalizar->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GrLocalizar->setSelectionBehavior(QAbstractItemView::SelectRows);
  GrLocalizar->setSelectionMode(QAbstractItemView::SingleSelection);
  GrLocalizar->setTabKeyNavigation(false);
  GrLocalizar->verticalHeader()->setVisible(false);
  GrLocalizar->verticalHeader()->setDefaultSectionSize(20);
  QStringList titulos;
  for (const QString& coluna : locator_->Columns()) titulos << Titulo(rotulos, coluna);
  GrLocalizar->setColumnCount(int(titulos.size()));
  GrLocalizar->setHorizontalHeaderLabels(titulos);
  GrLocalizar->horizontalHeader()->setStretchLastSection(true);
  const int larguras[] = {70, 240, 200};
  for (int c = 0; c < std::min<int>(GrLocalizar->columnCount(), 3); ++c)
    GrLocalizar->setColumnWidth(c, larguras[c]);
  ui::SetAlign(GrLocalizar, ui::Align::Client);
  GrLocalizar->installEventFilter(this);
  connect(GrLocalizar, &QTableWidget::cellDoubleClicked, this,
          ui::Handler([this](int row, int) { Ir(row); }));

  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  SetPopupMenu(PopupMenu1);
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
  connect(EdLocalizar, &QLineEdit::textChanged, tmAtualizar, qOverload<>(&QTimer::start));

  ui::SetTabOrder({EdLocalizar, GrLocalizar});
}

TFLocalizar::~TFLocalizar() { DestroyComponents(); }

void TFLocalizar::FormShow() { EdLocalizar->setFocus(); }

void TFLocalizar::Atualizar() {
  tmAtualizar->stop();
  const std::vector<QVariantList> rows = locator_->Find(EdLocalizar->text());
  GrLocalizar->clearContents();
  GrLocalizar->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    for (int c = 0; c < int(rows[r].size()); ++c) {
      auto* item = new QTableWidgetItem(rows[r][c].toString());
      // Numbers line up on the right.
      if (rows[r][c].typeId() == QMetaType::Int || rows[r][c].typeId() == QMetaType::LongLong)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      GrLocalizar->setItem(r, c, item);
    }
  }
  if (!rows.empty()) GrLocalizar->setCurrentCell(0, 0);
}

void TFLocalizar::Ir(int row) {
  const QTableWidgetItem* key = GrLocalizar->item(row, 0);
  if (!key) return;
  Chave = key->text();
  SetModalResult(ui::mrOk);  // ends the modal run
}

bool TFLocalizar::EntrarNaGrade() {
  if (tmAtualizar->isActive()) Atualizar();
  if (GrLocalizar->rowCount() == 0) return false;
  if (GrLocalizar->currentRow() < 0) GrLocalizar->setCurrentCell(0, 0);
  GrLocalizar->setFocus();
  return true;
}

bool TFLocalizar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return ui::Form::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  bool handled = false;
  ui::Guard([&] {
    if (watched == EdLocalizar && (key->key() == Qt::Key_Down || enter)) {
      // Nothing moves until the operator is on a row: Enter here only leads into the grid.
      EntrarNaGrade();
      handled = true;
    } else if (watched == GrLocalizar && enter) {
      Ir(GrLocalizar->currentRow());
      handled = true;
    } else if (watched == GrLocalizar && key->key() == Qt::Key_Up && GrLocalizar->currentRow() <= 0) {
      EdLocalizar->setFocus();
      handled = true;
    }
  });
  return handled;
}
