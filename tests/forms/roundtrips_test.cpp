// Round trips to the server of the user window's operations, counted by a proxy between the
// program and the test server: a desk far from the server waits for each of them in full. Each
// operation is also checked for what it did, so that a count cannot be met by doing less.

#include <gtest/gtest.h>

#include <QDate>
#include <functional>
#include <memory>

#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "formtest.h"
#include "support/delayproxy.h"
#include "support/dialogs.h"
#include "support/fbserver.h"
#include "support/tempdb.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

class RoundTrips : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer server;
    if (server.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
    const QStringList hostPort = server.host.split('/');
    db_ = std::make_unique<testsupport::TempDatabase>(server.host, server.password);
    for (int code : {10, 20, 30, 40})
      db_->InsertUser(code, QStringLiteral("USUÁRIO %1").arg(code), QStringLiteral("u%1@orvo.com").arg(code));
    db_->Exec(QStringLiteral("ALTER SEQUENCE GEN_USUARIO RESTART WITH 40"));
    proxy_ = std::make_unique<DelayProxy>(hostPort.value(1, QStringLiteral("3050")).toInt(), 0);
    DM = new TDM;
    db_->Configure(*DM->Connection);
    // The data module's connection is the proxy's first.
    DM->Connection->SetParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1/%1").arg(proxy_->Port()));
    DM->Connection->Open();
  }
  void TearDown() override {
    testsupport::CloseUsersWindow();
    delete DM;
    DM = nullptr;
    proxy_.reset();
  }
  // The round trips of the data module's connection while `operation` runs.
  long Trips(const std::function<void()>& operation) {
    const long before = proxy_->RoundTrips(0);
    operation();
    return proxy_->RoundTrips(0) - before;
  }
  static int Shown() { return DM->cdsUsuarioUSU_COD->AsInteger(); }

  std::unique_ptr<testsupport::TempDatabase> db_;
  std::unique_ptr<DelayProxy> proxy_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(RoundTrips, EveryMoveIsOneAndSavesAreFourForAChangeAndFiveForANewUser) {
  // Each statement is prepared once per connection, a round trip of its own the first time: the
  // counts are taken once the window has run each operation before.
  struct Move {
    const char* name;
    ui::BitBtn* TFPadrao::*button;
    int shown;
  };
  const Move moves[] = {{"First", &TFPadrao::btPri, 10},
                        {"Next", &TFPadrao::btProx, 20},
                        {"Next", &TFPadrao::btProx, 30},
                        {"Previous", &TFPadrao::btAnt, 20},
                        {"Last", &TFPadrao::btUlt, 40}};
  TFCadUsuario* f = testsupport::OpenUsersWindow();
  for (const Move& m : moves) ui::Click(f->*m.button);
  testsupport::CloseUsersWindow();

  EXPECT_EQ(Trips([&] { f = testsupport::OpenUsersWindow(); }), 1) << "opening on the last user";
  ASSERT_EQ(Shown(), 40);
  EXPECT_EQ(formtest::NavState(f), "PA--");
  for (const Move& m : moves) {
    EXPECT_EQ(Trips([&] { ui::Click(f->*m.button); }), 1) << m.name;
    EXPECT_EQ(Shown(), m.shown) << m.name;
  }
  // A user another desk created is reached at once; a Next past the end leaves the record.
  db_->InsertUser(50, QStringLiteral("OUTRA MESA"), QStringLiteral("outra@orvo.com"));
  EXPECT_EQ(Trips([&] { ui::Click(f->btProx); }), 1);
  EXPECT_EQ(Shown(), 50);
  EXPECT_EQ(Trips([&] { ui::Click(f->btProx); }), 1);
  EXPECT_EQ(Shown(), 50);
  EXPECT_EQ(formtest::NavState(f), "PA--");

  // Change and Save: the transaction's start, the e-mail check, the update that gives the row
  // back, the commit. An update's text depends on which columns change and which were null: the
  // count is taken once the two saves before it have prepared what a save of this kind runs.
  auto changeAndSave = [&](const QString& login) {
    f->btAlterarClick();
    DM->cdsUsuarioUSU_USUARIO->SetAsString(login);
    f->btSalvarClick();
  };
  changeAndSave(QStringLiteral("PRIMEIRA"));
  changeAndSave(QStringLiteral("SEGUNDA"));
  EXPECT_LE(Trips([&] { changeAndSave(QStringLiteral("MUDADO")); }), 4);
  EXPECT_EQ(db_->Scalar(QStringLiteral("select USU_USUARIO from USUARIO where USU_COD = 50")).toString(),
            QStringLiteral("MUDADO"));
  EXPECT_EQ(DM->cdsUsuarioUSU_USUARIO->AsString(), QStringLiteral("MUDADO"));
  EXPECT_EQ(DM->cdsUsuarioUSU_DTATU->AsDate(), QDate::currentDate())
      << "the saved record is not shown as stored";

  // New (the transaction's start and the code from the generator), then Save: the e-mail check,
  // the duplicate-key check, the insert that gives the row back, the commit, the move to the last
  // user.
  db_->Exec(QStringLiteral("ALTER SEQUENCE GEN_USUARIO RESTART WITH 50"));
  auto type = [&](const QString& name) {
    f->btNovoClick();
    DM->cdsUsuarioUSU_NOME->SetAsString(name);
    DM->cdsUsuarioUSU_EMAIL->SetAsString(name.toLower() + QStringLiteral("@orvo.com"));
    DM->cdsUsuarioUSU_PAINEL->SetAsString(QStringLiteral("USER"));
    return Shown();
  };
  type(QStringLiteral("PRIMEIRO"));
  f->btSalvarClick();
  const int code = type(QStringLiteral("NOVO"));
  EXPECT_LE(Trips([&] { f->btSalvarClick(); }), 5);
  EXPECT_EQ(db_->Scalar(QStringLiteral("select USU_NOME from USUARIO where USU_COD = ?"), {code}).toString(),
            QStringLiteral("NOVO"));
  EXPECT_EQ(code, 52);
  EXPECT_EQ(Shown(), code);
  EXPECT_EQ(formtest::NavState(f), "PA--");
  EXPECT_EQ(dialogs_.Count(), 0) << dialogs_.Texts().join('\n').toStdString();
}

}  // namespace
