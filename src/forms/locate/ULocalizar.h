#pragma once

// The locate dialog of the registration windows: the operator types a few letters of a name (of
// any word of it), an e-mail address or a login, or a code, and the grid below lists the matches
// as the typing pauses, a page at a time as the operator scrolls; the status bar says how many
// there are. Enter or a double click on a row chooses that record; Esc closes without choosing.
// "Exportar…" (Ctrl+E) writes the matches to a CSV file for spreadsheets.

#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <memory>

#include "data/locate.h"
#include "forms/locate/locatemodel.h"
#include "platform/db/dataset.h"
#include "platform/ui/ui.h"

class TFLocalizar : public ui::Form {
  Q_OBJECT
 public:
  // Searches `alvo` through `conexao`; the columns are titled with the display labels of the
  // fields of `rotulos` that have their names, and the export writes the fields of `rotulos`
  // that the window shows (never a hidden one, such as the password). `registro` names one
  // record in the texts ("usuário").
  TFLocalizar(db::Connection* conexao, data::LocateTarget alvo, const db::DataSet* rotulos,
              const QString& registro = QStringLiteral("registro"), QWidget* parent = nullptr);
  ~TFLocalizar() override;

  // Pause after the last key before the grid is refreshed.
  static constexpr int kPausaMs = 250;
  // Counted exactly up to this many matches; beyond, "mais de". The count reads this many at a
  // time between two turns of the event loop.
  static constexpr int kContagemMax = 10000;
  static constexpr int kPassoContagem = 1000;

  ui::Panel* pnEntrada;
  ui::Label* LabLocalizar;
  QLineEdit* EdLocalizar;
  QTableView* GrLocalizar;
  ui::StatusBar* StatusBar1;  // Enter, Ctrl+E, Esc, and the count
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Exportar1;
  ui::MenuItem* Fechar1;
  QTimer* tmAtualizar;
  QTimer* tmContar;

  // The key of the chosen record (the modal result is then mrOk); empty when none was chosen.
  QString Chave;

  // Runs the search for the entry's text now and shows the first matches; the count follows.
  void Atualizar();
  // Chooses the record of that row of the grid and closes.
  void Ir(int row);
  // Asks for a file and writes the matches of the entry's text to it.
  void Exportar1Click();

  // The rows the grid holds, and a value of one of them.
  int Linhas() const { return model_->rowCount(); }
  QVariant Valor(int row, int column) const { return model_->Value(row, column); }

  // The count as the status bar gives it: "Nenhum usuário encontrado", "1 usuário",
  // "1.234 usuários", "mais de 10.000" (`contagem` counted up to kContagemMax + 1).
  static QString TextoContagem(qint64 contagem, const QString& registro);

  void FormShow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Contar();
  // Into the grid, on its current row (the first one when there is none); false without rows.
  bool EntrarNaGrade();
  QString Plural() const;

  qint64 contagem_ = 0;               // counted so far
  data::LocatePosition contagemAte_;  // where the count goes on
  data::LocateTarget alvo_;
  std::unique_ptr<data::Locator> locator_;
  LocateModel* model_;
  QStringList exportados_;  // the fields the export writes, and their titles
  QStringList titulosExportados_;
  QString registro_;
};
