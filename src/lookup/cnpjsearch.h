#pragma once

// The CNPJ lookup: a GET of http://<host>/v1/cnpj/<entry> whose JSON reply fills a memory table.

#include <QString>

#include "lookup/servicesettings.h"

namespace db {
class MemTable;
}
namespace net {
class HttpClient;
}

namespace lookup {

inline constexpr char kCnpjAccept[] = "application/json, text/plain; q=0.9, text/html;q=0.8,";
inline constexpr char kCnpjAcceptCharset[] = "UTF-8, *;q=0.8";

// The entry without blanks and control characters at either end; nothing inside is changed.
QString TrimEntry(const QString& entry);

// The text as it may stand in a URL path: characters a path segment carries raw (letters, digits,
// "-._~!$&'()*+,;=:@") and "/" stay as they are, everything else (blanks, "?", "#", "%", line
// breaks, non-ASCII) is percent-encoded as UTF-8. A segment that is only "." or ".." has its dots
// encoded, so the text cannot climb out of the path it is put in.
QString EncodePath(const QString& text);

// "http://" + host + "/v1/cnpj/" + the trimmed, encoded entry.
QString CnpjUrl(const QString& host, const QString& entry);

// Sets up a client for the lookup: Accept and Accept-Charset headers, redirects followed, connect
// and read time-outs from the settings, replies of status 500 or more as failures.
void PrepareCnpjClient(net::HttpClient& client, const CnpjSettings& settings);

// Runs the lookup for the entry and fills the table from the reply (a reply of any status below
// 500 is shown). A failure raises orvo::Error and leaves the table as it was.
void ConsultarCnpj(const CnpjSettings& settings, const QString& entry, db::MemTable& table);
// The same with the settings of servicos.txt.
void ConsultarCnpj(const QString& entry, db::MemTable& table);

}  // namespace lookup
