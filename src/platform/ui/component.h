#pragma once

// Components: every window keeps the objects it owns (controls, menus, queries...) in the order
// they were created, finds them by name without regard to letter case, and frees them with
// itself. Ownership is separate from the Qt parent: a tab sheet added at run time is owned by
// its page control while it is shown on it, so the window's own searches do not see it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

// The integer Tag every component carries (0 unless set).
int Tag(const QObject* component);
void SetTag(QObject* component, int tag);

// Something that owns components: a window, a page control, a tab sheet, the application.
class Owner {
 public:
  explicit Owner(QObject* self) : self_(self) {}
  virtual ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  // Takes ownership of `component` and appends it to the component list: the owner frees its
  // components when it goes (last created first), unless they went before.
  // Raises orvo::Error when another component of this owner already has its (non-empty) name.
  void AddComponent(QObject* component);

  // The live components in creation order.
  QList<QObject*> Components() const;
  // The owned component of that name, compared without regard to letter case; nullptr if none.
  // Found through an index of the names, so it takes the same time however many there are: a
  // page control owns a sheet for each TABSHEET line of a layout file, and each new sheet's name
  // is checked against all the others, which a search through the children would make take time
  // in the square of the file's size.
  QObject* FindComponent(const QString& name) const;

  // Creates a component owned by this owner: `new T(args...)`, named and added in one step.
  // Example: auto* bt = Create<ui::BitBtn>("btNovo", pnNovo);
  template <class T, class... Args>
  T* Create(const QString& name, Args&&... args) {
    T* c = new T(std::forward<Args>(args)...);
    try {
      c->setObjectName(name);
      AddComponent(c);
    } catch (...) {
      delete c;
      throw;
    }
    return c;
  }

 protected:
  // An owner that renames a component whose name is taken ("Name_1", "Name_2", ...) instead of
  // refusing it: the application, which may own several instances of one window class.
  void SetRenameDuplicates(bool rename) { renameDuplicates_ = rename; }
  // Frees the owned components, last created first. A derived owner calls it at the start of
  // its destructor, while the object is still whole; the owner's destructor calls it again.
  void DestroyComponents();

 private:
  friend void SetName(QObject* component, const QString& name);
  // Gives up ownership without freeing the component.
  void RemoveComponent(QObject* component);
  // The first owned component (in creation order) of that name other than `except`.
  QObject* Find(const QString& name, const QObject* except) const;
  // Keeps the index of names up to date when a component is renamed or goes.
  void Index(QObject* component, const QString& name);
  void Unindex(QObject* component);

  QObject* self_;
  std::vector<QPointer<QObject>> components_;
  bool renameDuplicates_ = false;
  // Each owned component's place in creation order and its name's key; the components under
  // each key. Names are compared ignoring the case of ASCII letters, so that is the key.
  struct Entry {
    quint64 order;
    QString key;
  };
  QHash<const QObject*, Entry> entries_;
  QHash<QString, std::vector<QObject*>> byName_;
  quint64 nextOrder_ = 0;
  // Context of the connections that watch the components' names and lives.
  std::unique_ptr<QObject> watcher_;
};

// Renames a component; raises orvo::Error when another component of the same owner already has
// that name (compared without regard to letter case).
void SetName(QObject* component, const QString& name);

// The text a control shows: a label's, a button's or a panel's caption, an edit's text, a tab
// sheet's title, a menu item's caption, a window's caption. False when the object has none.
bool HasText(const QObject* control);
QString Text(const QObject* control);
// Sets it; returns false (and changes nothing) when the object has no text.
bool SetText(QObject* control, const QString& text);

// Upper case of the ASCII letters only; other characters are kept.
QString UpperAscii(const QString& s);
// True when `s` begins with `prefix`, ASCII letters compared without regard to case.
bool StartsWithAscii(const QString& s, const QString& prefix);

}  // namespace ui
