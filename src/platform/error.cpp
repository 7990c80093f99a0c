/*
 * Each Error keeps its message also as a UTF-8 std::string, so what() returns a pointer that lives
 * as long as the exception.
 */
#include "platform/error.h"

namespace orvo {

Error::Error(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}

DatabaseError::DatabaseError(QString message, QString nativeCode)
    : Error(std::move(message)), nativeCode_(std::move(nativeCode)) {}

void Abort() { throw SilentAbort{}; }

QString MessageOf(const std::exception& e) {
  // An Error gives its QString message directly rather than decoding what().
  if (auto* err = dynamic_cast<const Error*>(&e)) return err->message();
  return QString::fromUtf8(e.what());
}

}  // namespace orvo
