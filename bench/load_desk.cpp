// One desk of the load run: the program's data module and user window on Qt's offscreen platform,
// driven for a given time with a mix of moves, changes, creates and deletes as an operator's keys
// would drive it. load_bench starts many of these against one server.
//
//   load_desk --database PATH --server HOST --desk N --seconds S --seed N --hot K --first-new CODE
//
// It connects as SYSDBA with the password in ISC_PASSWORD.
// It opens the user window, prints "ready", waits for a line on standard input, works for S
// seconds and prints one JSON object: the time of every operation by kind, the saves and
// deletions the window acknowledged (with the code, the value written and when the save began and
// returned), the refusals, anything unexpected, and every live refresh of the record on display
// (its code and when the window had shown it; the window is looked at between operations, as an
// operator's window is free only between them). Times are CLOCK_MONOTONIC nanoseconds, common to all processes.
//
// The mix: moves 60 % (first, previous, next, last, and a jump to one of the K lowest codes, where
// desks meet), changes of the name 25 %, new users 10 %, deletions 5 % (of users made during the
// run only: from the last record, when its code is at least CODE).

#include <time.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>
#include <iostream>
#include <random>
#include <string>

#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler.h"

namespace {

qint64 Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Every message box the window shows is recorded; a confirmation is answered Yes.
class RecordedDialogs : public ui::DialogProvider {
 public:
  int Message(const ui::MessageRequest& request) override {
    texts << request.text;
    return request.buttons == ui::MsgDlgButtons::mbYesNo ? ui::mrYes : ui::mrOk;
  }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  QStringList texts;
};

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FCadUsuario;
  QTest::keyClick(target, Qt::Key(key), mods);
}

// Types `text` into an edit in place of what it shows, one key press per character.
void Type(ui::DBEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

bool InEditMode() { return FCadUsuario->pnPesquisa->isHidden(); }
int Code() { return FCadUsuario->DBEdit2->text().toInt(); }

class Desk {
 public:
  Desk(int desk, quint32 seed, int hot, int firstNew) : desk_(desk), random_(seed), hot_(hot), firstNew_(firstNew) {}

  void Run(qint64 until) {
    while (Now() < until) {
      // Live refreshes waiting for the window: the record on display read again, or left for a
      // neighbour once deleted elsewhere, shows in the caption line.
      const int shown = Code();
      const QString caption = FCadUsuario->LabInfo->text();
      QApplication::processEvents();
      if (FCadUsuario->LabInfo->text() != caption) refreshes_.append(QJsonArray{shown, Now()});
      const int dice = int(random_() % 100);
      dialogs_.texts.clear();
      const qint64 began = Now();
      const char* kind = dice < 60 ? "move" : dice < 85 ? "change" : dice < 95 ? "create" : "delete";
      if (dice < 60)
        Move(dice);
      else if (dice < 85)
        Change(began);
      else if (dice < 95)
        Create(began);
      else
        Delete(began);
      times_[QString::fromLatin1(kind)].append(double(Now() - began) / 1e6);
    }
  }

  QJsonObject Result() const {
    QJsonObject times;
    for (auto it = times_.begin(); it != times_.end(); ++it) times[it.key()] = it.value();
    return {{"desk", desk_},     {"times", times},       {"acks", acks_},
            {"refused", refused_}, {"unexpected", unexpected_}, {"refreshes", refreshes_}};
  }

 private:
  void Move(int dice) {
    ui::Guard([&] {
      if (dice < 5)
        ui::Click(FCadUsuario->btPri);
      else if (dice < 15)
        ui::Click(FCadUsuario->btAnt);
      else if (dice < 30)
        ui::Click(FCadUsuario->btProx);
      else if (dice < 40)
        ui::Click(FCadUsuario->btUlt);
      else
        FCadUsuario->IrParaChave(QString::number(1 + int(random_() % quint32(hot_))));
    });
    // A jump to a user deleted meanwhile is told so; anything else is not expected.
    for (const QString& text : dialogs_.texts)
      if (text != QStringLiteral("O registro escolhido não existe mais.")) Unexpected("move", text);
  }

  // What a save ended in: acknowledged (back in browse mode, nothing said), refused (still in
  // edit mode with the reason; the edit is cancelled) or anything else.
  void Saved(const char* kind, int code, const QString& value, qint64 began) {
    if (dialogs_.texts.isEmpty() && !InEditMode()) {
      acks_.append(QJsonArray{QString::fromLatin1(kind), code, value, began, Now()});
      return;
    }
    if (InEditMode() && dialogs_.texts.size() == 1 &&
        dialogs_.texts[0].startsWith(QStringLiteral("Não foi possível gravar o registro!"))) {
      refused_.append(QJsonArray{QString::fromLatin1(kind), code, dialogs_.texts[0]});
    } else {
      Unexpected(kind, dialogs_.texts.join(QLatin1String(" | ")) +
                           (InEditMode() ? QStringLiteral(" (em edição)") : QString()));
    }
    if (InEditMode()) Key(Qt::Key_F5);
  }

  void Change(qint64 began) {
    if (FCadUsuario->QUPai->IsEmpty()) return;
    const int code = Code();
    const QString name = QStringLiteral("D%1 C%2").arg(desk_).arg(++sequence_);
    Key(Qt::Key_F3);
    if (!InEditMode()) return Unexpected("change", dialogs_.texts.join(QLatin1String(" | ")));
    Type(FCadUsuario->dbPadrao, name);
    Key(Qt::Key_F4);
    Saved("change", code, name, began);
  }

  void Create(qint64 began) {
    const int n = ++sequence_;
    Key(Qt::Key_F2);
    if (!InEditMode()) return Unexpected("create", dialogs_.texts.join(QLatin1String(" | ")));
    const int code = Code();
    const QString name = QStringLiteral("D%1 N%2").arg(desk_).arg(n);
    Type(FCadUsuario->dbPadrao, name);
    Type(FCadUsuario->DBEdit3, QStringLiteral("d%1n%2@carga.local").arg(desk_).arg(n));
    FCadUsuario->DBComboBox1->setFocus();
    Key(Qt::Key_End);
    Key(Qt::Key_F4);
    Saved("create", code, name, began);
  }

  void Delete(qint64 began) {
    ui::Guard([] { ui::Click(FCadUsuario->btUlt); });
    if (FCadUsuario->QUPai->IsEmpty() || Code() < firstNew_) return;
    const int code = Code();
    dialogs_.texts.clear();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    const QStringList& said = dialogs_.texts;
    if (said == QStringList{QStringLiteral("Tem certeza que deseja excluir o registro?")})
      acks_.append(QJsonArray{QStringLiteral("delete"), code, QString(), began, Now()});
    else if (said.size() == 2 && said[1].startsWith(QLatin1String("Ocorreu um erro ao tentar excluir")))
      refused_.append(QJsonArray{QStringLiteral("delete"), code, said[1]});
    else
      Unexpected("delete", said.join(QLatin1String(" | ")));
  }

  void Unexpected(const char* kind, const QString& text) {
    unexpected_.append(QJsonArray{QString::fromLatin1(kind), text});
  }

 public:
  RecordedDialogs dialogs_;

 private:
  int desk_;
  std::mt19937 random_;
  int hot_;
  int firstNew_;
  int sequence_ = 0;
  QMap<QString, QJsonArray> times_;
  QJsonArray acks_, refused_, unexpected_, refreshes_;
};

QString Arg(const QStringList& args, const QString& name, const QString& fallback = {}) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int deskNumber = Arg(args, "--desk", "1").toInt();
  Desk desk(deskNumber, quint32(Arg(args, "--seed", "1").toUInt() * 7919 + quint32(deskNumber)),
            Arg(args, "--hot", "50").toInt(), Arg(args, "--first-new", "0").toInt());
  ui::SetDialogProvider(&desk.dialogs_);
  DM = new TDM;
  db::Connection* c = DM->Connection;
  c->SetParam(QStringLiteral("Database"), Arg(args, "--database"));
  c->SetParam(QStringLiteral("DriverID"), QStringLiteral("FB"));
  c->SetParam(QStringLiteral("Server"), Arg(args, "--server", "127.0.0.1"));
  c->SetParam(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
  c->SetParam(QStringLiteral("Password"), qEnvironmentVariable("ISC_PASSWORD"));
  c->SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
  try {
    c->Open();
  } catch (const orvo::Error& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  CriarForm(FCadUsuario);
  FCadUsuario->show();
  QApplication::setActiveWindow(FCadUsuario);

  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line)) return 1;
  desk.Run(Now() + qint64(Arg(args, "--seconds", "10").toDouble() * 1e9));
  std::cout << QJsonDocument(desk.Result()).toJson(QJsonDocument::Compact).toStdString() << std::endl;

  if (DM->Transaction->Active()) DM->Transaction->Rollback();
  FCadUsuario->QUPai->Close();
  DestruirForm(FCadUsuario);
  c->Close();
  delete DM;
  return 0;
}
