#pragma once

// The company lookup dialog: the operator types a CNPJ, the web service's reply fills a memory
// table, and a read-only grid shows one column per member of the reply. The standard registration
// form opens it from its search command and hands it its connection, description, key field,
// record set and table name.

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <functional>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/gridmodel.h"
#include "platform/db/memtable.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlquery.h"
#include "platform/ui/ui.h"

namespace net {
class HttpClient;
}

namespace lookup {

// A one-line entry with an optional input mask (none by default) whose typed and pasted letters
// can be forced to upper or lower case. OnKeyPress sees each typed character first (Enter is 13);
// setting it to the null character swallows the key.
class MaskEdit : public ui::CaseEdit {
  Q_OBJECT
 public:
  explicit MaskEdit(QWidget* parent = nullptr) : ui::CaseEdit(parent) {}

  ui::KeyPressHandler OnKeyPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A drop-down list with a key hook (as MaskEdit's) and a hook run when it loses the focus.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr);

  ui::KeyPressHandler OnKeyPress;
  std::function<void(QObject* sender)> OnExit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// A read-only grid over a data source: one column per field, one row per record, the whole row
// selected. Hooks: a double-click anywhere in it, each typed character (not swallowable: the grid
// goes on with the key afterwards), a click on a column title.
class DBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit DBGrid(QWidget* parent = nullptr);

  db::DataSource* DataSource() const { return model_->dataSource(); }
  void SetDataSource(db::DataSource* source) { model_->SetDataSource(source); }
  int ColumnCount() const { return model_->columnCount(); }

  std::function<void(QObject* sender)> OnDblClick;
  ui::KeyPressHandler OnKeyPress;
  std::function<void(int column)> OnTitleClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  db::GridModel* model_;
};

}  // namespace lookup

class TFPesquisaIBO : public ui::Form {
  Q_OBJECT
 public:
  explicit TFPesquisaIBO(QWidget* parent = nullptr);
  ~TFPesquisaIBO() override;

  // --- Controls ---------------------------------------------------------------------------------
  ui::Panel* Panel1;
  ui::Label* Label3;
  lookup::MaskEdit* EdCons;
  ui::Button* BtPesquisar;
  lookup::ComboBox* CbConsultarPor;  // hidden
  lookup::ComboBox* CbTipo;          // hidden
  ui::Panel* Panel2;
  QProgressBar* Gauge1;
  ui::Label* Label4;
  ui::Label* LbConsPor;
  ui::Label* Label6;
  ui::Label* LbEntrada;
  ui::Label* Label7;
  ui::Label* LbTotalReg;
  ui::Label* LbProgress;
  lookup::DBGrid* DBGrid1;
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
