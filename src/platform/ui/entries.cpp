/*
 * Routes the key, focus-loss, title-click and double-click events of three generic controls to
 * their optional hooks, each hook run through Guard so that a failure is reported and never thrown
 * into Qt. Key presses go through PressKey, with the control's own default key handling passed in
 * as the fallback. The grid builds its own GridModel as a child and sets its look once, in the
 * constructor.
 */
#include "platform/ui/entries.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

#include "platform/ui/handler.h"

namespace ui {

void MaskEdit::keyPressEvent(QKeyEvent* event) {
  PressKey(this, OnKeyPress, event, [this](QKeyEvent* e) { TypeInCase(e); });
}

void ComboBox::keyPressEvent(QKeyEvent* event) {
  PressKey(this, OnKeyPress, event, [this](QKeyEvent* e) { QComboBox::keyPressEvent(e); });
}

void ComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // A message box or a menu opening does not count as leaving the control.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  if (OnExit) Guard([this] { OnExit(this); });
}

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new GridModel(this)) {
  setModel(model_);
  // Cells cannot be edited, and a click selects one whole row at a time.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(true);
  setShowGrid(true);
  horizontalHeader()->setVisible(true);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The row indicator: a narrow column before the first field.
  verticalHeader()->setVisible(true);
  verticalHeader()->setFixedWidth(11);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(18);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The column is captured by reference, which holds because Guard runs the hook at once.
    if (OnTitleClick) Guard([&] { OnTitleClick(column); });
  });
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  PressKey(this, OnKeyPress, event, [this](QKeyEvent* e) { QTableView::keyPressEvent(e); }, KeyHook::Sees);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handling may destroy the grid (a handler that closes its window), so the hook runs
  // only if the grid still exists afterwards.
  QPointer<DBGrid> self(this);
  QTableView::mouseDoubleClickEvent(event);
  if (self && OnDblClick) Guard([this] { OnDblClick(this); });
}

}  // namespace ui
