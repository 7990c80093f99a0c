#include "forms/locate/UExportar.h"

#include <QLocale>

#include "platform/error.h"

namespace {
QString Milhares(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }
}  // namespace

TFExportar::TFExportar(data::CsvExport& exportacao, const QString& registros, QWidget* parent)
    : ui::Form(parent), exportacao_(exportacao), registros_(registros) {
  setObjectName(QStringLiteral("FExportar"));
  SetCaption(QStringLiteral("Exportação"));
  setFont(ui::PixelFont());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetClientSize(400, 110);

  LabExportar = Create<ui::Label>(QStringLiteral("LabExportar"),
                                  QStringLiteral("Contando os %1…").arg(registros_), this);
  ui::SetBounds(LabExportar, 12, 12, 376, 18);
  PbExportar = Create<QProgressBar>(QStringLiteral("PbExportar"), this);
  ui::SetBounds(PbExportar, 12, 38, 376, 20);
  PbExportar->setRange(0, 0);  // busy until the count is known
  PbExportar->setTextVisible(false);
  btCancelar = Create<ui::Button>(QStringLiteral("btCancelar"), this);
  btCancelar->SetCaption(QStringLiteral("Cancelar"));
  ui::SetBounds(btCancelar, 298, 70, 90, 28);
  btCancelar->OnClick([this] { Close(); });

  PopupMenu1 = Create<ui::PopupMenu>(QStringLiteral("PopupMenu1"), this);
  SetPopupMenu(PopupMenu1);
  Cancelar1 = Create<ui::MenuItem>(QStringLiteral("Cancelar1"), this);
  Cancelar1->SetCaption(QStringLiteral("Cancelar"));
  Cancelar1->SetShortCut(QKeySequence(Qt::Key_Escape));
  Cancelar1->OnClick([this] { Close(); });
  PopupMenu1->Add(Cancelar1);

  // One step per turn of the event loop: the window repaints and takes "Cancelar" in between.
  tmPasso = new QTimer(this);
  tmPasso->setInterval(0);
  connect(tmPasso, &QTimer::timeout, this, [this] { ui::Guard([this] { Passo(); }); });
}

TFExportar::~TFExportar() { DestroyComponents(); }

void TFExportar::FormShow() { tmPasso->start(); }

void TFExportar::FormClose(ui::CloseAction& action) {
  Q_UNUSED(action);
  tmPasso->stop();
}

void TFExportar::Passo() {
  // A step may wait for the server in a local event loop, where timers go on firing: the timer
  // is stopped while the step runs, so that no step starts inside another.
  tmPasso->stop();
  bool more = false;
  try {
    more = exportacao_.Step();
  } catch (const orvo::Error& e) {
    Erro = e.message();
    SetModalResult(ui::mrCancel);
    return;
  }
  if (!more) {
    SetModalResult(ui::mrOk);
    return;
  }
  if (isVisible()) tmPasso->start();  // not when the window was closed meanwhile
  if (!exportacao_.Counted()) {
    LabExportar->SetCaption(
        QStringLiteral("Contando os %1… %2").arg(registros_, Milhares(exportacao_.Total())));
    return;
  }
  const qint64 total = std::max<qint64>(exportacao_.Total(), 1);
  PbExportar->setRange(0, 1000);
  PbExportar->setValue(int(exportacao_.Written() * 1000 / total));
  LabExportar->SetCaption(
      QStringLiteral("Exportando %1 de %2 %3…")
          .arg(Milhares(exportacao_.Written()), Milhares(exportacao_.Total()), registros_));
}
