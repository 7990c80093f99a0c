/*
 * Builds menus from MenuItem actions: a main bar, a popup, and submenus created on an item's first
 * Add. FindShortCut searches these depth first, so a window can run shortcuts itself. A click from
 * Qt runs the item's handler through Guard, while Click() from code runs it directly, so failures
 * reach the caller.
 */
#include "platform/ui/menus.h"

#include "platform/ui/handler.h"

namespace ui {

namespace {
QList<MenuItem*> ItemsOf(const QList<QAction*>& actions) {
  QList<MenuItem*> items;
  for (QAction* a : actions)
    if (auto* item = qobject_cast<MenuItem*>(a)) items.append(item);
  return items;
}
}  // namespace

MenuItem::MenuItem(QObject* parent) : QAction(parent) {
  connect(this, &QAction::triggered, this, [this] {
    // A copy runs, so a handler that replaces itself or frees its item stays valid.
    const std::function<void()> fn = onClick_;
    Guard(fn);
  });
}

MenuItem::~MenuItem() = default;

void MenuItem::SetShortCut(const QKeySequence& key) {
  shortCut_ = key;
  // Shown in the menu; the Qt shortcut only acts while the menu itself has the focus, the
  // window dispatches it everywhere else.
  setShortcutContext(Qt::WidgetShortcut);
  setShortcut(key);
}

void MenuItem::OnClick(std::function<void()> fn) { onClick_ = std::move(fn); }

void MenuItem::Click() {
  // A disabled item, or one with no handler, does nothing.
  if (!isEnabled() || !onClick_) return;
  const std::function<void()> fn = onClick_;
  fn();
}

void MenuItem::Add(MenuItem* item) {
  if (!submenu_) {
    // The submenu is owned by the item, and its title follows the item's text through the changed
    // signal.
    submenu_ = std::make_unique<QMenu>();
    submenu_->setTitle(text());
    connect(this, &QAction::changed, submenu_.get(), [this] { submenu_->setTitle(text()); });
    setMenu(submenu_.get());
  }
  submenu_->addAction(item);
}

QList<MenuItem*> MenuItem::Items() const {
  return submenu_ ? ItemsOf(submenu_->actions()) : QList<MenuItem*>{};
}

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {}

void MainMenu::Add(MenuItem* item) { addAction(item); }

QList<MenuItem*> MainMenu::Items() const { return ItemsOf(actions()); }

PopupMenu::PopupMenu(QWidget* parent) : QMenu(parent) {}

void PopupMenu::Add(MenuItem* item) { addAction(item); }

QList<MenuItem*> PopupMenu::Items() const { return ItemsOf(actions()); }


MenuItem* FindShortCut(const QList<MenuItem*>& items, const QKeySequence& key) {
  for (MenuItem* item : items) {
    // Separators carry no shortcut. A disabled item is never matched itself, but its submenu is
    // still searched; an enabled match at one level wins before its submenu is searched.
    if (item->isSeparator()) continue;
    if (item->isEnabled() && !item->ShortCut().isEmpty() && item->ShortCut() == key) return item;
    if (MenuItem* sub = FindShortCut(item->Items(), key)) return sub;
  }
  return nullptr;
}

}  // namespace ui
