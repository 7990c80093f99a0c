#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

class DataSet;

enum class FieldType { String, Integer, LargeInt, Float, Date, Time, DateTime, Blob };

// A time ("HH:mm", "HH:mm:ss", with milliseconds) or a date and time ("dd/MM/yyyy HH:mm:ss",
// "dd/MM/yyyy HH:mm", ISO 8601) written as text; invalid when the text is none of these.
QTime TimeFromText(const QString& text);
QDateTime DateTimeFromText(const QString& text);

// One column of a data set. A field reads and writes the value of its column in the data set's
// current record; it holds the column's definition and its presentation settings.
class Field {
 public:
  Field(DataSet* owner, QString fieldName, FieldType type, int size = 0);

  DataSet* dataSet() const { return owner_; }
  const QString& FieldName() const { return fieldName_; }
  FieldType DataType() const { return type_; }
  int Index() const;

  // Size in characters for text fields, 0 otherwise.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

  // The label shown to the operator; the field name when no label was set.
  QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }

  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Input mask of the controls that show this field (Qt input-mask notation); empty for none.
  const QString& EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask);

  bool IsNull() const;
  QVariant AsVariant() const;  // a null stays null
  QString AsString() const;    // a null reads as the empty text
  qint64 AsLargeInt() const;
  int AsInteger() const;
  QDate AsDate() const;

  // Setters; the data set must be in edit or insert state. An empty text stores null.
  void SetAsVariant(const QVariant& value);
  void SetAsString(const QString& value);
  void SetAsInteger(int value);
  void SetAsDate(const QDate& value);
  void Clear();

  // Converts a value typed by the operator (or set by the program) to this field's type: an empty
  // text is no value (null). Raises orvo::Error when the text is not a value of the type.
  QVariant Convert(const QVariant& value) const;
  // Converts a value read from the database to this field's type: an empty text stays an empty
  // text, which the database tells from null.
  QVariant FromSource(const QVariant& value) const;
  // The text of a value of this field's type, as AsString shows it.
  QString TextOf(const QVariant& value) const;

 private:
  DataSet* owner_;
  QString fieldName_;
  FieldType type_;
  int size_;
  QString displayLabel_;
  QString editMask_;
  bool required_ = false;
  bool visible_ = true;
  int tag_ = 0;
};

}  // namespace db
