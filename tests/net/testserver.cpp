#include "net/testserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <stdexcept>

namespace testnet {

namespace {

const char kOpenSslConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = orvo test
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[other_name_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.invalid
)";

// Throws on a 60 s time-out, a crash or a nonzero exit. Because the channels are merged, openssl's
// own error text ends up in the exception message.
void OpenSsl(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("openssl " + args.join(' ').toStdString() +
                             " failed: " + p.readAll().toStdString() + p.errorString().toStdString());
}

// Appended to each req call: a new P-256 EC key, written unencrypted (-nodes) so the servers load
// it with no passphrase.
const QStringList kNewKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

// A self-signed CA valid for two days, written to name.key and name.pem, which MakeServer later
// reads as -CAkey and -CA.
void MakeCa(const QString& dir, const QString& name) {
  OpenSsl(dir,
          QStringList{"req", "-x509", "-new", "-config", "openssl.cnf", "-extensions", "ca_ext", "-days", "2",
                      "-subj", "/CN=orvo test " + name, "-keyout", name + ".key", "-out", name + ".pem"} +
              kNewKey);
}

// Two openssl runs: a signing request with a new key, then the CA's signature. The extensions
// section chosen decides the names and key usage, and each certificate gets its own serial (1, 2,
// 3 in Make).
void MakeServer(const QString& dir, const QString& name, const QString& ca, const QString& extensions,
                int serial) {
  OpenSsl(dir, QStringList{"req", "-new", "-config", "openssl.cnf", "-subj", "/CN=127.0.0.1", "-keyout",
                           name + ".key", "-out", name + ".csr"} +
                   kNewKey);
  OpenSsl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                "-set_serial", QString::number(serial), "-days", "2", "-extfile", "openssl.cnf",
                "-extensions", extensions, "-out", name + ".pem"});
}

// Order matters: the config must exist before any openssl run, and each CA before the servers it
// signs. server and other-name are signed by ca, stranger by stranger-ca. The returned paths
// follow the field order of Certificates.
Certificates Make(const QString& dir) {
  QFile config(QDir(dir).filePath(QStringLiteral("openssl.cnf")));
  if (!config.open(QIODevice::WriteOnly) || config.write(kOpenSslConfig) < 0)
    throw std::runtime_error("cannot write openssl.cnf");
  config.close();
  MakeCa(dir, QStringLiteral("ca"));
  MakeCa(dir, QStringLiteral("stranger-ca"));
  MakeServer(dir, QStringLiteral("server"), QStringLiteral("ca"), QStringLiteral("server_ext"), 1);
  MakeServer(dir, QStringLiteral("other-name"), QStringLiteral("ca"), QStringLiteral("other_name_ext"), 2);
  MakeServer(dir, QStringLiteral("stranger"), QStringLiteral("stranger-ca"), QStringLiteral("server_ext"), 3);
  const QDir d(dir);
  return {d.filePath("ca.pem"),         d.filePath("server.pem"),     d.filePath("server.key"),
          d.filePath("other-name.pem"), d.filePath("other-name.key"), d.filePath("stranger.pem"),
          d.filePath("stranger.key")};
}

// Returns false at the first failing step. Setting min and max to the same version pins one
// protocol, and V12 keeps the TLS 1.2 default. For V11Only the security level drops to 0, both for
// the context and in the cipher string, because OpenSSL's default level refuses TLS 1.1.
bool SetUpTls(SSL_CTX& ctx, Tls tls, const std::string& cert, const std::string& key) {
  if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1) return false;
  if (SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) return false;
  int version = TLS1_2_VERSION;
  if (tls == Tls::V13Only) version = TLS1_3_VERSION;
  if (tls == Tls::V11Only) {
    version = TLS1_1_VERSION;
    SSL_CTX_set_security_level(&ctx, 0);
    if (SSL_CTX_set_cipher_list(&ctx, "DEFAULT:@SECLEVEL=0") != 1) return false;
  }
  return SSL_CTX_set_min_proto_version(&ctx, version) == 1 &&
         SSL_CTX_set_max_proto_version(&ctx, version) == 1;
}

// Port 0 lets bind pick any free port.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  return address;
}

// Reads back the port the system chose when the socket was bound to port 0.
int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("getsockname");
  return ntohs(address.sin_port);
}

// Throws if socket or bind fails. The socket is not listening yet; each caller picks its own
// backlog.
int BoundSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind a socket on 127.0.0.1");
  return fd;
}

}  // namespace

// Function-local statics: the folder and the certificates are made on the first call only. The
// folder lives until the process ends and is removed when QTemporaryDir is destroyed.
const Certificates& TestCertificates() {
  static QTemporaryDir dir;
  static const Certificates certificates = Make(dir.path());
  return certificates;
}

// A missing header and an empty one both give an empty string; HasHeader tells them apart.
std::string Received::Header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Plain HTTP needs no certificates, so the openssl runs happen only on the first TLS server. An
// empty cert or key falls back to the shared server pair.
TestServer::TestServer(Tls tls, QString cert, QString key) : tls_(tls) {
  if (tls == Tls::None) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    const Certificates& c = TestCertificates();
    const std::string certFile = (cert.isEmpty() ? c.serverCert : cert).toStdString();
    const std::string keyFile = (key.isEmpty() ? c.serverKey : key).toStdString();
    server_ = std::make_unique<httplib::SSLServer>(
        [&](SSL_CTX& ctx) { return SetUpTls(ctx, tls, certFile, keyFile); });
  }
  // Throws here rather than in Start, so a failed TLS setup fails where the server is made.
  if (!server_->is_valid()) throw std::runtime_error("test server could not be set up");
  // Kept-alive connections left idle are closed after 1 s.
  server_->set_keep_alive_timeout(1);
  // Called after the handler and before the reply is written, so a request is on record by the
  // time its reply arrives.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method, req.target, req.body, req.headers});
  });
}

// stop() makes listen_after_bind return, so the join can finish. If Start never ran, the thread is
// not joinable and is not joined.
TestServer::~TestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Binds before the thread starts, so port_, host() and url() are right as soon as Start returns.
// The loop polls every 1 ms for up to 10 s.
void TestServer::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only acts on a running server: wait until it runs, so the destructor cannot miss it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

QString TestServer::url(const QString& path) const {
  return (tls_ == Tls::None ? QStringLiteral("http://") : QStringLiteral("https://")) + host() + path;
}

// Returns a copy made under the lock, so the caller can read it while the server thread keeps
// appending.
std::vector<Received> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The handler captures status, body and contentType by value because it outlives this call. Only
// GET and POST are handled; any other method throws invalid_argument.
void TestServer::Reply(const std::string& method, const std::string& pathPattern, int status,
                       const std::string& body, const std::string& contentType) {
  auto handler = [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, contentType.c_str());
  };
  if (method == "GET")
    server_->Get(pathPattern, handler);
  else if (method == "POST")
    server_->Post(pathPattern, handler);
  else
    throw std::invalid_argument("method");
}

// Nothing ever calls accept: the system completes up to the backlog's worth of connections, and
// clients get no bytes.
SilentServer::SilentServer() : fd_(BoundSocket()) {
  if (listen(fd_, 16) != 0) throw std::runtime_error("listen");
  port_ = PortOf(fd_);
}

SilentServer::~SilentServer() { close(fd_); }

// Returns true only when poll reports the socket readable within 30 s; a time-out (0) or an error
// (-1) gives false.
bool SilentServer::WaitForConnection() const {
  // A connection the system completed and nobody took makes the listening socket readable.
  pollfd waiting{fd_, POLLIN, 0};
  return poll(&waiting, 1, 30000) == 1;
}

// The filler's connect on loopback completes at once and takes the one queue slot.
NeverAcceptingServer::NeverAcceptingServer() : fd_(BoundSocket()) {
  // A backlog of 0 holds one completed connection; with it taken by the filler, Linux drops the
  // next requests instead of answering them.
  if (listen(fd_, 0) != 0) throw std::runtime_error("listen");
  port_ = PortOf(fd_);
  filler_ = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port_);
  if (filler_ < 0 || connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot fill the connection queue");
}

NeverAcceptingServer::~NeverAcceptingServer() {
  close(filler_);
  close(fd_);
}

// Closing the write channel gives s_client end of input, so it quits after the handshake instead
// of waiting for typed data. Exit code 0 within 30 s counts as a handshake.
bool OpenSslHandshake(int port, const QStringList& options) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"),
          QStringList{"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port)} + options);
  p.closeWriteChannel();
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Binds to a free port and closes it again, so nothing listens there when the port is returned.
int ClosedPort() {
  const int fd = BoundSocket();
  const int port = PortOf(fd);
  close(fd);
  return port;
}

}  // namespace testnet
