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

QChar LowerAscii(QChar c) { return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + 32) : c; }

bool SameName(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void CheckUnique(const Owner& owner, const QObject* component, const QString& name) {
  if (name.isEmpty()) return;
  for (QObject* other : owner.Components())
    if (other != component && SameName(other->objectName(), name))
      throw orvo::Error(QStringLiteral("Já existe um componente chamado %1.").arg(name));
}
}  // namespace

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
    for (int n = 1; FindComponent(component->objectName()); ++n)
      component->setObjectName(base + '_' + QString::number(n));
  }
  CheckUnique(*this, component, component->objectName());
  components_.emplace_back(component);
  component->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<QObject*>(self_)));
}

void Owner::RemoveComponent(QObject* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->setProperty(kOwnerProperty, QVariant());
}

QList<QObject*> Owner::Components() const {
  QList<QObject*> list;
  for (const auto& c : components_)
    if (c) list.append(c.data());
  return list;
}

QObject* Owner::FindComponent(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (const auto& c : components_)
    if (c && SameName(c->objectName(), name)) return c.data();
  return nullptr;
}

void Owner::DestroyComponents() {
  while (!components_.empty()) {
    QPointer<QObject> c = components_.back();
    components_.pop_back();
    delete c.data();
  }
}

Owner* OwnerOf(const QObject* component) {
  if (!component) return nullptr;
  auto* self = component->property(kOwnerProperty).value<QObject*>();
  return self ? dynamic_cast<Owner*>(self) : nullptr;
}

void SetName(QObject* component, const QString& name) {
  if (Owner* owner = OwnerOf(component)) CheckUnique(*owner, component, name);
  component->setObjectName(name);
}

bool HasText(const QObject* control) {
  return dynamic_cast<const Captioned*>(control) || qobject_cast<const QLabel*>(control) ||
         qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLineEdit*>(control) ||
         qobject_cast<const QGroupBox*>(control) || qobject_cast<const QAction*>(control);
}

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

bool StartsWithAscii(const QString& s, const QString& prefix) {
  return s.size() >= prefix.size() && SameName(s.left(prefix.size()), prefix);
}

}  // namespace ui
