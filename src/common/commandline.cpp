/*
 * Splits a program's arguments into options and positional ones against a Syntax, and formats
 * numbers, durations and console lines the Brazilian Portuguese way. Parse reports the first
 * refusal as returned text rather than throwing, so the caller chooses how to show it, for example
 * through PrintError.
 */
#include "common/commandline.h"

#include <QLocale>
#include <cstdio>

namespace cli {

QString Parse(const QStringList& args, const Syntax& syntax, Arguments& out) {
  out = {};
  bool optionsEnded = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // A lone "-" and anything not starting with "-" are positional, as is everything after "--":
    // {"-u", "5", "--", "-x"}, with 'u' standing for "users" and "users" in withValue, gives
    // users=5 and positional {"-x"}.
    if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith('-')) {
      out.positional << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    QString name, value;
    bool hasValue = false;
    if (arg.startsWith(QLatin1String("--"))) {
      name = arg.mid(2);
      const int eq = int(name.indexOf('='));
      if (eq >= 0) {
        value = name.mid(eq + 1);
        name.truncate(eq);
        hasValue = true;
      }
    } else {
      // A short option is exactly one letter, so "-ab" or "-u5" is refused as unknown.
      const auto letter = arg.size() == 2 ? syntax.letters.find(arg[1]) : syntax.letters.end();
      if (letter == syntax.letters.end()) return QStringLiteral("opção desconhecida: %1").arg(arg);
      name = letter->second;
    }
    if (syntax.withValue.contains(name)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) return QStringLiteral("a opção --%1 precisa de um valor").arg(name);
        value = args[++i];
      }
    } else if (syntax.flags.contains(name)) {
      if (hasValue) return QStringLiteral("a opção --%1 não aceita valor").arg(name);
    } else {
      return QStringLiteral("opção desconhecida: %1").arg(arg);
    }
    // A repeated option keeps its last value.
    out.options[name] = value;
  }
  return {};
}

namespace {
const QLocale& Brazil() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}
}  // namespace

QString Number(qint64 n) { return Brazil().toString(n); }

QString Duration(qint64 milliseconds) {
  // Below 59950 ms one decimal is shown, e.g. 2100 gives "2,1 s"; from there the time is rounded
  // to whole seconds: 125400 gives (125400 + 500) / 1000 = 125, shown as "2 min 05 s", and 59950
  // gives "1 min 00 s".
  if (milliseconds < 59950)
    return Brazil().toString(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
  const qint64 seconds = (milliseconds + 500) / 1000;
  return QStringLiteral("%1 min %2 s").arg(Number(seconds / 60)).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void Print(const QString& text) {
  // Each line is flushed at once, so it shows even when output goes to a pipe.
  std::fputs(text.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const QString& text) {
  std::fputs(text.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace cli
