// The search command of the standard form: opens the lookup dialog.
#include <QPointer>

#include "forms/standard/UCadPadrao.h"
#include "lookup/UPesquisaIBO.h"

void TFPadrao::btPesqClick() {
  ui::App()->CreateForm(FPesquisaIBO, false);
  // Freed as soon as its modal run ends, also when the run fails: nothing reads it afterwards, and
  // searches must not pile up windows until the program ends.
  QPointer<TFPesquisaIBO> dialog(FPesquisaIBO);
  auto release = [&] {
    FPesquisaIBO = nullptr;
    delete dialog.data();
  };
  try {
    dialog->Conexao = Conexao;
    dialog->Descricao = Descricao;
    dialog->Chave = ChaveTable;
    dialog->Query = QUPai;
    dialog->NomeTabela = TableName;
    dialog->ShowModal();
  } catch (...) {
    release();
    throw;
  }
  release();
  CarregarLabInfo();
}
