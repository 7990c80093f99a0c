// E-mail addresses of any content through the syntax check.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/UFuncao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool accepted = ValidarEMail(text);
  // Blanks around an address never change the answer, and an accepted address has an "@".
  if (ValidarEMail(QStringLiteral("  ") + text + QStringLiteral("\t ")) != accepted) std::abort();
  if (accepted && !text.contains('@')) std::abort();
  return 0;
}
