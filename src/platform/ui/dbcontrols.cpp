#include "platform/ui/dbcontrols.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QValidator>
#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/ui/handler.h"

namespace ui {

// ---------------------------------------------------------------------------------------------
// DataControl

DataControl::~DataControl() = default;

void DataControl::SetDataSource(db::DataSource* dataSource) {
  if (dataSource_ == dataSource && connections_) return;
  connections_ = std::make_unique<QObject>();
  dataSource_ = dataSource;
  if (dataSource) {
    QObject* ctx = connections_.get();
    auto ifMine = [this](db::Field* f, void (DataControl::*step)()) {
      if (f && f == Field()) (this->*step)();
    };
    QObject::connect(dataSource, &db::DataSource::dataSetChanged, ctx, [this] { Refresh(); });
    QObject::connect(dataSource, &db::DataSource::structureChanged, ctx, [this] { Refresh(); });
    QObject::connect(dataSource, &db::DataSource::recordChanged, ctx, [this] { DataChange(); });
    QObject::connect(dataSource, &db::DataSource::stateChanged, ctx, [this] {
      StateChange();
      DataChange();
    });
    QObject::connect(dataSource, &db::DataSource::fieldValueChanged, ctx,
                     [ifMine](db::Field* f) { ifMine(f, &DataControl::DataChange); });
    QObject::connect(dataSource, &db::DataSource::fieldDefinitionChanged, ctx, [ifMine](db::Field* f) {
      ifMine(f, &DataControl::DefinitionChange);
      ifMine(f, &DataControl::DataChange);
    });
    QObject::connect(dataSource, &db::DataSource::updateData, ctx, [this] { UpdateData(); });
  }
  Refresh();
}

void DataControl::SetDataField(const QString& fieldName) {
  dataField_ = fieldName;
  fieldSet_ = nullptr;
  Refresh();
}

db::Field* DataControl::Field() const {
  if (!dataSource_ || dataField_.isEmpty()) return nullptr;
  const db::DataSet* ds = dataSource_->DataSet();
  if (!ds) return nullptr;
  // Stamps are never reused, so a data set freed and another made at its address differ too.
  if (ds != fieldSet_ || ds->FieldsStamp() != fieldStamp_) {
    field_ = ds->FindField(dataField_);
    fieldSet_ = ds;
    fieldStamp_ = ds->FieldsStamp();
  }
  return field_;
}

bool DataControl::Editing() const {
  const auto state = dataSource_ ? dataSource_->state() : db::DataSet::State::Inactive;
  return state == db::DataSet::State::Edit || state == db::DataSet::State::Insert;
}

void DataControl::Refresh() {
  DefinitionChange();
  StateChange();
  DataChange();
}

namespace {

// The character a key press types, as the key hooks see it; a null character for keys that
// type nothing (function keys, arrows).
QChar KeyChar(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QChar(13);
    case Qt::Key_Escape:
      return QChar(27);
    case Qt::Key_Backspace:
      return QChar(8);
    default:
      break;
  }
  return e->text().isEmpty() ? QChar() : e->text().at(0);
}

}  // namespace

void PressKey(QWidget* control, const KeyPressHandler& hook, QKeyEvent* event,
              const std::function<void(QKeyEvent*)>& goOn, KeyHook may) {
  const QChar original = KeyChar(event);
  if (!hook || original.isNull()) {
    goOn(event);
    return;
  }
  QPointer<QWidget> alive(control);
  QChar key = original;
  bool failed = true;
  Guard([&] {
    hook(control, key);
    failed = false;
  });
  if (!alive) return;
  if (may == KeyHook::Sees || (!failed && key == original)) {
    goOn(event);
    return;
  }
  event->accept();
  if (failed || key.isNull() || key.unicode() < ' ') return;
  QKeyEvent replaced(event->type(), 0, event->modifiers(), QString(key));
  goOn(&replaced);
}

QString CaseEdit::ApplyCase(const QString& s) const {
  if (charCase_ == ui::CharCase::Normal) return s;
  // Character by character, with the one-character mapping: "ß" has no upper-case letter of its
  // own and stays as it is, instead of becoming "SS" and pushing the end of the text past the
  // column's size.
  QString out = s;
  for (qsizetype i = 0; i < out.size();) {
    const bool pair = out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate();
    const char32_t cp = pair ? QChar::surrogateToUcs4(out.at(i), out.at(i + 1)) : out.at(i).unicode();
    const char32_t mapped = charCase_ == ui::CharCase::UpperCase ? QChar::toUpper(cp) : QChar::toLower(cp);
    if (mapped != cp && QChar::requiresSurrogates(mapped) == pair) {
      if (pair) {
        out[i] = QChar(QChar::highSurrogate(mapped));
        out[i + 1] = QChar(QChar::lowSurrogate(mapped));
      } else {
        out[i] = QChar(char16_t(mapped));
      }
    }
    i += pair ? 2 : 1;
  }
  return out;
}

namespace {

// The number of characters (code points) of a text: a character outside the basic plane is two
// UTF-16 units but one character, as the database's columns count it.
qsizetype CharCount(QStringView s) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < s.size(); ++i, ++n)
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
  return n;
}

// The UTF-16 length of the first `chars` characters of `s`.
qsizetype UnitsOf(QStringView s, qsizetype chars) {
  qsizetype i = 0;
  for (; i < s.size() && chars > 0; ++i, --chars)
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
  return i;
}

}  // namespace

// Keeps the edit's text within its limit in characters. An edit that would go past it keeps
// only as much of what was typed or pasted as fits, the way a line edit's own maximum length
// treats an insertion (the text before and after the insertion stays).
class CaseEdit::CharLimit : public QValidator {
 public:
  explicit CharLimit(CaseEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    if (edit_->maxChars_ <= 0 || edit_->showing_) return Acceptable;
    // A longer text that the program showed may be edited up to its own length.
    const QString& before = edit_->accepted_;
    const qsizetype limit = std::max<qsizetype>(edit_->maxChars_, edit_->shownChars_);
    if (CharCount(input) <= limit) return Acceptable;
    // What changed against the last accepted text: a common head, a common tail, and the part
    // between them that is new.
    qsizetype head = 0;
    while (head < before.size() && head < input.size() && before[head] == input[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < input.size() - head &&
           before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
      ++tail;
    // Never split a surrogate pair at either edge.
    if (head > 0 && input[head - 1].isHighSurrogate()) --head;
    if (tail > 0 && input[input.size() - tail].isLowSurrogate()) --tail;
    const QStringView kept = QStringView(input).left(head);
    const QStringView rest = QStringView(input).right(tail);
    const QStringView inserted = QStringView(input).mid(head, input.size() - head - tail);
    const qsizetype room = std::max<qsizetype>(0, limit - CharCount(kept) - CharCount(rest));
    const QStringView fits = inserted.left(UnitsOf(inserted, room));
    QString result = kept.toString() + fits.toString() + rest.toString();
    if (CharCount(result) > limit) result.truncate(UnitsOf(result, limit));
    input = result;
    pos = int(std::min<qsizetype>(head + fits.size(), input.size()));
    return Acceptable;
  }

 private:
  CaseEdit* edit_;
};

namespace {

void SetBackground(QWidget* w, const QColor& color, bool button) {
  QPalette p = w->palette();
  p.setColor(QPalette::All, QPalette::Base, color);
  if (button) p.setColor(QPalette::All, QPalette::Button, color);
  w->setPalette(p);
}

// Draws the edit's hidden text with the chosen character.
class PasswordStyle : public QProxyStyle {
 public:
  explicit PasswordStyle(QChar c) : QProxyStyle(QApplication::style()->name()), c_(c) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return c_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

 private:
  QChar c_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CaseEdit

CaseEdit::CaseEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new CharLimit(this));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
  // Pasted text follows the forced case as well.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString cased = ApplyCase(text);
    if (cased != text) {
      const int pos = cursorPosition();
      setText(cased);
      setCursorPosition(pos);
    }
    // A text the limit cut was set anew, which clears the line edit's modified flag: an edit by
    // the operator is a change all the same.
    setModified(true);
  });
}

void CaseEdit::SetCharCase(ui::CharCase charCase) {
  charCase_ = charCase;
  if (charCase_ != ui::CharCase::Normal) {
    const bool modified = isModified();
    setText(ApplyCase(text()));
    setModified(modified);
  }
}

void CaseEdit::SetMaxChars(int maxChars) {
  // The line edit's own limit counts UTF-16 units and would cut a longer text as it is set: the
  // limit in characters is kept by the validator alone.
  maxChars_ = maxChars;
}

void CaseEdit::ShowText(const QString& text) {
  showing_ = true;
  setText(text);
  showing_ = false;
  shownChars_ = CharCount(text);
}

void CaseEdit::TypeInCase(QKeyEvent* event) {
  const QString cased = ApplyCase(event->text());
  if (!event->text().isEmpty() && cased != event->text()) {
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), cased, event->isAutoRepeat(),
                       ushort(event->count()));
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget* parent) : CaseEdit(parent) { setReadOnly(true); }

void DBEdit::SetPasswordChar(QChar c) {
  if (c.isNull()) {
    setEchoMode(QLineEdit::Normal);
    return;
  }
  auto* style = new PasswordStyle(c);
  style->setParent(this);
  setStyle(style);
  setEchoMode(QLineEdit::Password);
}

void DBEdit::SetColor(const QColor& color) { SetBackground(this, color, false); }

QString DBEdit::FieldText() const {
  if (inputMask().isEmpty()) return text();
  if (text() == emptyMaskText_) return {};
  if (!hasAcceptableInput()) {
    const db::Field* f = Field();
    throw orvo::Error(QStringLiteral("O valor \"%1\" está incompleto para o campo \"%2\".")
                          .arg(displayText(), f ? f->DisplayLabel() : objectName()));
  }
  return text();
}

void DBEdit::UpdateData() {
  db::Field* f = Field();
  if (!f || !isModified() || !Editing()) return;
  // Typed and taken back: the field keeps its value exactly (an empty text is not made null, a
  // value is not re-cased).
  if (text() != shown_) f->SetAsString(FieldText());
  setModified(false);
}

void DBEdit::DataChange() {
  const db::Field* f = Field();
  QString value = ApplyCase(f ? f->AsString() : QString());
  // Laying a text out costs more than the rest of a move: an edit that shows this very value,
  // untouched, is left as it is (a move to a record with the same status, or an empty field).
  if (!showAgain_ && value == shownValue_ && text() == shown_ && !isModified()) return;
  ShowText(value);
  shown_ = text();
  shownValue_ = std::move(value);
  showAgain_ = false;
  setModified(false);
}

void DBEdit::StateChange() { setReadOnly(!Editing() || !Field()); }

void DBEdit::DefinitionChange() {
  const db::Field* f = Field();
  const QString mask = f ? f->EditMask() : QString();
  if (mask != inputMask()) {
    setInputMask(mask);
    showAgain_ = true;  // the text is the mask's now
    if (!mask.isEmpty()) {
      QLineEdit probe;
      probe.setInputMask(mask);
      emptyMaskText_ = probe.text();
    }
  }
  // The field's size counts characters; with a mask, the mask sets the length.
  SetMaxChars(mask.isEmpty() && f && f->Size() > 0 ? f->Size() : 0);
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
  PressKey(this, OnKeyPress, event, [this](QKeyEvent* e) { TypeInCase(e); });
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A message box or a menu opening does not count as leaving the control.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  Guard([this] { UpdateData(); });
}

void DBEdit::RunMouseHook(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (OnMouseDown) Guard([&] { OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y()); });
      break;
    case QEvent::MouseMove:
      if (OnMouseMove) Guard([&] { OnMouseMove(this, event->modifiers(), p.x(), p.y()); });
      break;
    case QEvent::MouseButtonRelease:
      if (OnMouseUp) Guard([&] { OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y()); });
      break;
    default:
      break;
  }
}

void DBEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  RunMouseHook(event);
}

void DBEdit::mouseMoveEvent(QMouseEvent* event) {
  QLineEdit::mouseMoveEvent(event);
  RunMouseHook(event);
}

void DBEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  RunMouseHook(event);
}

bool DBEdit::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (mouseHooksWhenDisabled_ && !isEnabled() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    RunMouseHook(static_cast<QMouseEvent*>(event));
    return true;
  }
  return CaseEdit::event(event);
}

// ---------------------------------------------------------------------------------------------
// DBComboBox

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  connect(this, &QComboBox::activated, this, [this](int index) { Guard([&] { Chosen(index); }); });
}

QStringList DBComboBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void DBComboBox::SetItems(const QStringList& items) {
  loading_ = true;
  clear();
  addItems(items);
  loading_ = false;
  DataChange();
}

void DBComboBox::SetColor(const QColor& color) { SetBackground(this, color, true); }

void DBComboBox::DataChange() {
  const db::Field* f = Field();
  loading_ = true;
  setCurrentIndex(f ? findText(f->AsString(), Qt::MatchFixedString) : -1);
  loading_ = false;
}

void DBComboBox::StateChange() {}

void DBComboBox::Chosen(int index) {
  if (loading_) return;
  db::Field* f = Field();
  if (!f || !Editing()) {
    DataChange();  // nothing to write into: show the field again
    return;
  }
  f->SetAsString(itemText(index));
}

void DBComboBox::keyPressEvent(QKeyEvent* event) {
  PressKey(this, OnKeyPress, event, [this](QKeyEvent* e) { QComboBox::keyPressEvent(e); });
}

// ---------------------------------------------------------------------------------------------
// DBCheckBox

DBCheckBox::DBCheckBox(QWidget* parent) : QCheckBox(parent) {
  connect(this, &QCheckBox::clicked, this, [this](bool checked) { Guard([&] { Toggled(checked); }); });
}

void DBCheckBox::SetValueChecked(const QString& value) {
  valueChecked_ = value;
  DataChange();
}

void DBCheckBox::SetValueUnchecked(const QString& value) {
  valueUnchecked_ = value;
  DataChange();
}

void DBCheckBox::DataChange() {
  const db::Field* f = Field();
  loading_ = true;
  setChecked(f && f->AsString().compare(valueChecked_, Qt::CaseInsensitive) == 0);
  loading_ = false;
}

void DBCheckBox::Toggled(bool checked) {
  if (loading_) return;
  db::Field* f = Field();
  if (!f || !Editing()) {
    DataChange();
    return;
  }
  f->SetAsString(checked ? valueChecked_ : valueUnchecked_);
}

// ---------------------------------------------------------------------------------------------
// DBText

DBText::DBText(QWidget* parent) : QLabel(parent) {}

void DBText::DataChange() {
  const db::Field* f = Field();
  setText(f ? f->AsString() : QString());
}

}  // namespace ui
