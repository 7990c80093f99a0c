#pragma once

// The company lookup dialog: the operator types a CNPJ, the web service's reply fills a memory
// table, and a read-only grid shows one column per member of the reply. The standard registration
// form opens it from its search command and hands it its connection, description, key field,
// record set and table name.

#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/memtable.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlquery.h"
#include "platform/ui/ui.h"

namespace net {
class HttpClient;
}

class TFPesquisaIBO : public ui::Form {
  Q_OBJECT
 public:
  explicit TFPesquisaIBO(QWidget* parent = nullptr);
  ~TFPesquisaIBO() override;

  // --- Controls ---------------------------------------------------------------------------------
  ui::Panel* Panel1;
  ui::Label* Label3;
  ui::MaskEdit* EdCons;
  ui::Button* BtPesquisar;
  ui::ComboBox* CbConsultarPor;  // hidden
  ui::ComboBox* CbTipo;          // hidden
  ui::Panel* Panel2;
  QProgressBar* Gauge1;
  ui::Label* Label4;
  ui::Label* LbConsPor;
  ui::Label* Label6;
  ui::Label* LbEntrada;
  ui::Label* Label7;
  ui::Label* LbTotalReg;
  ui::Label* LbProgress;
  ui::DBGrid* DBGrid1;
  ui::Panel* Panel3;
  ui::Button* Button1;
  ui::StatusBar* StatusBar1;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Focarentrada1;
  ui::MenuItem* Sair1;

  // --- Data ---------------------------------------------------------------------------------------
  db::MemTable* QuConsulta2;  // the last reply, shown by the grid
  db::DataSource* DsConsulta2;
  db::SqlQuery* QuConsulta;  // read by the selection; nothing opens it
  db::DataSource* DsConsulta;

  // --- Set by the opener before the dialog is shown ---------------------------------------------
  QString Descricao;
  QString NomeTabela;
  QString Chave;
  db::Connection* Conexao = nullptr;
  db::RecordSet* Query = nullptr;

  // --- Operations that do not use the window ------------------------------------------------------
  // Logs in to the administration web API and lists its users; one report line on standard output.
  void AutenticarEListarUsuarios();
  // Fills a data set from the text of a JSON array (see lookup::JsonToDataset).
  void JsonToDataset(db::DataSet* aDataset, const QString& aJSON);

  // --- Handlers -----------------------------------------------------------------------------------
  void FormShow() override;
  void FormClose(ui::CloseAction& Action) override;
  void BtPesquisarClick();
  void EdConsKeyPress(QObject* Sender, QChar& Key);
  void DBGrid1DblClick(QObject* Sender);
  void DBGrid1KeyPress(QObject* Sender, QChar& Key);
  void DBGrid1TitleClick(int Column);
  void Button1Click();
  void Focarentrada1Click();
  void Sair1Click();
  void CbConsultarPorKeyPress(QObject* Sender, QChar& Key);
  void CbTipoKeyPress(QObject* Sender, QChar& Key);
  void CbConsultarPorExit(QObject* Sender);
  // Bound to no event: orders QuConsulta by its first field.
  void QuConsultaBeforeClose(db::DataSet* DataSet);

 private:
  void BuildDesign();

  // The client of the search that is running, if any: the request runs on a worker thread while
  // the window goes on painting and taking keys, and closing the window cancels it.
  std::shared_ptr<net::HttpClient> search_;
};

extern TFPesquisaIBO* FPesquisaIBO;
