#pragma once

// The CNPJ lookup: a GET of http://<host>/v1/cnpj/<entry> whose JSON reply fills a data set.

#include <QString>

#include "lookup/jsontable.h"
#include "lookup/servicesettings.h"

namespace db {
class DataSet;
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

// Sets the client up for the lookup (Accept and Accept-Charset headers, redirects followed, connect
// and read time-outs from the settings and twice that for the whole request, the settings' maximum
// reply size, replies of status 500 or more as failures), runs the lookup for the entry on it and
// reads the reply, decoded by the charset it names, into columns and rows. Raises orvo::Error.
ReplyTable FetchCnpj(net::HttpClient& client, const CnpjSettings& settings, const QString& entry);

// Runs the lookup and fills the data set from the reply. A failure raises orvo::Error and leaves
// the data set as it was.
void ConsultarCnpj(const CnpjSettings& settings, const QString& entry, db::DataSet& table);
// The same with the settings of servicos.txt.
void ConsultarCnpj(const QString& entry, db::DataSet& table);

}  // namespace lookup
