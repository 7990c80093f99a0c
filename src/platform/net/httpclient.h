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
  // The charset that Content-Type names, in lower case without quotes; empty when it names none.
  QByteArray Charset() const;
  // The body decoded by that charset. Without one it is UTF-8, or Windows-1252 when the bytes are
  // not valid UTF-8 (servers that send Latin-1 without saying so). ISO-8859-1 and US-ASCII are
  // read as Windows-1252, as web browsers do; invalid bytes become U+FFFD. A charset the program
  // does not know raises orvo::Error.
  QString Text() const;
};

// A synchronous HTTP and HTTPS client. Requests block the calling thread until the reply has
// arrived, a time-out has expired, the reply has grown past its maximum size, the client has been
// cancelled or the transfer has failed. A transport failure, a time-out, a reply too large, a
// cancellation or a reply status at or above FailureStatus raises orvo::Error with a message for
// the operator that names the server's host (never the path, a password or a token).
//
// A client is used by one thread at a time; Cancel alone may be called from any thread while a
// request runs on another.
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

  // Seconds allowed for the connection (TLS handshake included), for silence while waiting for or
  // reading the reply, and for the whole request (redirects included), which also ends a reply
  // that trickles in. 0 leaves the limit out; the whole request has none by default.
  void SetConnectTimeout(int seconds) { connectTimeout_ = seconds; }
  void SetReadTimeout(int seconds) { readTimeout_ = seconds; }
  void SetTotalTimeout(int seconds) { totalTimeout_ = seconds; }
  int ConnectTimeout() const { return connectTimeout_; }
  int ReadTimeout() const { return readTimeout_; }
  int TotalTimeout() const { return totalTimeout_; }

  // Bytes a reply (headers and body) may take; a longer one is refused while it arrives, before it
  // is held whole. 0: no limit (the default).
  void SetMaxReplySize(qint64 bytes) { maxReplySize_ = bytes; }
  qint64 MaxReplySize() const { return maxReplySize_; }

  // Ends the request running on another thread at once, and refuses every later one: a cancelled
  // client stays cancelled.
  void Cancel();
  bool Cancelled() const;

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
  int totalTimeout_ = 0;
  qint64 maxReplySize_ = 0;
  bool followRedirects_ = false;
  bool tls12Only_ = false;
  QString caFile_;
  int failureStatus_ = 500;
};

// The host of a URL with its port when one is given ("example.com", "127.0.0.1:8080"), for
// messages. Never holds user information or the path.
QString HostOf(const QString& url);

}  // namespace net
