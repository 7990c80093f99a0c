#pragma once

// Data-bound controls: each shows one field of the current record of a data source's data set,
// named by DataField, and follows the data source: another record or data set, a changed value,
// the state (editing is possible only in the edit and insert states), the fields and a field's
// definition (the edit's input mask). Field() is the bound field, nullptr when there is none.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/db/datasource.h"

namespace ui {

class DataControl {
 public:
  virtual ~DataControl();

  db::DataSource* DataSource() const { return dataSource_.data(); }
  void SetDataSource(db::DataSource* dataSource);
  QString DataField() const { return dataField_; }
  void SetDataField(const QString& fieldName);
  // The bound field, found by name (letter case ignored) in the data source's data set; looked up
  // again only when the data set or its fields have changed.
  db::Field* Field() const;

  // Writes what the control holds and has not written yet into its field.
  virtual void UpdateData() {}

 protected:
  DataControl() = default;
  // True while the data set is in the edit or insert state.
  bool Editing() const;
  virtual void DataChange() = 0;      // show the field's current value
  virtual void StateChange() {}       // the data set's state changed
  virtual void DefinitionChange() {}  // the field, or its definition, changed
  void Refresh();

 private:
  QPointer<db::DataSource> dataSource_;
  QString dataField_;
  std::unique_ptr<QObject> connections_;
  // The field found last, in which data set, and that data set's fields' stamp then.
  mutable db::Field* field_ = nullptr;
  mutable const db::DataSet* fieldSet_ = nullptr;
  mutable quint64 fieldStamp_ = 0;
};

// Key hook: the typed character (Enter is 13, Escape 27, Backspace 8); setting it to 0 swallows
// the key, setting another character types that one instead.
using KeyPressHandler = std::function<void(QObject* sender, QChar& key)>;
using MouseButtonHandler =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using MouseMoveHandler = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

enum class CharCase { Normal, UpperCase, LowerCase };

// What a control's key hook may do with a key: change or swallow it, or only see it.
enum class KeyHook { Changes, Sees };

// A key press on a control with a key hook: runs `hook` (through ui::Guard) with the typed
// character, then `goOn`, the control's own handling, with the key as the hook left it: the key
// itself, the character the hook typed in its place, or nothing when the hook swallowed the key
// (or failed). With KeyHook::Sees the control goes on with the key whatever the hook did. Keys
// that type nothing (function keys, arrows) go on without the hook. When the hook closed the
// control's window and the control is gone, nothing runs after it.
void PressKey(QWidget* control, const KeyPressHandler& hook, QKeyEvent* event,
              const std::function<void(QKeyEvent*)>& goOn, KeyHook may = KeyHook::Changes);

// An edit whose letters are forced to upper or lower case, whether typed or pasted.
class CaseEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CaseEdit(QWidget* parent = nullptr);

  ui::CharCase CharCase() const { return charCase_; }
  // Also converts the text already shown.
  void SetCharCase(ui::CharCase charCase);

 protected:
  // The most characters (code points, not UTF-16 units) the operator can bring the text to; 0 for
  // no limit. Typing stops at it, and of a paste only what fits is kept. A longer text shown by
  // the program (ShowText) is kept whole: it can be corrected and shortened, not lengthened.
  void SetMaxChars(int maxChars);
  // The text in the forced case, converted character by character so that its length stays the
  // same (a character without a one-character upper or lower case stays as it is).
  QString ApplyCase(const QString& s) const;
  // Shows a text as it is, whatever its length (not cut to the limit).
  void ShowText(const QString& text);
  // The edit's own handling of a key press, with the text the key types in the forced case.
  void TypeInCase(QKeyEvent* event);

 private:
  class CharLimit;
  ui::CharCase charCase_ = ui::CharCase::Normal;
  int maxChars_ = 0;
  bool showing_ = false;      // the program is setting the text: no limit applies
  qsizetype shownChars_ = 0;  // the length of the text the program last showed
  QString accepted_;          // the text as last accepted, to tell what a change inserted
};

// A data-bound edit. Letters typed or pasted are forced to upper or lower case; a password
// character hides the text; the input mask is the field's EditMask (Qt input-mask notation)
// and the maximum length the field's Size in characters. It writes its text into the field when
// the focus leaves it and when the data source asks (before a post), once the operator has
// changed it: a text brought back to what the edit showed writes nothing, so a stored empty text
// stays empty text and a stored value stays as stored. An empty text typed stores null.
class DBEdit : public CaseEdit, public DataControl {
  Q_OBJECT
 public:
  explicit DBEdit(QWidget* parent = nullptr);

  // A null character shows the text.
  void SetPasswordChar(QChar c);
  // Background colour (the mandatory-field painting).
  void SetColor(const QColor& color);

  KeyPressHandler OnKeyPress;
  MouseButtonHandler OnMouseDown;
  MouseMoveHandler OnMouseMove;
  MouseButtonHandler OnMouseUp;
  // With this on, the mouse hooks also run while the edit is disabled (a disabled control gets no
  // mouse events of its own), so that an edit can be dragged on a sheet that is disabled.
  void SetMouseHooksWhenDisabled(bool on) { mouseHooksWhenDisabled_ = on; }

  void UpdateData() override;

 protected:
  void DataChange() override;
  void StateChange() override;
  void DefinitionChange() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QString FieldText() const;
  // Runs the mouse hook for a press, move or release.
  void RunMouseHook(QMouseEvent* event);
  bool mouseHooksWhenDisabled_ = false;
  QString emptyMaskText_;
  QString shown_;  // the text as the field's value put it into the edit
  QString shownValue_;     // the value (cased) that put it there
  bool showAgain_ = true;  // the edit's text no longer shows it (a new mask)
};

// A data-bound drop-down list: the field's value selects the item of the same text (none when no
// item matches); choosing an item writes it into the field at once.
class DBComboBox : public QComboBox, public DataControl {
  Q_OBJECT
 public:
  explicit DBComboBox(QWidget* parent = nullptr);

  QStringList Items() const;
  void SetItems(const QStringList& items);
  void SetColor(const QColor& color);

  KeyPressHandler OnKeyPress;

 protected:
  void DataChange() override;
  void StateChange() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Chosen(int index);
  bool loading_ = false;
};

// A data-bound check box: ticked when the field holds ValueChecked (letter case ignored); ticking
// or clearing it writes ValueChecked or ValueUnchecked into the field.
class DBCheckBox : public QCheckBox, public DataControl {
  Q_OBJECT
 public:
  explicit DBCheckBox(QWidget* parent = nullptr);

  void SetValueChecked(const QString& value);
  void SetValueUnchecked(const QString& value);

 protected:
  void DataChange() override;

 private:
  void Toggled(bool checked);
  QString valueChecked_ = QStringLiteral("True");
  QString valueUnchecked_ = QStringLiteral("False");
  bool loading_ = false;
};

// A data-bound text: shows the field's value.
class DBText : public QLabel, public DataControl {
  Q_OBJECT
 public:
  explicit DBText(QWidget* parent = nullptr);

 protected:
  void DataChange() override;
};

}  // namespace ui
