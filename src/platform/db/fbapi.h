#pragma once

// Access to Firebird's client library through its object interface, for the database layer only.

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Dispatcher();

// The status of one or more calls into the client library.
class Status {
 public:
  Status() : raw_(Master()->getStatus()), wrapper_(raw_) {}
  ~Status() { raw_->dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  Firebird::CheckStatusWrapper* get() { return &wrapper_; }
  bool Failed() const { return (raw_->getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
  Firebird::IStatus* raw() const { return raw_; }
  void Clear() { wrapper_.init(); }

 private:
  Firebird::IStatus* raw_;
  Firebird::CheckStatusWrapper wrapper_;
};

// What kind of failure a status reports, as far as the operator is told about it.
enum class Failure { Other, ConnectionLost, LockTimeout, UpdateConflict, UniqueKey, ForeignKey };
Failure Classify(Firebird::IStatus* status);

// The engine's own text of a failure, on one line.
QString StatusText(Firebird::IStatus* status);
// The first error code of a failure.
long ErrorCode(Firebird::IStatus* status);

// The failure in the operator's words: a short sentence for the failures an operator can meet
// in normal work, followed by the engine's text; `context` (when given) goes first.
QString Explain(Firebird::IStatus* status, const QString& context = {});

// Raises the failure reported in `status`: ConnectionLostError when the database cannot be
// reached any more, orvo::DatabaseError otherwise.
[[noreturn]] void Raise(Firebird::IStatus* status, const QString& context = {});

// Parameter buffers of a connection and of a transaction.
QByteArray ConnectionParameters(const QString& user, const QString& password, const QString& charset);
// Appends to a parameter buffer an item of four bytes, least significant first.
void AppendNumber(QByteArray& buffer, char tag, quint32 value);
// A read-write transaction that waits `lockTimeout` seconds for a locked row (0: not at all), or a
// read-only one; both read committed data, each statement seeing the latest committed versions.
QByteArray TransactionParameters(bool readOnly, int lockTimeout);

}  // namespace db::fb
