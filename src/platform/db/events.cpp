#include "platform/db/events.h"

#include <ibase.h>

#include <QMap>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

#include "platform/db/connection.h"
#include "platform/db/fbapi.h"
#include "platform/error.h"

namespace db {

namespace {

constexpr int kDefaultRetryMs = 2000;
// How long an attempt to reach the server may take, and how long the listener's end waits for it.
constexpr int kConnectTimeoutSeconds = 10;
constexpr int kStopWaitSeconds = 3;
constexpr unsigned char kEventBlockVersion = 1;  // EPB_version1
// A name is reported at most this often for one answer.
constexpr quint32 kMaxRepeats = 64;

QString ParamOf(const QStringList& params, const QString& name) {
  for (const QString& line : params)
    if (line.section('=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) return line.section('=', 1);
  return {};
}

// An event parameter block: the version, then per name its length, its bytes and its count (four
// bytes, least significant first).
QByteArray EventBlock(const QStringList& names) {
  QByteArray block(1, char(kEventBlockVersion));
  for (const QString& name : names) {
    const QByteArray bytes = name.toUtf8().left(255);
    block.append(char(bytes.size()));
    block.append(bytes);
    block.append(4, '\0');
  }
  return block;
}

// The counts of an event parameter block as the server filled it in.
QMap<QByteArray, quint32> CountsOf(const QByteArray& block) {
  QMap<QByteArray, quint32> counts;
  for (qsizetype at = 1; at < block.size();) {
    const int length = quint8(block[at]);
    if (at + 1 + length + 4 > block.size()) break;
    const QByteArray name = block.mid(at + 1, length);
    const auto* c = reinterpret_cast<const quint8*>(block.constData() + at + 1 + length);
    counts[name] = quint32(c[0]) | quint32(c[1]) << 8 | quint32(c[2]) << 16 | quint32(c[3]) << 24;
    at += 1 + length + 4;
  }
  return counts;
}

// A connection's parameter block, with a bound on the time a server that does not answer may take.
QByteArray ConnectionParameters(const QStringList& params) {
  const QByteArray plain = fb::ConnectionParameters(ParamOf(params, QStringLiteral("User_Name")),
                                                    ParamOf(params, QStringLiteral("Password")),
                                                    ParamOf(params, QStringLiteral("CharacterSet")));
  fb::Status status;
  const std::unique_ptr<Firebird::IXpbBuilder, void (*)(Firebird::IXpbBuilder*)> builder(
      fb::Util()->getXpbBuilder(status.get(), Firebird::IXpbBuilder::DPB,
                                reinterpret_cast<const unsigned char*>(plain.constData()), unsigned(plain.size())),
      [](Firebird::IXpbBuilder* b) { b->dispose(); });
  builder->insertInt(status.get(), isc_dpb_connect_timeout, kConnectTimeoutSeconds);
  return QByteArray(reinterpret_cast<const char*>(builder->getBuffer(status.get())),
                    qsizetype(builder->getBufferLength(status.get())));
}

}  // namespace

// What the listener and its thread share, under `mutex`; the registrations hold it too, since the
// client library may call them until they are let go.
struct EventListener::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;      // the listener is going: its thread ends and says nothing more
  bool finished = false;  // the thread has let go of everything
  bool reconnect = false;
  int retryMs = kDefaultRetryMs;
  QStringList params;  // the connection's parameters when Listen was last called
  QStringList wanted;
  quint64 wantedGeneration = 0;
  struct Delivery {
    quint64 registration;
    QByteArray block;  // empty: the registration ended without being posted (cancelled or lost)
  };
  std::deque<Delivery> deliveries;
};

namespace {

// One queued request for events. The client library calls it once: with the counts when one of the
// names was posted (at once, with the server's counts, for a block of zero counts), or with
// nothing when the request was cancelled or its attachment lost.
class Registration final : public Firebird::IEventCallbackImpl<Registration, Firebird::CheckStatusWrapper> {
 public:
  Registration(std::shared_ptr<EventListener::Shared> shared, quint64 id) : shared_(std::move(shared)), id_(id) {}
  void addRef() { ++refs_; }
  int release() {
    const int left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void eventCallbackFunction(unsigned length, const unsigned char* events) {
    std::lock_guard lock(shared_->mutex);
    shared_->deliveries.push_back({id_, QByteArray(reinterpret_cast<const char*>(events), qsizetype(length))});
    shared_->wake.notify_all();
  }

 private:
  std::shared_ptr<EventListener::Shared> shared_;
  quint64 id_;
  std::atomic<int> refs_{1};
};

}  // namespace

// The listener's thread: its attachment and the request in force, touched by no other thread.
class EventListener::Worker {
 public:
  Worker(EventListener* owner, std::shared_ptr<Shared> shared) : owner_(owner), shared_(std::move(shared)) {}
  void Run();

 private:
  // Runs `call` with the mutex released: the client library may call a registration meanwhile.
  template <typename Call>
  auto Unlocked(std::unique_lock<std::mutex>& lock, Call call) {
    lock.unlock();
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() { lock.lock(); }
    } relock{lock};
    return call();
  }
  bool Attach(const QStringList& params, QString& why);
  // Queues a request for `block`'s names and counts in place of the one in force.
  bool Queue(const QByteArray& block, QString& why);
  void Cancel();
  void Drop();
  // Called with the mutex held; once the listener is going nothing more is said to it.
  template <typename Signal, typename... Args>
  void Emit(Signal signal, Args... args) {
    if (shared_->stop) return;
    EventListener* owner = owner_;
    QMetaObject::invokeMethod(owner, [owner, signal, args...] { (owner->*signal)(args...); },
                              Qt::QueuedConnection);
  }

  EventListener* owner_;
  std::shared_ptr<Shared> shared_;
  Firebird::IAttachment* attachment_ = nullptr;
  QStringList attachedWith_;
  Firebird::IEvents* events_ = nullptr;
  Registration* registration_ = nullptr;
  quint64 current_ = 0;  // the id of the request in force; 0 for none
  quint64 nextId_ = 0;
  bool baseline_ = false;  // the server's counts for the names in force are known
  QMap<QByteArray, quint32> counts_;
};

bool EventListener::Worker::Attach(const QStringList& params, QString& why) {
  const QString server = ParamOf(params, QStringLiteral("Server"));
  const QByteArray target = (server + ':' + ParamOf(params, QStringLiteral("Database"))).toUtf8();
  const QByteArray dpb = ConnectionParameters(params);
  fb::QuietStatus status;
  Firebird::IAttachment* attachment =
      fb::Dispatcher()->attachDatabase(status.get(), target.constData(), unsigned(dpb.size()),
                                       reinterpret_cast<const unsigned char*>(dpb.constData()));
  if (status.Failed()) {
    why = fb::StatusText(status.get());
    return false;
  }
  attachment_ = attachment;
  attachedWith_ = params;
  return true;
}

bool EventListener::Worker::Queue(const QByteArray& block, QString& why) {
  // The request in force ends first. The client library names requests by numbers it hands out
  // again: letting go of a request that was answered after a new one was made would end the new
  // one. Nothing falls between the two: the new request carries the counts the server gave, and
  // is answered at once when a name was posted meanwhile.
  Cancel();
  if (block.size() <= 1) return true;
  const quint64 id = ++nextId_;
  current_ = id;  // before the call: the answer for a block of zero counts may come during it
  auto* registration = new Registration(shared_, id);
  fb::QuietStatus status;
  Firebird::IEvents* events = attachment_->queEvents(status.get(), registration, unsigned(block.size()),
                                                     reinterpret_cast<const unsigned char*>(block.constData()));
  if (status.Failed()) {
    why = fb::StatusText(status.get());
    registration->release();
    current_ = 0;
    return false;
  }
  events_ = events;
  registration_ = registration;
  return true;
}

void EventListener::Worker::Cancel() {
  current_ = 0;
  if (events_) events_->release();
  if (registration_) registration_->release();
  events_ = nullptr;
  registration_ = nullptr;
}

void EventListener::Worker::Drop() {
  Cancel();
  if (!attachment_) return;
  fb::QuietStatus status;
  attachment_->detach(status.get());
  if (status.Failed()) attachment_->release();
  attachment_ = nullptr;
  attachedWith_.clear();
}

void EventListener::Worker::Run() {
  std::unique_lock lock(shared_->mutex);
  constexpr quint64 kNone = std::numeric_limits<quint64>::max();
  quint64 registered = kNone;  // the generation of the names in force
  bool again = false;          // the next registration follows a lost attachment
  bool lostTold = false;
  auto lost = [&](const QString& why) {
    Unlocked(lock, [&] { Drop(); });
    registered = kNone;
    again = true;
    if (!lostTold) Emit(&EventListener::Lost, why);
    lostTold = true;
  };
  while (!shared_->stop) {
    if (shared_->reconnect) {
      shared_->reconnect = false;
      Unlocked(lock, [&] { Drop(); });
      registered = kNone;
      again = true;
    }
    const bool wanted = !shared_->wanted.isEmpty();
    // Other parameters (the program connected elsewhere): attach anew.
    if (attachment_ && wanted && attachedWith_ != shared_->params) {
      Unlocked(lock, [&] { Drop(); });
      registered = kNone;
    }
    if (!attachment_ && wanted) {
      const QStringList params = shared_->params;
      QString why;
      if (!Unlocked(lock, [&] { return Attach(params, why); })) {
        lost(QStringLiteral("Não foi possível conectar ao banco de dados para receber avisos: ") + why);
        shared_->wake.wait_for(lock, std::chrono::milliseconds(shared_->retryMs),
                               [&] { return shared_->stop || shared_->reconnect; });
        continue;
      }
      lostTold = false;
    }
    if (attachment_ && registered != shared_->wantedGeneration) {
      const QStringList names = shared_->wanted;
      const quint64 generation = shared_->wantedGeneration;
      QString why;
      baseline_ = false;
      counts_.clear();
      if (!Unlocked(lock, [&] { return Queue(EventBlock(names), why); })) {
        lost(QStringLiteral("Não foi possível registrar os avisos do banco de dados: ") + why);
        continue;
      }
      registered = generation;
      continue;
    }
    shared_->wake.wait(lock, [&] {
      return shared_->stop || shared_->reconnect || !shared_->deliveries.empty() ||
             (registered != shared_->wantedGeneration && (attachment_ || !shared_->wanted.isEmpty()));
    });
    while (!shared_->deliveries.empty() && !shared_->stop) {
      const Shared::Delivery delivery = std::move(shared_->deliveries.front());
      shared_->deliveries.pop_front();
      if (delivery.registration != current_ || current_ == 0) continue;  // a request that was replaced
      if (delivery.block.isEmpty()) {
        lost(QStringLiteral("A conexão com o banco de dados foi perdida; os avisos de outras estações voltam "
                            "quando ela for refeita."));
        break;
      }
      const QMap<QByteArray, quint32> counts = CountsOf(delivery.block);
      QStringList posted;
      if (baseline_) {
        // A name as often as it was posted since, so that an owner can tell what it posted itself
        // from what others did.
        for (auto it = counts.begin(); it != counts.end(); ++it) {
          const quint32 before = counts_.value(it.key());
          const quint32 times = it.value() > before ? std::min(it.value() - before, kMaxRepeats) : 0;
          for (quint32 i = 0; i < times; ++i) posted << QString::fromUtf8(it.key());
        }
      }
      counts_ = counts;
      const bool first = !baseline_;
      baseline_ = true;
      QString why;
      if (!Unlocked(lock, [&] { return Queue(delivery.block, why); })) {
        lost(QStringLiteral("Não foi possível registrar os avisos do banco de dados: ") + why);
        break;
      }
      // The first answer gives the server's counts: from then on a change counts.
      if (first) {
        Emit(&EventListener::Listening, shared_->wanted, again);
        again = false;
      }
      if (!posted.isEmpty()) Emit(&EventListener::Posted, posted);
    }
  }
  Unlocked(lock, [&] { Drop(); });
  shared_->finished = true;
  shared_->wake.notify_all();
}

// ------------------------------------------------------------------------------------------------

EventListener::EventListener(Connection* connection, QObject* parent)
    : QObject(parent), connection_(connection), shared_(std::make_shared<Shared>()) {}

EventListener::~EventListener() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
  // A thread still attaching to a server that does not answer is left to finish on its own (it
  // holds only what it shares with its requests); the program does not wait for it.
  if (shared_->wake.wait_for(lock, std::chrono::seconds(kStopWaitSeconds), [&] { return shared_->finished; })) {
    lock.unlock();
    thread_.join();
  } else {
    thread_.detach();
  }
}

EventListener* EventListener::Of(Connection* connection) {
  if (!connection) return nullptr;
  if (auto* listener = connection->findChild<EventListener*>(QString(), Qt::FindDirectChildrenOnly))
    return listener;
  return new EventListener(connection, connection);
}

bool EventListener::Active() const {
  return connection_ && !connection_->Param(QStringLiteral("Server")).isEmpty();
}

void EventListener::Listen(const QStringList& names) {
  if (names == names_) return;
  names_ = names;
  if (!Active()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->params = connection_->Params();
    shared_->wanted = names;
    ++shared_->wantedGeneration;
  }
  shared_->wake.notify_all();
  Start();
}

void EventListener::Reconnect() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->reconnect = true;
  }
  shared_->wake.notify_all();
}

void EventListener::SetRetryInterval(int ms) {
  std::lock_guard lock(shared_->mutex);
  shared_->retryMs = ms;
}

void EventListener::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, shared = shared_] { Worker(this, shared).Run(); });
}

}  // namespace db
