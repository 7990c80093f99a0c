/*
 * Tests of the shared helpers: the version text made from a build's file version, the e-mail
 * syntax check, the helpers that create a window into a pointer variable, run it modally and
 * destroy it, focusing a control, and enabling a window's new, change and delete buttons. The
 * window tests share a small form, TFTeste, whose static flags make its constructor throw or make
 * it visible before its modal run. A fixture destroys that window and clears both flags after each
 * test. ScriptedDialogs records each message box, so a test states the messages it expects and
 * then checks their text, kind and buttons.
 */
#include "common/UFuncao.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

#include "common/UFuncaoForms.h"
#include "platform/error.h"
#include "support/dialogs.h"
#include "support/widgets.h"

namespace {

using testsupport::OnNextModal;
using testsupport::ScriptedDialogs;

// Version text -----------------------------------------------------------------------------------

// The text for a file version "major.minor.release.build".
QString TextOf(const QString& fileVersion) {
  // Only the first three parts reach VersionText; the fourth, the build number, has no effect on
  // the text.
  const QStringList parts = fileVersion.split('.');
  if (parts.size() != 4) {
    // A malformed input fails the current test but still returns an empty string, so the table
    // loop goes on to the next case.
    ADD_FAILURE() << "not a file version: " << fileVersion.toStdString();
    return {};
  }
  return VersionText(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

TEST(VersionText, MajorMinorAndReleaseOfTheFileVersion) {
  struct Case {
    const char* fileVersion;
    const char* text;
  };
  // The cases fit the part's number plus 100, cut down: major 10 makes 110 and shows 0, minor 123
  // makes 223 and shows 23, minor 950 makes 1050 and shows 05, and major 900 makes 1000 and shows
  // 00, two characters where smaller majors show one.
  const Case cases[] = {
      {"1.0.0.0", "1.00.00"},     {"2.5.13.7", "2.05.13"},    {"1.10.3.0", "1.10.03"},
      {"10.2.3.0", "0.02.03"},    {"3.123.45.0", "3.23.45"},  {"1.950.0.0", "1.05.00"},
      {"0.0.0.65535", "0.00.00"}, {"899.99.99.0", "9.99.99"}, {"900.0.0.0", "00.00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileVersion);
    EXPECT_EQ(TextOf(c.fileVersion), QString(c.text));
  }
  // The part is at most two characters long and shorter when the number's text ends sooner.
  EXPECT_EQ(VersionPart(5, 1), "10");
  // Read with 5 as the text 105 cut from a one-based position: position 1 gives 10, position 3
  // gives the lone 5, and position 4 is past the end and gives nothing; 9900 reads as 10000, whose
  // second and third characters are 00.
  EXPECT_EQ(VersionPart(5, 3), "5");
  EXPECT_EQ(VersionPart(5, 4), "");
  EXPECT_EQ(VersionPart(9900, 2), "00");
}

// The program shows the version the build gives it, whatever number that is.
TEST(VersionText, TheProgramShowsTheFileVersionOfTheBuild) {
  // ORVO_TEST_FILE_VERSION comes from the build, so the expected text follows whatever file
  // version was set rather than a fixed number.
  EXPECT_EQ(GetBuildInfo(), TextOf(QStringLiteral(ORVO_TEST_FILE_VERSION)));
}

// E-mail syntax ----------------------------------------------------------------------------------

TEST(ValidarEMail, Table) {
  struct Case {
    const char* input;
    bool result;
  };
  // Taken together, the cases need an @ that is not the first character and more than one
  // character between the @ and the first dot; an empty end after the dot, a second @ or a blank
  // in the name still pass.
  const Case cases[] = {
      {"x@yy.z", true},
      {"  x@yy.z \t", true},  // blanks and control characters around it are removed first
      {"\nx@yy.z\r", true},
      {"user@example.com", true},  // what is left is EXAMPLE.COM: its first dot is the eighth character
      {"@yy.z", false},
      {"xyz", false},
      {"x@", false},
      {"x@yyz", false},
      {"x@.yy", false},
      {"x@y.yy", false},  // only one character before the dot
      {"x@yy.", true},
      {"x@y@zz.w", true},
      {"x y@zz.w", true},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ValidarEMail(QString::fromUtf8(c.input)), c.result);
  }
}

// Opening and closing windows --------------------------------------------------------------------

class TFTeste;
// The pointer variable that CriarForm, AbrirDestruirForm and DestruirForm take and fill or empty;
// the fixture's TearDown leaves it empty after each test.
TFTeste* FTeste = nullptr;

class TFTeste : public ui::Form {
 public:
  TFTeste() {
    setObjectName("FTeste");
    // Throwing before any child exists lets a test check that a failed construction leaves the
    // variable empty and no window registered with the application.
    if (failConstructor) throw orvo::Error("não foi possível montar a janela");
    StatusBar1 = Create<ui::StatusBar>("StatusBar1", this);
    // CriarForm rewrites this first panel: the tests expect ID: FTESTE, the window's name in
    // capitals, while the second panel keeps its text.
    StatusBar1->AddPanel("ID: FTeste", 140);
    StatusBar1->AddPanel("F2 - Novo", 70);
    Edit = Create<QLineEdit>("Ed1", this);
  }
  void FormCreate() override {
    // True only when the helper has already stored the new window in FTeste by the time FormCreate
    // runs.
    variableSetInCreate = FTeste == this;
    if (showInCreate) show();  // a visible window cannot be run modally
  }
  ui::StatusBar* StatusBar1;
  QLineEdit* Edit;
  bool variableSetInCreate = false;
  // Static, so a test can set them before the window is constructed; TearDown resets both, or one
  // failing test would make every later window fail.
  static inline bool failConstructor = false;
  static inline bool showInCreate = false;
};

class WindowHelpers : public ::testing::Test {
 protected:
  void TearDown() override {
    // DestruirForm does nothing on an empty variable, so this also runs after tests that already
    // freed the window.
    DestruirForm(FTeste);
    TFTeste::failConstructor = TFTeste::showInCreate = false;
  }
  ScriptedDialogs dialogs;
};

TEST_F(WindowHelpers, CriarFormCreatesIntoTheVariableAndNamesTheWindowInItsStatusBar) {
  CriarForm(FTeste);
  ASSERT_NE(FTeste, nullptr);
  EXPECT_TRUE(FTeste->variableSetInCreate);
  EXPECT_FALSE(FTeste->isVisible());
  EXPECT_EQ(ui::App()->FindComponent("FTeste"), FTeste);  // owned by the application
  EXPECT_EQ(FTeste->StatusBar1->Panels(0)->text(), "ID: FTESTE");
  EXPECT_EQ(FTeste->StatusBar1->Panels(1)->text(), "F2 - Novo");
  EXPECT_EQ(dialogs.Count(), 0);

  DestruirForm(FTeste);
  EXPECT_EQ(FTeste, nullptr);
  DestruirForm(FTeste);  // an empty variable: nothing happens
  CriarForm(FTeste, "Novo");
  EXPECT_EQ(FTeste->Caption(), "Novo");
}

TEST_F(WindowHelpers, ASecondOpenIsRefusedAndEndsWithTheSilentAbort) {
  CriarForm(FTeste);
  TFTeste* first = FTeste;
  // Changing the panel text lets the test show that a refused second CriarForm neither rebuilds
  // the window nor renames its status bar.
  FTeste->StatusBar1->Panels(0)->setText("mudado");
  dialogs.ExpectMessage();
  // The refusal shows one error message with an OK button and then throws SilentAbort; the
  // variable still holds the first window.
  EXPECT_THROW(CriarForm(FTeste), orvo::SilentAbort);
  EXPECT_EQ(dialogs.Last().text, "Não é possível visualizar a Janela. Ela já está aberta!");
  EXPECT_EQ(dialogs.Last().kind, ui::MsgDlgType::mtError);
  EXPECT_EQ(dialogs.Last().buttons, ui::MsgDlgButtons::mbOK);
  EXPECT_EQ(FTeste, first);
  EXPECT_EQ(FTeste->StatusBar1->Panels(0)->text(), "mudado");

  dialogs.ExpectMessage();
  EXPECT_THROW(AbrirDestruirForm(FTeste), orvo::SilentAbort);  // nothing shown or freed
  EXPECT_EQ(FTeste, first);
  EXPECT_FALSE(first->isVisible());
}

TEST_F(WindowHelpers, AbrirDestruirFormShowsModallyThenFreesAndEmptiesTheVariable) {
  QPointer<TFTeste> seen;
  // The callback runs while the window's modal run is in progress; closing the window there is
  // what lets AbrirDestruirForm return.
  OnNextModal close([&](QWidget* modal) {
    // seen is a QPointer, so it turns null once the window is deleted, which the last check relies
    // on.
    seen = FTeste;
    EXPECT_EQ(modal, FTeste);
    // While it is open, opening it again is refused.
    dialogs.ExpectMessage();
    EXPECT_THROW(AbrirDestruirForm(FTeste), orvo::SilentAbort);
    FTeste->Close();
  });
  AbrirDestruirForm(FTeste);
  EXPECT_TRUE(close.Ran());
  EXPECT_EQ(FTeste, nullptr);
  EXPECT_TRUE(seen.isNull());  // freed
}

TEST_F(WindowHelpers, TheVariableIsEmptiedWhenTheWindowFails) {
  TFTeste::failConstructor = true;
  EXPECT_THROW(AbrirDestruirForm(FTeste), orvo::Error);
  EXPECT_EQ(FTeste, nullptr);
  EXPECT_EQ(ui::App()->FindComponent("FTeste"), nullptr);

  TFTeste::failConstructor = false;
  TFTeste::showInCreate = true;  // the modal run itself fails
  // Both failures must still empty FTeste and unregister the window, otherwise the next open would
  // be refused as already open.
  EXPECT_THROW(AbrirDestruirForm(FTeste), orvo::Error);
  EXPECT_EQ(FTeste, nullptr);
  EXPECT_EQ(ui::App()->FindComponent("FTeste"), nullptr);

  TFTeste::showInCreate = false;  // and the window can be opened again
  // Closing from the callback ends the modal run so AbrirDestruirForm can free the window.
  OnNextModal close([](QWidget*) { FTeste->Close(); });
  AbrirDestruirForm(FTeste);
  EXPECT_EQ(FTeste, nullptr);
}

TEST_F(WindowHelpers, AStatusBar1ThatIsNoStatusBarOrHasNoPanelsIsIgnored) {
  struct OtherKind : ui::Form {
    OtherKind() {
      setObjectName("FOutra");
      // A label under the lower-case name statusbar1: CriarForm must not throw on it and must
      // leave its text alone.
      label = Create<ui::Label>("statusbar1", this);
      label->setText("rótulo");
    }
    ui::Label* label;
  };
  struct NoPanels : ui::Form {
    NoPanels() {
      setObjectName("FSem");
      // A status bar with no panels, so there is no first panel to rename.
      Create<ui::StatusBar>("StatusBar1", this);
    }
  };
  OtherKind* a = nullptr;
  NoPanels* b = nullptr;
  EXPECT_NO_THROW(CriarForm(a));
  EXPECT_EQ(a->label->text(), "rótulo");
  EXPECT_NO_THROW(CriarForm(b));
  DestruirForm(a);
  DestruirForm(b);
}

// Focus and button states ------------------------------------------------------------------------

TEST(Focar, FocusesOnlyAControlThatCanTakeTheFocus) {
  ScriptedDialogs dialogs;  // nothing may be shown
  ui::Form w;
  w.resize(400, 300);
  auto* pages = w.Create<ui::PageControl>("pgGeral", &w);
  auto* ts1 = w.Create<ui::TabSheet>("tsDadosGerais");
  ts1->SetPageControl(pages);
  auto* ts2 = w.Create<ui::TabSheet>("tsOutra");
  ts2->SetPageControl(pages);
  auto* onHiddenSheet = w.Create<QLineEdit>("Ed2", ts2);
  auto* panel = w.Create<ui::Panel>("pnDados", ts1);
  auto* onPanel = w.Create<QLineEdit>("Ed1", panel);
  auto* free = w.Create<QLineEdit>("Ed3", ts1);
  testsupport::ShowActive(&w);
  // The window is shown and active so that focus changes take effect, with the first sheet as the
  // active page.
  pages->SetActivePage(ts1);
  free->setFocus();

  // Ed2 is on a sheet that is not the active page, so Focar leaves the focus on Ed3 and does not
  // switch pages.
  Focar(onHiddenSheet);
  EXPECT_EQ(w.focusWidget(), free);
  EXPECT_EQ(pages->ActivePage(), ts1);
  // A disabled parent keeps its child from taking the focus, so Focar does nothing until the panel
  // is enabled again.
  panel->setEnabled(false);
  Focar(onPanel);
  EXPECT_EQ(w.focusWidget(), free);
  panel->setEnabled(true);
  Focar(onPanel);
  EXPECT_EQ(w.focusWidget(), onPanel);
  EXPECT_EQ(dialogs.Count(), 0);
}

TEST(ControlarEstadoBotoes, EnablesOnlyMatchingBitmapButtonsOfTheTag) {
  ui::Form w;
  struct Case {
    const char* name;
    int tag;
    bool bitmap;
    bool enabledAfter;
  };
  // The cases show a bitmap button of tag 0 being enabled when its name, in any case, begins with
  // btNovo, btAlterar or btExcluir; a shorter prefix, another name, another tag or a plain button
  // stays disabled.
  const Case cases[] = {
      {"btNovo", 0, true, true},    {"BTNOVO2", 0, true, true},    {"btnovoUsuario", 0, true, true},
      {"btAlterar", 0, true, true}, {"btalterarX", 0, true, true}, {"btExcluir", 0, true, true},
      {"btNovo3", 1, true, false},  {"btNov", 0, true, false},     {"btAlter", 0, true, false},
      {"btExclui", 0, true, false}, {"btSalvar", 0, true, false},  {"btNovoSimples", 0, false, false},
  };
  std::vector<QAbstractButton*> buttons;
  for (const Case& c : cases) {
    QAbstractButton* b = c.bitmap ? static_cast<QAbstractButton*>(w.Create<ui::BitBtn>(c.name, &w))
                                  : w.Create<ui::Button>(c.name, &w);
    ui::SetTag(b, c.tag);
    b->setEnabled(false);
    buttons.push_back(b);
  }
  // Buttons of another tag that are enabled stay enabled; the window's own order is what counts,
  // a button owned by something else is not visited.
  auto* otherTag = w.Create<ui::BitBtn>("btNovoOutro", &w);
  ui::SetTag(otherTag, 5);
  auto* pages = w.Create<ui::PageControl>("pg", &w);
  // Created through pages, so it is owned by the page control rather than by w, and the call below
  // leaves it disabled.
  auto* notOwned = pages->Create<ui::BitBtn>("btNovoNaGuia", pages);
  notOwned->setEnabled(false);

  // The tag passed is 0, the tag of every case expected to become enabled.
  ControlarEstadoBotoes(&w, nullptr, 0);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(buttons[i]->isEnabled(), cases[i].enabledAfter);
  }
  EXPECT_TRUE(otherTag->isEnabled());
  EXPECT_FALSE(notOwned->isEnabled());
}

}  // namespace
