#pragma once

#include <QString>
#include <exception>
#include <string>

namespace orvo {

// A failure with a message meant for the operator. Every failure the program raises is one of
// these (or derives from it); the default error report shows message().
class Error : public std::exception {
 public:
  explicit Error(QString message);
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// A failure reported by the database; message() is the database's own text.
class DatabaseError : public Error {
 public:
  DatabaseError(QString message, QString nativeCode = {});
  const QString& nativeCode() const { return nativeCode_; }

 private:
  QString nativeCode_;
};

// The silent abort: ends the current event handler without any report. It deliberately does not
// derive from std::exception, so that a handler catching failures does not catch it by accident.
struct SilentAbort {};

[[noreturn]] void Abort();

// The message of any exception in flight, for reports; SilentAbort gives an empty text.
QString MessageOf(const std::exception& e);

}  // namespace orvo
