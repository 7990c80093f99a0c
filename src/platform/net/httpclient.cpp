#include "platform/net/httpclient.h"

#include <curl/curl.h>

#include <QUrl>
#include <mutex>

#include "platform/error.h"

namespace net {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const QByteArray& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.constData());
  if (!grown) throw orvo::Error(QStringLiteral("Memória insuficiente para montar a requisição HTTP."));
  list.release();
  list.reset(grown);
}

bool HasControl(const QByteArray& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Collects the reply as curl delivers it. Each status line starts a new reply (after a redirect
// or an interim "100 Continue"), so only the last one's headers are kept.
struct Collector {
  Response* response;

  static size_t Body(char* data, size_t size, size_t count, void* self) {
    static_cast<Collector*>(self)->response->body.append(data, qsizetype(size * count));
    return size * count;
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    Response& r = *static_cast<Collector*>(self)->response;
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
      r.statusLine = line;
      r.headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
      r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
  }
};

QString TransportMessage(CURLcode code, const QString& host, const char* detail, bool connected,
                         const HttpClient& client, bool tls12Only) {
  QString text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = QStringLiteral("Não foi possível localizar o servidor %1.").arg(host);
      break;
    case CURLE_COULDNT_CONNECT:
      text = QStringLiteral("Não foi possível conectar ao servidor %1.").arg(host);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      text = connected ? QStringLiteral("Tempo esgotado: o servidor %1 não respondeu em %2 s.")
                             .arg(host)
                             .arg(client.ReadTimeout())
                       : QStringLiteral("Tempo esgotado: não foi possível conectar ao servidor %1 em %2 s.")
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
  const QString why = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code)).trimmed();
  return text + QStringLiteral(" Detalhe: ") + why;
}

}  // namespace

struct HttpClient::Handle {
  struct Deleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  std::unique_ptr<CURL, Deleter> curl;
};

QByteArray Response::Header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {
  GlobalInit();
  handle_->curl.reset(curl_easy_init());
  if (!handle_->curl) throw orvo::Error(QStringLiteral("Não foi possível iniciar o cliente HTTP."));
}

HttpClient::~HttpClient() = default;

void HttpClient::SetHeader(const QByteArray& name, const QByteArray& value) {
  if (name.isEmpty() || HasControl(name) || name.contains(':') || name.contains(' ') || HasControl(value))
    throw orvo::Error(QStringLiteral("Cabeçalho HTTP inválido: \"%1\".").arg(QString::fromUtf8(name)));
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
  Collector collector{&response};
  char errorText[CURL_ERROR_SIZE] = {};
  const QByteArray urlBytes = url.toUtf8();

  Slist headers;
  for (const auto& [name, value] : headers_)
    Append(headers, value.isEmpty() ? name + ';' : name + ": " + value);  // "Name;" sends an empty value
  if (body) Append(headers, "Expect:");                                   // no "100 Continue" round trip

  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(connectTimeout_));
  if (readTimeout_ > 0) {
    // No byte for readTimeout_ seconds while waiting for or reading the reply ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(readTimeout_));
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const QByteArray caFile = caFile_.toLocal8Bit();
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  if (tls12Only_)
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collector::Body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Collector::Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collector);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(curl);

  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  response.url = effective ? QString::fromUtf8(effective) : url;
  const QString host = HostOf(response.url);

  if (code != CURLE_OK) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    throw orvo::Error(TransportMessage(code, host, errorText, pretransfer > 0, *this, tls12Only_));
  }

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = int(status);
  if (response.status >= failureStatus_) {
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
