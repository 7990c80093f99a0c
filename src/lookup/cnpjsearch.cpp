/*
 * Builds the CNPJ lookup URL from a trimmed, percent-encoded entry, sets an HTTP client up with
 * the service's headers, time-outs and size limit, runs a GET and turns the JSON reply into a
 * ReplyTable. FetchCnpj works on a client the caller passes in, so the caller can keep it and
 * cancel it; ConsultarCnpj makes its own client and loads the reply into a data set.
 */
#include "lookup/cnpjsearch.h"

#include <algorithm>
#include <climits>

#include "lookup/jsontable.h"
#include "platform/net/httpclient.h"

namespace lookup {

namespace {

// Only the plain space and control characters (category Cc) such as tabs and line breaks are
// trimmed; other blanks such as the no-break space stay.
bool IsTrimmed(QChar c) { return c == u' ' || c.category() == QChar::Other_Control; }

// Bytes of a multi-byte UTF-8 character match nothing here, so they are always encoded.
bool KeptRaw(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

void PrepareCnpjClient(net::HttpClient& client, const CnpjSettings& settings) {
  client.SetHeader("Accept", kCnpjAccept);
  client.SetHeader("Accept-Charset", kCnpjAcceptCharset);
  client.SetFollowRedirects(true);
  client.SetConnectTimeout(settings.timeoutSeconds);
  client.SetReadTimeout(settings.timeoutSeconds);
  // The read time-out only ends silence: this one ends a reply that trickles in.
  client.SetTotalTimeout(int(std::min<qint64>(2LL * settings.timeoutSeconds, INT_MAX)));
  // The product is taken in 64 bits, so a large KB setting does not overflow.
  client.SetMaxReplySize(qint64(settings.maxReplyKB) * 1024);
  client.SetFailureStatus(500);
}

}  // namespace

QString TrimEntry(const QString& entry) {
  qsizetype begin = 0, end = entry.size();
  while (begin < end && IsTrimmed(entry[begin])) ++begin;
  while (end > begin && IsTrimmed(entry[end - 1])) --end;
  return entry.mid(begin, end - begin);
}

QString EncodePath(const QString& text) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray encoded;
  bool first = true;
  // Splitting on '/' keeps the separators raw: "a b/.." becomes "a%20b/%2E%2E".
  for (const QByteArray& segment : text.toUtf8().split('/')) {
    if (!first) encoded += '/';
    first = false;
    if (segment == "." || segment == "..") {
      encoded += segment == "." ? "%2E" : "%2E%2E";
      continue;
    }
    for (char c : segment) {
      if (KeptRaw(c)) {
        encoded += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        // High nibble first, then low: a space, byte 0x20, becomes %20.
        encoded += hex[byte >> 4];
        encoded += hex[byte & 0x0F];
      }
    }
  }
  // Every output byte is ASCII, so decoding it as Latin-1 is exact.
  return QString::fromLatin1(encoded);
}

QString CnpjUrl(const QString& host, const QString& entry) {
  return QStringLiteral("http://") + host + QStringLiteral("/v1/cnpj/") + EncodePath(TrimEntry(entry));
}

ReplyTable FetchCnpj(net::HttpClient& client, const CnpjSettings& settings, const QString& entry) {
  PrepareCnpjClient(client, settings);
  const net::Response reply = client.Get(CnpjUrl(settings.host, entry));
  // Text() decodes the body by its charset, and re-encoding it gives TableFromJson the UTF-8 it
  // reads.
  return TableFromJson(reply.Text().toUtf8());
}

void ConsultarCnpj(const CnpjSettings& settings, const QString& entry, db::DataSet& table) {
  net::HttpClient client;
  FillDataSet(table, FetchCnpj(client, settings, entry));
}

void ConsultarCnpj(const QString& entry, db::DataSet& table) {
  ConsultarCnpj(ReadCnpjSettings(), entry, table);
}

}  // namespace lookup
