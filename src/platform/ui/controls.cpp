#include "platform/ui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "platform/ui/handler.h"

namespace ui {

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// ---------------------------------------------------------------------------------------------
// Alignment

namespace {
const char* const kAlignProperty = "orvoAlign";

// Places the aligned children of one parent. It lives as a child of the parent and watches the
// parent and each aligned child.
class Aligner : public QObject {
 public:
  explicit Aligner(QWidget* parent) : QObject(parent), parent_(parent) {
    setObjectName(QStringLiteral("orvoAligner"));
    parent->installEventFilter(this);
  }

  static Aligner* Of(QWidget* parent, bool create) {
    if (!parent) return nullptr;
    auto* a = parent->findChild<Aligner*>(QStringLiteral("orvoAligner"), Qt::FindDirectChildrenOnly);
    if (!a && create) a = new Aligner(parent);
    return a;
  }

  void Add(QWidget* w) {
    if (std::find(items_.begin(), items_.end(), w) == items_.end()) {
      items_.emplace_back(w);
      w->installEventFilter(this);
    }
    Apply();
  }

  void Remove(QWidget* w) {
    items_.erase(std::remove(items_.begin(), items_.end(), w), items_.end());
    w->removeEventFilter(this);
    Apply();
  }

  void SetAutoSize(bool on) {
    autoSize_ = on;
    Apply();
  }

  void Apply() {
    if (busy_) return;
    busy_ = true;
    items_.erase(
        std::remove_if(items_.begin(), items_.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
        items_.end());
    auto shown = [](const QWidget* w) { return !w->isHidden(); };
    if (autoSize_) {
      int height = 0, width = 0;
      bool vertical = false, horizontal = false;
      for (const auto& w : items_) {
        if (!shown(w)) continue;
        const Align a = AlignOf(w);
        if (a == Align::Top || a == Align::Bottom) vertical = true, height += w->height();
        if (a == Align::Left || a == Align::Right) horizontal = true, width += w->width();
      }
      // What the frame and margins take around the contents.
      const QRect cr = parent_->contentsRect();
      const int extraH = parent_->height() - cr.height();
      const int extraW = parent_->width() - cr.width();
      if (vertical) parent_->resize(parent_->width(), height + extraH);
      if (horizontal && !vertical) parent_->resize(width + extraW, parent_->height());
    }
    QRect r = parent_->contentsRect();
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
      for (const auto& w : items_) {
        if (AlignOf(w) != pass || !shown(w)) continue;
        switch (pass) {
          case Align::Top:
            w->setGeometry(r.left(), r.top(), std::max(0, r.width()), w->height());
            r.setTop(r.top() + w->height());
            break;
          case Align::Bottom:
            w->setGeometry(r.left(), r.bottom() + 1 - w->height(), std::max(0, r.width()), w->height());
            r.setBottom(r.bottom() - w->height());
            break;
          case Align::Left:
            w->setGeometry(r.left(), r.top(), w->width(), std::max(0, r.height()));
            r.setLeft(r.left() + w->width());
            break;
          case Align::Right:
            w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), std::max(0, r.height()));
            r.setRight(r.right() - w->width());
            break;
          case Align::Client:
            w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
            break;
          case Align::None:
            break;
        }
      }
    }
    busy_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        if (!busy_) Apply();
        break;
      case QEvent::ParentChange:
        if (watched != parent_) {
          auto* w = static_cast<QWidget*>(watched);
          if (w->parentWidget() != parent_) Remove(w);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWidget* parent_;
  std::vector<QPointer<QWidget>> items_;
  bool autoSize_ = false;
  bool busy_ = false;
};
}  // namespace

Align AlignOf(const QWidget* control) { return Align(control->property(kAlignProperty).toInt()); }

void SetAlign(QWidget* control, Align align) {
  control->setProperty(kAlignProperty, int(align));
  Aligner* a = Aligner::Of(control->parentWidget(), align != Align::None);
  if (!a) return;
  if (align == Align::None)
    a->Remove(control);
  else
    a->Add(control);
}

void Realign(QWidget* parent) {
  if (Aligner* a = Aligner::Of(parent, false)) a->Apply();
}

void SetAutoSize(QWidget* parent, bool autoSize) { Aligner::Of(parent, true)->SetAutoSize(autoSize); }

void SetBounds(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  Realign(control->parentWidget());
}

// ---------------------------------------------------------------------------------------------
// Panel

Panel::Panel(QWidget* parent) : QFrame(parent) { UpdateFrame(); }

void Panel::SetBevelOuter(Bevel bevel) {
  outer_ = bevel;
  UpdateFrame();
}

void Panel::SetBevelInner(Bevel bevel) {
  inner_ = bevel;
  UpdateFrame();
}

void Panel::UpdateFrame() {
  const int lines = (outer_ != Bevel::None) + (inner_ != Bevel::None);
  if (lines == 0) {
    setFrameStyle(QFrame::NoFrame);
  } else {
    const Bevel look = outer_ != Bevel::None ? outer_ : inner_;
    setFrameStyle(QFrame::Panel | (look == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    setLineWidth(lines);
  }
  Realign(this);
}

void Panel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

// ---------------------------------------------------------------------------------------------
// Buttons and labels

Button::Button(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setCursor(Qt::PointingHandCursor);
}

void Button::OnClick(std::function<void()> fn) { ui::OnClick(this, std::move(fn)); }

void Button::Click() { ui::Click(this); }

BitBtn::BitBtn(QWidget* parent) : Button(parent) {}

void BitBtn::SetGlyph(const QIcon& glyph) { setIcon(glyph); }

void BitBtn::SetStandardGlyph(QStyle::StandardPixmap pixmap) {
  setIcon(style()->standardIcon(pixmap, nullptr, this));
}

Label::Label(QWidget* parent) : QLabel(parent) {}
Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

// ---------------------------------------------------------------------------------------------
// Page control and tab sheets

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), Owner(this) {}

PageControl::~PageControl() { DestroyComponents(); }

TabSheet* PageControl::Pages(int index) const { return qobject_cast<TabSheet*>(widget(index)); }

TabSheet* PageControl::ActivePage() const { return qobject_cast<TabSheet*>(currentWidget()); }

void PageControl::SetActivePage(TabSheet* sheet) {
  if (sheet && indexOf(sheet) >= 0) setCurrentWidget(sheet);
}

TabSheet::TabSheet(QWidget* parent) : QWidget(parent), Owner(this) {}

TabSheet::~TabSheet() { DestroyComponents(); }

void TabSheet::SetPageControl(ui::PageControl* pageControl) {
  if (pageControl_ == pageControl) return;
  if (pageControl_) {
    const int index = pageControl_->indexOf(this);
    if (index >= 0) pageControl_->removeTab(index);
  }
  pageControl_ = pageControl;
  if (pageControl_) {
    pageControl_->addTab(this, caption_);
  }
}

int TabSheet::PageIndex() const {
  return pageControl_ ? pageControl_->indexOf(const_cast<TabSheet*>(this)) : -1;
}

void TabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  if (const int index = PageIndex(); index >= 0) pageControl_->setTabText(index, caption);
}

// ---------------------------------------------------------------------------------------------
// Status bar

StatusBar::StatusBar(QWidget* parent) : QFrame(parent), simpleLabel_(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(simpleLabel_, 1);
  layout->addStretch(1);
  simpleLabel_->hide();
  resize(width(), 19);
}

QLabel* StatusBar::AddPanel(const QString& text, int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(text, this);
  panel->setFixedWidth(width);
  panel->setAlignment(alignment | Qt::AlignVCenter);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = static_cast<QHBoxLayout*>(this->layout());
  layout->insertWidget(int(panels_.size()) + 1, panel);
  panels_.push_back(panel);
  UpdateMode();
  return panel;
}

QLabel* StatusBar::Panels(int index) const {
  return index >= 0 && index < int(panels_.size()) ? panels_[size_t(index)] : nullptr;
}

void StatusBar::SetSimplePanel(bool simple) {
  simple_ = simple;
  UpdateMode();
}

QString StatusBar::SimpleText() const { return simpleLabel_->text(); }

void StatusBar::SetSimpleText(const QString& text) { simpleLabel_->setText(text); }

void StatusBar::UpdateMode() {
  simpleLabel_->setVisible(simple_);
  for (QLabel* panel : panels_) panel->setVisible(!simple_);
}

// ---------------------------------------------------------------------------------------------
// Screen cursor, mouse capture, tab order

void SetScreenCursor(Qt::CursorShape shape) {
  if (shape == crDefault) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    return;
  }
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  else
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

Qt::CursorShape ScreenCursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? c->shape() : crDefault;
}

void SetCapture(QWidget* control) { control->grabMouse(); }

void ReleaseCapture() {
  if (QWidget* w = QWidget::mouseGrabber()) w->releaseMouse();
}

QWidget* CaptureControl() { return QWidget::mouseGrabber(); }

void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* w : controls) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace ui
