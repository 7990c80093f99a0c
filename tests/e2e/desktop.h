#pragma once

// The real program on a real X display: an Xvfb server of the test program's own, the built
// orvo started in a folder of its own (the executable beside its opcoes.txt), and xdotool to
// press keys and find windows, as an operator at the keyboard would. Everything started here is
// stopped by its process id.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "common/UFuncao.h"
#include "data/database.h"
#include "platform/db/connection.h"
#include "support/fbserver.h"

namespace e2e {

// The titles of the program's main window, its user window and its message boxes.
inline const QString kMainTitle = QStringLiteral("Teste Orvo - Versão ") + GetBuildInfo();
inline const QString kUserTitle = QStringLiteral("Cadastro de Usuário");
inline const QString kMessageTitle = QStringLiteral("orvo");

// How long a test waits for the program to reach a state before it calls the program stuck. It
// is long, so that neither a loaded machine nor the sanitizers' slowdown fails a test: every wait
// ends as soon as the state shows, which a working program reaches much sooner.
constexpr int kPatienceMs = 60000;

// The display the tests use, ":N"; started on first use and stopped when the test program ends.
QString DisplayName();

// Runs a command of the X tools on the display (in a UTF-8 locale, so that any character can be
// typed) and returns its standard output, trimmed. A command still running after `timeoutMs` is
// killed and fails the test.
QString RunX(const QString& program, const QStringList& args, int timeoutMs = kPatienceMs);

// Polls `condition` every 50 ms until it holds or `timeoutMs` passed; returns its last result.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kPatienceMs);

// Where the program finds its database.
enum class Engine { Embedded, Server };
const char* EngineName(Engine engine);

// The loopback database server the test step started (ORVO_FB_SERVER), empty when there is none.
QString ServerHost();
using testsupport::ServerPassword;

// A database of the test's own with the program's schema, on the embedded engine or on the
// server, and the opcoes.txt text that reaches it.
class TestDatabase {
 public:
  explicit TestDatabase(Engine engine);
  // On a server of the test's own.
  TestDatabase(const QString& host, const QString& password);

  Engine engine() const { return engine_; }
  const QString& path() const { return path_; }
  // The [CONFIGURACAO] section that names this database.
  QString Settings() const;
  // A connection of the test's own; on the embedded engine only while no program has the file.
  std::unique_ptr<db::Connection> Connect() const;
  // The first column of the first row of `sql` with `params` bound, through a new connection.
  QVariant Scalar(const QString& sql, const QVariantList& params = {}) const;
  void Exec(const QString& sql, const QVariantList& params = {}) const;

 private:
  // Where the database is and, on the server, the user that reaches it.
  data::DatabaseLocation Location() const;

  void Create();

  Engine engine_;
  QString host_, password_;  // on the server
  QTemporaryDir dir_;
  QString path_;
};

// The program, copied into a folder of its own with the given opcoes.txt.
class Program {
 public:
  // `settings` is the text of opcoes.txt; a null string writes none.
  explicit Program(const QString& settings);
  // The program at `executable`, run where it is (an unpacked package's, say), with the
  // variables of `environment` ("NAME=value") added to the test's.
  Program(const QString& executable, const QStringList& environment);
  ~Program();

  QString Folder() const { return dir_.path(); }
  void Start();
  qint64 Pid() const { return pid_; }
  bool Running();

  // The id of a visible window of this program whose title is exactly `title`, waited for; an
  // empty text when none showed within `timeoutMs` or the program ended.
  QString WaitWindow(const QString& title, int timeoutMs = kPatienceMs);
  bool HasWindow(const QString& title);
  // Like WaitWindow, and waits until the window also has the keyboard focus, which the program
  // gives a window it opens modally: the keys pressed next go to it.
  QString WaitActive(const QString& title, int timeoutMs = kPatienceMs);
  // Gives a window the keyboard focus, as the operator does with a click (there is no window
  // manager to give it back to a window once a modal one above it has closed).
  void Focus(const QString& window);

  // Keys as xdotool names them ("F12", "ctrl+Delete"), pressed one after the other. The program
  // takes them in order; a key that opens a window has to be followed by WaitActive, since keys
  // pressed before the window has the focus go elsewhere.
  void Key(const QStringList& keys);
  void Key(const QString& key) { Key(QStringList{key}); }
  void Type(const QString& text);
  // Selects the text of the focused field and copies it (Ctrl+A, Ctrl+C); true once the clipboard
  // holds `text`. The program has then taken every key pressed before.
  bool FieldHolds(const QString& text);

  // The message box this program shows (its title is the program's name), waited for; its text
  // is copied with Ctrl+C, as an operator can do, and read from the clipboard. Empty when no
  // message box showed.
  QString MessageText(int timeoutMs = kPatienceMs);
  // Answers the message box with `key` and waits until it has closed (or the program ended).
  bool AnswerMessage(const QString& key);

  // Sends a signal to the program.
  void Signal(int sig);
  // Waits for the program to end; false when it still runs after `timeoutMs`.
  bool WaitEnded(int timeoutMs = kPatienceMs);
  // After the end: the exit code, or the signal that ended it.
  bool EndedBySignal() const { return process_.exitStatus() == QProcess::CrashExit; }
  int ExitCode() const { return process_.exitCode(); }
  // How the program stands or ended, with what it wrote to its standard error: for the message
  // of a failed check.
  std::string Describe();
  // The highest resident memory the program used so far, in MiB (0 once it has ended).
  long PeakMemoryMiB() const;

 private:
  // The ids of the visible windows of this program whose title is exactly `title`.
  QStringList Windows(const QString& title);

  QTemporaryDir dir_;
  QString executable_;
  QStringList environment_;
  QProcess process_;
  qint64 pid_ = 0;
};

}  // namespace e2e
