#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "platform/error.h"
#include "platform/ui/ui.h"
#include "support/dialogs.h"
#include "support/widgets.h"

namespace {

// The frame every registration window shares: two top bars, the second holding two left-aligned
// panels, then a page control and a status bar.
class Frame : public ui::Form {
 public:
  Frame() {
    resize(547, 406);
    pnPesquisa = Create<ui::Panel>("pnPesquisa", this);
    pnPesquisa->resize(547, 44);
    pnPesquisa->SetAlign(ui::Align::Top);
    pnSuperior = Create<ui::Panel>("pnSuperior", this);
    pnSuperior->SetBevelOuter(ui::Bevel::None);
    pnSuperior->SetBevelInner(ui::Bevel::Raised);
    pnSuperior->resize(547, 40);
    pnSuperior->SetAlign(ui::Align::Top);
    pnNovo = Create<ui::Panel>("pnNovo", pnSuperior);
    pnNovo->resize(328, 38);
    pnNovo->SetAlign(ui::Align::Left);
    pnSalvar = Create<ui::Panel>("pnSalvar", pnSuperior);
    pnSalvar->resize(288, 38);
    pnSalvar->SetAlign(ui::Align::Left);
    pnSalvar->hide();
    pgGeral = Create<ui::PageControl>("pgGeral", this);
    pgGeral->resize(547, 303);
    pgGeral->SetAlign(ui::Align::Top);
    StatusBar1 = Create<ui::StatusBar>("StatusBar1", this);
    StatusBar1->SetAlign(ui::Align::Top);
  }
  ui::Panel *pnPesquisa, *pnSuperior, *pnNovo, *pnSalvar;
  ui::PageControl* pgGeral;
  ui::StatusBar* StatusBar1;
};

TEST(Alignment, AlignedPanelsStackAndTheNextMovesUpWhenOneHides) {
  Frame w;  // never shown: placement follows the controls' own visible flags
  EXPECT_EQ(w.pnPesquisa->geometry(), QRect(0, 0, 547, 44));
  EXPECT_EQ(w.pnSuperior->geometry(), QRect(0, 44, 547, 40));
  EXPECT_EQ(w.pgGeral->geometry(), QRect(0, 84, 547, 303));
  EXPECT_EQ(w.StatusBar1->y(), 387);
  EXPECT_EQ(w.pnNovo->geometry(), QRect(1, 1, 328, 38));  // inside the one-pixel bevel

  // Edit mode: the search bar goes, the save bar takes the place of the New bar.
  w.pnNovo->hide();
  w.pnPesquisa->hide();
  w.pnSalvar->show();
  EXPECT_EQ(w.pnSuperior->y(), 0);
  EXPECT_EQ(w.pgGeral->y(), 40);
  EXPECT_EQ(w.pnSalvar->geometry(), QRect(1, 1, 288, 38));

  // Back to browse mode: each returns to its own place.
  w.pnNovo->show();
  w.pnPesquisa->show();
  w.pnSalvar->hide();
  EXPECT_EQ(w.pnSuperior->y(), 44);
  EXPECT_EQ(w.pnNovo->x(), 1);

  // Widening the window widens the top-aligned controls; a new height is kept.
  w.SetClientSize(700, 406);
  EXPECT_EQ(w.pgGeral->width(), 700);
  ui::SetBounds(w.pgGeral, 0, 0, 700, 191);
  EXPECT_EQ(w.pgGeral->geometry(), QRect(0, 84, 700, 191));
  EXPECT_EQ(w.StatusBar1->y(), 84 + 191);
}

TEST(Alignment, AutoSizeFitsTheWindowToItsAlignedControls) {
  Frame w;
  ui::SetAutoSize(&w, true);
  EXPECT_EQ(w.height(), 44 + 40 + 303 + w.StatusBar1->height());
  w.pnPesquisa->hide();
  EXPECT_EQ(w.height(), 40 + 303 + w.StatusBar1->height());
}

TEST(Alignment, BottomLeftAndClient) {
  ui::Form w;
  w.resize(400, 300);
  auto* bottom = w.Create<ui::StatusBar>("sb", &w);
  ui::SetAlign(bottom, ui::Align::Bottom);
  auto* client = w.Create<ui::Panel>("c", &w);
  client->SetAlign(ui::Align::Client);
  auto* left = w.Create<ui::Panel>("l", &w);  // aligned after the client, placed before it
  left->resize(50, 10);
  left->SetAlign(ui::Align::Left);
  const int rest = 300 - bottom->height();
  EXPECT_EQ(bottom->geometry(), QRect(0, rest, 400, bottom->height()));
  EXPECT_EQ(left->geometry(), QRect(0, 0, 50, rest));
  EXPECT_EQ(client->geometry(), QRect(50, 0, 350, rest));
  // A second bottom-aligned control stacks above the first; the client gives up the room.
  auto* bottom2 = w.Create<ui::Panel>("b2", &w);
  bottom2->resize(400, 30);
  bottom2->SetAlign(ui::Align::Bottom);
  EXPECT_EQ(bottom2->geometry(), QRect(0, rest - 30, 400, 30));
  EXPECT_EQ(client->geometry(), QRect(50, 0, 350, rest - 30));
  // Sized from code, the window's aligned controls follow at once.
  w.SetClientSize(500, 400);
  EXPECT_EQ(bottom->geometry(), QRect(0, 400 - bottom->height(), 500, bottom->height()));
  EXPECT_EQ(client->geometry(), QRect(50, 0, 450, 400 - bottom->height() - 30));
}

TEST(PageControl, SheetsInIndexOrderWithCaptionTagAndEnabledFlag) {
  Frame w;
  auto* ts1 = w.Create<ui::TabSheet>("tsDadosGerais");
  ts1->SetCaption("Dados Gerais");
  ts1->SetPageControl(w.pgGeral);
  auto* ts2 = w.pgGeral->Create<ui::TabSheet>("tbs0305031");
  ts2->SetCaption("Extra");
  ui::SetTag(ts2, 1);
  ts2->SetPageControl(w.pgGeral);  // appended as the last page
  ASSERT_EQ(w.pgGeral->PageCount(), 2);
  EXPECT_EQ(w.pgGeral->Pages(0), ts1);
  EXPECT_EQ(w.pgGeral->Pages(1), ts2);
  EXPECT_EQ(w.pgGeral->TabText(1), "Extra");
  w.pgGeral->SetActivePage(ts2);
  EXPECT_EQ(w.pgGeral->ActivePageIndex(), 1);
  w.pgGeral->SetActivePageIndex(0);
  EXPECT_EQ(w.pgGeral->ActivePage(), ts1);

  // A disabled sheet can still be shown; only its controls are disabled.
  auto* edit = w.Create<QLineEdit>("Ed1", ts1);
  ts1->setEnabled(false);
  EXPECT_FALSE(edit->isEnabled());
  w.show();
  QTest::mouseClick(w.pgGeral->TabBar(), Qt::LeftButton, {}, w.pgGeral->TabRect(1).center());
  EXPECT_EQ(w.pgGeral->ActivePage(), ts2);
  QTest::mouseClick(w.pgGeral->TabBar(), Qt::LeftButton, {}, w.pgGeral->TabRect(0).center());
  EXPECT_EQ(w.pgGeral->ActivePage(), ts1);
  EXPECT_TRUE(ts1->isVisible());
  ts1->setEnabled(true);
  EXPECT_TRUE(edit->isEnabled());

  // A page taken off, or freed, leaves the others in order; the next page (or the one before the
  // last) takes an active page's place.
  auto* ts3 = w.pgGeral->Create<ui::TabSheet>("tbs3");
  ts3->SetPageControl(w.pgGeral);
  ts1->SetPageControl(nullptr);
  ASSERT_EQ(w.pgGeral->PageCount(), 2);
  EXPECT_EQ(w.pgGeral->ActivePage(), ts2);
  EXPECT_TRUE(ts2->isVisible());
  EXPECT_FALSE(ts1->isVisible());
  EXPECT_EQ(ts1->PageControl(), nullptr);
  EXPECT_EQ(w.pgGeral->Pages(1), ts3);
  w.pgGeral->SetActivePage(ts3);
  delete ts3;
  ASSERT_EQ(w.pgGeral->PageCount(), 1);
  EXPECT_EQ(w.pgGeral->ActivePage(), ts2);
  EXPECT_TRUE(ts2->isVisible());
}

TEST(PageControl, TabsTakeAsManyRowsAsTheyNeedAndAClickOrCtrlTabActivatesAPage) {
  Frame w;
  auto* first = w.Create<ui::TabSheet>("tsDadosGerais");
  first->SetCaption("Dados Gerais");
  first->SetPageControl(w.pgGeral);
  auto* edit = w.Create<QLineEdit>("Ed1", first);
  std::vector<ui::TabSheet*> sheets{first};
  for (int i = 1; i <= 30; ++i) {
    auto* sheet = w.pgGeral->Create<ui::TabSheet>(QString("tbs%1").arg(i));
    sheet->SetCaption(QString("Guia número %1").arg(i));
    sheet->SetPageControl(w.pgGeral);
    sheets.push_back(sheet);
  }
  testsupport::ShowActive(&w);
  ASSERT_EQ(w.pgGeral->PageCount(), 31);
  QWidget* bar = w.pgGeral->TabBar();
  EXPECT_NE(w.pgGeral->TabRect(30).top(), w.pgGeral->TabRect(0).top());  // more than one row
  EXPECT_TRUE(bar->findChildren<QAbstractButton*>().isEmpty());  // no scroll arrows

  // Every tab shows whole, with room for its title, and none covers another; each row goes on
  // where the one before it ended, and the active tab's row is the one next to the pages.
  for (int i = 0; i < 31; ++i) {
    SCOPED_TRACE(i);
    const QRect tab = w.pgGeral->TabRect(i);
    EXPECT_TRUE(bar->rect().contains(tab));
    EXPECT_GT(tab.width(), bar->fontMetrics().horizontalAdvance(w.pgGeral->TabText(i)));
    if (i > 0) {
      const QRect before = w.pgGeral->TabRect(i - 1);
      EXPECT_FALSE(tab.intersects(before));
      EXPECT_TRUE(tab.left() == 0 || (tab.top() == before.top() && tab.left() == before.right() + 1));
    }
  }
  EXPECT_EQ(w.pgGeral->TabRect(0).bottom(), bar->height() - 1);
  // The pages sit below the rows of tabs.
  EXPECT_GE(first->mapTo(w.pgGeral, QPoint(0, 0)).y(), bar->geometry().bottom());

  // A click on a tab in a lower row activates and shows its page.
  QTest::mouseClick(bar, Qt::LeftButton, {}, w.pgGeral->TabRect(25).center());
  EXPECT_EQ(w.pgGeral->ActivePage(), sheets[25]);
  EXPECT_EQ(w.pgGeral->TabRect(25).bottom(), bar->height() - 1);
  EXPECT_TRUE(sheets[25]->isVisible());
  EXPECT_FALSE(first->isVisible());

  // Ctrl+Tab goes to the next page and Ctrl+Shift+Tab to the previous one, round the ends.
  w.pgGeral->SetActivePageIndex(0);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.pgGeral->ActivePageIndex(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.pgGeral->ActivePageIndex(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.pgGeral->ActivePageIndex(), 30);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.pgGeral->ActivePage(), first);
}

TEST(StatusBar, PanelsAndSimpleMode) {
  ui::StatusBar bar;
  bar.AddPanel("ID: FPadrao", 140);
  bar.AddPanel("F2 - Novo", 70, Qt::AlignHCenter);
  ASSERT_EQ(bar.PanelCount(), 2);
  EXPECT_EQ(bar.Panels(0)->text(), "ID: FPadrao");
  EXPECT_EQ(bar.Panels(1)->width(), 70);
  EXPECT_TRUE(bar.Panels(1)->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(bar.Panels(2), nullptr);
  bar.SetSimplePanel(true);
  EXPECT_TRUE(bar.Panels(0)->isHidden());
  EXPECT_TRUE(bar.Panels(1)->isHidden());
}

TEST(Buttons, BitmapButtonsAreButtonsThatPressNoDefault) {
  ui::Form w;
  auto* bt = w.Create<ui::BitBtn>("btNovo", &w);
  QObject* asObject = bt;
  EXPECT_NE(qobject_cast<ui::BitBtn*>(asObject), nullptr);
  EXPECT_EQ(qobject_cast<ui::BitBtn*>(w.Create<ui::Button>("Button1", &w)), nullptr);
  EXPECT_EQ(bt->cursor().shape(), Qt::PointingHandCursor);
  bt->SetStandardGlyph(QStyle::SP_FileIcon);
  EXPECT_FALSE(bt->icon().isNull());

  // Enter presses the button that has the focus, never one elsewhere in the window.
  int clicks = 0;
  bt->OnClick([&] { ++clicks; });
  auto* edit = new QLineEdit(&w);
  w.show();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  bt->setFocus();
  QTest::keyClick(bt, Qt::Key_Return);
  QTest::keyClick(bt, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(bt, Qt::Key_Space);
  EXPECT_EQ(clicks, 3);
}

// Focus -----------------------------------------------------------------------------------------

TEST(Focus, CanFocusFollowsTheControlAndItsContainers) {
  Frame w;  // not shown: the explicit flags decide
  auto* ts1 = new ui::TabSheet;
  ts1->SetPageControl(w.pgGeral);
  auto* ts2 = new ui::TabSheet;
  ts2->SetPageControl(w.pgGeral);
  auto* onFirst = new QLineEdit(ts1);
  auto* onSecond = new QLineEdit(ts2);
  auto* onPanel = new QLineEdit(w.pnNovo);
  QLineEdit loose;

  w.pgGeral->SetActivePage(ts1);
  EXPECT_TRUE(ui::CanFocus(onFirst));
  EXPECT_FALSE(ui::CanFocus(onSecond));  // on a page that is not the current one
  EXPECT_TRUE(ui::CanFocus(onPanel));
  EXPECT_FALSE(ui::CanFocus(&loose));  // on no window
  w.pnNovo->setEnabled(false);
  EXPECT_FALSE(ui::CanFocus(onPanel));
  w.pnNovo->setEnabled(true);
  w.pnSuperior->hide();
  EXPECT_FALSE(ui::CanFocus(onPanel));
  EXPECT_THROW(ui::SetFocus(onPanel), orvo::Error);
  EXPECT_FALSE(ui::CanFocus(nullptr));
}

TEST(Focus, SelectNextGoesToTheNextTabStopThatCanTakeTheFocus) {
  ui::Form w;
  auto* a = w.Create<QLineEdit>("a", &w);
  auto* b = w.Create<QLineEdit>("b", &w);
  auto* c = w.Create<QLineEdit>("c", &w);
  auto* d = w.Create<ui::Label>("d", &w);
  b->setEnabled(false);
  testsupport::ShowActive(&w);
  a->setFocus();
  EXPECT_EQ(ui::SelectNext(&w), c);
  EXPECT_EQ(w.focusWidget(), c);
  EXPECT_EQ(ui::SelectNext(&w), a);  // round to the first; the label is no tab stop
  Q_UNUSED(d);
}

// Screen cursor and capture --------------------------------------------------------------------

TEST(Cursor, ScreenCursorAndMouseCapture) {
  ui::SetScreenCursor(ui::crSizeAll);
  EXPECT_EQ(ui::ScreenCursor(), Qt::SizeAllCursor);
  ui::SetScreenCursor(ui::crSizeNWSE);
  EXPECT_EQ(ui::ScreenCursor(), Qt::SizeFDiagCursor);
  ui::SetScreenCursor(ui::crDefault);
  EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  ui::Form w;
  auto* edit = w.Create<QLineEdit>("dbe_1", &w);
  testsupport::ShowActive(&w);
  ui::SetCapture(edit);
  EXPECT_EQ(QWidget::mouseGrabber(), edit);
  ui::ReleaseCapture();
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

}  // namespace
