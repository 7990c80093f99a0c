#pragma once

#include <QObject>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/field.h"

namespace db {

// Definition of a column as a data source delivers it.
struct ColumnDef {
  ColumnDef() = default;
  ColumnDef(QString name, FieldType type, int size = 0) : name(std::move(name)), type(type), size(size) {}

  QString name;
  FieldType type = FieldType::String;
  int size = 0;
  // The table and column a database column comes from, spelled as the database spells them;
  // empty for an expression and for data that comes from no table.
  QString relation;
  QString column;
  unsigned charset = 0;  // character set of a text column
  int byteLength = 0;    // the most bytes a text value of the column takes
};

using RowValues = QVector<QVariant>;

// What a data set's source delivers when it opens: its columns and rows, and for a source that
// writes changes back the same rows exactly as the database delivered them (a StoredValue per
// value, null for a null).
struct Fetched {
  std::vector<ColumnDef> columns;
  std::vector<RowValues> rows;
  std::vector<RowValues> asRead;  // empty, or one per row
};

// The columns first .. first + count - 1 of what a source delivered, with their values in every
// row: for a statement that reads more than one data set's columns at once.
Fetched Slice(const Fetched& fetched, int first, int count);

// A table of records with typed fields and a cursor, the common ground of the record set, the
// SQL query and the memory table. It can be browsed, and a record can be inserted, edited,
// posted, cancelled and deleted. Listeners (data sources) follow it through its signals.
class DataSet : public QObject {
  Q_OBJECT
 public:
  enum class State { Inactive, Browse, Edit, Insert };

  explicit DataSet(QObject* parent = nullptr);
  ~DataSet() override;

  // Fields.
  int FieldCount() const { return int(fields_.size()); }
  Field* Fields(int index) const;
  // Finds a field by name, ignoring letter case; nullptr when there is none.
  Field* FindField(const QString& name) const;
  // As FindField, but raises orvo::Error when the data set has no such field.
  Field* FieldByName(const QString& name) const;
  // Adds a persistent field: it outlives Close and is bound to the column of its name on Open.
  Field* AddField(const QString& name, FieldType type, int size = 0);

  // Life cycle.
  void Open();
  void Close();
  bool Active() const { return state_ != State::Inactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  // Replaces the fields (persistent ones too) and the records by these columns and rows, without
  // going to the data set's source: it ends open on its first record, the rows held as read (no
  // pending change). Without columns it ends closed and without fields.
  void Load(const std::vector<ColumnDef>& columns, std::vector<RowValues> rows);
  State state() const { return state_; }

  // Cursor.
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const { return cursor_ + 1; }  // 1-based; 0 when there is no record
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }

  // Record operations.
  void Insert();
  void Append() { Insert(); }
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  bool Modified() const { return modified_; }
  // Ends an edit or insert: posts it when a field was set since it began (the new-record rule's
  // defaults do not count), cancels it otherwise.
  void CheckBrowseMode();
  // Asks bound controls to write what they hold into the fields (before a post).
  void UpdateRecord();

  // Value of a field in any stored record (0-based row), without moving the cursor.
  QVariant RowValue(int row, int fieldIndex) const;

  // Values of the current record (the edit buffer while editing or inserting).
  QVariant Value(int fieldIndex) const;
  void SetValue(int fieldIndex, const QVariant& value);

  // Events, each given the data set.
  std::function<void(DataSet&)> OnNewRecord;
  std::function<void(DataSet&)> BeforePost;

  // Notifies listeners that a field's definition (mask, label...) changed.
  void NotifyFieldChanged(Field* field);

  // While the controls are disabled (calls nest), listeners hear nothing of what changes; when
  // they are enabled again they hear of it once, as one change: a new structure, which makes them
  // show everything again, or else a new state and another record. For changes that come in a
  // burst, such as closing and opening again to load another record: each bound control is then
  // written once. Requests to the controls (updateRecordRequested) still go out.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }
  // Runs `change` with the controls disabled, and enables them again however it ends.
  template <class Change>
  void WithControlsDisabled(Change&& change) {
    DisableControls();
    try {
      change();
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
  }

  // Changes whenever the fields are replaced (created or removed), to a value no data set had
  // before: whoever keeps a field it found by name looks it up again when this has changed.
  quint64 FieldsStamp() const { return fieldsStamp_; }

 signals:
  void recordChanged();                      // another record, or the current one read again
  void fieldValueChanged(db::Field* field);  // one value of the current record was set
  void stateChanged();
  // Fields created or removed, or the data set opened or closed: everything may have changed
  // (the state and the record too).
  void structureChanged();
  void fieldDefinitionChanged(db::Field* field);
  void updateRecordRequested();  // bound controls write pending text into their fields

 protected:
  struct Row {
    RowValues values;
    RowValues original;  // values as read from the source (for change tracking)
    RowValues asRead;    // per field, the value exactly as the database delivered it (or empty)
    enum class Status { Unmodified, Inserted, Modified } status = Status::Unmodified;
    quint64 changeSeq = 0;  // order in which pending changes were made
    QString error;          // message of the last failed attempt to write this change
    int deletedAt = -1;     // for pending deletions: the position the row had
    bool readBack = false;  // written, and every field given back by the statement that wrote it
  };

  // Supplies columns and rows when the data set opens.
  virtual void DoOpen(Fetched& fetched) = 0;
  virtual void DoClose() {}
  // Data sets that keep a change log (the record set) keep deleted rows as pending changes.
  virtual bool KeepsChangeLog() const { return false; }
  // Extra check before a post (after BeforePost); raise to refuse.
  virtual void DoBeforePost() {}

  // The records, the cursor and the state, kept aside to be put back as they were.
  struct Snapshot {
    std::vector<Row> rows, deleted;
    RowValues buffer;
    State state = State::Inactive;
    int cursor = -1;
    bool eof = true, bof = true, modified = false;
    int fieldCount = 0;
  };
  Snapshot TakeSnapshot() const;
  // Puts a snapshot back (when the fields are still those it was taken with); counts restores.
  void RestoreSnapshot(const Snapshot& snapshot);
  quint64 RestoreCount() const { return restoreCount_; }

  // What listeners are told of, at once or (controls disabled) when they are enabled again.
  enum Change { kRecord = 1, kState = 2, kStructure = 4 };
  void Notify(Change change);

  // Replaces the rows (same columns), keeping the cursor position where possible.
  void ReplaceRows(Fetched fetched);
  // The column a field was bound to when the data set opened (nullptr for none).
  const ColumnDef* SourceColumn(int fieldIndex) const;
  // A value read from the source as the field of that index takes it.
  QVariant FromSource(int fieldIndex, const QVariant& value) const;
  void SetCursor(int index);
  void CheckActive() const;
  void CheckHasRecord() const;

  std::vector<Row> rows_;
  std::vector<Row> deleted_;  // pending deletions (change-log data sets only)
  quint64 nextChangeSeq_ = 1;

 private:
  void BindFields(Fetched& fetched);
  void Activate(Fetched& fetched);
  std::vector<Row> MakeRows(Fetched& fetched) const;
  void SetState(State state);
  void FieldsReplaced();

  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<bool> persistent_;
  std::vector<ColumnDef> sourceColumns_;  // per field
  State state_ = State::Inactive;
  int cursor_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  bool modified_ = false;
  RowValues buffer_;
  quint64 restoreCount_ = 0;
  quint64 fieldsStamp_ = 0;
  int controlsDisabled_ = 0;
  int pendingChanges_ = 0;
};

}  // namespace db
