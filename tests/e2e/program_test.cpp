// The operator's main task and a broken settings file, on the built program.

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRandomGenerator>

#include "e2e/desktop.h"

namespace e2e {
namespace {

// An operator at the program: starts it, opens the user window, and checks the database after
// the keys: at once on the server; on the embedded engine, which keeps the file to itself while
// the program runs, after the program ended (then it starts it again for the next step).
class Operator {
 public:
  explicit Operator(const TestDatabase& db) : db_(db) { Start(); }

  Program& program() { return *program_; }
  void Key(const QStringList& keys) { program_->Key(keys); }
  void Type(const QString& text) { program_->Type(text); }

  void OpenUsers() {
    Key({QStringLiteral("F12")});
    ASSERT_FALSE(program_->WaitActive(kUserTitle).isEmpty()) << "F12 opened no user window";
  }

  // Answers the message box over the user window with `key`, then clicks the user window.
  void AnswerMessage(const QString& key) {
    ASSERT_TRUE(program_->AnswerMessage(key)) << "the message box stayed open";
    const QString users = program_->WaitWindow(kUserTitle);
    ASSERT_FALSE(users.isEmpty()) << program_->Describe();
    program_->Focus(users);
  }

  // Waits until `condition` holds in the database: on the server while the program runs; on the
  // embedded engine once Esc has closed the user window (which the program does only after the
  // keys before it) and the program has ended.
  void Check(const std::function<bool()>& condition, const char* what) {
    if (db_.engine() == Engine::Server) {
      EXPECT_TRUE(WaitFor(condition)) << what;
      return;
    }
    Key({QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return !program_->HasWindow(kUserTitle); }))
        << "Esc did not close the user window: " << what;
    End();
    EXPECT_TRUE(condition()) << what;
    Start();
    OpenUsers();
  }

  void End() {
    program_->Signal(SIGTERM);
    ASSERT_TRUE(program_->WaitEnded()) << program_->Describe();
  }

 private:
  void Start() {
    program_ = std::make_unique<Program>(db_.Settings());
    program_->Start();
    const QString main = program_->WaitWindow(kMainTitle);
    ASSERT_FALSE(main.isEmpty()) << "the main window did not show: " << program_->Describe();
    program_->Focus(main);
  }

  const TestDatabase& db_;
  std::unique_ptr<Program> program_;
};

class EndToEnd : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Server && ServerHost().isEmpty())
      GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  }
};

TEST_P(EndToEnd, MainTask) {
  TestDatabase db(GetParam());
  db.Exec(
      QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL, USU_STATUS) values "
                     "(gen_id(GEN_USUARIO, 1), 'PRIMEIRO', 'primeiro@exemplo.com', 'USER', 'SIM')"));
  auto count = [&](const QString& where, const QVariantList& params = {}) {
    return db.Scalar(QStringLiteral("select count(*) from USUARIO where ") + where, params).toInt();
  };
  Operator op(db);
  op.OpenUsers();

  // New: the name takes the focus; Tab goes on to e-mail, panel, login and password.
  const QString name = QStringLiteral("JOSÉ D'ÁVILA 😀");
  op.Key({QStringLiteral("F2")});
  op.Type(name);
  op.Key({QStringLiteral("Tab")});
  op.Type(QStringLiteral("Jose.Davila@Exemplo.com"));
  op.Key({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Tab")});
  op.Type(QStringLiteral("jdavila"));
  op.Key({QStringLiteral("Tab")});
  op.Type(QStringLiteral("s3nh@"));
  op.Key({QStringLiteral("F4")});
  const QVariantList created{name, QStringLiteral("jose.davila@exemplo.com"), QStringLiteral("JDAVILA"),
                             QStringLiteral("S3NH@"), QDate::currentDate()};
  op.Check(
      [&] {
        return count(QStringLiteral("USU_NOME = :P1 and USU_EMAIL = :P2 and USU_USUARIO = :P3 and "
                                    "USU_SENHA = :P4 and USU_PAINEL = 'ADMIN' and USU_STATUS = 'SIM' and "
                                    "USU_DTCRIA = :P5 and USU_DTATU = :P5 and USU_COD = 2"),
                     created) == 1;
      },
      "F4 stored the new user as typed");
  if (db.engine() == Engine::Server) {
    EXPECT_EQ(
        db.Scalar(QStringLiteral(
                      "select USU_NOME || '|' || USU_EMAIL || '|' || coalesce(USU_USUARIO, '') || '|' || "
                      "coalesce(USU_SENHA, '') || '|' || USU_PAINEL || '|' || USU_COD from USUARIO "
                      "where USU_COD > 1"))
            .toString(),
        name + QStringLiteral("|jose.davila@exemplo.com|JDAVILA|S3NH@|ADMIN|2"));
  }

  // Change: the window stands on the new user; F3 puts the cursor in the name.
  op.Key({QStringLiteral("F3"), QStringLiteral("ctrl+a")});
  op.Type(QStringLiteral("Maria da Graça"));
  op.Key({QStringLiteral("F4")});
  op.Check([&] { return count(QStringLiteral("USU_COD = 2 and USU_NOME = 'MARIA DA GRAÇA'")) == 1; },
           "F4 stored the change");

  // Delete asks first.
  op.Key({QStringLiteral("ctrl+Delete")});
  EXPECT_TRUE(
      op.program().MessageText().contains(QStringLiteral("Tem certeza que deseja excluir o registro?")));
  op.AnswerMessage(QStringLiteral("Return"));
  op.Check([&] { return count(QStringLiteral("USU_COD = 2")) == 0 && count(QStringLiteral("1 = 1")) == 1; },
           "the confirmed delete removed the user, and only that one");

  // Esc closes the user window; the program goes on.
  op.Key({QStringLiteral("Escape")});

  EXPECT_TRUE(WaitFor([&] { return !op.program().HasWindow(kUserTitle); }));
  EXPECT_TRUE(op.program().Running());
  // Asked again until it answers: a search of the display that meets the closed window while it
  // is being destroyed finds nothing at all.
  EXPECT_TRUE(WaitFor([&] { return op.program().HasWindow(kMainTitle); }));
  EXPECT_TRUE(op.program().Running());
  op.End();
}

INSTANTIATE_TEST_SUITE_P(Engines, EndToEnd, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// opcoes.txt that leads nowhere: the program says so, and ends by itself once the operator has
// read it. Files of any size and shape are read without a crash or a hang.
TEST(BrokenSettings, TellsTheOperatorAndEnds) {
  TestDatabase db(Engine::Embedded);
  QByteArray garbage(50 << 20, Qt::Uninitialized);
  QRandomGenerator rng(12345);
  rng.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
  QByteArray sections;
  for (int i = 0; i < 20000; ++i)
    sections += "[SECAO" + QByteArray::number(i) + "]\nDatabase=x\nChave=valor\n";
  QByteArray entries = "[CONFIGURACAO]\n";
  for (int i = 0; i < 100000; ++i)
    entries += "Chave" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "\n";

  struct Case {
    const char* name;
    QByteArray file;  // a null array: no file at all
    bool connects;
  };
  const QByteArray good = db.Settings().toUtf8();
  const Case cases[] = {
      {"no file", QByteArray(), false},
      {"empty file", QByteArray(""), false},
      {"no CONFIGURACAO section", "[OUTRA]\nDatabase=" + db.path().toUtf8() + "\nDriverID=FB\n", false},
      {"a database that does not exist", "[CONFIGURACAO]\nDatabase=/nao/existe.fdb\nDriverID=FB\n", false},
      {"binary garbage, 50 MB", garbage, false},
      {"nonsense lines", "=\n[[[]\n]]\n==x=\n[CONFIGURACAO\nDatabase\n\x01\x02\x03\n", false},
      {"twenty thousand sections", sections, false},
      {"a hundred thousand entries", entries, false},
      {"the right section after twenty thousand others", sections + good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program{QString()};
    if (!c.file.isNull()) {
      QFile f(program.Folder() + QStringLiteral("/opcoes.txt"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.file);
    }
    program.Start();
    if (c.connects) {
      EXPECT_FALSE(program.WaitWindow(kMainTitle).isEmpty()) << program.Describe();
      EXPECT_FALSE(program.HasWindow(kMessageTitle));
      EXPECT_TRUE(program.Running()) << program.Describe();
      program.Signal(SIGTERM);
      EXPECT_TRUE(program.WaitEnded());
      continue;
    }
    EXPECT_TRUE(program.MessageText().contains(
        QStringLiteral("Caminho do banco de dados de origem está incorreto, verifique as configurações no "
                       "arquivo opcoes.txt")))
        << program.Describe();
    std::printf("[          ] %s: peak memory %ld MiB\n", c.name, program.PeakMemoryMiB());
    program.AnswerMessage(QStringLiteral("Return"));
    ASSERT_TRUE(program.WaitEnded()) << "the program did not end after the message";
    EXPECT_FALSE(program.EndedBySignal()) << program.Describe();
    EXPECT_EQ(program.ExitCode(), 0) << program.Describe();
  }
}

}  // namespace
}  // namespace e2e
