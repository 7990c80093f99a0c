#pragma once

// Generic controls with key hooks, not bound to a field: a one-line entry, a drop-down list and a
// read-only grid over a data source.

#include <QComboBox>
#include <QTableView>
#include <functional>

#include "platform/ui/dbcontrols.h"
#include "platform/ui/gridmodel.h"

namespace ui {

// A one-line entry with an optional input mask (none by default) whose typed and pasted letters
// can be forced to upper or lower case. OnKeyPress sees each typed character first (Enter is 13).
class MaskEdit : public CaseEdit {
  Q_OBJECT
 public:
  explicit MaskEdit(QWidget* parent = nullptr) : CaseEdit(parent) {}

  KeyPressHandler OnKeyPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A drop-down list with a key hook (as MaskEdit's) and a hook run when it loses the focus.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

  KeyPressHandler OnKeyPress;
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

  db::DataSource* DataSource() const { return model_->DataSource(); }
  void SetDataSource(db::DataSource* source) { model_->SetDataSource(source); }
  int ColumnCount() const { return model_->columnCount(); }

  std::function<void(QObject* sender)> OnDblClick;
  KeyPressHandler OnKeyPress;
  std::function<void(int column)> OnTitleClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  GridModel* model_;
};

}  // namespace ui
