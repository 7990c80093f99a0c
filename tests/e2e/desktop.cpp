#include "e2e/desktop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <memory>

#include "data/database.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

namespace e2e {

namespace {

// Xvfb picks a free display itself (-displayfd), so that test programs and other users of the
// machine never race for a display number. -noreset: by default an X server starts afresh each
// time its last client leaves, and drops a client that connects meanwhile; a program started
// just after the previous one ended (its last client) then failed at once with "could not
// connect to display".
class XServer {
 public:
  XServer() {
    process_.setProgram(QStringLiteral("Xvfb"));
    process_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(10000)) throw orvo::Error(QStringLiteral("Xvfb did not start"));
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!out.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
      process_.waitForReadyRead(200);
      out += process_.readAllStandardOutput();
    }
    if (!out.contains('\n')) throw orvo::Error(QStringLiteral("Xvfb gave no display number"));
    name_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
  }
  ~XServer() {
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(5000)) {
      ::kill(pid_t(process_.processId()), SIGKILL);
      process_.waitForFinished(5000);
    }
  }
  const QString& name() const { return name_; }

  // Gives each character of `text` that is outside the keyboard map a key of its own, for good.
  // Left to itself, xdotool binds a spare key for the moment of the key press and takes it back
  // at once; a program that reads the keyboard map only after it was taken back (which a busy
  // machine allows) gets a key without a character. A binding that stays is read by the program before
  // the key press that uses it, since both reach it in the order they happened.
  void BindKeys(const QString& text);

 private:
  QProcess process_;
  QString name_;
  QList<int> spareKeys_;  // keycodes without symbols, read from the map on first use
  QSet<char32_t> bound_;
};

std::unique_ptr<XServer>& Server() {
  static std::unique_ptr<XServer> server;
  return server;
}

// Stops the X server when the test program ends, while Qt is still up.
class XServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { Server().reset(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

void XServer::BindKeys(const QString& text) {
  QStringList expressions;
  for (const char32_t c : text.toUcs4()) {
    // The US map has every printable ASCII character.
    if (c < 0x80 || bound_.contains(c)) continue;
    if (spareKeys_.isEmpty() && bound_.isEmpty()) {
      static const QRegularExpression empty(QStringLiteral("^keycode\\s+(\\d+)\\s*=\\s*$"));
      const QStringList map = RunX(QStringLiteral("xmodmap"), {QStringLiteral("-pke")}).split('\n');
      for (const QString& line : map) {
        const auto m = empty.match(line);
        if (m.hasMatch()) spareKeys_ << m.captured(1).toInt();
      }
    }
    if (spareKeys_.isEmpty()) {
      ADD_FAILURE() << "no spare key left for U+" << std::hex << unsigned(c);
      return;
    }
    // The same symbol with and without Shift, so that no case rule picks another one.
    const QString symbol = QStringLiteral("U%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    expressions << QStringLiteral("-e")
                << QStringLiteral("keycode %1 = %2 %2").arg(spareKeys_.takeFirst()).arg(symbol);
    bound_.insert(c);
  }
  if (!expressions.isEmpty()) RunX(QStringLiteral("xmodmap"), expressions);
}

QProcessEnvironment DisplayEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), DisplayName());
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return env;
}

}  // namespace

QString DisplayName() {
  if (!Server()) Server() = std::make_unique<XServer>();
  return Server()->name();
}

QString RunX(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setProcessEnvironment(DisplayEnvironment());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " did not finish";
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

const char* EngineName(Engine engine) { return engine == Engine::Embedded ? "embedded" : "server"; }

QString ServerHost() { return qEnvironmentVariable("ORVO_FB_SERVER"); }

// ---------------------------------------------------------------------------------------------

TestDatabase::TestDatabase(Engine engine) : engine_(engine) {
  if (engine_ == Engine::Server) {
    host_ = ServerHost();
    password_ = ServerPassword();
  }
  Create();
}

TestDatabase::TestDatabase(const QString& host, const QString& password)
    : engine_(Engine::Server), host_(host), password_(password) {
  Create();
}

void TestDatabase::Create() {
  if (!dir_.isValid()) throw orvo::Error(QStringLiteral("no temporary folder"));
  path_ = dir_.filePath(QStringLiteral("orvo.fdb"));
  // The server runs as a user of its own; the file it makes goes with the folder.
  if (engine_ == Engine::Server) QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
  data::CreateDatabase(Location());
}

data::DatabaseLocation TestDatabase::Location() const {
  if (engine_ == Engine::Server) return {path_, host_, QStringLiteral("SYSDBA"), password_};
  return {path_, {}, {}, {}};
}

QString TestDatabase::Settings() const {
  QString text = QStringLiteral("[CONFIGURACAO]\nDatabase=%1\nDriverID=FB\nCharacterSet=UTF8\n").arg(path_);
  if (engine_ == Engine::Server)
    text += QStringLiteral("User_Name=SYSDBA\nPassword=%1\nServer=%2\n").arg(password_, host_);
  return text;
}

std::unique_ptr<db::Connection> TestDatabase::Connect() const {
  auto c = std::make_unique<db::Connection>();
  data::OpenDatabase(*c, Location());
  return c;
}

namespace {
// Runs `sql` with :P1, :P2... bound to `params` on a connection of its own and hands the query to
// `use`.
template <class Use>
auto WithQuery(const TestDatabase& db, const QString& sql, const QVariantList& params, Use use) {
  auto c = db.Connect();
  db::SqlQuery q;
  q.SetConnection(c.get());
  q.SQL << sql;
  for (int i = 0; i < params.size(); ++i)
    q.ParamByName(QStringLiteral("P%1").arg(i + 1)).SetAsVariant(params[i]);
  auto result = use(q);
  q.Close();
  c->Close();
  return result;
}
}  // namespace

QVariant TestDatabase::Scalar(const QString& sql, const QVariantList& params) const {
  return WithQuery(*this, sql, params, [](db::SqlQuery& q) {
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields(0)->AsVariant();
  });
}

void TestDatabase::Exec(const QString& sql, const QVariantList& params) const {
  WithQuery(*this, sql, params, [](db::SqlQuery& q) {
    q.ExecSQL();
    return true;
  });
}

// ---------------------------------------------------------------------------------------------

Program::Program(const QString& executable, const QStringList& environment)
    : executable_(executable), environment_(environment) {
  if (!dir_.isValid()) throw orvo::Error(QStringLiteral("no temporary folder"));
}

Program::Program(const QString& settings) {
  if (!dir_.isValid()) throw orvo::Error(QStringLiteral("no temporary folder"));
  const QString exe = executable_ = dir_.filePath(QStringLiteral("orvo"));
  if (!QFile::copy(QStringLiteral(ORVO_PROGRAM), exe))
    throw orvo::Error(QStringLiteral("could not copy the program"));
  if (!settings.isNull()) {
    QFile f(dir_.filePath(QStringLiteral("opcoes.txt")));
    if (!f.open(QIODevice::WriteOnly)) throw orvo::Error(QStringLiteral("could not write opcoes.txt"));
    f.write(settings.toUtf8());
  }
}

Program::~Program() {
  if (process_.state() != QProcess::NotRunning) {
    ::kill(pid_t(pid_), SIGKILL);
    process_.waitForFinished(10000);
  }
}

void Program::Start() {
  QProcessEnvironment env = DisplayEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  // No settings of the machine's user reach the program: its per-user folder is the test's.
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
  // A desktop without a session bus. Left unset, the D-Bus library tries to launch one on its
  // own, and keeps memory from that attempt to the end of the process.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
             QStringLiteral("unix:path=") + dir_.filePath("no-bus"));
  for (const QString& variable : environment_)
    env.insert(variable.section('=', 0, 0), variable.section('=', 1));
  process_.setProcessEnvironment(env);
  process_.setWorkingDirectory(dir_.path());
  process_.setStandardOutputFile(dir_.filePath(QStringLiteral("stdout.txt")));
  process_.setStandardErrorFile(dir_.filePath(QStringLiteral("stderr.txt")));
  process_.start(executable_, {});
  if (!process_.waitForStarted(10000)) throw orvo::Error(QStringLiteral("the program did not start"));
  pid_ = process_.processId();
}

bool Program::Running() {
  process_.waitForFinished(0);
  return process_.state() != QProcess::NotRunning;
}

namespace {
QString ExactTitle(const QString& title) {
  static const QRegularExpression special(QStringLiteral("([.\\[\\]{}()*+?^$|\\\\])"));
  return QStringLiteral("^") + QString(title).replace(special, QStringLiteral("\\\\1")) + QStringLiteral("$");
}
}  // namespace

QStringList Program::Windows(const QString& title) {
  return RunX(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
               QStringLiteral("--pid"), QString::number(pid_), QStringLiteral("--name"), ExactTitle(title)})
      .split('\n', Qt::SkipEmptyParts);
}

bool Program::HasWindow(const QString& title) { return !Windows(title).isEmpty(); }

QString Program::WaitWindow(const QString& title, int timeoutMs) {
  QString id;
  WaitFor(
      [&] {
        const QStringList windows = Windows(title);
        id = windows.isEmpty() ? QString() : windows.last();
        return !id.isEmpty() || !Running();
      },
      timeoutMs);
  return id;
}

QString Program::WaitActive(const QString& title, int timeoutMs) {
  QString id;
  WaitFor(
      [&] {
        const QStringList windows = Windows(title);
        const QString focused =
            RunX(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
        id = windows.contains(focused) ? focused : QString();
        return !id.isEmpty() || !Running();
      },
      timeoutMs);
  return id;
}

void Program::Focus(const QString& window) {
  RunX(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void Program::Key(const QStringList& keys) {
  for (const QString& key : keys)
    RunX(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

void Program::Type(const QString& text) {
  DisplayName();  // the X server is up
  Server()->BindKeys(text);
  RunX(QStringLiteral("xdotool"), {QStringLiteral("type"), text});
}

namespace {
QString Clipboard() {
  return RunX(QStringLiteral("xclip"),
              {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}
}  // namespace

bool Program::FieldHolds(const QString& text) {
  Key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
  return WaitFor([&] { return Clipboard() == text || !Running(); }) && Running();
}

QString Program::MessageText(int timeoutMs) {
  if (WaitActive(kMessageTitle, timeoutMs).isEmpty()) return {};
  Key(QStringLiteral("ctrl+c"));
  // The copy begins with a rule and the box's title.
  const QString head = QStringLiteral("---------------------------\n") + kMessageTitle + '\n';
  QString text;
  WaitFor([&] {
    text = Clipboard();
    return text.startsWith(head) || !Running();
  });
  return text.startsWith(head) ? text : QString();
}

bool Program::AnswerMessage(const QString& key) {
  Key(key);
  return WaitFor([&] { return !Running() || !HasWindow(kMessageTitle); });
}

void Program::Signal(int sig) { ::kill(pid_t(pid_), sig); }

bool Program::WaitEnded(int timeoutMs) {
  // QProcess says false when the end was already seen (by Running, for one).
  return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

std::string Program::Describe() {
  QString text;
  if (Running())
    text = QStringLiteral("the program is running");
  else if (EndedBySignal())
    text = QStringLiteral("the program ended by signal %1").arg(ExitCode());
  else
    text = QStringLiteral("the program ended with exit code %1").arg(ExitCode());
  QFile err(dir_.filePath(QStringLiteral("stderr.txt")));
  if (err.open(QIODevice::ReadOnly)) {
    const QByteArray tail = err.readAll().right(4000);
    if (!tail.isEmpty()) text += QStringLiteral("; its standard error:\n") + QString::fromUtf8(tail);
  }
  return text.toStdString();
}

long Program::PeakMemoryMiB() const {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid_));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const auto m =
      QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+)")).match(QString::fromLatin1(f.readAll()));
  return m.hasMatch() ? m.captured(1).toLong() / 1024 : 0;
}

}  // namespace e2e
