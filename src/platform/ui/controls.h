#pragma once

// Controls with the behaviour the windows rely on: aligned panels, buttons whose click handler
// code can run, page controls with tab sheets, a status bar with panels, labels, colours, the
// screen cursor and mouse capture.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <functional>
#include <vector>

#include "platform/ui/caption.h"
#include "platform/ui/component.h"

namespace ui {

// A font of a size given in pixels, as the windows' designs give them (Arial 13 px by default).
// The faces the designs name are metric-compatible ones that Debian ships: Arial is Liberation
// Sans (fontconfig maps it), and "MS Sans Serif" and Tahoma are Wine's (fonts-wine), which
// fontconfig does not see: they are added to the program's own fonts on first use. Wine's
// "MS Sans Serif" holds bitmaps only, which the toolkit draws at their own size and never
// emboldens.
QFont PixelFont(const QString& family = QStringLiteral("Arial"), int pixels = 13, bool bold = false);

// System colours the windows name.
inline const QColor cl3DLight = QColor(227, 227, 227);
inline const QColor clBtnFace = QColor(240, 240, 240);

// ---------------------------------------------------------------------------------------------
// Alignment. An aligned control is placed by its parent: top-aligned controls stack from the
// top of the parent's contents in the order they were aligned, taking the full width and
// keeping their own height; bottom-aligned ones stack from the bottom; left-aligned ones stack
// from the left in what is left, keeping their own width; a client-aligned one fills the rest.
// A hidden control takes no room, so the next one moves up (or left). Controls that are not
// aligned keep the absolute position they were given.
//
// The aligned children of a parent are the items of a QVBoxLayout (and a QHBoxLayout in its
// middle) without margins or spacing; what Qt's layouts do not do is kept here: the order in
// which controls were aligned, each keeping the height (or width) it was given, and placement at
// once when one is shown or hidden or the parent is sized, also in a window not shown yet, whose
// layouts Qt would leave until it is shown. Controls at absolute positions (from the window's
// design or moved at run time) are not in the layouts and stay where they are put.
enum class Align { None, Top, Bottom, Left, Client };

void SetAlign(QWidget* control, Align align);
Align AlignOf(const QWidget* control);
// Places the aligned children of `parent` again (done by itself on resize, show and hide).
void Realign(QWidget* parent);
// With auto size on, the parent takes the height its aligned children need.
void SetAutoSize(QWidget* parent, bool autoSize);
// Moves and sizes a control (left, top, width, height), then realigns its parent.
void SetBounds(QWidget* control, int left, int top, int width, int height);

// ---------------------------------------------------------------------------------------------
enum class Bevel { None, Lowered, Raised };

// A panel: a container whose children sit at absolute positions, with an optional caption
// painted in its centre and bevels drawn as a frame.
class Panel : public QFrame, public Captioned {
  Q_OBJECT
 public:
  explicit Panel(QWidget* parent = nullptr);

  void SetAlign(ui::Align align) { ui::SetAlign(this, align); }
  void SetBevelOuter(Bevel bevel);
  void SetBevelInner(Bevel bevel);

  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateFrame();
  Bevel outer_ = Bevel::Raised;
  Bevel inner_ = Bevel::None;
  QString caption_;
};

// A push button whose click handler is also run by Click() (see ui::OnClick / ui::Click). It
// never acts as a dialog's default button: Enter pressed elsewhere in the window does not press
// it. With the focus on it, Enter presses it as Space does. Shows the hand cursor.
class Button : public QPushButton {
  Q_OBJECT
 public:
  explicit Button(QWidget* parent = nullptr);
  void OnClick(std::function<void()> fn);
  // Runs the click handler directly (also when disabled); failures go to the caller.
  void Click();
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A button with a glyph: "is a bitmap button" is qobject_cast<ui::BitBtn*>.
class BitBtn : public Button {
  Q_OBJECT
 public:
  explicit BitBtn(QWidget* parent = nullptr);
  void SetStandardGlyph(QStyle::StandardPixmap pixmap);
};

// A label (caption text). It sizes itself to its text, keeping its left and top, whenever its text
// or font changes or it is given bounds; a fixed-size label (SetAutoSize(false)) keeps the size it
// is given.
class Label : public QLabel, public Captioned {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  explicit Label(const QString& caption, QWidget* parent = nullptr);
  QString Caption() const override { return text(); }
  void SetCaption(const QString& caption) override;
  void SetAutoSize(bool autoSize);
  // Takes the size of its text, when it sizes itself.
  void FitText();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool autoSize_ = true;
};

// ---------------------------------------------------------------------------------------------
class TabSheet;
class TabRows;

// Pages in index order, one of them active, with their tabs on as many rows as the width needs
// (no scroll arrows). QTabWidget's tab bar keeps every tab on one row and scrolls it with arrows,
// so the rows of tabs are drawn here; the tabs themselves are drawn by the style. A click on a
// tab activates its page; Ctrl+Tab and Ctrl+Shift+Tab (or Ctrl+PageDown and Ctrl+PageUp) go to
// the next and previous page, and the arrow keys do so while the tabs have the focus. It can own tab sheets (and other components) created at run
// time: those are not components of the window.
//
// Adding, removing or renaming pages only marks the tabs for a new layout, which happens once
// before they are painted or asked for: adding many pages costs time in proportion to their
// number.
class PageControl : public QWidget, public Owner {
  Q_OBJECT
 public:
  explicit PageControl(QWidget* parent = nullptr);
  ~PageControl() override;

  void SetAlign(ui::Align align) { ui::SetAlign(this, align); }
  int PageCount() const;
  TabSheet* Pages(int index) const;
  TabSheet* ActivePage() const;
  void SetActivePage(TabSheet* sheet);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  QString TabText(int index) const;

  // The rows of tabs, and where a tab is, in the rows widget's coordinates.
  QWidget* TabBar() const;
  QRect TabRect(int index) const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TabSheet;
  friend class TabRows;
  void AddPage(TabSheet* sheet);
  void RemovePage(TabSheet* sheet);
  // The page's index, -1 when it is not a page of this control.
  int IndexOf(const TabSheet* sheet) const;
  // The tabs need a new layout (pages or captions changed).
  void TabsChanged();
  // Lays the tabs out for the current width and places them and the pages.
  void Arrange();
  int FrameWidth() const;
  // Where the pages are, below the tabs, with their frame.
  QRect PaneRect() const;
  // Next (+1) or previous (-1) page, round the end.
  void Step(int offset);

  // Places the active page on the pane and shows it.
  void ShowActivePage();

  TabRows* rows_;
  QWidget* pane_;  // holds the pages; the active one fills it
  std::vector<TabSheet*> pages_;
  int current_ = -1;
  bool arranged_ = false;
  bool arrangePosted_ = false;
};

// A page of a page control with a caption (its tab's title). A disabled sheet can still be
// shown, but the controls on it are disabled.
class TabSheet : public QWidget, public Owner, public Captioned {
  Q_OBJECT
 public:
  explicit TabSheet(QWidget* parent = nullptr);
  ~TabSheet() override;

  ui::PageControl* PageControl() const { return pageControl_.data(); }
  // Appends the sheet as the last page of `pageControl` (nullptr takes it off its page control).
  void SetPageControl(ui::PageControl* pageControl);

  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;

 private:
  QPointer<ui::PageControl> pageControl_;
  QString caption_;
};

// ---------------------------------------------------------------------------------------------
// A status bar: panels of fixed width side by side, or (in simple mode) one empty line.
class StatusBar : public QFrame {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  void SetAlign(ui::Align align) { ui::SetAlign(this, align); }
  QLabel* AddPanel(const QString& text, int width, Qt::Alignment alignment = Qt::AlignLeft);
  int PanelCount() const { return int(panels_.size()); }
  // The panel's label: text() and setText() are the panel's text.
  QLabel* Panels(int index) const;

  void SetSimplePanel(bool simple);

 private:
  std::vector<QLabel*> panels_;
  bool simple_ = false;
};

// ---------------------------------------------------------------------------------------------
// The screen cursor: crDefault gives the normal cursor back.
constexpr Qt::CursorShape crDefault = Qt::ArrowCursor;
constexpr Qt::CursorShape crSizeNWSE = Qt::SizeFDiagCursor;
constexpr Qt::CursorShape crSizeAll = Qt::SizeAllCursor;
void SetScreenCursor(Qt::CursorShape shape);
Qt::CursorShape ScreenCursor();

// Mouse capture: the control receives every mouse event until released.
void SetCapture(QWidget* control);
void ReleaseCapture();

// Sets the tab order of the controls, one after the other.
void SetTabOrder(std::initializer_list<QWidget*> controls);

}  // namespace ui
