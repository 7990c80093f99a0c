#pragma once

// Access to Firebird's client library through its object interface, for the database layer only.

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <utility>

namespace db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Dispatcher();

// What kind of failure a status reports, as far as the operator is told about it.
enum class Failure {
  Other,
  ConnectionLost,
  LockTimeout,
  UpdateConflict,
  UniqueKey,
  ForeignKey,
  InUse,           // the database file is open in another program's embedded engine
  Transliteration  // a character the column's character set does not have
};
Failure Classify(Firebird::IStatus* status);

// The engine's own text of a failure, on one line.
QString StatusText(Firebird::IStatus* status);
// The first error code of a failure.
long ErrorCode(Firebird::IStatus* status);

// Our words for the engine's text of a network failure an operator meets often (the server or the
// network cannot be reached, the connection broke while reading or writing, the server too slow);
// empty for any other text.
QString NetworkWords(const QString& engineText);

// The failure in the operator's words: a short sentence for the failures an operator can meet
// in normal work (with NetworkWords when they have any), followed by the engine's text; `context`
// (when given) goes first.
QString Explain(Firebird::IStatus* status, const QString& context = {});

// Raises the failure reported in `status`: ConnectionLostError when the database cannot be
// reached any more, orvo::DatabaseError otherwise.
[[noreturn]] void Raise(Firebird::IStatus* status, const QString& context = {});

// A status wrapper that raises (see Raise) as soon as a call made with it fails, so that no later
// call runs on what a failed one left behind.
class RaisingStatusWrapper : public Firebird::BaseStatusWrapper<RaisingStatusWrapper> {
 public:
  RaisingStatusWrapper(Firebird::IStatus* status, QString context)
      : BaseStatusWrapper(status), context_(std::move(context)) {}
  static void checkException(RaisingStatusWrapper* status) {
    if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS))
      Raise(status, status->context_);
  }

 private:
  QString context_;
};

// The status of calls into the client library: every call made with get() is checked and raises
// on failure, with `context` before the failure's text.
class Status {
 public:
  explicit Status(QString context = {}) : raw_(Master()->getStatus()), wrapper_(raw_, std::move(context)) {}
  ~Status() { raw_->dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  RaisingStatusWrapper* get() { return &wrapper_; }

 private:
  Firebird::IStatus* raw_;
  RaisingStatusWrapper wrapper_;
};

// The status of a call whose failure is handled on the spot (letting go of a handle on the way
// out of a failure): nothing raises.
class QuietStatus {
 public:
  QuietStatus() : raw_(Master()->getStatus()), wrapper_(raw_) {}
  ~QuietStatus() { raw_->dispose(); }
  QuietStatus(const QuietStatus&) = delete;
  QuietStatus& operator=(const QuietStatus&) = delete;
  Firebird::CheckStatusWrapper* get() { return &wrapper_; }
  bool Failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

 private:
  Firebird::IStatus* raw_;
  Firebird::CheckStatusWrapper wrapper_;
};

// Holds one reference to an interface of the client library and releases it on every way out.
template <typename T>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* p) : p_(p) {}
  ~Owned() { reset(); }
  Owned(Owned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives the reference up without releasing it (an interface call such as close or free
  // released it).
  T* release() { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) {
    if (p_) p_->release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// Parameter buffers, built with the client library's own builder. A connection's: the user, the
// password and the character set (each left out when empty).
QByteArray ConnectionParameters(const QString& user, const QString& password, const QString& charset);
// A new database's: as a connection's, with its default character set and page size.
QByteArray CreationParameters(const QString& user, const QString& password, const QString& charset,
                              int pageSize);
// A read-write transaction that waits `lockTimeout` seconds for a locked row (0: not at all), or a
// read-only one; both read committed data, each statement seeing the latest committed versions.
QByteArray TransactionParameters(bool readOnly, int lockTimeout);

}  // namespace db::fb
