// The CNPJ entry of any content, as it becomes the last part of the lookup's URL.

#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lookup/cnpjsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString entry = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString encoded = lookup::EncodePath(entry);
  // Plain ASCII, nothing that ends the path (query, fragment) or climbs out of it.
  for (const QChar c : encoded)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == '?' || c == '#' || c == '\\') std::abort();
  for (const QString& segment : encoded.split('/'))
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) std::abort();
  // Nothing is lost: decoding gives the entry back (as UTF-8 carries it).
  if (QUrl::fromPercentEncoding(encoded.toLatin1()) != QString::fromUtf8(entry.toUtf8())) std::abort();

  const QUrl url(lookup::CnpjUrl(QStringLiteral("cnpj.example"), entry), QUrl::StrictMode);
  if (!url.isValid() || url.host() != QLatin1String("cnpj.example") || url.hasQuery() || url.hasFragment())
    std::abort();
  if (!url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/v1/cnpj/"))) std::abort();
  return 0;
}
