/*
 * Sends one HTTP or HTTPS request at a time with libcurl and turns its outcome into a Response or
 * an orvo::Error carrying a message for the operator. Perform resets the client's single easy
 * handle, builds the header list and the options from the client's settings, and points curl's
 * callbacks at a Collector that fills the Response and counts bytes against the size limit. It
 * then hands the handle to RunTransfer, which drives it on the multi handle until the transfer
 * ends or the cancel flag that Cancel sets is seen. Afterwards the effective URL supplies the host
 * for messages, and cancellation, size, transport failure and failure status are checked in that
 * order. Response::Text decodes the body by the charset its Content-Type header names.
 */
#include "platform/net/httpclient.h"

#include <curl/curl.h>

#include <QStringDecoder>
#include <QUrl>
#include <atomic>
#include <mutex>

#include "platform/error.h"

namespace net {

namespace {

// curl_global_init must run before any other curl call; call_once makes it run once per process,
// even when clients are built on several threads at the same moment.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the list's head, or null and leaves the old list untouched. After the
// first append the head is the same pointer as before, so reset(grown) without release would free
// the list it is keeping.
void Append(Slist& list, const QByteArray& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.constData());
  if (!grown) throw orvo::Error(QStringLiteral("Memória insuficiente para montar a requisição HTTP."));
  list.release();
  list.reset(grown);
}

// Windows-1252: Latin-1 with printable characters in place of most C1 controls.
QString FromWindows1252(const QByteArray& bytes) {
  static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Each byte yields exactly one UTF-16 unit, so the string is sized to the byte count and filled
  // in place. Bytes 0x80 to 0x9F go through the table and every other byte maps to the code point
  // of the same value.
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = byte >= 0x80 && byte < 0xA0 ? QChar(high[byte - 0x80]) : QChar(byte);
  }
  return text;
}

// Any byte below 0x20 (tab included) or 0x7F counts; bytes from 0x80 up pass, so UTF-8 names and
// values are accepted.
bool HasControl(const QByteArray& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Collects the reply as curl delivers it. Each status line starts a new reply (after a redirect
// or an interim "100 Continue"), so only the last one's headers are kept. Every byte counts
// towards the size limit; past it the transfer is ended (curl takes a short count as an error).
struct Collector {
  // Points at the Response that Perform is filling; the Collector lives on Perform's stack for the
  // whole transfer.
  Response* response;
  qint64 limit = 0;
  qint64 received = 0;
  bool tooLarge = false;

  // Counts the chunk before testing, so once the limit is passed tooLarge stays set. A limit of 0
  // never trips. Example: limit 1000, 600 header bytes and then a 500-byte body chunk give 1100,
  // so the chunk is refused.
  bool Take(size_t bytes) {
    received += qint64(bytes);
    tooLarge = limit > 0 && received > limit;
    return !tooLarge;
  }

  static size_t Body(char* data, size_t size, size_t count, void* self) {
    auto& c = *static_cast<Collector*>(self);
    // Returning 0 instead of the delivered count makes curl abort with a write error; Perform
    // reports that case through tooLarge, not through the curl code.
    if (!c.Take(size * count)) return 0;
    c.response->body.append(data, qsizetype(size * count));
    return size * count;
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto& c = *static_cast<Collector*>(self);
    if (!c.Take(size * count)) return 0;
    Response& r = *c.response;
    // Trimming drops the CR LF. The blank line that ends the headers becomes empty, has no colon,
    // and is ignored.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // A status line clears the headers gathered so far, so after a redirect only the final reply's
    // headers remain. A line without a name before its colon (":x") or without any colon is
    // skipped.
    if (line.startsWith("HTTP/")) {
      r.statusLine = line;
      r.headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
      r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
  }
};

// The first sentence is chosen by the curl code; curl's own detail is always appended. A time-out
// is blamed on the whole-request limit first, then on the read limit once the connection was made,
// and otherwise on the connect limit.
QString TransportMessage(CURLcode code, const QString& host, const char* detail, bool connected,
                         bool totalExpired, const HttpClient& client, bool tls12Only) {
  QString text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = QStringLiteral("Não foi possível localizar o servidor %1.").arg(host);
      break;
    case CURLE_COULDNT_CONNECT:
      text = QStringLiteral("Não foi possível conectar ao servidor %1.").arg(host);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      if (totalExpired)
        text = QStringLiteral("Tempo esgotado: o servidor %1 não concluiu a resposta em %2 s.")
                   .arg(host)
                   .arg(client.TotalTimeout());
      else if (connected)
        text = QStringLiteral("Tempo esgotado: o servidor %1 não respondeu em %2 s.")
                   .arg(host)
                   .arg(client.ReadTimeout());
      else
        text = QStringLiteral("Tempo esgotado: não foi possível conectar ao servidor %1 em %2 s.")
                   .arg(host)
                   .arg(client.ConnectTimeout());
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      text = QStringLiteral(
                 "O certificado do servidor %1 foi recusado: não vem de uma autoridade confiável ou não "
                 "corresponde ao nome do servidor.")
                 .arg(host);
      break;
    case CURLE_SSL_CACERT_BADFILE:
      text = QStringLiteral("Não foi possível ler o arquivo de certificados confiáveis para o servidor %1.")
                 .arg(host);
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
      text = tls12Only ? QStringLiteral(
                             "Falha na conexão segura com o servidor %1: a negociação TLS 1.2 não foi "
                             "concluída.")
                             .arg(host)
                       : QStringLiteral("Falha na conexão segura com o servidor %1.").arg(host);
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      text = QStringLiteral("O servidor %1 redirecionou a requisição vezes demais.").arg(host);
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      text = QStringLiteral("Endereço inválido para o servidor %1.").arg(host);
      break;
    case CURLE_GOT_NOTHING:
      text = QStringLiteral("O servidor %1 encerrou a conexão sem responder.").arg(host);
      break;
    default:
      text = QStringLiteral("Falha na comunicação com o servidor %1.").arg(host);
      break;
  }
  // curl's error buffer is preferred; when it is empty, the generic text for the code is used.
  const QString why = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code)).trimmed();
  return text + QStringLiteral(" Detalhe: ") + why;
}

}  // namespace

// The request runs through a multi handle so that Cancel can wake its wait from another thread.
// The multi handle also keeps the open connections for the next request.
struct HttpClient::Handle {
  struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  // Members are destroyed in reverse order of declaration, so curl is cleaned up before multi.
  std::unique_ptr<CURLM, MultiDeleter> multi;  // cleaned up after the easy handle
  std::unique_ptr<CURL, EasyDeleter> curl;
  // Written by Cancel on any thread and read by RunTransfer's loop; it is never cleared.
  std::atomic<bool> cancelled = false;
};

namespace {

// Runs the easy handle to its end on the multi handle, waking at least once a second to look at
// the cancel flag (Cancel also wakes the wait at once).
CURLcode RunTransfer(CURLM* multi, CURL* curl, const std::atomic<bool>& cancelled) {
  // A handle the multi handle refuses is reported as CURLE_FAILED_INIT and never runs.
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    // Tested before every step, so a client already cancelled fails its next request before
    // anything is sent.
    if (cancelled) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    // A failure of the multi handle has no transfer code of its own and is mapped to
    // CURLE_OUT_OF_MEMORY.
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    int left = 0;
    // Every queued message is drained; only the DONE message for this easy handle ends the loop
    // and supplies the result.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
        result = message->data.result;
        done = true;
      }
    }
    // Waits up to 1000 ms for socket activity; curl_multi_wakeup from Cancel ends the wait early.
    if (!done && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  // Removal happens on every path, so the easy handle can be added again by the next request.
  curl_multi_remove_handle(multi, curl);
  return result;
}

}  // namespace

// Linear scan in arrival order; the first match wins when a header repeats.
QByteArray Response::Header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// Part 0 is the media type and is skipped. Example: text/html; Charset="UTF-8" gives the name
// charset and the value "UTF-8", which is unquoted and lowered to utf-8.
QByteArray Response::Charset() const {
  const QList<QByteArray> parts = Header("Content-Type").split(';');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray part = parts[i].trimmed();
    const qsizetype equals = part.indexOf('=');
    if (equals < 0 || part.left(equals).trimmed().toLower() != "charset") continue;
    QByteArray value = part.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    return value.trimmed().toLower();
  }
  return {};
}

// The known Latin-1 and ASCII aliases are tested first, then UTF-8 or no charset, and only then
// does Qt look the name up.
QString Response::Text() const {
  const QByteArray charset = Charset();
  static const QList<QByteArray> windows1252 = {"windows-1252", "cp1252",     "x-cp1252", "iso-8859-1",
                                                "iso8859-1",    "iso_8859-1", "latin1",   "l1",
                                                "us-ascii",     "ascii",      "cp819",    "ibm819"};
  if (windows1252.contains(charset)) return FromWindows1252(body);
  if (charset.isEmpty() || charset == "utf-8" || charset == "utf8") {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(body);
    // The fallback applies only when no charset was named; a declared utf-8 keeps its replacement
    // characters.
    if (utf8.hasError() && charset.isEmpty()) return FromWindows1252(body);
    return text;
  }
  QStringDecoder decoder(charset.constData());
  // Qt gives an invalid decoder for a name it does not know.
  if (!decoder.isValid())
    throw orvo::Error(
        QStringLiteral("A resposta do servidor %1 usa o conjunto de caracteres \"%2\", que o programa não "
                       "reconhece.")
            .arg(HostOf(url), QString::fromLatin1(charset)));
  return decoder.decode(body);
}

// GlobalInit runs before either handle is created.
HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {
  GlobalInit();
  handle_->multi.reset(curl_multi_init());
  handle_->curl.reset(curl_easy_init());
  // If either init failed, the unique_ptrs free whichever handle was created.
  if (!handle_->multi || !handle_->curl)
    throw orvo::Error(QStringLiteral("Não foi possível iniciar o cliente HTTP."));
}

HttpClient::~HttpClient() = default;

// The flag is set before the wake-up, so the woken loop sees it on its next test.
void HttpClient::Cancel() {
  handle_->cancelled = true;
  curl_multi_wakeup(handle_->multi.get());
}

bool HttpClient::Cancelled() const { return handle_->cancelled; }

void HttpClient::SetHeader(const QByteArray& name, const QByteArray& value) {
  // A colon or space in the name, or a control character in either part, would break the header
  // line that Perform builds from it.
  if (name.isEmpty() || HasControl(name) || name.contains(':') || name.contains(' ') || HasControl(value))
    throw orvo::Error(QStringLiteral("Cabeçalho HTTP inválido: \"%1\".").arg(QString::fromUtf8(name)));
  // A name already set, in any letter case, keeps its place in the list and takes the new spelling
  // of neither, only the new value.
  for (auto& header : headers_) {
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
      header.second = value;
      return;
    }
  }
  headers_.append({name, value});
}

void HttpClient::RemoveHeader(const QByteArray& name) {
  headers_.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

Response HttpClient::Get(const QString& url) { return Perform(url, nullptr); }

Response HttpClient::Post(const QString& url, const QByteArray& body) { return Perform(url, &body); }

Response HttpClient::Perform(const QString& url, const QByteArray* body) {
  CURL* curl = handle_->curl.get();
  // Reset drops the previous request's options but keeps open connections for reuse.
  curl_easy_reset(curl);

  Response response;
  // maxReplySize_ becomes the collector's limit; 0 leaves it unbounded.
  Collector collector{&response, maxReplySize_};
  // Zeroed so that it reads as empty when curl writes no detail, and TransportMessage then falls
  // back to curl's generic text.
  char errorText[CURL_ERROR_SIZE] = {};
  const QByteArray urlBytes = url.toUtf8();

  Slist headers;
  // headers is declared here so that the list stays alive until RunTransfer has returned.
  for (const auto& [name, value] : headers_)
    Append(headers, value.isEmpty() ? name + ';' : name + ": " + value);  // "Name;" sends an empty value
  // An empty Expect header stops curl from waiting for an interim reply before sending the body.
  if (body) Append(headers, "Expect:");                                   // no "100 Continue" round trip

  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, for the first request and for every redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // In curl, 0 for either time-out means no limit, which matches the setters' meaning of 0.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(connectTimeout_));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(totalTimeout_));
  // A Content-Length over the limit is refused before the body is read.
  if (maxReplySize_ > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxReplySize_));
  if (readTimeout_ > 0) {
    // No byte for readTimeout_ seconds while waiting for or reading the reply ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With a limit of 1 byte a second over readTimeout_ seconds, only complete silence ends the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(readTimeout_));
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // caFile must outlive the transfer, as the option holds a pointer into it; it lives until
  // Perform returns.
  const QByteArray caFile = caFile_.toLocal8Bit();
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  // Minimum and maximum are both TLS 1.2, so neither older nor newer versions are negotiated.
  if (tls12Only_)
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    // The body is the caller's, and it stays alive for the whole call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collector::Body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Collector::Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collector);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = RunTransfer(handle_->multi.get(), curl, handle_->cancelled);

  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  // When curl reports no effective URL, the requested one names the host.
  response.url = effective ? QString::fromUtf8(effective) : url;
  const QString host = HostOf(response.url);

  // Cancellation is checked first, as it can end the transfer in any state.
  if (code == CURLE_ABORTED_BY_CALLBACK)
    throw orvo::Error(QStringLiteral("A requisição ao servidor %1 foi cancelada.").arg(host));
  // Tested before the curl code, because a refused chunk shows up only as a write error. The limit
  // is rounded up to whole KB: a 1500-byte limit reads as 2 KB.
  if (collector.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    throw orvo::Error(
        QStringLiteral("A resposta do servidor %1 foi recusada: passa do tamanho máximo de %2 KB.")
            .arg(host)
            .arg((maxReplySize_ + 1023) / 1024));
  if (code != CURLE_OK) {
    curl_off_t pretransfer = 0, total = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
    // curl gives the same code for every time limit; the whole request's is the one that expired
    // when the request has lasted that long.
    const bool totalExpired = totalTimeout_ > 0 && total >= curl_off_t(totalTimeout_) * 1000000 - 100000;
    // A transfer counts as connected when the pre-transfer time is above zero. The times are in
    // microseconds: with totalTimeout_ 60, a total of 59,900,000 or more blames the whole-request
    // limit.
    throw orvo::Error(
        TransportMessage(code, host, errorText, pretransfer > 0, totalExpired, *this, tls12Only_));
  }

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = int(status);
  // With the default of 500, a 404 reply is returned to the caller and a 503 raises.
  if (response.status >= failureStatus_) {
    // The status line as received is shown when there is one, for example HTTP/1.1 503 Service
    // Unavailable; otherwise the bare number.
    const QString line = response.statusLine.isEmpty() ? QString::number(response.status)
                                                       : QString::fromLatin1(response.statusLine);
    throw orvo::Error(QStringLiteral("O servidor %1 respondeu com erro: %2").arg(host, line));
  }
  return response;
}

QString HostOf(const QString& url) {
  const QUrl parsed(url, QUrl::TolerantMode);
  QString host = parsed.host();
  if (host.isEmpty()) return QStringLiteral("(desconhecido)");
  if (host.contains(':')) host = '[' + host + ']';
  if (parsed.port() >= 0) host += ':' + QString::number(parsed.port());
  return host;
}

}  // namespace net
