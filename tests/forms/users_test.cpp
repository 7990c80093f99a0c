/*
 * Drives the user registration window with simulated keys and clicks against a test database, then
 * checks both the widgets and the stored USUARIO rows. The fixture can seed two users and restart
 * GEN_USUARIO so the next generated code is predictable. It opens the window through the support
 * helpers and closes it again in TearDown. The helpers Fill and TypeNewUser act only on the
 * focused control and rely on Enter moving the focus forward, so they must be called in the
 * window's focus order. Edit mode is read from the hidden search panel, and most tests also expect
 * the database transaction to be active exactly while the window edits.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTest>

#include "app/UPrinc.h"
#include "common/UFuncaoForms.h"
#include "forms/users/UCadUsuario.h"
#include "formtest.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

using formtest::NavState;
using formtest::TabChain;

// The user window opened as the main window opens it, shown and active, driven by keys.
class UserWindowTest : public formtest::FormTest {
 protected:
  void TearDown() override {
    // The window is closed before the base teardown, so no test leaves it open for the next one.
    testsupport::CloseUsersWindow();
    FormTest::TearDown();
  }
  // Users 1 "ANA" and 2 "BETO" (created 2020-01-02); the generator continues after them.
  void Seed() {
    db_.InsertUser(1, "ANA", "ana@orvo.com", "ANA");
    db_.InsertUser(2, "BETO", "beto@orvo.com", "BETO");
    // The new users in the tests below get code 3, right after the two seeded rows, so each
    // expected code can be written as a fixed number.
    db_.Exec("ALTER SEQUENCE GEN_USUARIO RESTART WITH 2");
  }
  TFCadUsuario* Open() {
    return testsupport::OpenUsersWindow();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The key goes to whichever control inside the user window holds the focus, so shortcuts
    // arrive the way a real key press would.
    testsupport::PressKeyOnFocus(FCadUsuario, key, mods);
  }
  // Types into the control that has the focus, replacing its text, then Enter.
  void Fill(const QString& text) { testsupport::FillFocused(text); }
  // F2, then name, e-mail, panel (End picks the last item, "USER"), login and password as an
  // operator types them.
  void TypeNewUser(const QString& name, const QString& email) {
    // ASSERT_* only returns from this helper and not from the test, so a failed focus check stops
    // the typing before later Fills reach the wrong controls.
    Key(Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget(), FCadUsuario->dbPadrao);
    Fill(name);
    Fill(email);
    // The two Fills must have moved the focus on to the panel combo. Return after End moves it on
    // again, so the last two Fills reach login and password.
    ASSERT_EQ(QApplication::focusWidget(), FCadUsuario->DBComboBox1);
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    Fill("login");
    Fill("segredo");
  }
  // The window hides its search panel while a record is being added or changed and shows it again
  // when browsing.
  bool InEditMode() { return FCadUsuario->pnPesquisa->isHidden(); }
  int Rows() { return db_.Scalar("select count(*) from USUARIO").toInt(); }
  QVariant Col(const char* column, int code) {
    // The column name is put into the SQL text, so only constant names from these tests are
    // passed; the code is bound as a parameter. A missing row gives an invalid QVariant, which the
    // delete checks rely on.
    return db_.Scalar(QStringLiteral("select %1 from USUARIO where USU_COD = ?").arg(column), {code});
  }
};

TEST_F(UserWindowTest, TheMainTaskWithTheKeyboard) {
  Seed();
  // The settings file goes into the executable directory before the main form is created. Its
  // Database entry points at this test's database file.
  QFile settings(exeDir_.filePath("opcoes.txt"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(QStringLiteral("[CONFIGURACAO]\nDatabase=%1\nDriverID=FB\nCharacterSet=UTF8\n")
                     .arg(db_.path())
                     .toUtf8());
  settings.close();
  TFPrinc* main = nullptr;
  ui::App()->CreateForm(main, false);
  ASSERT_NE(main, nullptr);
  testsupport::ShowActive(main);

  bool ran = false;
  // The callback runs when the next modal window starts, so every check below runs inside the user
  // window's modal loop. The flag ran proves that F12 really opened it.
  testsupport::OnNextModal session([&](QWidget* modal) {
    ran = true;
    ASSERT_EQ(modal, FCadUsuario);
    TFCadUsuario* f = FCadUsuario;
    // The modal window is made active so that key presses sent to the focus reach it and not the
    // main form.
    QApplication::setActiveWindow(f);
    EXPECT_EQ(f->Caption(), "Cadastro de Usuário");
    EXPECT_EQ(f->StatusBar1->Panels(0)->text(), "ID: FCADUSUARIO");
    EXPECT_EQ(f->LabInfo->text(), "2 - BETO");
    EXPECT_EQ(NavState(f), "PA--");

    // New user.
    TypeNewUser("maria da silva", "MARIA@ORVO.COM");
    // The address was typed in capitals and shows in lower case, because the e-mail edit lowers
    // what it receives.
    EXPECT_EQ(f->DBEdit3->text(), "maria@orvo.com");
    // F4 saves: the window goes back to browsing, the transaction is no longer active, and exactly
    // one row is added.
    Key(Qt::Key_F4);
    EXPECT_FALSE(InEditMode());
    EXPECT_FALSE(DM->Transaction->Active());
    ASSERT_EQ(Rows(), 3);
    // Name, login and password are stored upper-cased. The status is stored as SIM, and both dates
    // are set to today.
    EXPECT_EQ(Col("USU_NOME", 3).toString(), "MARIA DA SILVA");
    EXPECT_EQ(Col("USU_EMAIL", 3).toString(), "maria@orvo.com");
    EXPECT_EQ(Col("USU_PAINEL", 3).toString(), "USER");
    EXPECT_EQ(Col("USU_USUARIO", 3).toString(), "LOGIN");
    EXPECT_EQ(Col("USU_SENHA", 3).toString(), "SEGREDO");
    EXPECT_EQ(Col("USU_STATUS", 3).toString(), "SIM");
    EXPECT_EQ(Col("USU_DTCRIA", 3).toDate(), QDate::currentDate());
    EXPECT_EQ(Col("USU_DTATU", 3).toDate(), QDate::currentDate());
    EXPECT_EQ(f->LabInfo->text(), "3 - MARIA DA SILVA");
    EXPECT_EQ(NavState(f), "PA--");
    EXPECT_EQ(f->DBText1->text(), QDate::currentDate().toString("dd/MM/yyyy"));

    // Change the user before it.
    QTest::mouseClick(f->btAnt, Qt::LeftButton);
    // The previous-record button moves from the new row 3 back to user 2.
    EXPECT_EQ(f->LabInfo->text(), "2 - BETO");
    // F3 edits the current record with the focus on the name edit, so the Fill replaces only the
    // name. The creation date keeps its seeded value, while the update date becomes today.
    Key(Qt::Key_F3);
    EXPECT_TRUE(InEditMode());
    Fill("roberto");
    Key(Qt::Key_F4);
    EXPECT_FALSE(InEditMode());
    EXPECT_EQ(Col("USU_NOME", 2).toString(), "ROBERTO");
    EXPECT_EQ(Col("USU_DTATU", 2).toDate(), QDate::currentDate());
    EXPECT_EQ(Col("USU_DTCRIA", 2).toDate(), QDate(2020, 1, 2));
    EXPECT_EQ(f->LabInfo->text(), "2 - ROBERTO");

    // Delete it.
    dialogs_.ExpectMessage(ui::mrYes);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs_.Last().text, QString("Tem certeza que deseja excluir o registro?"));
    EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtConfirmation);
    EXPECT_EQ(dialogs_.Last().buttons, ui::MsgDlgButtons::mbYesNo);
    EXPECT_FALSE(Col("USU_COD", 2).isValid());
    EXPECT_EQ(f->LabInfo->text(), "3 - MARIA DA SILVA");

    // Escape in browse mode closes the window and ends its modal run, which lets the F12 key click
    // below return.
    Key(Qt::Key_Escape);
  });
  QTest::keyClick(main, Qt::Key_F12);
  EXPECT_TRUE(ran);
  EXPECT_EQ(FCadUsuario, nullptr);  // freed when its modal run ended
  // The delete confirmation was the only dialog in the whole session.
  EXPECT_EQ(dialogs_.Count(), 1);
  delete main;
}

// Each case prepares its own data and keys, and the loop then checks the messages, the mode, the
// transaction and the row count. The loop also resets the window, dialogs, table and generator
// before the next case.
TEST_F(UserWindowTest, Refusals) {
  struct Case {
    const char* name;
    std::function<void()> prepare;      // database and keys before the check
    std::vector<const char*> messages;  // in order; empty: none
    bool editMode;                      // mode afterwards
    int rows;                           // rows afterwards
  };
  // The action is returned and not run, so a case can set its dialog expectation first and call it
  // later, or use it directly as its prepare step.
  auto newUser = [this](const char* name, const char* email) {
    return [=, this] {
      Seed();
      Open();
      TypeNewUser(name, email);
      Key(Qt::Key_F4);
    };
  };
  const Case cases[] = {
      {"code 0 cannot be changed",
       [&] {
         // The user with code 0 is refused for changes. F3 shows the message and leaves the window
         // in browse mode with the one row.
         db_.InsertUser(0, "ADMIN", "admin@orvo.com");
         Open();
         dialogs_.ExpectMessage();
         Key(Qt::Key_F3);
       },
       {"Não é permitido alterar este registro."},
       false,
       1},
      {"code 0 cannot be deleted",
       [&] {
         db_.InsertUser(0, "ADMIN", "admin@orvo.com");
         Open();
         dialogs_.ExpectMessage();
         Key(Qt::Key_Delete, Qt::ControlModifier);
       },
       {"Não é permitido excluir este registro."},
       false,
       1},
      {"change and delete on an empty table end silently",
       [&] {
         // With no rows at all, F3 and Ctrl+Delete show no message and start no edit.
         Open();
         Key(Qt::Key_F3);
         Key(Qt::Key_Delete, Qt::ControlModifier);
       },
       {},
       false,
       0},
      {"empty name",
       [&] {
         // The expectation is set before the save that raises the message. The streamed object
         // name reports which control took the focus if the check fails.
         dialogs_.ExpectMessage();
         newUser("", "nova@orvo.com")();
         EXPECT_EQ(QApplication::focusWidget(), FCadUsuario->dbPadrao)
             << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                             : "none");
       },
       {"O Campo \"Nome\" deve ser preenchido!"},
       true,
       2},
      {"blanks in a required field pass", newUser("   ", "nova@orvo.com"), {}, false, 3},
      {"invalid e-mail",
       [&] {
         // The window's own e-mail validation refuses the address with a warning, and the focus
         // goes back to the e-mail edit.
         dialogs_.ExpectMessage();
         newUser("NOVA", "nova@x.com")();
         EXPECT_EQ(QApplication::focusWidget(), FCadUsuario->DBEdit3);
         EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtWarning);
       },
       {"E-mail informado é inválido!"},
       true,
       2},
      {"e-mail of another user, new user",
       [&] {
         dialogs_.ExpectMessage();
         // The capitals reach the field lowered by the e-mail edit, so the address matches the one
         // stored for user 1. The new user is refused while the two seeded rows stay.
         newUser("NOVA", "ANA@orvo.com")();
         EXPECT_EQ(QApplication::focusWidget(), FCadUsuario->DBEdit3);
       },
       {"Já existe um usuário cadastrado com o e-mail informado!"},
       true,
       2},
      {"e-mail of another user, changed user",
       [&] {
         Seed();
         Open();
         Key(Qt::Key_F3);
         Key(Qt::Key_Return);  // to the e-mail edit
         // The duplicate check also runs when a user is changed. User 1's address typed for user 2
         // is refused, and the edit stays open.
         dialogs_.ExpectMessage();
         Fill("ana@orvo.com");
         Key(Qt::Key_F4);
       },
       {"Já existe um usuário cadastrado com o e-mail informado!"},
       true,
       2},
      {"unchanged own e-mail saves",
       [&] {
         // User 2 keeps its own address, and saving must not count that address as a duplicate of
         // itself.
         Seed();
         Open();
         Key(Qt::Key_F3);
         Fill("BETO SOUZA");
         Key(Qt::Key_F4);
         EXPECT_EQ(Col("USU_NOME", 2).toString(), "BETO SOUZA");
       },
       {},
       false,
       2},
      {"generated code already stored",
       [&] {
         dialogs_.ExpectMessage();
         // Row 3 is stored by hand, while the generator, restarted by Seed, still hands out 3
         // next. The new user's code therefore collides, the window reports it, and it stays in
         // edit mode.
         db_.InsertUser(3, "CARLA", "carla@orvo.com");
         newUser("NOVA", "nova@orvo.com")();
       },
       {"Registro já cadastrado!"},
       true,
       3},
      {"delete answered No",
       [&] {
         Seed();
         Open();
         // Answering No leaves the row and the display as they were, and the confirmation is the
         // one message.
         dialogs_.ExpectMessage(ui::mrNo);
         Key(Qt::Key_Delete, Qt::ControlModifier);
         EXPECT_EQ(FCadUsuario->LabInfo->text(), "2 - BETO");
       },
       {"Tem certeza que deseja excluir o registro?"},
       false,
       2},
      {"required field whose control cannot take the focus",
       [&] {
         Seed();
         Open();
         Key(Qt::Key_F2);
         Fill("NOVA");
         // With the e-mail edit disabled, the field stays empty and cannot take the focus. The
         // required-field message must still appear, and the window stays in edit mode.
         FCadUsuario->DBEdit3->setEnabled(false);
         dialogs_.ExpectMessage();
         Key(Qt::Key_F4);
       },
       {"O Campo \"E-mail\" deve ser preenchido!"},
       true,
       2},
  };
  // The cases share one fixture and run in sequence, so each must leave behind no window, dialog,
  // row or generator state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    QStringList expected;
    for (const char* m : c.messages) expected << QString::fromUtf8(m);
    EXPECT_EQ(dialogs_.Texts(), expected);
    EXPECT_EQ(InEditMode(), c.editMode);
    EXPECT_EQ(DM->Transaction->Active(), c.editMode);
    EXPECT_EQ(Rows(), c.rows);
    // Back to a clean slate for the next case.
    if (c.editMode) Key(Qt::Key_F5);
    EXPECT_FALSE(InEditMode());
    // Closing the dataset and destroying the form lets the next case's Open build the window
    // afresh.
    FCadUsuario->QUPai->Close();
    DestruirForm(FCadUsuario);
    dialogs_.Clear();
    // Emptying the table and restarting the generator give every case the same start. Cases that
    // need the two users call Seed themselves.
    db_.Exec("delete from USUARIO");
    db_.Exec("ALTER SEQUENCE GEN_USUARIO RESTART WITH 0");
  }
}

// The database refuses a save that the window's own checks let through: another desk holds a
// change that gives user 1 the address typed here (not committed, so the e-mail check cannot see
// it), and the write may not wait for it. What was typed stays to be corrected and saved.
TEST_F(UserWindowTest, AfterASaveTheDatabaseRefusedTheTypingStaysAndACorrectionIsWritten) {
  Seed();
  // The connection is closed and reopened around SetParam, so the connection the window uses runs
  // with LockTimeout 0.
  DM->Connection->Close();
  DM->Connection->SetParam("LockTimeout", "0");
  DM->Connection->Open();
  struct Case {
    const char* name;
    bool newUser;
    int code;
    const char* correction;
  };
  const Case cases[] = {{"changed user", false, 2, "beto.silva@orvo.com"},
                        {"new user", true, 3, "clara@orvo.com"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFCadUsuario* f = Open();
    if (c.newUser) {
      TypeNewUser("CLARA", "mesmo@orvo.com");
    } else {
      Key(Qt::Key_F3);
      Fill("BETO SILVA");
      Fill("mesmo@orvo.com");
    }
    const QString name = c.newUser ? "CLARA" : "BETO SILVA";
    // This count is taken before the failing save, to prove later that the save wrote nothing.
    const int rows = Rows();
    // A second connection updates user 1 in a transaction left open. Its uncommitted row keeps the
    // conflict in place until the Commit below.
    auto desk = db_.Connect();
    db::Transaction holding;
    holding.SetConnection(desk.get());
    holding.StartTransaction();
    desk->Execute("update USUARIO set USU_EMAIL = 'mesmo@orvo.com' where USU_COD = 1", {});

    dialogs_.ExpectMessage();
    Key(Qt::Key_F4);
    // There is exactly one message: the fixed prefix, a carriage return, then the driver's error
    // text.
    ASSERT_EQ(dialogs_.Count(), 1);
    EXPECT_TRUE(dialogs_.Last().text.startsWith("Não foi possível gravar o registro!\rErro: "))
        << dialogs_.Last().text.toStdString();
    EXPECT_TRUE(InEditMode());
    // The code, name, e-mail and, for a new user, the panel and login still show as typed, so
    // nothing has to be typed again.
    EXPECT_EQ(f->DBEdit2->text(), QString::number(c.code));
    EXPECT_EQ(f->dbPadrao->text(), name);
    EXPECT_EQ(f->DBEdit3->text(), "mesmo@orvo.com");
    if (c.newUser) {
      EXPECT_EQ(f->DBComboBox1->currentText(), "USER");
      EXPECT_EQ(f->DBEdit4->text(), "LOGIN");
    }
    EXPECT_EQ(Rows(), rows);
    // The row at this code does not hold the new name yet, so the refused save wrote nothing.
    EXPECT_NE(Col("USU_NOME", c.code).toString(), name);

    // The other desk's change goes in; the operator gives this user another address.
    holding.Commit();
    // Fill acts on the focused control, so the e-mail edit is focused first.
    f->DBEdit3->setFocus();
    Fill(c.correction);
    Key(Qt::Key_F4);
    // The count staying at one means the corrected save showed no further message.
    EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
    EXPECT_FALSE(InEditMode());
    EXPECT_EQ(Rows(), c.newUser ? rows + 1 : rows);
    EXPECT_EQ(Col("USU_NOME", c.code).toString(), name);
    EXPECT_EQ(Col("USU_EMAIL", c.code).toString(), c.correction);
    // The other desk's committed change to user 1 stays in place.
    EXPECT_EQ(Col("USU_EMAIL", 1).toString(), "mesmo@orvo.com");
    EXPECT_EQ(f->LabInfo->text(), QStringLiteral("%1 - %2").arg(c.code).arg(name));

    // The window is closed and user 1's address restored, so the next case starts from the seeded
    // data.
    testsupport::CloseUsersWindow();
    dialogs_.Clear();
    db_.Exec("update USUARIO set USU_EMAIL = 'ana@orvo.com' where USU_COD = 1");
  }
}

// After a save the focus waits on "Novo", so that the next record starts from the keyboard.
TEST_F(UserWindowTest, AfterASaveEnterOrSpaceOnTheFocusStartsTheNextRecord) {
  Seed();
  TFCadUsuario* f = Open();
  // Both keys run the same steps: save a change, then press the key while the New button holds the
  // focus.
  for (int key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Space");
    Key(Qt::Key_F3);
    Fill(key == Qt::Key_Return ? "BETO ENTER" : "BETO ESPACO");
    Key(Qt::Key_F4);
    ASSERT_FALSE(InEditMode());
    EXPECT_EQ(QApplication::focusWidget(), f->btNovo);

    Key(key);
    EXPECT_TRUE(InEditMode());
    // The dataset state shows that the key started an insert, not an edit of the current row.
    EXPECT_EQ(DM->cdsUsuario->state(), db::DataSet::State::Insert);
    EXPECT_EQ(QApplication::focusWidget(), f->dbPadrao);
    // F5 cancels the new record, so the next pass starts again in browse mode.
    Key(Qt::Key_F5);
  }
  EXPECT_EQ(dialogs_.Count(), 0);
}

TEST_F(UserWindowTest, ARefusedDeletionIsReportedWithACarriageReturn) {
  Seed();
  Open();
  // The row is changed directly in the database after the window loaded it, and the window's
  // delete is then refused.
  db_.Exec("update USUARIO set USU_NOME = 'OUTRO' where USU_COD = 2");
  // Two scripted answers: Yes to the confirmation, then an acknowledgement of the error message.
  dialogs_.ExpectMessage(ui::mrYes);
  dialogs_.ExpectMessage();
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.Count(), 2);
  const QString text = dialogs_.Last().text;
  EXPECT_TRUE(text.startsWith("Ocorreu um erro ao tentar excluir o registro!\rErro: ")) << text.toStdString();
  // The message separates its lines with a carriage return only, with no line feed.
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(FCadUsuario->LabInfo->text(), "2 - BETO");
  // The dataset still holds the record after the failed delete.
  EXPECT_FALSE(FCadUsuario->QUPai->IsEmpty());
}

TEST_F(UserWindowTest, DeletingTheLastRecordLeavesAnEmptyWindowThatStillNamesIt) {
  db_.InsertUser(7, "SETE", "sete@orvo.com");
  Open();
  dialogs_.ExpectMessage(ui::mrYes);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Rows(), 0);
  // The dataset is empty, while the info label still shows the record that was just deleted.
  EXPECT_TRUE(FCadUsuario->QUPai->IsEmpty());
  EXPECT_EQ(FCadUsuario->LabInfo->text(), "7 - SETE");
  // Change and Delete on the empty window end silently.
  Key(Qt::Key_F3);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  // The delete confirmation stays the only message.
  EXPECT_EQ(dialogs_.Count(), 1);
  EXPECT_FALSE(InEditMode());
}

TEST_F(UserWindowTest, CancelAfterNewOrChangeLeavesTheTableAsItWas) {
  Seed();
  Open();
  // The table's codes, names and addresses joined into one string, to compare after both cancels.
  const QString before =
      db_.Scalar("select list(USU_COD || USU_NOME || USU_EMAIL, ';') from USUARIO").toString();
  TypeNewUser("DESISTO", "desisto@orvo.com");
  // F5 cancels the insert, and the window goes back to browsing user 2.
  Key(Qt::Key_F5);
  EXPECT_FALSE(InEditMode());
  Key(Qt::Key_F3);
  Fill("NAO SALVO");
  Key(Qt::Key_F5);
  EXPECT_FALSE(InEditMode());
  EXPECT_FALSE(DM->Transaction->Active());
  EXPECT_EQ(db_.Scalar("select list(USU_COD || USU_NOME || USU_EMAIL, ';') from USUARIO").toString(), before);
  // The e-mail edit shows user 2's stored address again, not anything typed during the cancelled
  // edits.
  EXPECT_EQ(FCadUsuario->DBEdit3->text(), "beto@orvo.com");
  EXPECT_EQ(GerarID("GEN_USUARIO"), "4");  // the cancelled new user took 3

  // After a cancelled change, New and Save still take the new-record path.
  TypeNewUser("NOVO", "novo@orvo.com");
  Key(Qt::Key_F4);
  // The new user gets 5, the generator value after the 4 that GerarID read above.
  EXPECT_EQ(FCadUsuario->LabInfo->text(), "5 - NOVO");
  EXPECT_EQ(NavState(FCadUsuario), "PA--");
}

TEST_F(UserWindowTest, TwoDesksSavingTheSameAddressAtOnce) {
  Seed();
  Open();
  TypeNewUser("PRIMEIRA", "mesmo@orvo.com");
  // Another desk saves the same address after this one started but before it saves: the e-mail
  // check, made in a read-committed transaction, sees it.
  db_.InsertUser(40, "SEGUNDA", "mesmo@orvo.com");
  // The address is refused as already in use. The window stays in edit mode, and only the three
  // committed rows exist.
  dialogs_.ExpectMessage();
  Key(Qt::Key_F4);
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_EQ(dialogs_.Last().text, "Já existe um usuário cadastrado com o e-mail informado!");
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(Rows(), 3);

  // The operator corrects the address and saves; nothing typed was lost.
  FCadUsuario->DBEdit3->setFocus();
  Fill("outro@orvo.com");
  Key(Qt::Key_F4);
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(Rows(), 4);
  // The corrected save keeps the name and login typed before the refusal, and the new user still
  // gets code 3.
  EXPECT_EQ(Col("USU_NOME", 3).toString(), "PRIMEIRA");
  EXPECT_EQ(Col("USU_EMAIL", 3).toString(), "outro@orvo.com");
  EXPECT_EQ(Col("USU_USUARIO", 3).toString(), "LOGIN");
}

TEST_F(UserWindowTest, AQuoteInTheAddressIsDataNotSql) {
  Seed();
  Open();
  // The quote must arrive in the column unchanged, and the save must end normally.
  TypeNewUser("ASPAS", "o'brien@orvo.com");
  Key(Qt::Key_F4);
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(Col("USU_EMAIL", 3).toString(), "o'brien@orvo.com");
}

TEST_F(UserWindowTest, KeysOfTheOtherModeDoNothing) {
  Seed();
  Open();
  const QString shown = FCadUsuario->LabInfo->text();
  // Browse mode: Save and Cancel are not there.
  for (int key : {Qt::Key_F4, Qt::Key_F5}) Key(key);
  EXPECT_FALSE(InEditMode());
  EXPECT_FALSE(DM->Transaction->Active());
  // Edit mode: New, Change, Delete and Close are not there; the change goes on.
  Key(Qt::Key_F3);
  ASSERT_TRUE(InEditMode());
  // keyClicks appends to the name without replacing it, so the text becomes the stored name
  // followed by " X".
  QTest::keyClicks(FCadUsuario->dbPadrao, " X");
  Key(Qt::Key_F2);
  Key(Qt::Key_F3);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  // Escape closed the window while browsing in the first test, but during an edit the window must
  // stay open.
  Key(Qt::Key_Escape);
  EXPECT_TRUE(FCadUsuario->isVisible());
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(DM->cdsUsuario->state(), db::DataSet::State::Edit);
  EXPECT_EQ(FCadUsuario->dbPadrao->text(), "BETO X");
  EXPECT_EQ(dialogs_.Count(), 0);
  // F5 discards the appended text, and the label shows again what it showed before the edit.
  Key(Qt::Key_F5);
  EXPECT_EQ(FCadUsuario->LabInfo->text(), shown);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(UserWindowTest, TheActiveBoxAndTheDatesFollowWhatIsSaved) {
  Seed();
  TFCadUsuario* f = Open();
  EXPECT_TRUE(f->DBCheckBox1->isChecked());
  EXPECT_EQ(f->DBText1->text(), "02/01/2020");
  // The seeded user has no update date, so this text starts empty.
  EXPECT_EQ(f->DBText2->text(), "");
  // The first pass unticks the box and stores NÃO, and the second ticks it again and stores SIM.
  // The creation date stays, and the update date becomes today.
  for (const char* stored : {"NÃO", "SIM"}) {
    SCOPED_TRACE(stored);
    Key(Qt::Key_F3);
    QTest::mouseClick(f->DBCheckBox1, Qt::LeftButton);
    Key(Qt::Key_F4);
    EXPECT_FALSE(InEditMode());
    EXPECT_EQ(Col("USU_STATUS", 2).toString(), QString::fromUtf8(stored));
    EXPECT_EQ(f->DBCheckBox1->isChecked(), stored == std::string("SIM"));
    EXPECT_EQ(f->DBText1->text(), "02/01/2020");
    EXPECT_EQ(f->DBText2->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  }
}

TEST_F(UserWindowTest, LayoutLabelsRenameCaptionsButNeverPutDataOnScreen) {
  Seed();
  // The layout file gives new texts for labels, a button and a tab, and also for data-bound
  // controls. Only the captions may change.
  WriteLayout("FCadUsuario",
              "[LABELS]\n"
              "Label6=Correio:\n"
              "btNovo=Incluir\n"
              "tsDadosGerais=Geral\n"
              "dbPadrao=NOME FALSO\n"
              "DBEdit3=falso@orvo.com\n"
              "DBEdit2=999\n"
              "DBEdit4=LOGIN FALSO\n"
              "DBEdit1=SENHA\n"
              "DBText1=01/01/1900\n"
              "DBCheckBox1=Marcado\n");
  TFCadUsuario* f = Open();
  EXPECT_EQ(f->Label6->text(), "Correio:");
  EXPECT_EQ(f->btNovo->text(), "Incluir");
  EXPECT_EQ(f->tsDadosGerais->Caption(), "Geral");
  // What the record holds, not what the file says.
  EXPECT_EQ(f->dbPadrao->text(), "BETO");
  EXPECT_EQ(f->DBEdit3->text(), "beto@orvo.com");
  EXPECT_EQ(f->DBEdit2->text(), "2");
  EXPECT_EQ(f->DBEdit4->text(), "BETO");
  // The seeded user has no password, so the edit stays empty even though the file names a text for
  // it.
  EXPECT_EQ(f->DBEdit1->text(), "");
  EXPECT_EQ(f->DBText1->text(), "02/01/2020");
  EXPECT_EQ(f->DBCheckBox1->text(), "Ativo");

  // A change saved without typing stores what the record held.
  Key(Qt::Key_F3);
  Key(Qt::Key_F4);
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(dialogs_.Count(), 0);
  EXPECT_EQ(Col("USU_NOME", 2).toString(), "BETO");
  EXPECT_EQ(Col("USU_EMAIL", 2).toString(), "beto@orvo.com");
  EXPECT_EQ(Col("USU_USUARIO", 2).toString(), "BETO");
  EXPECT_TRUE(Col("USU_SENHA", 2).isNull());
}

TEST_F(UserWindowTest, DesignOfTheWindow) {
  TFCadUsuario* f = Open();
  EXPECT_EQ(f->Caption(), "Cadastro de Usuário");

  // The controls added on "Dados Gerais", each bound to the users' data source.
  enum Setting { None, Disabled, Items, Password, Check };
  struct Control {
    const char* name;
    const char* field;
    const char* label;  // its label control, or nullptr
    const char* caption;
    QPoint labelAt;
    QRect place;
    ui::CharCase charCase;
    Setting setting;
  };
  using CC = ui::CharCase;
  const Control controls[] = {
      {"DBEdit2", "USU_COD", "Label1", "Código:", {11, 9}, {11, 27, 77, 24}, CC::UpperCase, Disabled},
      {"dbPadrao", "USU_NOME", "Label5", "Nome:", {100, 9}, {100, 27, 418, 24}, CC::UpperCase, None},
      {"DBEdit3", "USU_EMAIL", "Label6", "E-mail:", {11, 57}, {11, 74, 374, 24}, CC::LowerCase, None},
      {"DBComboBox1", "USU_PAINEL", "Label8", "Painel:", {403, 57}, {403, 74, 115, 24}, CC::Normal, Items},
      {"DBEdit4", "USU_USUARIO", "Label7", "Usuário:", {11, 101}, {11, 120, 174, 24}, CC::UpperCase, None},
      {"DBEdit1", "USU_SENHA", "Label2", "Senha:", {203, 101}, {202, 120, 150, 24}, CC::UpperCase, Password},
      {"DBCheckBox1", "USU_STATUS", nullptr, "Ativo", {}, {465, 134, 53, 17}, CC::Normal, Check},
  };
  // The widgets are collected in table order, to compare against the tab chain.
  QList<QWidget*> order;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = qobject_cast<QWidget*>(f->FindComponent(c.name));
    ASSERT_NE(w, nullptr);
    order << w;
    EXPECT_EQ(w->parentWidget(), f->tsDadosGerais);
    EXPECT_EQ(w->geometry(), c.place);
    auto* data = dynamic_cast<ui::DataControl*>(w);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DataSource(), DM->dsUsuario);
    EXPECT_EQ(data->DataField(), c.field);
    // isEnabledTo judges the control relative to the tab page, so only its own state and that of
    // parents below the page count.
    EXPECT_EQ(w->isEnabledTo(f->tsDadosGerais), c.setting != Disabled);
    if (auto* edit = qobject_cast<ui::DBEdit*>(w)) {
      EXPECT_EQ(edit->CharCase(), c.charCase);
      EXPECT_EQ(edit->font().family(), "Arial");
      EXPECT_FALSE(edit->font().bold());
      EXPECT_EQ(edit->font().pixelSize(), 13);
      EXPECT_EQ(edit->echoMode(), c.setting == Password ? QLineEdit::Password : QLineEdit::Normal);
      if (c.setting == Password) {
        // The password edit echoes asterisks and is painted with the button-face colour.
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '*');
        EXPECT_EQ(testsupport::Background(edit), ui::clBtnFace);
      }
    }
    if (c.label) {
      auto* label = qobject_cast<ui::Label*>(f->FindComponent(c.label));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->parentWidget(), f->tsDadosGerais);
      EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
      EXPECT_EQ(label->pos(), c.labelAt);
      EXPECT_TRUE(label->font().bold());
      EXPECT_EQ(label->font().family(), c.setting == Password ? "MS Sans Serif" : "Arial");
      EXPECT_EQ(label->font().pixelSize(), 13);
    } else {
      // The check box has no separate label, so its own text is the caption.
      EXPECT_EQ(ui::Text(w), QString::fromUtf8(c.caption));
    }
  }
  EXPECT_EQ(f->DBComboBox1->Items(), QStringList({"ADMIN", "USER"}));
  EXPECT_FALSE(f->DBComboBox1->isEditable());
  EXPECT_FALSE(f->DBCheckBox1->focusPolicy() & Qt::TabFocus);
  // Tab order: the controls in the order above (the code edit is disabled, the check box no stop).
  EXPECT_EQ(TabChain(f->DBEdit2, order), order);

  // The dates panel.
  struct Date {
    ui::Label* label;
    const char* caption;
    int labelLeft;
    ui::DBText* text;
    const char* field;
    int textLeft;
  };
  const Date dates[] = {{f->Label3, "Data criação:", 15, f->DBText1, "USU_DTCRIA", 98},
                        {f->Label4, "Última atualização:", 303, f->DBText2, "USU_DTATU", 420}};
  for (const Date& d : dates) {
    SCOPED_TRACE(d.field);
    EXPECT_EQ(d.label->parentWidget(), f->PnData);
    EXPECT_EQ(d.label->text(), QString::fromUtf8(d.caption));
    EXPECT_EQ(d.label->pos(), QPoint(d.labelLeft, 6));
    EXPECT_FALSE(d.label->font().bold());
    EXPECT_EQ(d.text->parentWidget(), f->PnData);
    EXPECT_EQ(d.text->geometry(), QRect(d.textLeft, 6, 65, 17));
    EXPECT_EQ(d.text->DataField(), d.field);
    EXPECT_EQ(d.text->DataSource(), DM->dsUsuario);
  }
  EXPECT_EQ(f->PnData->height(), 26);
  EXPECT_EQ(f->PnData->lineWidth(), 2);  // an outer bevel and the inner one

  // The window: the panels, the page control, the dates and the status bar one under the other.
  EXPECT_EQ(f->height(), 320);
  EXPECT_EQ(f->pgGeral->height(), 191);
  // Each widget must start where the one above it ends and span the full width. The final sum
  // equals the window height, so nothing overlaps and no gap is left.
  int top = 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{f->pnPesquisa, f->pnSuperior, f->pgGeral, f->PnData, f->StatusBar1}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_EQ(w->y(), top);
    EXPECT_EQ(w->width(), f->width());
    top += w->height();
  }
  EXPECT_EQ(top, f->height());
  EXPECT_EQ(f->Bevel1->height(), 160);
  EXPECT_EQ(f->Bevel1->width(), f->tsDadosGerais->width());
  EXPECT_EQ(f->btNovo->x(), 5);
  EXPECT_EQ(f->btAlterar->pos(), QPoint(104, 1));
  // A plain TFPadrao is built only to compare icons: the New button of the users window uses
  // another one.
  TFPadrao standard;
  EXPECT_NE(f->btNovo->icon().cacheKey(), standard.btNovo->icon().cacheKey());

  // The required fields are painted, the others are not.
  for (QWidget* e : std::initializer_list<QWidget*>{f->DBEdit2, f->dbPadrao, f->DBEdit3, f->DBComboBox1})
    EXPECT_EQ(testsupport::Background(e), ui::cl3DLight);
  // The login edit is not among the required fields, so it keeps another background.
  EXPECT_NE(testsupport::Background(f->DBEdit4), ui::cl3DLight);
}

}  // namespace
