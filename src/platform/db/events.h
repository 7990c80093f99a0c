#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <thread>

namespace db {

class Connection;

// Firebird events of a connection's database, received on an attachment and a thread of the
// listener's own: registering for other names and waiting for them never holds up a statement of
// the program's connection, and the operator never waits for them. An event reaches the listener
// when the transaction that posted it commits.
//
// Only through a server: a database the embedded engine opens serves one program, which learns
// of nothing it did not do itself, so on the embedded engine the listener does nothing.
//
// The listener holds one set of names at a time; Listen replaces it. A set is in place once
// Listening is emitted for it; what was posted before that is not reported. When the server is
// lost the listener says so (Lost), attaches again every few seconds until the server is back,
// registers the names again and emits Listening with `again` set: the owner should then read again
// what it shows, since what was posted meanwhile was not received.
class EventListener : public QObject {
  Q_OBJECT
 public:
  explicit EventListener(Connection* connection, QObject* parent = nullptr);
  ~EventListener() override;

  // The listener of a connection, made on first use (a child of the connection).
  static EventListener* Of(Connection* connection);

  // True when the connection reaches its database through a server, so that events can come.
  bool Active() const;
  // Listens for these names from now on, instead of the former ones. Returns at once.
  void Listen(const QStringList& names);
  const QStringList& Names() const { return names_; }
  // Lets go of the attachment and makes it again, registering the names anew (the owner learned
  // that the server was lost and is back).
  void Reconnect();
  // Milliseconds between two attempts to attach while the server cannot be reached.
  void SetRetryInterval(int ms);

 signals:
  // These of the names listened for were posted since the last report, by transactions that
  // committed: each as often as it was posted.
  void Posted(const QStringList& names);
  // `names` are registered on the server; `again` when the attachment had to be made anew.
  void Listening(const QStringList& names, bool again);
  // The attachment was lost, or could not be made; events are not received until Listening.
  void Lost(const QString& why);

 public:
  struct Shared;  // what the listener shares with its thread and its requests to the server

 private:
  class Worker;
  void Start();

  QPointer<Connection> connection_;
  QStringList names_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace db
