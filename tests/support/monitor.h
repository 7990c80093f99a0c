#pragma once

// Reading the database's monitoring tables from a test, and waiting for a state to come about.

#include <QThread>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/db/connection.h"
#include "support/tempdb.h"

namespace testsupport {

// Whether `condition` holds within `limit`, asked every 50 ms: for a state that another process
// brings about in its own time (a server ending an attachment it found closed).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    QThread::msleep(50);
  }
}

// Reads the monitoring tables through a connection of its own, each time in a new transaction
// (the engine keeps one picture of them per transaction).
class Monitor {
 public:
  explicit Monitor(const TempDatabase& database) : connection_(database.Connect()) {}
  qint64 Value(const QString& sql, const QVariantList& params = {}) {
    db::Transaction t;
    t.SetConnection(connection_.get());
    t.StartTransaction();
    std::vector<db::RowValues> rows;
    connection_->Execute(sql, params, nullptr, &rows);
    t.Commit();
    return rows.empty() ? -1 : rows.front().value(0).toLongLong();
  }
  // Read-write transactions of an attachment.
  qint64 WriteTransactionsOf(qint64 attachment) {
    return Value("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = ? and MON$READ_ONLY = 0",
                 {attachment});
  }
  // Whether the server still holds an attachment, or any transaction of it.
  bool Holds(qint64 attachment) {
    return Value("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?", {attachment}) > 0 ||
           Value("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = ?", {attachment}) > 0;
  }
  qint64 OldestActive() { return Value("select MON$OLDEST_ACTIVE from MON$DATABASE"); }
  // Whether the oldest active transaction moves on while other transactions come and go.
  bool OldestActiveAdvances() {
    const qint64 before = OldestActive();
    for (int i = 0; i < 3; ++i) Value("select count(*) from RDB$DATABASE");
    return OldestActive() > before;
  }

 private:
  std::unique_ptr<db::Connection> connection_;
};

// The attachment a connection has now, as the server numbers it.
inline qint64 AttachmentOf(db::Connection& c) {
  std::vector<db::RowValues> rows;
  c.Execute("select CURRENT_CONNECTION from RDB$DATABASE", {}, nullptr, &rows);
  return rows.front().value(0).toLongLong();
}

}  // namespace testsupport
