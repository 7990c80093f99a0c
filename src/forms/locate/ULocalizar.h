#pragma once

// The locate dialog of the registration windows: the operator types a few letters of a name, an
// e-mail address or a login, or a code, and a grid below shows the matches as the typing pauses.
// Enter or a double click on a row chooses that record; Esc closes without choosing.

#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "data/locate.h"
#include "platform/db/dataset.h"
#include "platform/ui/ui.h"

class TFLocalizar : public ui::Form {
  Q_OBJECT
 public:
  // Searches `alvo` through `conexao`; the columns are titled with the display labels of the
  // fields of `rotulos` that have their names.
  TFLocalizar(db::Connection* conexao, data::LocateTarget alvo, const db::DataSet* rotulos,
              QWidget* parent = nullptr);
  ~TFLocalizar() override;

  // Pause after the last key before the grid is refreshed.
  static constexpr int kPausaMs = 250;

  ui::Panel* pnEntrada;
  ui::Label* LabLocalizar;
  QLineEdit* EdLocalizar;
  QTableWidget* GrLocalizar;
  ui::StatusBar* StatusBar1;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Fechar1;
  QTimer* tmAtualizar;

  // The key of the chosen record (the modal result is then mrOk); empty when none was chosen.
  QString Chave;

  // Runs the search for the entry's text now and shows the matches.
  void Atualizar();
  // Chooses the record of that row of the grid and closes.
  void Ir(int row);

  void FormShow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Into the grid, on its current row (the first one when there is none); false without rows.
  bool EntrarNaGrade();
  std::unique_ptr<data::Locator> locator_;
};
