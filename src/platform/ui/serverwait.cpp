#include "platform/ui/serverwait.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/waiting.h"

namespace ui {

namespace {

using Clock = db::ServerCall::Clock;

// Most calls come back within this: they are waited for without turning the event loop at all,
// so that a move on a server that answers costs no more than the call.
constexpr auto kQuiet = std::chrono::milliseconds(30);
constexpr int kTickMs = 100;

// Swallows the operator's input to every window that was open when the wait began.
class InputGate : public QObject {
 public:
  InputGate() {
    for (QWidget* w : QApplication::topLevelWidgets()) before_.emplace_back(w);
    qApp->installEventFilter(this);
  }
  ~InputGate() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return !OpenedSince(target);
      case QEvent::Close:
        // The window manager's close of a waiting window; the program's own closes go on.
        return event->spontaneous() && !OpenedSince(target);
      default:
        return false;
    }
  }

 private:
  // The top-level widget an event goes to: input from the window system reaches the native
  // window first, then the widget.
  static QWidget* TopLevel(QObject* target) {
    if (target->isWidgetType()) return static_cast<QWidget*>(target)->window();
    if (target->isWindowType()) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == target) return w;
    }
    return nullptr;
  }
  bool OpenedSince(QObject* target) const {
    QWidget* top = TopLevel(target);
    if (!top) return false;  // shortcuts and other objects of the waiting windows
    for (const QPointer<QWidget>& w : before_)
      if (w == top) return false;
    return true;
  }
  std::vector<QPointer<QWidget>> before_;
};

class WaitDialog : public QDialog {
 public:
  WaitDialog(QWidget* parent, std::function<void()> cancel) : QDialog(parent), cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("FAguardando"));
    setWindowTitle(QStringLiteral("Aguardando"));
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(QStringLiteral("Aguardando resposta do servidor…"), this);
    text->setObjectName(QStringLiteral("LbAguardando"));
    seconds_ = new QLabel(this);
    seconds_->setObjectName(QStringLiteral("LbSegundos"));
    button_ = new QPushButton(QStringLiteral("Cancelar"), this);
    button_->setObjectName(QStringLiteral("btCancelar"));
    connect(button_, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(seconds_);
    layout->addLayout(buttons);
  }
  void SetSeconds(qint64 seconds) {
    seconds_->setText(seconds == 1 ? QStringLiteral("1 segundo") : QStringLiteral("%1 segundos").arg(seconds));
  }
  void SetCancelling() {
    button_->setEnabled(false);
    seconds_->setText(QStringLiteral("Cancelando…"));
  }
  // Cancelar, Esc and the close button give the wait up; the dialog stays until the wait ends.
  void reject() override {
    if (cancel_) cancel_();
  }

 private:
  std::function<void()> cancel_;
  QLabel* seconds_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace

db::Waiter::End ServerWaiter::Wait(db::ServerCall& call) {
  if (call.WaitFor(kQuiet)) return End::Answered;
  if (!qApp || QThread::currentThread() != qApp->thread() || QCoreApplication::closingDown())
    return blocking_.Wait(call);

  QEventLoop loop;
  InputGate gate;
  WaitCursor cursor;
  const Clock::time_point started = Clock::now();
  std::optional<End> givenUp;
  Clock::time_point graceEnds;
  std::unique_ptr<WaitDialog> dialog;
  bool inputOpen = false;  // the dialog shows: the window system's input is let through the gate

  auto giveUp = [&](End why) {
    if (givenUp) return;
    givenUp = why;
    graceEnds = Clock::now() + db::ServerCall::CancelGrace();
    if (!call.Cancel()) graceEnds = Clock::now();  // nothing to ask: give it up at once
    if (dialog) dialog->SetCancelling();
  };
  // Done, given up by a close of the connection meanwhile, or past the cancel's grace.
  auto over = [&] { return call.Done() || call.GivenUp() || (givenUp && Clock::now() >= graceEnds); };
  auto check = [&] {
    if (over()) {
      loop.quit();
      return;
    }
    if (givenUp) return;
    const Clock::time_point now = Clock::now();
    if (const auto deadline = call.Deadline(); deadline && now >= *deadline) {
      giveUp(End::TimedOut);
      return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    if (!dialog && now - started >= DialogDelay()) {
      QWidget* parent = QApplication::activeModalWidget();
      if (!parent) parent = QApplication::activeWindow();
      dialog = std::make_unique<WaitDialog>(parent, [&] { giveUp(End::Cancelled); });
      dialog->SetSeconds(elapsed);
      dialog->show();
      inputOpen = true;
      loop.quit();  // turns again, taking input
    } else if (dialog) {
      dialog->SetSeconds(elapsed);
    }
  };
  QTimer tick;
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  // The call's thread wakes the loop as soon as the answer comes (under the call's lock, so it is
  // never called once taken back below).
  call.WhenDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  tick.start();
  while (!over()) {
    // Until the dialog shows, the window system's input stays in its queue: keys typed ahead
    // during a short wait reach the windows after it, in order, as they would without one.
    const bool wasOpen = inputOpen;
    loop.exec(inputOpen ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (over() || inputOpen != wasOpen) continue;
    // Nothing of ours ended the loop: the application quits. The call is given up as when
    // cancelled, without turning the loop again (it would return at once).
    giveUp(End::Cancelled);
    call.WaitUntil(graceEnds);
    break;
  }
  call.WhenDone(nullptr);
  tick.stop();
  dialog.reset();
  return givenUp.value_or(End::Answered);
}

}  // namespace ui
