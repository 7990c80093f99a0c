/*
 * Implements the controls declared in controls.h on top of Qt widgets. Alignment keeps each
 * control's Align value and its size policy from before it was aligned as dynamic properties, and
 * places aligned children through one AlignBoxes layout per parent. SetAlign, SetBounds, Realign
 * and SetAutoSize all end in Settle, which lays the children out at once. A PageControl holds its
 * sheets in pages_ with current_ as the active index, and TabRows wraps their tabs onto rows. Page
 * and caption changes only clear arranged_ and post one LayoutRequest; Arrange then runs on that
 * event, on show, on resize or when TabRect is asked. A TabSheet joins and leaves a page control
 * only through SetPageControl, and its destructor leaves first.
 */
#include "platform/ui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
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

// Registers each design font file with the application font database and returns true only when
// every file loaded. The call comes before `&& all`, so a failed file does not stop the next one
// from being tried.
bool LoadDesignFonts() {
  bool all = true;
  for (const char* file : {"ms_sans_serif.ttf", "tahoma.ttf"})
    all = QFontDatabase::addApplicationFont(QString::fromLatin1(kDesignFontFolder) + QLatin1Char('/') +
                                            QLatin1String(file)) >= 0 &&
          all;
  return all;
}
// The function-local static runs LoadDesignFonts once, on the first call, and keeps the result
// only to force that single run. A file that failed to load is not tried again.
void EnsureDesignFonts() {
  static const bool loaded = LoadDesignFonts();
  Q_UNUSED(loaded);
}
}  // namespace

// Loads the fonts before building the QFont, so the family name can match a registered face. A
// pixel size, unlike a point size, does not change with the screen's dots per inch.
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
// Dynamic property names. The first holds the control's Align as an int. The second holds the size
// policy the control had before Add changed it, which Remove puts back.
const char* const kAlignProperty = "orvoAlign";
const char* const kPolicyProperty = "orvoPolicy";

// The layout of a parent's aligned children, without margins or spacing: a column of the
// top-aligned ones in order, a middle row, and the bottom-aligned ones (the first aligned at the
// bottom); the middle row holds the left-aligned ones in order, then the client-aligned one, which
// takes the rest, then a spacer that takes it when there is no client. Top and bottom ones keep
// their height as a fixed height, left ones their width; across they take the whole room. With
// auto size on, the parent's height is fixed at what the column needs.
class AlignBoxes : public QVBoxLayout {
 public:
  // Constructing with `parent` makes this the parent's layout. The middle row gets stretch 1, so
  // it takes the height the top and bottom boxes leave.
  explicit AlignBoxes(QWidget* parent) : QVBoxLayout(parent), middle_(new QHBoxLayout) {
    // The parent keeps the minimum size it had: aligned children never hold a window open wider
    // or taller than the operator makes it.
    setSizeConstraint(QLayout::SetNoConstraint);
    for (QBoxLayout* box : {static_cast<QBoxLayout*>(this), static_cast<QBoxLayout*>(middle_)}) {
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(0);
    }
    // This stretch is the spacer at the end of the middle row. Left and client boxes are inserted
    // before it, and a client with stretch factor 1 takes the room from it.
    middle_->addStretch();
    addLayout(middle_, 1);
  }

  // Returns the parent's AlignBoxes. It creates one only when asked and when the parent has no
  // layout. A parent with a layout of another kind (a status bar's row, say) gets nullptr, so its
  // children stay where they are put.
  static AlignBoxes* Of(QWidget* parent, bool create) {
    if (!parent) return nullptr;
    if (auto* boxes = dynamic_cast<AlignBoxes*>(parent->layout())) return boxes;
    if (!create || parent->layout()) return nullptr;
    return new AlignBoxes(parent);
  }

  bool Holds(QWidget* w) const { return indexOf(w) >= 0 || middle_->indexOf(w) >= 0; }

  // Saves the policy first, because every case below overwrites it. Top and bottom boxes are
  // inserted next to the middle row. With [T1, middle], a new top box lands at index 1, giving
  // [T1, T2, middle]. With [middle, B1], a new bottom box lands at 1, giving [middle, B2, B1], so
  // the first bottom box stays lowest.
  void Add(QWidget* w, Align align) {
    w->setProperty(kPolicyProperty, QVariant::fromValue(w->sizePolicy()));
    const int rowAt = indexOf(middle_);
    // Left boxes go before the client, or before the spacer when there is no client. With [L1, C,
    // stretch], count 3 gives 3-1-1 = 1, so the result is [L1, L2, C, stretch].
    const int centreAt = middle_->count() - 1 - (client_ ? 1 : 0);
    switch (align) {
      case Align::Top:
      case Align::Bottom:
        w->setFixedHeight(w->height());
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        insertWidget(align == Align::Top ? rowAt : rowAt + 1, w);
        break;
      case Align::Left:
        w->setFixedWidth(w->width());
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        middle_->insertWidget(centreAt, w);
        break;
      case Align::Client:
        // There is only ever one client. An earlier client is released and keeps its geometry.
        if (client_) Remove(client_);
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        middle_->insertWidget(middle_->count() - 1, w, 1);
        client_ = w;
        break;
      // None returns before the filter is installed: an unaligned control is not watched.
      case Align::None:
        return;
    }
    w->installEventFilter(this);
  }

  // removeWidget does nothing on the layout that does not hold `w`, so calling it on both is
  // harmless. The fixed minimum and maximum set by Add are lifted before the saved policy comes
  // back.
  void Remove(QWidget* w) {
    w->removeEventFilter(this);
    removeWidget(w);
    middle_->removeWidget(w);
    if (w == client_) client_ = nullptr;
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setSizePolicy(w->property(kPolicyProperty).value<QSizePolicy>());
  }

  void SetAutoSize(bool on) {
    autoSize_ = on;
    // Turning auto size off releases the fixed height that Settle put on the parent.
    if (!on) {
      parentWidget()->setMinimumHeight(0);
      parentWidget()->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }

  // Places the children now, also in a window that has not been shown (Qt would wait for it).
  void Settle() {
    // invalidate drops the cached sizes, so totalMinimumSize counts the children as they are now.
    // The parent's height is fixed before activate, so the placement uses that height.
    invalidate();
    if (autoSize_) parentWidget()->setFixedHeight(totalMinimumSize().height());
    activate();
  }

 protected:
  // Code reads the places right after it shows or hides an aligned control.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter stays on a child that has moved to another parent. The parent check keeps such a
    // child from re-placing this layout.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        static_cast<QWidget*>(watched)->parentWidget() == parentWidget())
      Settle();
    // Returns false so the child still receives its show or hide event.
    return false;
  }

 private:
  QHBoxLayout* middle_;
  QPointer<QWidget> client_;
  bool autoSize_ = false;
};
}  // namespace

// An unset property reads as 0, which is Align::None.
Align AlignOf(const QWidget* control) { return Align(control->property(kAlignProperty).toInt()); }

void SetAlign(QWidget* control, Align align) {
  const Align previous = AlignOf(control);
  // Boxes are created only for a real alignment. Setting None on a parent that has no boxes needs
  // none.
  AlignBoxes* boxes = AlignBoxes::Of(control->parentWidget(), align != Align::None);
  // Either there is no parent or the parent has a layout of its own, so the control is recorded as
  // not aligned and keeps its absolute place.
  if (!boxes) {
    control->setProperty(kAlignProperty, int(Align::None));
    return;
  }
  control->setProperty(kAlignProperty, int(align));
  const bool held = boxes->Holds(control);  // not when it came from another parent
  // Setting None on a held control goes through Remove and then Add(None), which returns early.
  // The control leaves the layouts with its old size policy restored.
  if (align != previous || !held) {
    if (held) boxes->Remove(control);
    boxes->Add(control, align);
  }
  // Settles even when nothing changed, so sizes set since the last call take effect.
  boxes->Settle();
}

void Realign(QWidget* parent) {
  if (AlignBoxes* boxes = AlignBoxes::Of(parent, false)) boxes->Settle();
}

void SetAutoSize(QWidget* parent, bool autoSize) {
  if (AlignBoxes* boxes = AlignBoxes::Of(parent, true)) {
    boxes->SetAutoSize(autoSize);
    boxes->Settle();
  }
}

// A top or bottom control keeps only the new height and a left one only the new width. The
// parent's layout then overrides its position and the other dimension when Realign runs.
void SetBounds(QWidget* control, int left, int top, int width, int height) {
  switch (AlignOf(control)) {
    case Align::Top:
    case Align::Bottom:
      control->setFixedHeight(height);
      break;
    case Align::Left:
      control->setFixedWidth(width);
      break;
    default:
      break;
  }
  control->setGeometry(left, top, width, height);
  // An auto-size label then takes its text's size at the new left and top.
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

// Outer Raised with inner Lowered gives 2 lines with the Raised look, since the outer bevel
// decides it. Both set to None give no frame.
void Panel::UpdateFrame() {
  const int lines = (outer_ != Bevel::None) + (inner_ != Bevel::None);
  if (lines == 0) {
    setFrameStyle(QFrame::NoFrame);
  } else {
    const Bevel look = outer_ != Bevel::None ? outer_ : inner_;
    setFrameStyle(QFrame::Panel | (look == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    setLineWidth(lines);
  }
  // The frame width changes the contents rectangle that aligned children fill, so they are placed
  // again.
  Realign(this);
}

void Panel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

// Draws the caption after the frame, centred inside the bevels. Child widgets paint over it.
void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

// ---------------------------------------------------------------------------------------------
// Buttons and labels

Button::Button(QWidget* parent) : QPushButton(parent) {
  // Without auto default, taking the focus never makes the button a dialog's default. Enter
  // reaches it only through keyPressEvent.
  setAutoDefault(false);
  setDefault(false);
  setCursor(Qt::PointingHandCursor);
}

void Button::OnClick(std::function<void()> fn) { ui::OnClick(this, std::move(fn)); }

void Button::Click() { ui::Click(this); }

void Button::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Keypad Enter carries KeypadModifier, so that flag is masked out. Enter with Shift, Ctrl or Alt
  // goes to the base handler.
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
// The other constructor has no text yet, so only this one fits at once.
Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) { FitText(); }

void Label::SetCaption(const QString& caption) {
  setText(caption);
  FitText();
}

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitText();
}

// resize keeps the top-left corner. sizeHint follows the current text and font.
void Label::FitText() {
  if (autoSize_) resize(sizeHint());
}

// Runs after the base handler, so sizeHint already reflects the new font.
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
  // TabFocus lets the tabs take the focus by the Tab key, where the arrow keys then step through
  // pages.
  explicit TabRows(PageControl* pages) : QWidget(pages), pages_(pages) { setFocusPolicy(Qt::TabFocus); }

  // Lays the tabs out for `width`; returns the height their rows take.
  int Layout(int width) {
    // Measures every tab first. A tab wider than the row is clipped to the row width, and every
    // row gets the height of the tallest tab. Example: width 200 and tabs of 80 each put tabs 0
    // and 1 on row 0 at x 0 and 80. Tab 2 does not fit (160+80 > 200), so it starts row 1.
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
      // `x > 0` puts at least one tab on every row. With a width of 0 or less, every tab gets a
      // row of its own.
      if (x > 0 && x + w > width) {
        ++row;
        x = 0;
      }
      rects_[size_t(i)] = QRect(x, row, w, rowHeight);
      x += w;
    }
    // No pages means no rows and a height of 0.
    rowCount_ = n > 0 ? row + 1 : 0;
    rowHeight_ = rowHeight;
    return rowCount_ * rowHeight;
  }

  // Moves rows round so the active tab's row comes last. With 3 rows and the active tab on row 1,
  // row 2 shows first ((2-1-1+6)%3 = 0), then row 0, then row 1. Adding 2*rowCount_ keeps the
  // dividend non-negative. With no active page, activeRow is the last row and the rows keep their
  // order.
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
    // The minimum guards against pages added since the last Layout, whose rectangles do not exist
    // yet.
    const int n = std::min(int(rects_.size()), pages_->PageCount());
    const int current = pages_->ActivePageIndex();
    for (int i = 0; i < n; ++i)
      if (i != current && TabRect(i).intersects(event->rect())) Draw(p, i, current);
    // The active tab last, over its neighbours.
    if (current >= 0 && current < n) Draw(p, current, current);
  }

  // Other buttons are ignored so they reach the parent. The first tab containing the point wins.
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

  // Unlike Ctrl+Tab in Step, the arrow keys stop at the first and last page and do not wrap.
  void keyPressEvent(QKeyEvent* event) override {
    const int current = pages_->ActivePageIndex();
    if (event->key() == Qt::Key_Left && current > 0)
      pages_->SetActivePageIndex(current - 1);
    else if (event->key() == Qt::Key_Right && current + 1 < pages_->PageCount())
      pages_->SetActivePageIndex(current + 1);
    else
      QWidget::keyPressEvent(event);
  }

  // The active tab's focus mark depends on hasFocus in Draw, so it is repainted.
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  // initFrom copies the widget's focus and hover state to every tab. Both are cleared here, and
  // Draw gives the focus back to the active tab alone.
  QStyleOptionTab Option(int index) const {
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = pages_->TabText(index);
    return opt;
  }

  // Measures the text with mnemonic handling, so an ampersand marker takes no width. The style's
  // tab spacing is added, and the style then adjusts the size.
  QSize TabSize(int index) const {
    const QStyleOptionTab opt = Option(index);
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, opt.text);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt,
                                     QSize(text.width() + hspace, fontMetrics().height() + vspace), this);
  }

  // Ends and neighbours are judged by the stored row, not by index alone. Each row is drawn with
  // its own beginning and end, and a selected neighbour on another row does not count.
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

// pane_ is created after rows_ and would lie above it. Raising the rows keeps the active tab,
// which overlaps the pane's top, drawn and clickable.
PageControl::PageControl(QWidget* parent)
    : QWidget(parent), Owner(this), rows_(new TabRows(this)), pane_(new QWidget(this)) {
  rows_->raise();
}

// With pages_ empty, each sheet's destructor finds itself missing in RemovePage and returns at
// once. DestroyComponents then frees what is left and skips what already went with the pane.
PageControl::~PageControl() {
  // The pages go with the pane that holds them, all at once: going one by one, each would be
  // looked up among all the others.
  pages_.clear();
  delete pane_;
  pane_ = nullptr;
  DestroyComponents();
}

int PageControl::PageCount() const { return int(pages_.size()); }

// Out of range, including current_ of -1 before any page, gives nullptr.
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

// The active page is shown before the previous one is hidden. The rows are repainted because the
// selected tab and the row order change.
void PageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == current_) return;
  TabSheet* previous = ActivePage();
  current_ = index;
  ShowActivePage();
  if (previous) previous->hide();
  rows_->update();
}

// Sets the geometry every time, because the pane may have been resized while this page was hidden.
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
  // Lays the tabs out now when one is pending, so positions are right before the posted event
  // arrives.
  if (!arranged_) const_cast<PageControl*>(this)->Arrange();
  return rows_->TabRect(index);
}

// Pages live in the pane. The first page added becomes active and is shown, and later ones start
// hidden.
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

// Example: pages A B C with C active at 2. Removing B makes current 1, still C. Removing C instead
// gives min(2, 1) = 1, which is B. Removing the only page gives -1, and nothing is shown.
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

// arrangePosted_ keeps at most one LayoutRequest queued, so adding many pages lays the tabs out
// once.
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

// Example: rows 40 high with an overlap of 2 put the pane's top at 38. With no rows there is no
// overlap.
QRect PageControl::PaneRect() const {
  // The active tab reaches over the pane's top edge, as it does on a tab bar.
  const int overlap =
      rows_->height() > 0 ? style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) : 0;
  const int top = std::max(0, rows_->height() - overlap);
  return {0, top, width(), height() - top};
}

// Layout must run first because it sets the height of the rows. The pane is inset by the frame
// width on every side, inside the frame paintEvent draws.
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
      // Clears the flag before arranging, so a later change posts a new request. The event is
      // consumed.
      arrangePosted_ = false;
      if (!arranged_) Arrange();
      return true;
    case QEvent::Show:
      if (!arranged_) Arrange();
      break;
    // A new font or style changes the tab sizes.
    case QEvent::FontChange:
    case QEvent::StyleChange:
      TabsChanged();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// Arranges even when arranged_ is set, because the width decides how tabs wrap.
void PageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

// Draws only the frame round the pane. The tabs are drawn by rows_.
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
    // Shift+Tab may come as Key_Backtab or as Key_Tab with Shift, and both count as backward.
    const bool back = key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                      (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    Step(back ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Example with 3 pages: from 0, offset -1 gives (0-1+3)%3 = 2, and from 2, +1 gives 0. With at
// least two pages a page is always active, so ActivePage is not null below.
void PageControl::Step(int offset) {
  const int n = PageCount();
  if (n < 2) return;
  SetActivePageIndex((ActivePageIndex() + offset + n) % n);
  // The focus stays on the new page when it went there, otherwise it goes to the tabs.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !ActivePage()->isAncestorOf(focus)) rows_->setFocus(Qt::TabFocusReason);
}

TabSheet::TabSheet(QWidget* parent) : QWidget(parent), Owner(this) {}

// Leaves the page control first, so pages_ never keeps a pointer to a freed sheet.
TabSheet::~TabSheet() {
  SetPageControl(nullptr);
  DestroyComponents();
}

// The same control returns early, so a sheet is never added twice. The old control lets it go
// before the new one takes it.
void TabSheet::SetPageControl(ui::PageControl* pageControl) {
  if (pageControl_ == pageControl) return;
  if (pageControl_) pageControl_->RemovePage(this);
  pageControl_ = pageControl;
  if (pageControl_) pageControl_->AddPage(this);
}

void TabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  // A new caption changes the tab's width and may change how the tabs wrap.
  if (pageControl_) pageControl_->TabsChanged();
}

// ---------------------------------------------------------------------------------------------
// Status bar

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
  // The system font of status bars: Tahoma of 8 points at 96 dots per inch (11 px).
  setFont(PixelFont(QStringLiteral("Tahoma"), 11));
  // The stretch at the end takes the width the panels leave.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addStretch(1);
  resize(width(), 19);
}

QLabel* StatusBar::AddPanel(const QString& text, int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(text, this);
  panel->setFixedWidth(width);
  panel->setAlignment(alignment | Qt::AlignVCenter);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = static_cast<QHBoxLayout*>(this->layout());
  // Inserting at the panel count puts each new panel after the earlier ones and before the
  // stretch.
  layout->insertWidget(int(panels_.size()), panel);
  panels_.push_back(panel);
  // A panel added in simple mode starts hidden.
  panel->setVisible(!simple_);
  return panel;
}

QLabel* StatusBar::Panels(int index) const {
  return index >= 0 && index < int(panels_.size()) ? panels_[size_t(index)] : nullptr;
}

void StatusBar::SetSimplePanel(bool simple) {
  simple_ = simple;
  for (QLabel* panel : panels_) panel->setVisible(!simple_);
}

// ---------------------------------------------------------------------------------------------
// Screen cursor, mouse capture, tab order

void SetScreenCursor(Qt::CursorShape shape) {
  // Qt keeps a stack of override cursors. The default pops all of them, including any set by other
  // code.
  if (shape == crDefault) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    return;
  }
  // Replaces the top cursor instead of pushing, so repeated calls do not grow the stack.
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  else
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

// With no override this reports crDefault, whatever cursor the widget under the mouse shows.
Qt::CursorShape ScreenCursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? c->shape() : crDefault;
}

void SetCapture(QWidget* control) { control->grabMouse(); }

// Releases whichever widget holds the mouse, not only one captured through SetCapture. It does
// nothing when none does.
void ReleaseCapture() {
  if (QWidget* w = QWidget::mouseGrabber()) w->releaseMouse();
}

// Links each control to the next. {a, b, c} gives a then b, and b then c, and fewer than two
// controls change nothing.
void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* w : controls) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace ui
