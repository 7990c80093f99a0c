// One desk of the register: the program's own data module and user window (on the offscreen
// platform), connected to a database on a server, driven by commands on standard input. Each
// command gets one JSON line back on standard output. The desks test starts two of them.
//
// Commands (one per line, fields separated by tabs):
//   open                     opens the user window on the highest code
//   add NAME EMAIL           F2, name, e-mail, panel USER, F4
//   new | change | save | cancel | delete | first | last
//   set EDIT TEXT            types TEXT into the edit named EDIT, replacing its text
//   wait FIELD TEXT          lets the window work, without a key pressed, until FIELD of the reply
//                            (name, code, caption, notice or events) holds TEXT; "ok" is false
//                            when it does not within 20 s
//   state                    does nothing: the reply tells what the window shows
//   quit
// Reply: {"ok": bool, "messages": [...], "edit": bool, "code": N, "name": "...", "email": "...",
// "caption": "...", "notice": "...", "events": "..."} where "messages" are the message boxes the
// command showed (confirmations answered Yes), "caption" the caption line, "notice" the window's
// notice line and "events" what the connection's event listener last said: "ouvindo" and the
// names registered on the server, or "perdido" once its attachment was lost.

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <string>

#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "platform/db/events.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler.h"

namespace {

class RecordedDialogs : public ui::DialogProvider {
 public:
  int Message(const ui::MessageRequest& request) override {
    texts.append(request.text);
    return request.buttons == ui::MsgDlgButtons::mbYesNo ? ui::mrYes : ui::mrOk;
  }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  QJsonArray texts;
};

void TypeText(QWidget* w, const QString& text) {
  for (const char32_t cp : text.toUcs4()) {
    const QString one = QString::fromUcs4(&cp, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &press);
  }
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FCadUsuario;
  QTest::keyClick(target, Qt::Key(key), mods);
}

void Set(const QString& editName, const QString& text) {
  auto* edit = qobject_cast<ui::DBEdit*>(FCadUsuario->FindComponent(editName));
  if (!edit) throw std::runtime_error("no such edit");
  edit->setFocus();
  edit->selectAll();
  TypeText(edit, text);
}

QString events;  // what the event listener last said

QJsonObject State() {
  QJsonObject state;
  state[QStringLiteral("events")] = events;
  if (!FCadUsuario) return state;
  state[QStringLiteral("edit")] = FCadUsuario->pnPesquisa->isHidden();
  state[QStringLiteral("code")] = FCadUsuario->DBEdit2->text().toInt();
  state[QStringLiteral("name")] = FCadUsuario->dbPadrao->text();
  state[QStringLiteral("email")] = FCadUsuario->DBEdit3->text();
  state[QStringLiteral("caption")] = FCadUsuario->LabInfo->text();
  auto* notice = qobject_cast<QLabel*>(FCadUsuario->FindComponent(QStringLiteral("LabAviso")));
  state[QStringLiteral("notice")] = notice && notice->isVisible() ? notice->text() : QString();
  return state;
}

// Runs the event loop until the state's field holds the text.
bool WaitUntil(const QString& field, const QString& text) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    const QJsonValue value = State().value(field);
    if ((value.isDouble() ? QString::number(value.toInt()) : value.toString()).contains(text)) return true;
    if (waited.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: ISC_PASSWORD=PASSWORD %s DATABASE SERVER USER\n", argv[0]);
    return 2;
  }
  RecordedDialogs dialogs;
  ui::SetDialogProvider(&dialogs);
  DM = new TDM;
  DM->Connection->SetParam(QStringLiteral("Database"), QString::fromLocal8Bit(argv[1]));
  DM->Connection->SetParam(QStringLiteral("DriverID"), QStringLiteral("FB"));
  DM->Connection->SetParam(QStringLiteral("Server"), QString::fromLocal8Bit(argv[2]));
  DM->Connection->SetParam(QStringLiteral("User_Name"), QString::fromLocal8Bit(argv[3]));
  DM->Connection->SetParam(QStringLiteral("Password"), qEnvironmentVariable("ISC_PASSWORD"));
  DM->Connection->SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
  DM->Connection->Open();
  db::EventListener* listener = db::EventListener::Of(DM->Connection);
  QObject::connect(listener, &db::EventListener::Listening, &app, [](const QStringList& names, bool) {
    events = QStringLiteral("ouvindo ") + names.join(' ');
  });
  QObject::connect(listener, &db::EventListener::Lost, &app, [] { events = QStringLiteral("perdido"); });

  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList parts = QString::fromStdString(line).split('\t');
    const QString command = parts.value(0);
    if (command == QLatin1String("quit")) break;
    dialogs.texts = QJsonArray();
    bool ok = true;
    ui::Guard([&] {
      try {
        if (command == QLatin1String("open")) {
          CriarForm(FCadUsuario);
          FCadUsuario->show();
          QApplication::setActiveWindow(FCadUsuario);
        } else if (command == QLatin1String("add")) {
          Key(Qt::Key_F2);
          Set(QStringLiteral("dbPadrao"), parts.value(1));
          Set(QStringLiteral("DBEdit3"), parts.value(2));
          FCadUsuario->DBComboBox1->setFocus();
          Key(Qt::Key_End);
          Key(Qt::Key_F4);
        } else if (command == QLatin1String("new")) {
          Key(Qt::Key_F2);
        } else if (command == QLatin1String("change")) {
          Key(Qt::Key_F3);
        } else if (command == QLatin1String("save")) {
          Key(Qt::Key_F4);
        } else if (command == QLatin1String("cancel")) {
          Key(Qt::Key_F5);
        } else if (command == QLatin1String("delete")) {
          Key(Qt::Key_Delete, Qt::ControlModifier);
        } else if (command == QLatin1String("first")) {
          ui::Click(FCadUsuario->btPri);
        } else if (command == QLatin1String("last")) {
          ui::Click(FCadUsuario->btUlt);
        } else if (command == QLatin1String("set")) {
          Set(parts.value(1), parts.value(2));
        } else if (command == QLatin1String("state")) {
        } else if (command == QLatin1String("wait")) {
          ok = WaitUntil(parts.value(1), parts.value(2));
        } else {
          ok = false;
        }
      } catch (...) {
        ok = false;
        throw;
      }
    });
    QJsonObject reply = State();
    reply[QStringLiteral("ok")] = ok;
    reply[QStringLiteral("messages")] = dialogs.texts;
    std::cout << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString() << std::endl;
  }
  if (FCadUsuario) {
    if (DM->Transaction->Active()) DM->Transaction->Rollback();
    FCadUsuario->QUPai->Close();
    DestruirForm(FCadUsuario);
  }
  DM->Connection->Close();
  delete DM;
  return 0;
}
