// Hostile values typed and pasted into the user window: each one is stored exactly as the window
// shows it, or refused with a message before anything is written; the table stays intact.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "support/dialogs.h"
#include "support/tempdb.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

// How a value reaches an edit.
enum class Entry { Typed, Pasted };

// One input, together with the way it reaches the edit. A case that gives only the text gets
// Typed.
struct Value {
  QString text;
  Entry entry = Entry::Typed;
};

// A refused case leaves its later values empty, which types nothing into those edits.
struct Case {
  const char* name;
  Value nome, email, usuario, senha;
  // Stored as: name, e-mail, login, password; or, when `refusal` is set, nothing is written and
  // the message says why.
  QStringList stored;
  const char* refusal = nullptr;
};

QString Repeat(const QString& s, int n) { return s.repeated(n); }

// Sends one key press per character (a character outside the basic plane in one event), as a
// keyboard or an input method delivers them.
void TypeText(QWidget* w, const QString& text) {
  // toUcs4 splits the text into code points, so a surrogate pair travels as one event carrying
  // both halves.
  for (const char32_t cp : text.toUcs4()) {
    const QString one = QString::fromUcs4(&cp, 1);
    // Key_unknown with a text makes the edit insert that text as it would for a printable key. The
    // release completes the press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &release);
  }
}

class HostileInput : public testsupport::DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ASSERT_TRUE(exeDir_.isValid());
    // The executable directory is set to a fresh temporary folder here and cleared again in
    // TearDown.
    SetExecutableDir(exeDir_.path());
    db_.InsertUser(1, "ANA", "ana@orvo.com", "ANA");
    // New codes follow the single seeded row, and each case reads its own code from the field
    // after F2.
    db_.Exec("ALTER SEQUENCE GEN_USUARIO RESTART WITH 1");
    testsupport::OpenUsersWindow();
  }
  void TearDown() override {
    // An edit left open by a failed assertion is rolled back before the window is closed.
    if (FCadUsuario && DM->Transaction->Active()) DM->Transaction->Rollback();
    testsupport::CloseUsersWindow();
    SetExecutableDir(QString());
    DataModuleTest::TearDown();
  }

  // selectAll makes the typed or pasted text replace what the edit held. The paste goes through
  // Ctrl+V and so through the edit's own paste handling.
  void Enter(ui::DBEdit* edit, const Value& value) {
    edit->setFocus();
    edit->selectAll();
    if (value.entry == Entry::Typed) {
      TypeText(edit, value.text);
    } else {
      QGuiApplication::clipboard()->setText(value.text);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
  }

  QTemporaryDir exeDir_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(HostileInput, EveryValueIsStoredExactlyOrRefusedWithAMessage) {
  const QString drop = QStringLiteral("'; DROP TABLE USUARIO; --");
  const QString emoji = QStringLiteral("😀");
  const QString eszett = QStringLiteral("ß");
  // An address of 100 characters, a different one for each letter.
  auto email100 = [](char letter) {
    // 88 letters plus the 12 characters of the domain give exactly 100.
    return Repeat(QString(QChar(letter)), 88) + QStringLiteral("@exemplo.com");
  };
  const Case cases[] = {
      {"quotes",
       {QStringLiteral("O'Brien \"Zé\"")},
       {QStringLiteral("o'brien@exemplo.com")},
       {QStringLiteral("a'b\"c")},
       {QStringLiteral("'\"'")},
       {QStringLiteral("O'BRIEN \"ZÉ\""), QStringLiteral("o'brien@exemplo.com"), QStringLiteral("A'B\"C"),
        QStringLiteral("'\"'")}},
      {"SQL in every field",
       {drop},
       {QStringLiteral("x'); delete from usuario; --@exemplo.com")},
       {drop},
       {QStringLiteral("';--")},
       {drop, QStringLiteral("x'); delete from usuario; --@exemplo.com"), drop, QStringLiteral("';--")}},
      {"accents and a combining mark",
       {QStringLiteral("joão çéü ñ e\u0301")},
       {QStringLiteral("JOÃO@EXEMPLO.COM.BR")},
       {QStringLiteral("ção")},
       {QStringLiteral("ñ")},
       {QStringLiteral("JOÃO ÇÉÜ Ñ E\u0301"), QStringLiteral("joão@exemplo.com.br"), QStringLiteral("ÇÃO"),
        QStringLiteral("Ñ")}},
      {"150 emoji fill the name, 10 the password",
       {Repeat(emoji, 150)},
       {QStringLiteral("emoji@exemplo.com")},
       {Repeat(emoji, 30)},
       {Repeat(emoji, 10)},
       {Repeat(emoji, 150), QStringLiteral("emoji@exemplo.com"), Repeat(emoji, 30), Repeat(emoji, 10)}},
      {"ß keeps its length when upper-cased",
       {Repeat(eszett, 87)},
       {QStringLiteral("strasse@exemplo.com")},
       {Repeat(eszett, 30)},
       {Repeat(eszett, 10)},
       {Repeat(eszett, 87), QStringLiteral("strasse@exemplo.com"), Repeat(eszett, 30), Repeat(eszett, 10)}},
      {"values at each column's size",
       {Repeat(QStringLiteral("N"), 150)},
       {email100('a')},
       {Repeat(QStringLiteral("U"), 30)},
       {Repeat(QStringLiteral("S"), 10)},
       {Repeat(QStringLiteral("N"), 150), email100('a'), Repeat(QStringLiteral("U"), 30),
        Repeat(QStringLiteral("S"), 10)}},
      {"typing past each column's size stops at it",
       {Repeat(QStringLiteral("N"), 151)},
       {email100('b') + QStringLiteral("x")},
       {Repeat(QStringLiteral("U"), 31)},
       {Repeat(QStringLiteral("S"), 11)},
       {Repeat(QStringLiteral("N"), 150), email100('b'), Repeat(QStringLiteral("U"), 30),
        Repeat(QStringLiteral("S"), 10)}},
      {"pasting past each column's size keeps what fits",
       {Repeat(emoji, 200), Entry::Pasted},
       {email100('c') + QStringLiteral("xyz"), Entry::Pasted},
       {Repeat(QStringLiteral("U"), 300), Entry::Pasted},
       {Repeat(eszett, 50), Entry::Pasted},
       {Repeat(emoji, 150), email100('c'), Repeat(QStringLiteral("U"), 30), Repeat(eszett, 10)}},
      {"control characters pasted",
       {QStringLiteral("A\tB\u0001C\u001FD"), Entry::Pasted},
       {QStringLiteral("ctl@exemplo.com")},
       {QStringLiteral("\u0007X\u007F"), Entry::Pasted},
       {QStringLiteral("\u0000Y"), Entry::Pasted},
       {QStringLiteral("A\tB\u0001C\u001FD"), QStringLiteral("ctl@exemplo.com"),
        QStringLiteral("\u0007X\u007F"), QStringLiteral("\u0000Y")}},
      {"a name of blanks is a name",
       {QStringLiteral("   ")},
       {QStringLiteral("branco@exemplo.com")},
       {QStringLiteral("  ")},
       {QStringLiteral(" ")},
       {QStringLiteral("   "), QStringLiteral("branco@exemplo.com"), QStringLiteral("  "),
        QStringLiteral(" ")}},
      {"an e-mail of blanks is refused",
       {QStringLiteral("BRANCO")},
       {QStringLiteral("    ")},
       {},
       {},
       {},
       "E-mail informado é inválido!"},
      {"an e-mail of quotes and SQL without a domain is refused",
       {QStringLiteral("X")},
       {QStringLiteral("'; drop table usuario; --")},
       {},
       {},
       {},
       "E-mail informado é inválido!"},
  };

  TFCadUsuario* f = FCadUsuario;
  // The expected row count: the seeded row, plus one for each accepted case.
  int rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(f, Qt::Key_F2);
    ASSERT_TRUE(f->pnPesquisa->isHidden()) << "F2 did not start a new user";
    // The code is read right after F2, to find the row once it has been saved.
    const int code = DM->cdsUsuarioUSU_COD->AsInteger();
    Enter(f->dbPadrao, c.nome);
    Enter(f->DBEdit3, c.email);
    // The panel is picked with End on the combo, not by typing text.
    f->DBComboBox1->setFocus();
    QTest::keyClick(f->DBComboBox1, Qt::Key_End);
    Enter(f->DBEdit4, c.usuario);
    Enter(f->DBEdit1, c.senha);
    // Only refused cases expect a message, and accepted ones must show none.
    if (c.refusal) dialogs_.ExpectMessage();
    QTest::keyClick(f, Qt::Key_F4);

    if (c.refusal) {
      ASSERT_GE(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().text, QString::fromUtf8(c.refusal));
      EXPECT_TRUE(f->pnPesquisa->isHidden()) << "a refused save leaves the window in edit mode";
      // F5 cancels the refused new record before the rows are counted.
      QTest::keyClick(f, Qt::Key_F5);
      EXPECT_EQ(db_.Scalar("select count(*) from USUARIO").toInt(), rows) << "something was written";
      dialogs_.Clear();
      continue;
    }
    EXPECT_EQ(dialogs_.Count(), 0) << dialogs_.Texts().join(" | ").toStdString();
    dialogs_.Clear();
    // The search panel showing again means the save ended and the window is back in browse mode.
    ASSERT_FALSE(f->pnPesquisa->isHidden()) << "the save did not end";
    ++rows;
    const QStringList columns{"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_SENHA"};
    for (int i = 0; i < columns.size(); ++i) {
      const QString stored =
          db_.Scalar(QStringLiteral("select %1 from USUARIO where USU_COD = ?").arg(columns[i]), {code})
              .toString();
      // The strings are compared as UTF-8 so a failure shows the exact text, and the message adds
      // the number of code points stored.
      EXPECT_EQ(stored.toStdString(), c.stored[i].toStdString())
          << columns[i].toStdString() << ": " << stored.toUcs4().size() << " characters stored";
    }
  }
  EXPECT_EQ(db_.Scalar("select count(*) from USUARIO").toInt(), rows);
  // After all the SQL-like values, the table is still listed in the system catalogue.
  EXPECT_EQ(db_.Scalar("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'USUARIO'").toInt(), 1);
  // The seeded row keeps its name through every case.
  EXPECT_EQ(db_.Scalar("select USU_NOME from USUARIO where USU_COD = 1").toString(), "ANA");
}

}  // namespace
