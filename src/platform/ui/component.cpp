/*
 * Gives Qt objects an owner that frees them last created first and finds them by name with
 * ASCII-only case folding, plus helpers that read and set a control's tag or text whatever its
 * class. Owner keeps components_ in creation order for destruction, entries_ with each component's
 * creation number and current index key, and byName_ mapping each key to its components. Signals
 * delivered through watcher_ keep the index in step when a component is renamed or destroyed
 * elsewhere. The owner is stored in a dynamic property, so adding a component to a second owner
 * first takes it from the first.
 */
#include "platform/ui/component.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "platform/error.h"
#include "platform/ui/caption.h"

namespace ui {

namespace {
const char* const kTagProperty = "orvoTag";
const char* const kOwnerProperty = "orvoOwner";

// Only A to Z are folded, so letters such as É and é stay distinct.
QChar LowerAscii(QChar c) { return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + 32) : c; }

bool SameName(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Equal for exactly the names SameName takes as the same.
QString NameKey(const QString& name) {
  QString key = name;
  for (QChar& c : key) c = LowerAscii(c);
  return key;
}

void RefuseTaken(const QString& name) {
  throw orvo::Error(QStringLiteral("Já existe um componente chamado %1.").arg(name));
}

// The owner of a component, or nullptr.
Owner* OwnerOf(const QObject* component) {
  if (!component) return nullptr;
  auto* self = component->property(kOwnerProperty).value<QObject*>();
  return self ? dynamic_cast<Owner*>(self) : nullptr;
}
}  // namespace

// Gives 0 for null and for a component that has no tag set.
int Tag(const QObject* component) { return component ? component->property(kTagProperty).toInt() : 0; }

void SetTag(QObject* component, int tag) { component->setProperty(kTagProperty, tag); }

Owner::~Owner() { DestroyComponents(); }

void Owner::AddComponent(QObject* component) {
  if (!component) return;
  if (Owner* previous = OwnerOf(component)) {
    if (previous == this) return;
    previous->RemoveComponent(component);
  }
  if (renameDuplicates_) {
    const QString base = component->objectName();
    // Suffixes are added to the original name, not piled up: if FPesquisa is taken it becomes
    // FPesquisa_1, and if that is taken too, FPesquisa_2.
    for (int n = 1; FindComponent(component->objectName()); ++n)
      component->setObjectName(base + '_' + QString::number(n));
  }
  // The component itself is excluded, so only a name held by another component is refused.
  if (Find(component->objectName(), component)) RefuseTaken(component->objectName());
  components_.emplace_back(component);
  component->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<QObject*>(self_)));
  entries_.insert(component, {nextOrder_++, QString()});
  Index(component, component->objectName());
  // Created on the first add; every connection targets it, so its lifetime bounds the lambdas that
  // capture this.
  if (!watcher_) watcher_ = std::make_unique<QObject>();
  QObject::connect(component, &QObject::objectNameChanged, watcher_.get(),
                   [this, component](const QString& name) { Index(component, name); });
  // On destruction the entry and its index key go; the QPointer in components_ becomes null and is
  // skipped later.
  QObject::connect(component, &QObject::destroyed, watcher_.get(), [this, component] { Unindex(component); });
}

void Owner::RemoveComponent(QObject* component) {
  // A component this owner does not hold is left as it is.
  if (!entries_.contains(component)) return;
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  QObject::disconnect(component, nullptr, watcher_.get(), nullptr);
  Unindex(component);
  component->setProperty(kOwnerProperty, QVariant());
}

// The old key is removed before the new one is added; an empty name is not indexed at all.
void Owner::Index(QObject* component, const QString& name) {
  auto entry = entries_.find(component);
  if (entry == entries_.end()) return;
  if (!entry->key.isEmpty()) {
    auto list = byName_.find(entry->key);
    list->erase(std::find(list->begin(), list->end(), component));
    if (list->empty()) byName_.erase(list);
  }
  entry->key = NameKey(name);
  if (!entry->key.isEmpty()) byName_[entry->key].push_back(component);
}

void Owner::Unindex(QObject* component) {
  Index(component, QString());
  entries_.remove(component);
}

// Among the components sharing the key, the earliest created one other than except is returned.
QObject* Owner::Find(const QString& name, const QObject* except) const {
  if (name.isEmpty()) return nullptr;
  const auto list = byName_.constFind(NameKey(name));
  if (list == byName_.cend()) return nullptr;
  // Several components share a name only when one was renamed past the check.
  QObject* first = nullptr;
  for (QObject* c : *list)
    if (c != except && (!first || entries_.value(c).order < entries_.value(first).order)) first = c;
  return first;
}

QList<QObject*> Owner::Components() const {
  QList<QObject*> list;
  for (const auto& c : components_)
    if (c) list.append(c.data());
  return list;
}

QObject* Owner::FindComponent(const QString& name) const { return Find(name, nullptr); }

// Each pointer is popped before deletion, so a deletion that also deletes later components leaves
// only null QPointers, and deleting null does nothing.
void Owner::DestroyComponents() {
  while (!components_.empty()) {
    QPointer<QObject> c = components_.back();
    components_.pop_back();
    delete c.data();
  }
}

// Only a component with an owner is checked; the name is refused when another of that owner's
// components already holds it.
void SetName(QObject* component, const QString& name) {
  if (Owner* owner = OwnerOf(component); owner && owner->Find(name, component)) RefuseTaken(name);
  component->setObjectName(name);
}

bool HasText(const QObject* control) {
  return dynamic_cast<const Captioned*>(control) || qobject_cast<const QLabel*>(control) ||
         qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLineEdit*>(control) ||
         qobject_cast<const QGroupBox*>(control) || qobject_cast<const QAction*>(control);
}

// Captioned is tested first, so a class of this layer that also derives from a Qt class answers
// with its own caption.
QString Text(const QObject* control) {
  if (auto* c = dynamic_cast<const Captioned*>(control)) return c->Caption();
  if (auto* l = qobject_cast<const QLabel*>(control)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->text();
  if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
  if (auto* g = qobject_cast<const QGroupBox*>(control)) return g->title();
  if (auto* a = qobject_cast<const QAction*>(control)) return a->text();
  return {};
}

bool SetText(QObject* control, const QString& text) {
  if (auto* c = dynamic_cast<Captioned*>(control)) {
    c->SetCaption(text);
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
    b->setText(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
    e->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
    g->setTitle(text);
  } else if (auto* a = qobject_cast<QAction*>(control)) {
    a->setText(text);
  } else {
    return false;
  }
  return true;
}

QString UpperAscii(const QString& s) {
  QString r = s;
  for (QChar& c : r)
    if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 32);
  return r;
}

// The prefix is matched with the same ASCII-only case folding as component names.
bool StartsWithAscii(const QString& s, const QString& prefix) {
  return s.size() >= prefix.size() && SameName(s.left(prefix.size()), prefix);
}

}  // namespace ui
