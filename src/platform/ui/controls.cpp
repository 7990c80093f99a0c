#include "platform/ui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTab>
#include <QTabBar>
#include <algorithm>

#include "platform/ui/handler.h"

namespace ui {

namespace {
// Where the Wine faces are looked for.
const char* const kDesignFontFolder = "/usr/share/wine/fonts";

bool LoadDesignFonts() {
  bool all = true;
  for (const char* file : {"ms_sans_serif.ttf", "tahoma.ttf"})
    all = QFontDatabase::addApplicationFont(QString::fromLatin1(kDesignFontFolder) + QLatin1Char('/') +
                                            QLatin1String(file)) >= 0 &&
          all;
  return all;
}
void EnsureDesignFonts() {
  static const bool loaded = LoadDesignFonts();
  Q_UNUSED(loaded);
}
}  // namespace

QFont PixelFont(const QString& family, int pixels, bool bold) {
  EnsureDesignFonts();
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
  if (auto* label = qobject_cast<Label*>(control)) label->FitText();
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

void Button::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

BitBtn::BitBtn(QWidget* parent) : Button(parent) {}


void BitBtn::SetStandardGlyph(QStyle::StandardPixmap pixmap) {
  setIcon(style()->standardIcon(pixmap, nullptr, this));
}

Label::Label(QWidget* parent) : QLabel(parent) {}
Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) { FitText(); }

void Label::SetCaption(const QString& caption) {
  setText(caption);
  FitText();
}

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitText();
}

void Label::FitText() {
  if (autoSize_) resize(sizeHint());
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitText();
}

// ---------------------------------------------------------------------------------------------
// Page control and tab sheets

// The tabs of a page control, left to right, wrapped onto as many rows as the width needs. The
// row of the active tab is shown last, next to the pages, and the others follow it round in
// order, as multi-row tabs do.
class TabRows : public QWidget {
 public:
  explicit TabRows(PageControl* pages) : QWidget(pages), pages_(pages) { setFocusPolicy(Qt::TabFocus); }

  // Lays the tabs out for `width`; returns the height their rows take.
  int Layout(int width) {
    const int n = pages_->PageCount();
    std::vector<int> widths(size_t(n), 0);
    int rowHeight = 0;
    for (int i = 0; i < n; ++i) {
      const QSize size = TabSize(i);
      widths[size_t(i)] = width > 0 ? std::min(size.width(), width) : size.width();
      rowHeight = std::max(rowHeight, size.height());
    }
    // Each rectangle's top is its row until it is placed (see TabRect).
    rects_.assign(size_t(n), QRect());
    int x = 0, row = 0;
    for (int i = 0; i < n; ++i) {
      const int w = widths[size_t(i)];
      if (x > 0 && x + w > width) {
        ++row;
        x = 0;
      }
      rects_[size_t(i)] = QRect(x, row, w, rowHeight);
      x += w;
    }
    rowCount_ = n > 0 ? row + 1 : 0;
    rowHeight_ = rowHeight;
    return rowCount_ * rowHeight;
  }

  QRect TabRect(int index) const {
    if (index < 0 || index >= int(rects_.size())) return {};
    const QRect& r = rects_[size_t(index)];
    const int current = pages_->ActivePageIndex();
    const int activeRow =
        current >= 0 && current < int(rects_.size()) ? rects_[size_t(current)].y() : rowCount_ - 1;
    const int shownRow = (r.y() - activeRow - 1 + 2 * rowCount_) % rowCount_;
    return {r.x(), shownRow * rowHeight_, r.width(), r.height()};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    const int n = std::min(int(rects_.size()), pages_->PageCount());
    const int current = pages_->ActivePageIndex();
    for (int i = 0; i < n; ++i)
      if (i != current && TabRect(i).intersects(event->rect())) Draw(p, i, current);
    // The active tab last, over its neighbours.
    if (current >= 0 && current < n) Draw(p, current, current);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < int(rects_.size()); ++i) {
      if (TabRect(i).contains(at)) {
        pages_->SetActivePageIndex(i);
        break;
      }
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    const int current = pages_->ActivePageIndex();
    if (event->key() == Qt::Key_Left && current > 0)
      pages_->SetActivePageIndex(current - 1);
    else if (event->key() == Qt::Key_Right && current + 1 < pages_->PageCount())
      pages_->SetActivePageIndex(current + 1);
    else
      QWidget::keyPressEvent(event);
  }

  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  QStyleOptionTab Option(int index) const {
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = pages_->TabText(index);
    return opt;
  }

  QSize TabSize(int index) const {
    const QStyleOptionTab opt = Option(index);
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, opt.text);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt,
                                     QSize(text.width() + hspace, fontMetrics().height() + vspace), this);
  }

  void Draw(QPainter& p, int index, int current) {
    QStyleOptionTab opt = Option(index);
    opt.rect = TabRect(index);
    const auto sameRow = [this](int i, int j) {
      return j >= 0 && j < int(rects_.size()) && rects_[size_t(i)].y() == rects_[size_t(j)].y();
    };
    const bool first = !sameRow(index, index - 1), last = !sameRow(index, index + 1);
    opt.position = first && last ? QStyleOptionTab::OnlyOneTab
                   : first       ? QStyleOptionTab::Beginning
                   : last        ? QStyleOptionTab::End
                                 : QStyleOptionTab::Middle;
    if (index == current) {
      opt.state |= QStyle::State_Selected;
      if (hasFocus()) opt.state |= QStyle::State_HasFocus;
    }
    opt.selectedPosition = current == index - 1 && sameRow(index, current)
                               ? QStyleOptionTab::PreviousIsSelected
                           : current == index + 1 && sameRow(index, current) ? QStyleOptionTab::NextIsSelected
                                                                             : QStyleOptionTab::NotAdjacent;
    style()->drawControl(QStyle::CE_TabBarTab, &opt, &p, this);
  }

  PageControl* pages_;
  std::vector<QRect> rects_;
  int rowCount_ = 0;
  int rowHeight_ = 0;
};

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), Owner(this), rows_(new TabRows(this)), pane_(new QWidget(this)) {
  rows_->raise();
}

PageControl::~PageControl() {
  // The pages go with the pane that holds them, all at once: going one by one, each would be
  // looked up among all the others.
  pages_.clear();
  delete pane_;
  pane_ = nullptr;
  DestroyComponents();
}

int PageControl::PageCount() const { return int(pages_.size()); }

TabSheet* PageControl::Pages(int index) const {
  return index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr;
}

int PageControl::IndexOf(const TabSheet* sheet) const {
  const auto it = std::find(pages_.begin(), pages_.end(), sheet);
  return it == pages_.end() ? -1 : int(it - pages_.begin());
}

TabSheet* PageControl::ActivePage() const { return Pages(current_); }

void PageControl::SetActivePage(TabSheet* sheet) { SetActivePageIndex(IndexOf(sheet)); }

int PageControl::ActivePageIndex() const { return current_; }

void PageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == current_) return;
  TabSheet* previous = ActivePage();
  current_ = index;
  ShowActivePage();
  if (previous) previous->hide();
  rows_->update();
}

void PageControl::ShowActivePage() {
  if (TabSheet* sheet = ActivePage()) {
    sheet->setGeometry(pane_->rect());
    sheet->show();
  }
}

QString PageControl::TabText(int index) const {
  const TabSheet* sheet = Pages(index);
  return sheet ? sheet->Caption() : QString();
}

QWidget* PageControl::TabBar() const { return rows_; }

QRect PageControl::TabRect(int index) const {
  if (!arranged_) const_cast<PageControl*>(this)->Arrange();
  return rows_->TabRect(index);
}

void PageControl::AddPage(TabSheet* sheet) {
  if (sheet->parentWidget() != pane_) sheet->setParent(pane_);
  pages_.push_back(sheet);
  if (current_ < 0) {
    current_ = 0;
    ShowActivePage();
  } else {
    sheet->hide();
  }
  TabsChanged();
}

void PageControl::RemovePage(TabSheet* sheet) {
  const int index = IndexOf(sheet);
  if (index < 0) return;
  const bool wasActive = index == current_;
  pages_.erase(pages_.begin() + index);
  sheet->hide();
  if (index < current_) {
    --current_;
  } else if (wasActive) {
    // The page after it takes its place, or the one before when it was the last.
    current_ = std::min(index, PageCount() - 1);
    ShowActivePage();
  }
  TabsChanged();
}

void PageControl::TabsChanged() {
  arranged_ = false;
  rows_->update();
  if (arrangePosted_) return;
  arrangePosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

int PageControl::FrameWidth() const {
  return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
}

QRect PageControl::PaneRect() const {
  // The active tab reaches over the pane's top edge, as it does on a tab bar.
  const int overlap =
      rows_->height() > 0 ? style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) : 0;
  const int top = std::max(0, rows_->height() - overlap);
  return {0, top, width(), height() - top};
}

void PageControl::Arrange() {
  const int tabsHeight = rows_->Layout(width());
  rows_->setGeometry(0, 0, width(), tabsHeight);
  pane_->setGeometry(PaneRect().adjusted(FrameWidth(), FrameWidth(), -FrameWidth(), -FrameWidth()));
  ShowActivePage();
  arranged_ = true;
  rows_->update();
  update();
}

bool PageControl::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:
      arrangePosted_ = false;
      if (!arranged_) Arrange();
      return true;
    case QEvent::Show:
      if (!arranged_) Arrange();
      break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
      TabsChanged();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void PageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void PageControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionTabWidgetFrame opt;
  opt.initFrom(this);
  opt.shape = QTabBar::RoundedNorth;
  opt.lineWidth = FrameWidth();
  opt.rect = PaneRect();
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
}

void PageControl::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if (ctrl &&
      (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
    const bool back = key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                      (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    Step(back ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

void PageControl::Step(int offset) {
  const int n = PageCount();
  if (n < 2) return;
  SetActivePageIndex((ActivePageIndex() + offset + n) % n);
  // The focus stays on the new page when it went there, otherwise it goes to the tabs.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !ActivePage()->isAncestorOf(focus)) rows_->setFocus(Qt::TabFocusReason);
}

TabSheet::TabSheet(QWidget* parent) : QWidget(parent), Owner(this) {}

TabSheet::~TabSheet() {
  SetPageControl(nullptr);
  DestroyComponents();
}

void TabSheet::SetPageControl(ui::PageControl* pageControl) {
  if (pageControl_ == pageControl) return;
  if (pageControl_) pageControl_->RemovePage(this);
  pageControl_ = pageControl;
  if (pageControl_) pageControl_->AddPage(this);
}

void TabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  if (pageControl_) pageControl_->TabsChanged();
}

// ---------------------------------------------------------------------------------------------
// Status bar

StatusBar::StatusBar(QWidget* parent) : QFrame(parent), simpleLabel_(new QLabel(this)) {
  // The system font of status bars: Tahoma of 8 points at 96 dots per inch (11 px).
  setFont(PixelFont(QStringLiteral("Tahoma"), 11));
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

void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* w : controls) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace ui
