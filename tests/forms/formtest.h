#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "common/UFuncao.h"
#include "data/UDM.h"
#include "forms/standard/UCadPadrao.h"
#include "support/dialogs.h"
#include "support/tempdb.h"
#include "support/widgets.h"

namespace formtest {

// A registration window for the tests: the standard form bound to a record set over `table`
// with dbPadrao on the caption column and a second edit after it in tab order.
class TFTeste : public TFPadrao {
 public:
  TFTeste(db::DataSource* ds, QString table, QString key, QString label) {
    setObjectName(QStringLiteral("FTeste"));
    SetCaption(QStringLiteral("Teste"));
    binding_ = {ds, table, key, label};
    dbPadrao->SetDataSource(ds);
    dbPadrao->SetDataField(label);
    DBEdit9 = Create<ui::DBEdit>(QStringLiteral("DBEdit9"), tsDadosGerais);
    ui::SetBounds(DBEdit9, 11, 60, 121, 24);
    DBEdit9->SetDataSource(ds);
    DBEdit9->SetDataField(key);
    DBEdit9->OnKeyPress = [this](QObject* s, QChar& k) { dbPadraoKeyPress(s, k); };
    ui::SetTabOrder({dbPadrao, DBEdit9});
  }
  void FormCreate() override {
    Conexao = DM->Connection;
    Transacao = DM->Transaction;
    DSPadrao = binding_.ds;
    CDSPadrao = DSPadrao ? qobject_cast<db::RecordSet*>(DSPadrao->DataSet()) : nullptr;
    TableName = binding_.table;
    ChaveTable = binding_.key;
    CampoLabel = binding_.label;
    Descricao = QStringLiteral("Código");
    TFPadrao::FormCreate();
  }
  ui::DBEdit* DBEdit9;

 private:
  struct {
    db::DataSource* ds;
    QString table, key, label;
  } binding_;
};

// The data module on a fresh database, scripted dialogs and an executable folder of the test's
// own (for layout files).
class FormTest : public testsupport::DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    SetExecutableDir(exeDir_.path());
  }
  void TearDown() override {
    for (TFPadrao* f : forms_) delete f;
    if (DM->Transaction->Active()) DM->Transaction->Rollback();
    SetExecutableDir(QString());
    DataModuleTest::TearDown();
  }
  // A window over USUARIO, created as the window-opening helper does (FormCreate runs).
  TFTeste* OpenUsers() { return Open(new TFTeste(DM->dsUsuario, "USUARIO", "USU_COD", "USU_NOME")); }
  TFTeste* Open(TFTeste* f) {
    forms_.push_back(f);
    f->DoCreate();
    return f;
  }
  // Destroys a window that Open made before the test ends.
  void Close(TFPadrao* f) {
    forms_.erase(std::find(forms_.begin(), forms_.end(), f));
    delete f;
  }
  void WriteLayout(const QString& formName, const QByteArray& text) {
    QFile f(exeDir_.filePath(formName + "_conf.afa"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QTemporaryDir exeDir_;
  testsupport::ScriptedDialogs dialogs_;
  std::vector<TFPadrao*> forms_;
};

using testsupport::Press;

// The four navigation buttons' enabled states as "PAPU" letters, '-' for disabled.
inline std::string NavState(TFPadrao* f) {
  std::string s;
  s += f->btPri->isEnabled() ? 'P' : '-';
  s += f->btAnt->isEnabled() ? 'A' : '-';
  s += f->btProx->isEnabled() ? 'X' : '-';
  s += f->btUlt->isEnabled() ? 'U' : '-';
  return s;
}

// Those of `among` in the order Tab visits them, going round from `first`.
inline QList<QWidget*> TabChain(QWidget* first, const QList<QWidget*>& among) {
  QList<QWidget*> chain;
  QWidget* w = first;
  do {
    if (among.contains(w) && !chain.contains(w)) chain << w;
    w = w->nextInFocusChain();
  } while (w && w != first);
  return chain;
}

}  // namespace formtest
