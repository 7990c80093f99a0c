#pragma once

// Real HTTP and HTTPS servers on 127.0.0.1 for the network tests, and throw-away certificates.

#include <httplib.h>

#include <QString>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <vector>

namespace testnet {

// Certificates made with the openssl command, once per test process, in a temporary folder that
// goes with the process. Keys are made there too: nothing secret is kept in the source tree.
struct Certificates {
  QString caFile;      // the CA the client is told to trust
  QString serverCert;  // for 127.0.0.1 and localhost, signed by that CA
  QString serverKey;
  QString otherNameCert;  // signed by that CA, but for another host name only
  QString otherNameKey;
  QString strangerCert;  // for 127.0.0.1 and localhost, signed by a CA the client does not know
  QString strangerKey;
};
const Certificates& TestCertificates();

// What the server received.
struct Received {
  std::string method;
  std::string target;  // path and query as sent, percent-encoding kept
  std::string body;
  httplib::Headers headers;
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

enum class Tls {
  None,     // plain HTTP
  V12,      // TLS 1.2 only
  V13Only,  // TLS 1.3 only
  V11Only,  // TLS 1.1 only (at OpenSSL's security level 0, which still allows it)
};

// A server on 127.0.0.1 and a free port. Add handlers through server(), then Start(). Every
// request is recorded before its reply is sent. Stopped and joined when the object goes.
class TestServer {
 public:
  // For TLS, the certificate and key default to serverCert and serverKey.
  explicit TestServer(Tls tls = Tls::None, QString cert = {}, QString key = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }
  void Start();

  int port() const { return port_; }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  QString url(const QString& path) const;

  std::vector<Received> requests() const;

  // Handlers that answer with a fixed reply.
  void Reply(const std::string& method, const std::string& pathPattern, int status, const std::string& body,
             const std::string& contentType = "application/json");

 private:
  Tls tls_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Received> requests_;
};

// A socket on 127.0.0.1 that takes connections (the system completes them) and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  // Waits until a client has connected; false if none has within 30 s.
  bool WaitForConnection() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A socket on 127.0.0.1 that listens but whose queue of connections is full and never taken: the
// system drops every new connection request, so a client waits for its connect time-out, as with a
// host that never answers.
class NeverAcceptingServer {
 public:
  NeverAcceptingServer();
  ~NeverAcceptingServer();
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

 private:
  int fd_ = -1;
  int filler_ = -1;  // the connection that fills the queue
  int port_ = 0;
};

// True when the openssl command completes a TLS handshake with 127.0.0.1:port using the given
// s_client options: shows that a server speaks what a test says it speaks.
bool OpenSslHandshake(int port, const QStringList& options);

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace testnet
