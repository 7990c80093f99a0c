#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace net {

// A reply as the server sent it (the last one, when redirects were followed).
struct Response {
  int status = 0;
  QByteArray statusLine;  // "HTTP/1.1 404 Not Found"
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QString url;  // the address that gave this reply

  // The value of the first header of this name (letter case ignored); empty when there is none.
  QByteArray Header(const QByteArray& name) const;
};

// A synchronous HTTP and HTTPS client. Requests block the calling thread until the reply has
// arrived, a time-out has expired or the transfer has failed. A transport failure, a time-out or a
// reply status at or above FailureStatus raises orvo::Error with a message for the operator that
// names the server's host (never the path, a password or a token).
//
// Certificates and host names are always verified, against the system's trusted certificates or
// against the CA file given.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Request headers sent with every request; setting a name again replaces its value. A name or
  // value that holds a line break or another control character is refused.
  void SetHeader(const QByteArray& name, const QByteArray& value);
  void RemoveHeader(const QByteArray& name);

  // Seconds allowed for the connection (TLS handshake included) and for silence while waiting for
  // or reading the reply. 0 leaves the limit out.
  void SetConnectTimeout(int seconds) { connectTimeout_ = seconds; }
  void SetReadTimeout(int seconds) { readTimeout_ = seconds; }
  int ConnectTimeout() const { return connectTimeout_; }
  int ReadTimeout() const { return readTimeout_; }

  // Follows http and https redirects, at most 10 in a row. Off by default.
  void SetFollowRedirects(bool follow) { followRedirects_ = follow; }
  // Allows TLS 1.2 and nothing else, older or newer.
  void SetTls12Only(bool only) { tls12Only_ = only; }
  // CA certificates (PEM) that the server's certificate must chain to; empty: the system's.
  void SetCAFile(const QString& fileName) { caFile_ = fileName; }
  // Replies with this status or above are failures. 500 by default.
  void SetFailureStatus(int status) { failureStatus_ = status; }

  Response Get(const QString& url);
  Response Post(const QString& url, const QByteArray& body);

 private:
  Response Perform(const QString& url, const QByteArray* body);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  QList<QPair<QByteArray, QByteArray>> headers_;
  int connectTimeout_ = 30;
  int readTimeout_ = 30;
  bool followRedirects_ = false;
  bool tls12Only_ = false;
  QString caFile_;
  int failureStatus_ = 500;
};

// The host of a URL with its port when one is given ("example.com", "127.0.0.1:8080"), for
// messages. Never holds user information or the path.
QString HostOf(const QString& url);

}  // namespace net
