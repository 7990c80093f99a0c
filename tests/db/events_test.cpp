// Events of another desk, received on the listener's own attachment: through the test server,
// through a server that goes away and comes back, and not at all on the embedded engine.

#include "platform/db/events.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/db/connection.h"
#include "support/fbserver.h"
#include "support/privateserver.h"
#include "support/tempdb.h"

namespace {

using testsupport::TempDatabase;

// Each wait below gives up after this many milliseconds without a new signal; `QSignalSpy::wait`
// then returns false.
constexpr int kPatienceMs = 20000;

// Posts events from another desk's connection; they are sent when its transaction commits.
void Post(db::Connection& desk, const QStringList& names) {
  // All names go into one statement, so {"A", "B"} becomes `EXECUTE BLOCK AS BEGIN POST_EVENT 'A';
  // POST_EVENT 'B'; END`.
  QString block = QStringLiteral("EXECUTE BLOCK AS BEGIN ");
  for (const QString& name : names) block += QStringLiteral("POST_EVENT '%1'; ").arg(name);
  desk.Execute(block + QStringLiteral("END"), {});
}

// Waits until the listener reports `name` and returns every name it reported up to then.
QStringList PostedUntil(QSignalSpy& posted, const QString& name) {
  QStringList seen;
  for (int i = 0;; ++i) {
    // It waits only once every recorded signal has been read. On a time-out it records a failure
    // and returns what was seen, so the caller's comparison still runs.
    if (i >= posted.count() && !posted.wait(kPatienceMs)) {
      ADD_FAILURE() << name.toStdString() << " was not reported";
      return seen;
    }
    // Each `Posted` signal carries a list of names as its first argument. All of them are
    // appended, so a name reported twice is counted twice.
    for (; i < posted.count(); ++i) seen << posted.at(i).at(0).toStringList();
    if (seen.contains(name)) return seen;
    // This undoes the coming `++i`, so `i` stays at `posted.count()`: with two signals read, `i`
    // goes 2, 1, 2, and the next turn waits instead of skipping a signal.
    --i;
  }
}

// Signals already recorded count toward `count`. Each wait restarts the patience, so the total
// time can exceed `kPatienceMs`.
bool WaitFor(QSignalSpy& spy, int count = 1) {
  while (spy.count() < count)
    if (!spy.wait(kPatienceMs)) return false;
  return true;
}

TEST(EventListener, ReportsWhatAnotherDeskPostsForTheNamesListenedForOnly) {
  const testsupport::LoopbackServer loopback;
  if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  TempDatabase tdb(loopback.host, loopback.password);
  auto program = tdb.Connect();
  auto desk = tdb.Connect();
  db::EventListener listener(program.get());
  // `Active()` is checked here because on the embedded engine the same class is inactive.
  ASSERT_TRUE(listener.Active());
  QSignalSpy listening(&listener, &db::EventListener::Listening);
  QSignalSpy posted(&listener, &db::EventListener::Posted);

  listener.Listen({"USUARIO:1", "USUARIO:1:EXCLUIDO"});
  ASSERT_TRUE(WaitFor(listening));
  EXPECT_EQ(listening.at(0).at(0).toStringList(), QStringList({"USUARIO:1", "USUARIO:1:EXCLUIDO"}));
  // The second argument of `Listening` is false on the first registration; later registrations
  // report true.
  EXPECT_FALSE(listening.at(0).at(1).toBool());
  // Beside a name nobody listens for.
  Post(*desk, {"USUARIO:2", "USUARIO:1"});
  // The unlistened USUARIO:2 is posted in the same block, so an exact one-name list shows it was
  // filtered out.
  EXPECT_EQ(PostedUntil(posted, "USUARIO:1"), QStringList{"USUARIO:1"});

  // As often as it was posted: twice in one transaction, once in another.
  posted.clear();
  Post(*desk, {"USUARIO:1", "USUARIO:1"});
  Post(*desk, {"USUARIO:1"});
  Post(*desk, {"USUARIO:1:EXCLUIDO"});
  // EXCLUIDO is posted last and serves as an end marker, since the earlier posts were committed
  // before it.
  QStringList seen = PostedUntil(posted, "USUARIO:1:EXCLUIDO");
  // The count is 3, not 2: repeats within one transaction are still reported separately.
  EXPECT_EQ(seen.count("USUARIO:1"), 3) << seen.join(", ").toStdString();

  // After a move the former record's name is no longer reported.
  listener.Listen({"USUARIO:2"});
  // Each `Listen` emits `Listening` again, hence the running count of 2, then 3.
  ASSERT_TRUE(WaitFor(listening, 2));
  posted.clear();
  // USUARIO:1 is posted first, so it would already be in the list by the time USUARIO:2 is
  // reported.
  Post(*desk, {"USUARIO:1"});
  Post(*desk, {"USUARIO:2"});
  EXPECT_EQ(PostedUntil(posted, "USUARIO:2"), QStringList{"USUARIO:2"});

  // Nothing is posted by a transaction that is rolled back.
  listener.Listen({"USUARIO:2", "MARCA"});
  ASSERT_TRUE(WaitFor(listening, 3));
  posted.clear();
  db::Transaction rolledBack;
  rolledBack.SetConnection(desk.get());
  // The transaction is started on the desk's connection, so the next `Post` runs inside it and
  // vanishes on `Rollback`.
  rolledBack.StartTransaction();
  Post(*desk, {"USUARIO:2"});
  rolledBack.Rollback();
  // MARCA is the marker showing the rolled-back USUARIO:2 never arrived.
  Post(*desk, {"MARCA"});
  EXPECT_EQ(PostedUntil(posted, "MARCA"), QStringList{"MARCA"});
}

TEST(EventListener, TheSchemaPostsTheChangeAndTheDeletionOfAUserWhenTheyAreCommitted) {
  const testsupport::LoopbackServer loopback;
  if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  TempDatabase tdb(loopback.host, loopback.password);
  // The rows exist before listening starts, so only the update and the delete below can post.
  tdb.InsertUser(1, "ANA", "ana@orvo.com");
  tdb.InsertUser(2, "BETO", "beto@orvo.com");
  auto program = tdb.Connect();
  auto desk = tdb.Connect();
  db::EventListener listener(program.get());
  QSignalSpy listening(&listener, &db::EventListener::Listening);
  QSignalSpy posted(&listener, &db::EventListener::Posted);
  listener.Listen({"USUARIO:1", "USUARIO:1:EXCLUIDO", "USUARIO:2", "USUARIO:2:EXCLUIDO"});
  ASSERT_TRUE(WaitFor(listening));

  desk->Execute("update USUARIO set USU_NOME = 'ANA MARIA' where USU_COD = 1", {});
  // Only USUARIO:1 is expected; updating user 1 posts nothing for user 2.
  EXPECT_EQ(PostedUntil(posted, "USUARIO:1"), QStringList{"USUARIO:1"});
  posted.clear();
  desk->Execute("delete from USUARIO where USU_COD = 2", {});
  EXPECT_EQ(PostedUntil(posted, "USUARIO:2:EXCLUIDO"), QStringList{"USUARIO:2:EXCLUIDO"});
}

TEST(EventListener, ListensAgainOnceALostServerIsBack) {
  testsupport::PrivateServer server;
  if (!server.Available()) GTEST_SKIP() << server.error().toStdString();
  server.Start();
  TempDatabase tdb(server.Host(), server.Password());
  auto program = tdb.Connect();
  db::EventListener listener(program.get());
  // A 200 ms retry lets the listener notice the restarted server well within the patience.
  listener.SetRetryInterval(200);
  QSignalSpy listening(&listener, &db::EventListener::Listening);
  QSignalSpy lost(&listener, &db::EventListener::Lost);
  QSignalSpy posted(&listener, &db::EventListener::Posted);
  listener.Listen({"USUARIO:7"});
  ASSERT_TRUE(WaitFor(listening));

  server.Stop();
  ASSERT_TRUE(WaitFor(lost));
  // The `Lost` message is in Portuguese and must mention the lost connection ("perdida").
  EXPECT_TRUE(lost.at(0).at(0).toString().contains("perdida")) << lost.at(0).at(0).toString().toStdString();
  server.Start();
  ASSERT_TRUE(WaitFor(listening, 2));
  // After reconnecting, `true` warns listeners that posts made while down may have been missed.
  EXPECT_TRUE(listening.at(1).at(1).toBool()) << "told that events may have been missed";
  auto desk = tdb.Connect();
  Post(*desk, {"USUARIO:7"});
  EXPECT_EQ(PostedUntil(posted, "USUARIO:7"), QStringList{"USUARIO:7"});
  // Repeated retries while the server was down raised `Lost` only once.
  EXPECT_EQ(lost.count(), 1);
}

TEST(EventListener, AskedToReconnectItRegistersAgainOnANewAttachment) {
  const testsupport::LoopbackServer loopback;
  if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  TempDatabase tdb(loopback.host, loopback.password);
  auto program = tdb.Connect();
  auto desk = tdb.Connect();
  db::EventListener listener(program.get());
  QSignalSpy listening(&listener, &db::EventListener::Listening);
  QSignalSpy posted(&listener, &db::EventListener::Posted);
  listener.Listen({"USUARIO:3"});
  ASSERT_TRUE(WaitFor(listening));
  listener.Reconnect();
  ASSERT_TRUE(WaitFor(listening, 2));
  // A requested reconnect also reports that events may have been missed.
  EXPECT_TRUE(listening.at(1).at(1).toBool());
  Post(*desk, {"USUARIO:3"});
  EXPECT_EQ(PostedUntil(posted, "USUARIO:3"), QStringList{"USUARIO:3"});
  // One attachment of the listener's own besides the two desks' and the fixture's.
  EXPECT_EQ(tdb.Scalar("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PROTOCOL is not null "
                       "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$SYSTEM_FLAG = 0")
                .toInt(),
            3);
}

TEST(EventListener, TheEmbeddedEngineListensForNothing) {
  TempDatabase tdb;
  auto program = tdb.Connect();
  // `Of` hands back the listener kept for that connection, creating it on first use.
  db::EventListener* listener = db::EventListener::Of(program.get());
  EXPECT_EQ(db::EventListener::Of(program.get()), listener) << "one listener per connection";
  EXPECT_FALSE(listener->Active());
  QSignalSpy listening(listener, &db::EventListener::Listening);
  listener->Listen({"USUARIO:1"});
  // Names are kept while inactive even though nothing is registered.
  EXPECT_EQ(listener->Names(), QStringList{"USUARIO:1"});
  // Only user attachments are counted, and the listener adds none here.
  EXPECT_EQ(tdb.Scalar("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0").toInt(), 2)
      << "no attachment of its own";
  // With nothing registered, `Listening` is never emitted.
  EXPECT_EQ(listening.count(), 0);
}

}  // namespace
