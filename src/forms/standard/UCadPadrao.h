#pragma once

#include <QFrame>
#include <QString>

#include "common/UFuncao.h"
#include "data/locate.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlquery.h"
#include "platform/ui/ui.h"

namespace db {
class EventListener;
}

// The standard registration form: the base of every window that registers the records of one
// table, one record at a time. It owns the frame such a window shares (search and navigation bar
// with the caption line, the New/Change/Delete and Save/Cancel bars, the page control with the
// "Dados Gerais" sheet, the status bar and the context menu with the shortcut keys), the browse
// and edit modes, key-ordered navigation, the record operations with their checks, and the
// window's layout file <Name>_conf.afa in the settings folder.
//
// A derived window builds its own controls in its constructor, sets the binding properties in its
// FormCreate and then calls TFPadrao::FormCreate.
//
// One file per concern: UCadPadrao.cpp the design, life cycle, modes and the layout file;
// UCadPadraoNavegacao.cpp navigation; UCadPadraoRegistro.cpp the record operations;
// UCadPadraoPesquisa.cpp and UCadPadraoLocalizar.cpp the search and locate commands;
// UCadPadraoLayout.cpp layout editing at run time; UCadPadraoOutrasMesas.cpp the record on display
// following what other desks save. The SQL texts are padraosql's.
class TFPadrao : public ui::Form {
  Q_OBJECT
 public:
  explicit TFPadrao(QWidget* parent = nullptr);
  ~TFPadrao() override;

  // --- Controls ---------------------------------------------------------------------------------
  ui::Panel* pnPesquisa;
  ui::BitBtn* btPesq;
  ui::BitBtn* btPri;
  ui::BitBtn* btAnt;
  ui::BitBtn* btProx;
  ui::BitBtn* btUlt;
  ui::Label* LabInfo;
  // Edit mode's notice line, beside Save and Cancel: the record being changed was changed or
  // deleted at another desk meanwhile.
  ui::Label* LabAviso;
  ui::Panel* pnSuperior;
  ui::Panel* pnNovo;
  ui::BitBtn* btNovo;
  ui::BitBtn* btAlterar;
  ui::BitBtn* btExcluir;
  ui::Panel* pnSalvar;
  ui::BitBtn* btSalvar;
  ui::BitBtn* btCancelar;
  ui::PageControl* pgGeral;
  ui::TabSheet* tsDadosGerais;
  ui::Label* Label1;
  QFrame* Bevel1;
  ui::DBEdit* dbPadrao;
  ui::StatusBar* StatusBar1;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Novo1;
  ui::MenuItem* Alterar1;
  ui::MenuItem* Excluir1;
  ui::MenuItem* Salvar1;
  ui::MenuItem* Cancelar1;
  ui::MenuItem* N2;
  ui::MenuItem* Pesquisar1;
  ui::MenuItem* Localizar1;
  ui::MenuItem* N3;
  ui::MenuItem* Fechar1;

  // --- Binding, set by the derived window before the standard creation step ----------------------
  db::DataSource* DSPadrao = nullptr;
  db::RecordSet* CDSPadrao = nullptr;
  QString TableName;
  QString ChaveTable;
  QString CampoLabel;
  QString Descricao;
  db::Connection* Conexao = nullptr;
  db::Transaction* Transacao = nullptr;
  // Fields the locate command searches: the key (typed digits match it exactly) and text fields
  // (matched by their beginning). Empty: the caption field and the key.
  QStringList CamposLocalizar;
  // Where the database keeps the words of the caption field, for finding a record by any word
  // of it; no table: by its beginning only.
  data::WordTable PalavrasLocalizar;
  // One record, as the locate dialog names it ("usuário").
  QString NomeRegistro = QStringLiteral("registro");

  // --- State ----------------------------------------------------------------------------------------
  db::RecordSet* QUPai = nullptr;  // DSPadrao's record set: the one record on display
  db::SqlQuery* quNavMin = nullptr;
  db::SqlQuery* quNavMax = nullptr;
  db::SqlQuery* quGetPriUlt = nullptr;
  QString varAlterar;  // "Sim" while a change (not an insert) is in progress
  int moveX = 0;
  int moveY = 0;
  bool mover = false;

  // --- Virtual operations -------------------------------------------------------------------------
  // Sets the real caption of a window opened with the caption "Novo"; a window that is never
  // opened that way does not supply it.
  virtual void setCaption();
  // First tab sheet active, focus on dbPadrao when it can take it.
  virtual void FocoPadrao();
  virtual void CalcFields(db::DataSet* DataSet);
  // Lets a derived window adjust its own tab sheets once the mode is set.
  virtual void HabilitarGuias();

  // --- Life cycle -------------------------------------------------------------------------------
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::CloseAction& Action) override;
  void FormDestroy();
  void btSairClick();

  // --- Modes, painting, keys, caption line, layout file -------------------------------------------
  // 'S': browse mode; 'N': edit mode.
  void ControlarPn(QChar Modo);
  void PintarCamposObrigatorios(db::DataSet* aQuery, int ATag);
  void AvancarTab(QChar& varKey, ui::Form* varForm);
  void dbPadraoKeyPress(QObject* Sender, QChar& Key);
  void TabelaVazia(const QString& aMns);
  void AbrirTb();
  void CarregarLabInfo();
  void LoadIniConf();
  QString AddTS(const QString& nameTbs, const QString& oCap);
  // The layout file of this window, to read or to write (see LayoutFilePath).
  QString LayoutFileName(FileUse use = FileUse::Read) const;
  // False, after telling the operator, when the layout file is too large to be one.
  bool LayoutFileFits() const;

  // --- Navigation -----------------------------------------------------------------------------------
  void PrepararQuNav();
  void GetMinMax(QString& vMin, QString& vMax);
  QString GetAntProx(bool Min);
  void btPriClick(QObject* Sender);

  // --- Record operations ---------------------------------------------------------------------------
  virtual void btNovoClick();
  virtual void btAlterarClick();
  virtual void btSalvarClick();
  virtual void btCancelarClick();
  virtual void btExcluirClick();
  void ValidarCamposObrigatorios(db::DataSet* DataSet);
  void ValidaChaveCadastrada(const QString& varValorChave);

  // --- Search ---------------------------------------------------------------------------------------
  virtual void btPesqClick();
  // Locate: finds a record by a few letters or its code and shows it (browse mode only).
  virtual void Localizar1Click();
  // Shows the record of that key as a navigation move does.
  void IrParaChave(const QString& valueChave);

  // --- Layout editing at run time; a derived window binds them to controls of its own -------------
  void NovaGuia1Click();
  void NovoCampoInteiro1Click();
  void btConfClick();
  void ControlMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void ControlMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
  void ControlMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

 protected:
  void changeEvent(QEvent* event) override;
  // Browse mode while the search bar is shown.
  bool InBrowseMode() const { return !pnPesquisa->isHidden(); }
  // Raises orvo::Error when the window has no record set or no transaction to work on.
  void CheckBinding() const;
  // The key of the record on display as text ("" when there is none).
  QString KeyText() const;

 private:
  void BuildDesign();
  void IrProReg(const QString& valueChave);
  // Loads the record of that key as IrProReg does; with `read`, on the record already read by a
  // wider statement (what the record set would read), without reading it again.
  void LoadKey(const QString& valueChave, db::Fetched* read);
  // A move of btPriClick (Tag 0 to 3) in one round trip: reads the first and last key into vMin
  // and vMax and loads the record moved to, as GetMinMax, GetAntProx and IrProReg do one by one.
  void Mover(int tag, QString& vMin, QString& vMax);
  // Tells the operator that Save wrote nothing, and why.
  void SaveRefused(const QString& why);
  // Navigation buttons after a move (Tag of the move, -1 for none) and the caption line.
  void AposMover(int tag, const QString& vMin, const QString& vMax);
  // The key after (or before) `key` in key order; "" at the end.
  QString KeyBeside(const QString& key, bool next);
  db::SqlQuery* quChave_ = nullptr;  // the duplicate-key check of Save

  // Other desks (UCadPadraoOutrasMesas.cpp).
  enum class Elsewhere { None, Changed, Deleted };
  // Listens for the record on display from now on, following it as it changes.
  void WatchOtherDesks();
  // Listens for the record on display, when it is another one than before.
  void WatchRecord();
  void OtherDesksPosted(const QStringList& names);
  // Acts on what another desk did to the record watched: read again or moved on from in browse
  // mode, a notice in edit mode; later while a message box of the window is open.
  void FollowOtherDesks();
  void ShowEditNotice();
  // A Save of this desk committed; `changed`: a change of the record watched, whose own event
  // must not pass for another desk's.
  void SavedHere(bool changed);
  db::EventListener* listener_ = nullptr;
  QString watchedKey_;
  int ownPosts_ = 0;
  Elsewhere elsewhere_ = Elsewhere::None;
};
