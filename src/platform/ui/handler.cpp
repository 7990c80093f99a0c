#include "platform/ui/handler.h"

#include <QAbstractButton>
#include <QAction>
#include <QtGlobal>

#include "platform/error.h"
#include "platform/ui/dialogs.h"

namespace ui {

namespace {
const char* const kClickHandler = "orvoClickHandler";

// Holds a button's click handler, a child of the button so it lives exactly as long.
class ClickHandler : public QObject {
 public:
  ClickHandler(QAbstractButton* button, std::function<void()> fn) : QObject(button), fn_(std::move(fn)) {
    setObjectName(QString::fromLatin1(kClickHandler));
    // A copy runs, so a handler that replaces itself or frees its button stays valid.
    QObject::connect(button, &QAbstractButton::clicked, this, [this] {
      const std::function<void()> fn = fn_;
      Guard(fn);
    });
  }
  void Set(std::function<void()> fn) { fn_ = std::move(fn); }
  const std::function<void()>& Fn() const { return fn_; }

 private:
  std::function<void()> fn_;
};

ClickHandler* HandlerOf(QAbstractButton* button) {
  return button->findChild<ClickHandler*>(QString::fromLatin1(kClickHandler), Qt::FindDirectChildrenOnly);
}
}  // namespace

QString ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const orvo::SilentAbort&) {
    return {};
  } catch (const std::exception& e) {
    const QString message = orvo::MessageOf(e);
    return message.isEmpty() ? QStringLiteral("Ocorreu um erro inesperado.") : message;
  } catch (...) {
    return QStringLiteral("Ocorreu um erro inesperado.");
  }
}

void ReportException(std::exception_ptr error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const orvo::SilentAbort&) {
      return;
    } catch (...) {
    }
    MessageDlg(ExceptionMessage(error), MsgDlgType::mtError, MsgDlgButtons::mbOK);
  } catch (...) {
    // The report itself failed (its message box raised): nothing more can be shown.
    qWarning("orvo: failed to report an error");
  }
}

void Guard(const std::function<void()>& fn) noexcept {
  if (!fn) return;
  try {
    fn();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void OnClick(QAbstractButton* button, std::function<void()> fn) {
  if (ClickHandler* h = HandlerOf(button))
    h->Set(std::move(fn));
  else
    new ClickHandler(button, std::move(fn));
}

void Click(QAbstractButton* button) {
  ClickHandler* h = HandlerOf(button);
  if (!h || !h->Fn()) return;
  const std::function<void()> fn = h->Fn();
  fn();
}

}  // namespace ui
