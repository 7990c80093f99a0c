#include <ibase.h>

#include <QApplication>

#include "app/UPrinc.h"
#include "app/termination.h"
#include "common/UFuncao.h"
#include "common/commandline.h"
#include "data/UDM.h"
#include "platform/db/servercall.h"
#include "platform/ui/serverwait.h"

namespace {

// A termination signal drops the record being edited and leaves the database: nothing half
// typed is written, and no attachment stays behind on a server.
void CloseDatabase() {
  if (DM) {
    try {
      DM->Transaction->Rollback();
    } catch (...) {
    }
    try {
      DM->Connection->Close();
    } catch (...) {
    }
  }
  // Whatever else the client library still holds (the embedded engine's files included); not
  // while a call that was given up is still inside it, which the clean-up would wait for.
  if (db::ServerCall::GivenUpStillRunning() == 0) fb_shutdown(500, fb_shutrsn_app_stopped);
}

QString HelpText() {
  const SettingsPlaces places = DefaultSettingsPlaces();
  return QStringLiteral(
             "Uso: orvo [opção]\n"
             "\n"
             "Cadastro de usuários de um banco de dados Firebird.\n"
             "\n"
             "O banco de dados é o de opcoes.txt, procurado nesta ordem:\n"
             "  1. na pasta do programa: %1\n"
             "  2. na pasta do usuário: %2\n"
             "  3. na pasta do sistema: %3\n"
             "A pasta onde ele está guarda também servicos.txt e os leiautes das janelas\n"
             "(<Janela>_conf.afa); um leiaute que não possa ser gravado ali vai para a pasta\n"
             "do usuário. Para criar um banco e as configurações deste usuário, execute\n"
             "orvo-initdb.\n"
             "\n"
             "Opções:\n"
             "  -h, --help     mostra esta ajuda e termina\n"
             "  -v, --version  mostra a versão e termina")
      .arg(places.executable, places.user, places.system);
}

// Whatever is left once Qt has taken its own options (-platform, -style...) is refused.
int RefuseArguments(const QStringList& args) {
  if (args.isEmpty()) return -1;
  const QString what = args.first().startsWith('-') ? QStringLiteral("opção desconhecida: ")
                                                    : QStringLiteral("argumento inesperado: ");
  cli::PrintError(QStringLiteral("orvo: ") + what + args.first() +
                  QStringLiteral("\nUse \"orvo --help\" para ver as opções."));
  return 2;
}

QStringList Arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer without a display.
  for (const QString& arg : Arguments(argc, argv)) {
    const bool help = arg == QLatin1String("-h") || arg == QLatin1String("--help");
    if (help || arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
      QCoreApplication core(argc, argv);
      cli::Print(help ? HelpText() : QStringLiteral("orvo versão ") + GetBuildInfo());
      return 0;
    }
  }
  app::BlockTerminationSignals();
  QApplication application(argc, argv);
  if (const int status = RefuseArguments(Arguments(argc, argv)); status >= 0) return status;
  ui::App()->Initialize();
  // Every call to the database server, the start-up connection included, waits with the windows
  // painting and a way to give up.
  ui::ServerWaiterInstalled serverWaiter;
  app::WatchTerminationSignals(CloseDatabase);
  try {
    ui::App()->CreateForm(DM);
    ui::App()->CreateForm(FPrinc);
  } catch (...) {
    ui::ReportException(std::current_exception());
    ui::App()->FreeComponents();
    return 1;
  }
  ui::App()->Run();
  return db::EndProgram(0);
}
