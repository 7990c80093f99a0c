/*
 * Checks ui::Guard, which runs a callable and turns what escapes it into at most one error dialog:
 * a silent abort or a normal return shows nothing, while orvo errors, database errors and standard
 * exceptions show their own message and anything else shows a fixed text. Dialogs are captured by
 * ScriptedDialogs or by a provider installed with SetDialogProvider. Later tests show that button
 * clicks and menu items pass through Guard, while calling Click() from code lets an abort
 * propagate to the caller.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>
#include <vector>

#include "platform/error.h"
#include "platform/ui/ui.h"
#include "support/dialogs.h"

namespace {

using testsupport::ScriptedDialogs;

TEST(Guard, SilentAbortShowsNothingAndOtherFailuresAreReported) {
  struct Case {
    const char* name;
    std::function<void()> fn;
    const char* shown;  // nullptr: nothing shown
  };
  const Case cases[] = {
      {"abort", [] { orvo::Abort(); }, nullptr},
      {"normal end", [] {}, nullptr},
      {"orvo error", [] { throw orvo::Error("Falhou a gravação"); }, "Falhou a gravação"},
      {"database error", [] { throw orvo::DatabaseError("violation of PRIMARY KEY", "335544665"); },
       "violation of PRIMARY KEY"},
      {"std exception", [] { throw std::runtime_error("fora da faixa"); }, "fora da faixa"},
      {"unknown", [] { throw 42; }, "Ocorreu um erro inesperado."},
  };
  for (const Case& c : cases) {
    // Tags any failing expectation with the case name, since every case runs in the same test.
    SCOPED_TRACE(c.name);
    // Made fresh for each case, so Count() covers only that case's dialogs.
    ScriptedDialogs dialogs;
    if (c.shown) dialogs.ExpectMessage();
    ui::Guard(c.fn);  // returns: the program goes on
    if (c.shown) {
      ASSERT_EQ(dialogs.Count(), 1);
      EXPECT_EQ(dialogs.Last().kind, ui::MsgDlgType::mtError);
      EXPECT_EQ(dialogs.Last().buttons, ui::MsgDlgButtons::mbOK);
      EXPECT_EQ(dialogs.Last().text, QString::fromUtf8(c.shown));
    } else {
      EXPECT_EQ(dialogs.Count(), 0);
    }
  }
}

// A global, because a QtMessageHandler is a plain function pointer and cannot capture local state.
QStringList warnings;
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) warnings << text;
}

TEST(Guard, AReportThatFailsItselfIsLoggedAndTheNextFailureIsReportedAgain) {
  // Records each request and then throws, so the report itself fails inside Guard.
  struct Throwing : ui::DialogProvider {
    std::vector<ui::MessageRequest> asked;
    int Message(const ui::MessageRequest& request) override {
      asked.push_back(request);
      throw std::runtime_error("sem tela");
    }
    bool Input(const QString&, const QString&, QString&) override { return false; }
  } provider;
  // Cleared because the global keeps its contents across tests.
  warnings.clear();
  const QtMessageHandler previousHandler = qInstallMessageHandler(KeepWarning);
  ui::DialogProvider* previous = ui::SetDialogProvider(&provider);
  ui::Guard([] { throw orvo::Error("Falhou a gravação"); });  // a failure escaping it would end the program
  // Restored before any ASSERT, because a failing ASSERT returns from the test and would otherwise
  // leave this provider and handler installed.
  ui::SetDialogProvider(previous);
  qInstallMessageHandler(previousHandler);

  ASSERT_EQ(provider.asked.size(), 1u);
  EXPECT_EQ(provider.asked[0].kind, ui::MsgDlgType::mtError);
  EXPECT_EQ(provider.asked[0].text, "Falhou a gravação");
  EXPECT_EQ(warnings, QStringList{"orvo: failed to report an error"});

  // A failed report must not stop later failures from being shown: a new provider gets the next
  // error.
  ScriptedDialogs dialogs;
  dialogs.ExpectMessage();
  ui::Guard([] { throw orvo::Error("De novo"); });
  EXPECT_EQ(dialogs.Last().text, "De novo");
}

TEST(Guard, ButtonClicksAndMenuItemsRunThroughIt) {
  ScriptedDialogs dialogs;
  ui::Form form;
  auto* bt = form.Create<ui::BitBtn>("btSalvar", &form);
  int runs = 0;
  bt->OnClick([&] {
    ++runs;
    throw orvo::Error("Registro já cadastrado!");
  });
  dialogs.ExpectMessage();
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(dialogs.Last().text, "Registro já cadastrado!");

  // Replacing the handler keeps the same button; an abort raised by a click leaves the count at
  // one.
  bt->OnClick([&] {
    ++runs;
    orvo::Abort();
  });
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(dialogs.Count(), 1);  // the abort showed nothing

  auto* item = form.Create<ui::MenuItem>("Salvar1", &form);
  item->OnClick([] { throw std::runtime_error("falha no menu"); });
  dialogs.ExpectMessage();
  // Triggering from code still routes the exception through Guard, unlike Click() below.
  item->trigger();
  EXPECT_EQ(dialogs.Last().text, "falha no menu");
}

TEST(Guard, CodeThatClicksAButtonRunsItsHandlerDirectly) {
  ScriptedDialogs dialogs;
  ui::Form form;
  auto* btUlt = form.Create<ui::BitBtn>("btUlt", &form);
  int runs = 0;
  btUlt->OnClick([&] {
    ++runs;
    orvo::Abort();
  });
  btUlt->setEnabled(false);
  QTest::mouseClick(btUlt, Qt::LeftButton);  // the operator cannot click a disabled button
  EXPECT_EQ(runs, 0);
  // ... but code can, and the abort ends the calling handler too.
  EXPECT_THROW(btUlt->Click(), orvo::SilentAbort);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(dialogs.Count(), 0);
}

}  // namespace
