#pragma once

// The command lines of the programs: a small parser whose messages are Portuguese, and numbers
// and durations written the Brazilian way.

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>

namespace cli {

// What a command line said: the options given (with their values; a flag has an empty value)
// and the other arguments, in order.
struct Arguments {
  std::map<QString, QString> options;
  QStringList positional;
  bool Has(const QString& option) const { return options.count(option) != 0; }
  QString Value(const QString& option, const QString& fallback = {}) const {
    const auto it = options.find(option);
    return it == options.end() ? fallback : it->second;
  }
};

// The options a program takes: long names ("users") and the single letters that stand for some
// of them ({'h', "help"}); `withValue` names the options that take a value ("--users 5" or
// "--users=5"). "--" ends the options. Returns an empty text, or the Portuguese reason why the
// command line was refused.
struct Syntax {
  QSet<QString> flags;
  QSet<QString> withValue;
  std::map<QChar, QString> letters;
};
QString Parse(const QStringList& args, const Syntax& syntax, Arguments& out);

// 1000000 as "1.000.000".
QString Number(qint64 n);
// A duration: "2,1 s" below a minute, "3 min 07 s" from a minute on.
QString Duration(qint64 milliseconds);

// Writes a text and a line break to standard output or standard error, in UTF-8.
void Print(const QString& text);
void PrintError(const QString& text);

}  // namespace cli
