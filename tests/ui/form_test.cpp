/*
 * These tests exercise ui::Form's life cycle through the application helpers: FormCreate, FormShow
 * and FormClose, modal runs, termination by the main form, and menu shortcuts and popups. Window
 * appends each hook call to log, and its refuse, keepOpen and failShow flags steer how FormClose
 * and FormShow behave. The FormTest fixture holds ScriptedDialogs so that reported errors are
 * captured and counted. It also clears the application's terminated flag after each test, because
 * some tests set it. MenuWindow adds a main menu and a popup whose items record their names in
 * clicked.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/error.h"
#include "platform/ui/ui.h"
#include "support/dialogs.h"
#include "support/widgets.h"

namespace {

using testsupport::OnNextModal;
using testsupport::ScriptedDialogs;

// A window that records its life cycle and can refuse to close.
class Window : public ui::Form {
 public:
  // The object name FJanela is what FindComponent looks up and what the second application-owned
  // instance receives with a suffix.
  Window() {
    setObjectName("FJanela");
    resize(300, 200);
    Edit = Create<QLineEdit>("Ed1", this);
    Edit->setGeometry(10, 10, 200, 24);
  }
  void FormCreate() override { log << "create"; }
  void FormShow() override {
    log << "show";
    if (failShow) throw orvo::Error("falha ao mostrar");
  }
  // refuse both vetoes the close and aborts, while keepOpen only vetoes it. The close test checks
  // that the abort brings up no message.
  void FormClose(ui::CloseAction& action) override {
    log << "close";
    if (refuse) {
      action = ui::CloseAction::caNone;
      orvo::Abort();
    }
    if (keepOpen) action = ui::CloseAction::caNone;
  }
  QLineEdit* Edit;
  QStringList log;
  bool refuse = false;
  bool keepOpen = false;
  bool failShow = false;
};

class FormTest : public ::testing::Test {
 protected:
  // ClosingTheMainWindow and TerminateBeforeTheLoop both leave Terminated set, which would
  // otherwise carry over into the next test.
  void TearDown() override { ui::App()->ResetTerminated(); }
  ScriptedDialogs dialogs;
};

TEST_F(FormTest, CreationHelperRunsFormCreateAfterTheConstructorAndShowRunsFormShow) {
  Window* w = nullptr;
  ui::App()->CreateForm(w, false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->log, QStringList{"create"});
  EXPECT_EQ(ui::App()->FindComponent("FJanela"), w);
  EXPECT_FALSE(w->isVisible());  // created hidden
  // The error thrown from FormShow is reported through a message dialog and does not undo the
  // show.
  w->failShow = true;
  dialogs.ExpectMessage();
  w->Show();
  EXPECT_EQ(w->log, (QStringList{"create", "show"}));
  EXPECT_EQ(dialogs.Last().text, "falha ao mostrar");  // reported, the window stays shown
  EXPECT_TRUE(w->isVisible());
  // Deleting the form also removes it from the application's component lookup.
  delete w;
  EXPECT_EQ(ui::App()->FindComponent("FJanela"), nullptr);
}

TEST_F(FormTest, ASecondInstanceOwnedByTheApplicationGetsASuffixedName) {
  Window* a = nullptr;
  Window* b = nullptr;
  ui::App()->CreateForm(a, false);
  ui::App()->CreateForm(b, false);
  EXPECT_EQ(a->Name(), "FJanela");
  EXPECT_EQ(b->Name(), "FJanela_1");
  delete a;
  delete b;
}

TEST_F(FormTest, CloseRequestsRunFormCloseWhichCanKeepTheWindowOpen) {
  Window w;
  w.show();
  w.keepOpen = true;
  // Each close() goes through FormClose, so after three attempts the log holds "close" three
  // times.
  w.close();  // the frame's close box
  EXPECT_TRUE(w.isVisible());
  w.refuse = true;
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(dialogs.Count(), 0);
  w.refuse = w.keepOpen = false;
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.log.count("close"), 3);
}

// Neither Return nor Escape clicks the button or closes the window, since nothing is bound to
// those keys here.
TEST_F(FormTest, EscapeAndEnterDoNothingByThemselves) {
  Window w;
  testsupport::ShowActive(&w);
  auto* bt = w.Create<ui::Button>("btOk", &w);
  int clicks = 0;
  bt->OnClick([&] { ++clicks; });
  w.Edit->setFocus();
  QTest::keyClick(w.Edit, Qt::Key_Return);
  QTest::keyClick(w.Edit, Qt::Key_Escape);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(w.log.count("close"), 0);
}

TEST_F(FormTest, ShowModalRunsUntilTheWindowCloses) {
  Window w;
  OnNextModal closer([&](QWidget* modal) {
    EXPECT_EQ(modal, &w);
    EXPECT_TRUE(w.isModal());
    w.Close();
  });
  // A window closed with Close ends the modal run with mrCancel. The second run shows that
  // SetModalResult ends it with the given result instead.
  EXPECT_EQ(w.ShowModal(), ui::mrCancel);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.isModal());

  OnNextModal ok([&](QWidget*) { w.SetModalResult(ui::mrOk); });
  EXPECT_EQ(w.ShowModal(), ui::mrOk);
}

TEST_F(FormTest, ARefusedCloseKeepsTheModalRunGoing) {
  Window w;
  w.keepOpen = true;
  int attempts = 0;
  QTimer timer;
  // The timer keeps firing while ShowModal runs its loop. The first close is vetoed by keepOpen,
  // the second clears keepOpen before closing, and the isVisible check stops any further attempts.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!w.isVisible()) return;
    if (++attempts == 2) w.keepOpen = false;
    w.close();
  });
  timer.start(5);
  EXPECT_EQ(w.ShowModal(), ui::mrCancel);
  EXPECT_EQ(attempts, 2);
}

TEST_F(FormTest, ShowModalOfAVisibleWindowFails) {
  Window w;
  w.show();
  EXPECT_THROW(w.ShowModal(), orvo::Error);
}

TEST_F(FormTest, ClosingTheMainWindowTerminatesTheApplication) {
  Window w;
  ui::App()->SetMainForm(&w);
  w.show();
  w.close();
  EXPECT_TRUE(ui::App()->Terminated());
  ui::App()->SetMainForm(nullptr);
}

// FormShow calls Terminate, so Run returns at once. The QPointer turns null because Run deletes
// the forms the application owns.
TEST_F(FormTest, TerminateBeforeTheLoopRunsKeepsRunFromStartingIt) {
  struct Quits : Window {
    void FormShow() override { ui::Terminate(); }
  };
  Quits* main = nullptr;
  ui::App()->CreateForm(main);
  QPointer<Quits> guard(main);
  ui::App()->Run();  // returns at once; frees what the application owns
  EXPECT_TRUE(ui::App()->Terminated());
  EXPECT_TRUE(guard.isNull());
  // Qt was not asked to quit, so later modal loops still run.
  Window w;
  OnNextModal closer([&](QWidget*) { w.Close(); });
  EXPECT_EQ(w.ShowModal(), ui::mrCancel);
}

// Menus and shortcuts ---------------------------------------------------------------------------

class MenuWindow : public Window {
 public:
  // Abrir1 in the main menu and Abrir2 in the popup share F12. Fechar1 takes Escape and closes the
  // window.
  MenuWindow() {
    MainMenu1 = Create<ui::MainMenu>("MainMenu1", this);
    Arquivo1 = Create<ui::MenuItem>("Arquivo1", this);
    Arquivo1->SetCaption("Arquivo");
    MainMenu1->Add(Arquivo1);
    Abrir1 = Item("Abrir1", QKeySequence(Qt::Key_F12));
    Arquivo1->Add(Abrir1);
    SetMainMenu(MainMenu1);
    PopupMenu1 = Create<ui::PopupMenu>("PopupMenu1", this);
    Excluir1 = Item("Excluir1", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Fechar1 = Item("Fechar1", QKeySequence(Qt::Key_Escape));
    Abrir2 = Item("Abrir2", QKeySequence(Qt::Key_F12));
    for (auto* i : {Excluir1, Fechar1, Abrir2}) PopupMenu1->Add(i);
    SetPopupMenu(PopupMenu1);
    Fechar1->OnClick([this] { Close(); });
  }
  // The helper creates an item captioned with its own name and records that name in clicked on
  // each click.
  ui::MenuItem* Item(const QString& name, const QKeySequence& key) {
    auto* item = Create<ui::MenuItem>(name, this);
    item->SetCaption(name);
    item->SetShortCut(key);
    item->OnClick([this, name] { clicked << name; });
    return item;
  }
  ui::MainMenu* MainMenu1;
  ui::MenuItem *Arquivo1, *Abrir1, *Excluir1, *Fechar1, *Abrir2;
  ui::PopupMenu* PopupMenu1;
  QStringList clicked;
};

TEST_F(FormTest, ShortcutsActAnywhereInTheWindowOnlyWhileEnabledAndWinOverTheEdit) {
  MenuWindow w;
  testsupport::ShowActive(&w);
  w.Edit->setFocus();
  w.Edit->setText("um dois");
  w.Edit->setCursorPosition(0);

  // The shortcut is taken before the edit sees the key, so Ctrl+Delete does not delete a word.
  QTest::keyClick(w.Edit, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(w.clicked, QStringList{"Excluir1"});
  EXPECT_EQ(w.Edit->text(), "um dois");  // the edit did not delete a word

  w.Excluir1->setEnabled(false);
  QTest::keyClick(w.Edit, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(w.clicked, QStringList{"Excluir1"});
  EXPECT_NE(w.Edit->text(), "um dois");  // now the edit has the key

  // Two items with one key: the main menu's acts, once.
  QTest::keyClick(w.Edit, Qt::Key_F12);
  // Only the main menu's item fires for the shared F12, and only once.
  EXPECT_EQ(w.clicked, (QStringList{"Excluir1", "Abrir1"}));
  w.Abrir1->setEnabled(false);
  // Once Abrir1 is disabled, the popup's Abrir2 answers F12.
  QTest::keyClick(&w, Qt::Key_F12);
  EXPECT_EQ(w.clicked, (QStringList{"Excluir1", "Abrir1", "Abrir2"}));

  // Escape acts only through the item.
  w.Fechar1->setEnabled(false);
  // With Fechar1 disabled, Escape has no other path to close the window.
  QTest::keyClick(w.Edit, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  w.Fechar1->setEnabled(true);
  QTest::keyClick(w.Edit, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(FormTest, ClickOfAMenuItemFromCodeRunsOnlyWhenEnabled) {
  MenuWindow w;
  w.Abrir1->Click();
  w.Abrir1->setEnabled(false);
  // A disabled item ignores Click from code, so only the first call is recorded.
  w.Abrir1->Click();
  EXPECT_EQ(w.clicked, QStringList{"Abrir1"});
}

TEST_F(FormTest, RightClickOpensThePopupMenu) {
  MenuWindow w;
  testsupport::ShowActive(&w);
  auto* label = w.Create<ui::Label>("Label1", &w);
  label->setGeometry(10, 100, 80, 20);
  label->show();
  // The context-menu event is sent straight to the label. Hiding the popup afterwards keeps it
  // from staying open.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(label, &event);
  EXPECT_TRUE(w.PopupMenu1->isVisible());
  w.PopupMenu1->hide();
}

TEST_F(FormTest, TheMainMenuSitsAboveTheTopAlignedControls) {
  ui::Form w;
  w.resize(400, 300);
  auto* top = w.Create<ui::Panel>("pnTop", &w);
  top->resize(400, 40);
  top->SetAlign(ui::Align::Top);
  auto* menu = w.Create<ui::MainMenu>("MainMenu1", &w);
  w.SetMainMenu(menu);
  // The menu takes y 0, and the top-aligned panel is pushed down by exactly the menu's height.
  EXPECT_EQ(menu->y(), 0);
  EXPECT_EQ(top->y(), menu->height());
}

}  // namespace
