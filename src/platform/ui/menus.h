#pragma once

// Menus of a window: a main menu along its top and a popup (context) menu that opens on a
// right-click in it. Items have a name, a caption, a shortcut key, an enabled flag and a click
// handler. A shortcut acts wherever the focus is inside the window that holds the menu, and only
// while its item is enabled; it wins over the focused control's own use of the key (an edit's
// Ctrl+Del, for instance). Shortcuts are dispatched by the window itself (ui::Form), first the
// main menu's items, then the popup menu's, in menu order: the first enabled match runs.

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <memory>

namespace ui {

class MenuItem : public QAction {
  Q_OBJECT
 public:
  explicit MenuItem(QObject* parent = nullptr);
  ~MenuItem() override;

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }

  // The shortcut key; shown in the menu, acted on by the window (see above).
  QKeySequence ShortCut() const { return shortCut_; }
  void SetShortCut(const QKeySequence& key);

  // The click handler, run through ui::Guard when the item is chosen or its shortcut pressed.
  void OnClick(std::function<void()> fn);
  // Runs the click handler directly when the item is enabled, as code that "clicks" the item
  // does; failures go to the caller.
  void Click();

  // Items below this one (a submenu); created on first use.
  void Add(MenuItem* item);
  QList<MenuItem*> Items() const;

 private:
  QKeySequence shortCut_;
  std::function<void()> onClick_;
  std::unique_ptr<QMenu> submenu_;
};

class MainMenu : public QMenuBar {
  Q_OBJECT
 public:
  explicit MainMenu(QWidget* parent = nullptr);
  void Add(MenuItem* item);
  QList<MenuItem*> Items() const;
};

class PopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);
  // Adds an item; a separator is an item with setSeparator(true).
  void Add(MenuItem* item);
  QList<MenuItem*> Items() const;
};

// The first enabled item, in `items` and their submenus (depth first), whose shortcut is `key`.
MenuItem* FindShortCut(const QList<MenuItem*>& items, const QKeySequence& key);

}  // namespace ui
