#pragma once

// The progress of an export to a file: what it is doing, a bar, and "Cancelar". The export runs a
// step at a time inside the window's modal run, so the window stays live between steps.
// "Cancelar", Esc or the frame's close box stop it, and no file is left behind.

#include <QProgressBar>
#include <QTimer>

#include "data/export.h"
#include "platform/ui/ui.h"

class TFExportar : public ui::Form {
  Q_OBJECT
 public:
  // `registros` names what is exported, in the plural ("usuários").
  TFExportar(data::CsvExport& exportacao, const QString& registros, QWidget* parent = nullptr);
  ~TFExportar() override;

  ui::Label* LabExportar;
  QProgressBar* PbExportar;
  ui::Button* btCancelar;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Cancelar1;
  QTimer* tmPasso;

  // Why the export failed; empty when it was completed (modal result mrOk) or cancelled.
  QString Erro;

  void FormShow() override;
  void FormClose(ui::CloseAction& action) override;

 private:
  void Passo();
  data::CsvExport& exportacao_;
  QString registros_;
};
