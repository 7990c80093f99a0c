#pragma once

#include "forms/standard/UCadPadrao.h"

// The user registration window: the standard registration form bound to the users record set of
// the data module and to table USUARIO, with the e-mail rules added to Save.
class TFCadUsuario : public TFPadrao {
  Q_OBJECT
 public:
  explicit TFCadUsuario(QWidget* parent = nullptr);

  ui::DBEdit* DBEdit2;
  ui::Label* Label5;
  ui::DBEdit* DBEdit3;
  ui::Label* Label6;
  ui::DBComboBox* DBComboBox1;
  ui::Label* Label8;
  ui::DBEdit* DBEdit4;
  ui::Label* Label7;
  ui::DBEdit* DBEdit1;
  ui::Label* Label2;
  ui::DBCheckBox* DBCheckBox1;
  ui::Panel* PnData;
  ui::Label* Label3;
  ui::DBText* DBText1;
  ui::Label* Label4;
  ui::DBText* DBText2;

  void FormCreate() override;
  // Save: the address must be acceptable and belong to no other user; then the standard Save.
  void btSalvarClick() override;
};

extern TFCadUsuario* FCadUsuario;
