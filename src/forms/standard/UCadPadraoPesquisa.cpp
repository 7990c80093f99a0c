// The search command of the standard form: opens the lookup dialog.
#include "forms/standard/UCadPadrao.h"
#include "platform/error.h"

void TFPadrao::btPesqClick() { throw orvo::Error(QStringLiteral("Pesquisa ainda não disponível")); }
