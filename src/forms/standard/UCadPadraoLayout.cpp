// Layout editing at run time: new tab sheets kept in the layout file, new edits dragged and
// resized with the mouse.
#include <QDateTime>
#include <QStringList>

#include "forms/standard/UCadPadrao.h"
#include "forms/standard/layoutfile.h"
#include "platform/error.h"
#include "platform/ui/clock.h"

namespace {

// Month, second and millisecond of the local time: seven digits. It repeats every minute.
QString Stamp() { return ui::Now().toString(QStringLiteral("MMsszzz")); }

// `base` when it is free, otherwise the first free of base_1, base_2, ...
template <class IsTaken>
QString FreeName(const QString& base, IsTaken isTaken) {
  QString name = base;
  for (int n = 1; isTaken(name); ++n) name = base + QLatin1Char('_') + QString::number(n);
  return name;
}

}  // namespace

void TFPadrao::NovaGuia1Click() {
  if (!LayoutFileFits()) return;
  QString CapNewTab;
  if (!ui::InputQuery(QStringLiteral("Título"), QStringLiteral("Informe o Título:"), CapNewTab)) return;
  if (CapNewTab.trimmed().isEmpty()) return;

  // The stamp repeats, so the name may already be held by a sheet of the page control (one
  // recreated from the file, say) or be a key of the file's section whose sheet did not load;
  // writing under such a key would replace that entry.
  const QString fileName = LayoutFileName(FileUse::Write);
  const QStringList keysInFile = layoutfile::SheetNames(fileName);
  const auto isTaken = [&](const QString& name) {
    if (pgGeral->FindComponent(name) || keysInFile.contains(name, Qt::CaseInsensitive)) return true;
    for (int i = 0; i < pgGeral->PageCount(); ++i)
      if (pgGeral->Pages(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  const QString nameNewTab = AddTS(FreeName(QStringLiteral("tbs") + Stamp(), isTaken), CapNewTab);
  // A failure to write leaves the sheet on the window for this run.
  layoutfile::WriteSheet(fileName, nameNewTab, CapNewTab);
}

void TFPadrao::NovoCampoInteiro1Click() {
  ui::TabSheet* sheet = pgGeral->ActivePage();
  if (!sheet) throw orvo::Error(QStringLiteral("Nenhuma guia ativa para receber o novo campo."));
  const QString name = FreeName(QStringLiteral("dbe_") + Stamp(),
                                [sheet](const QString& n) { return sheet->FindComponent(n) != nullptr; });
  auto* NewDbEdit = sheet->Create<ui::DBEdit>(name, sheet);
  NewDbEdit->SetDataSource(dbPadrao->DataSource());
  // Flat look: no frame of its own, one thin line around it.
  NewDbEdit->setFrame(false);
  NewDbEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  // A drag may start with any button; the edit's own context menu would take the mouse away.
  NewDbEdit->setContextMenuPolicy(Qt::PreventContextMenu);
  NewDbEdit->OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    ControlMouseDown(s, b, k, x, y);
  };
  NewDbEdit->OnMouseMove = [this](QObject* s, Qt::KeyboardModifiers k, int x, int y) {
    ControlMouseMove(s, k, x, y);
  };
  NewDbEdit->OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    ControlMouseUp(s, b, k, x, y);
  };
  // Its sheet is disabled in browse mode; the drag works there all the same.
  NewDbEdit->SetMouseHooksWhenDisabled(true);
  NewDbEdit->show();
}

void TFPadrao::btConfClick() {}

void TFPadrao::ControlMouseDown(QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  moveX = X;
  moveY = Y;
  mover = true;
  if (auto* control = qobject_cast<QWidget*>(Sender)) ui::SetCapture(control);
}

// X and Y are the cursor's position in the control's coordinates, as the event reports it.
void TFPadrao::ControlMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
  auto* control = qobject_cast<QWidget*>(Sender);
  if (!mover || !control) return;
  if (Shift & Qt::ShiftModifier) {
    ui::SetScreenCursor(ui::crSizeNWSE);
    control->resize(X, Y);
  } else {
    ui::SetScreenCursor(ui::crSizeAll);
    control->move(control->x() + (X - moveX), control->y() + (Y - moveY));
  }
}

void TFPadrao::ControlMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  if (!mover) return;
  mover = false;
  ui::ReleaseCapture();
  ui::SetScreenCursor(ui::crDefault);
}
