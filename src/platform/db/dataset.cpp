/*
 * Implements the data set: a source's columns become fields, its rows become records that keep
 * their values, the values as first read and the raw database values, and a cursor walks them.
 * Open asks DoOpen for the data, then BindFields fits the columns to the fields, then Activate
 * builds the records and tells listeners. Edit and Insert work on a separate buffer that Post
 * copies into the records, marking a pending change only when the subclass keeps a change log.
 * Notify either emits at once or, while controls are disabled, gathers changes as bits for
 * EnableControls to emit.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/error.h"

namespace db {

namespace {
// Shared by every data set, so a stamp handed out is never seen again in the process; being
// atomic, two increments never yield the same value.
std::atomic<quint64> lastFieldsStamp{0};
}  // namespace

// Even a data set that never gets a field has a stamp of its own.
DataSet::DataSet(QObject* parent) : QObject(parent) { FieldsReplaced(); }

void DataSet::FieldsReplaced() { fieldsStamp_ = ++lastFieldsStamp; }

// While disabled, changes are ORed as bits: a Close followed by an Open leaves 1|2|4 = 7 pending.
void DataSet::Notify(Change change) {
  if (controlsDisabled_ > 0) {
    pendingChanges_ |= change;
    return;
  }
  switch (change) {
    case kRecord:
      emit recordChanged();
      break;
    case kState:
      emit stateChanged();
      break;
    case kStructure:
      emit structureChanged();
      break;
  }
}

void DataSet::DisableControls() { ++controlsDisabled_; }

// A call with nothing disabled does nothing, and only the outermost call, bringing the count to
// zero, emits. Pending 7 emits structureChanged alone, since that tells listeners to show
// everything again; pending 3 emits stateChanged, then recordChanged.
void DataSet::EnableControls() {
  if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
  const int pending = std::exchange(pendingChanges_, 0);
  if (pending & kStructure) {
    emit structureChanged();
    return;
  }
  if (pending & kState) emit stateChanged();
  if (pending & kRecord) emit recordChanged();
}

DataSet::~DataSet() = default;

Field* DataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw orvo::Error(QStringLiteral("Índice de campo fora da faixa: %1").arg(index));
  return fields_[index].get();
}

// Returns the first match, so of two names differing only in case the earlier field wins.
Field* DataSet::FindField(const QString& name) const {
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

Field* DataSet::FieldByName(const QString& name) const {
  if (Field* f = FindField(name)) return f;
  throw orvo::Error(QStringLiteral("%1: campo \"%2\" não encontrado").arg(objectName(), name));
}

// Refused while open, because columns are bound to persistent fields only when the data set opens.
Field* DataSet::AddField(const QString& name, FieldType type, int size) {
  if (Active())
    throw orvo::Error(QStringLiteral("Não é possível criar campos com o conjunto de dados aberto"));
  fields_.push_back(std::make_unique<Field>(this, name, type, size));
  persistent_.push_back(true);
  FieldsReplaced();
  return fields_.back().get();
}

// Each row is cut with QVector::mid, so the part keeps the same number of rows and asRead rows;
// first 2, count 3 keeps columns 2, 3 and 4, and an empty asRead stays empty.
Fetched Slice(const Fetched& fetched, int first, int count) {
  Fetched part;
  part.columns.assign(fetched.columns.begin() + first, fetched.columns.begin() + first + count);
  auto cut = [&](const std::vector<RowValues>& rows, std::vector<RowValues>& into) {
    into.reserve(rows.size());
    for (const RowValues& r : rows) into.push_back(r.mid(first, count));
  };
  cut(fetched.rows, part.rows);
  cut(fetched.asRead, part.asRead);
  return part;
}

// The order matters: BindFields reshapes the rows to the fields before Activate turns them into
// records. If DoOpen or BindFields raises, the data set stays inactive.
void DataSet::Open() {
  if (Active()) return;
  Fetched fetched;
  DoOpen(fetched);
  BindFields(fetched);
  Activate(fetched);
}

// Clearing persistent_ too makes BindFields give every column a field of its own.
void DataSet::Load(const std::vector<ColumnDef>& columns, std::vector<RowValues> rows) {
  Close();
  fields_.clear();
  persistent_.clear();
  sourceColumns_.clear();
  FieldsReplaced();
  // Only the structure change is told here; Close already told of the state and the record if the
  // data set was open.
  if (columns.empty()) {
    Notify(kStructure);
    return;
  }
  Fetched fetched{columns, std::move(rows), {}};
  BindFields(fetched);
  Activate(fetched);
}

// The original is copied before the values are moved out of the row, so both hold the delivered
// values. Rows past the end of asRead (all of them when it is empty) keep an empty asRead.
std::vector<DataSet::Row> DataSet::MakeRows(Fetched& fetched) const {
  std::vector<Row> made;
  made.reserve(fetched.rows.size());
  for (size_t r = 0; r < fetched.rows.size(); ++r) {
    Row row;
    row.original = fetched.rows[r];
    row.values = std::move(fetched.rows[r]);
    if (r < fetched.asRead.size()) row.asRead = std::move(fetched.asRead[r]);
    made.push_back(std::move(row));
  }
  return made;
}

// A data set with no rows ends in browse mode with cursor -1, and SetCursor makes both Eof and Bof
// true.
void DataSet::Activate(Fetched& fetched) {
  rows_ = MakeRows(fetched);
  deleted_.clear();
  modified_ = false;
  state_ = State::Browse;
  SetCursor(rows_.empty() ? -1 : 0);
  Notify(kStructure);
  Notify(kState);
  Notify(kRecord);
}

void DataSet::BindFields(Fetched& fetched) {
  const std::vector<ColumnDef>& columns = fetched.columns;
  // Without persistent fields every column becomes a field; with them, each persistent field takes
  // the column of its name and the other columns are left out.
  const bool hasPersistent = std::find(persistent_.begin(), persistent_.end(), true) != persistent_.end();
  if (!hasPersistent) {
    fields_.clear();
    persistent_.clear();
    for (const auto& c : columns) {
      fields_.push_back(std::make_unique<Field>(this, c.name, c.type, c.size));
      persistent_.push_back(false);
    }
    FieldsReplaced();
    sourceColumns_ = columns;
    return;
  }
  // source[i] is the index of field i's column; a field without a column raises before any row is
  // changed.
  std::vector<int> source(fields_.size());
  sourceColumns_.clear();
  for (size_t i = 0; i < fields_.size(); ++i) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) {
      return c.name.compare(fields_[i]->FieldName(), Qt::CaseInsensitive) == 0;
    });
    if (it == columns.end())
      throw orvo::Error(
          QStringLiteral("%1: campo \"%2\" não encontrado").arg(objectName(), fields_[i]->FieldName()));
    source[i] = int(it - columns.begin());
    sourceColumns_.push_back(*it);
  }
  // Fields (B, A) over columns (A, B, C) give source {1, 0}, so row [a, b, c] becomes [b, a] and C
  // is dropped. Only rows go through the field's conversion; asRead values are moved as delivered.
  // A row shorter than a column index gets a null value there.
  auto pick = [&](RowValues& values, bool convert) {
    RowValues mapped(int(fields_.size()));
    for (size_t i = 0; i < fields_.size(); ++i) {
      const QVariant& v = values.value(source[i]);
      mapped[int(i)] = convert ? fields_[i]->FromSource(v) : v;
    }
    values = std::move(mapped);
  };
  for (auto& values : fetched.rows) pick(values, true);
  for (auto& values : fetched.asRead) pick(values, false);
}

const ColumnDef* DataSet::SourceColumn(int fieldIndex) const {
  if (fieldIndex < 0 || size_t(fieldIndex) >= sourceColumns_.size()) return nullptr;
  return &sourceColumns_[size_t(fieldIndex)];
}

// Only persistent fields convert, matching BindFields, where fields made from the columns take the
// rows unchanged.
QVariant DataSet::FromSource(int fieldIndex, const QVariant& value) const {
  if (fieldIndex < 0 || fieldIndex >= FieldCount()) return value;
  return persistent_[size_t(fieldIndex)] ? fields_[size_t(fieldIndex)]->FromSource(value) : value;
}

void DataSet::Close() {
  if (!Active()) return;
  DoClose();
  rows_.clear();
  deleted_.clear();
  buffer_.clear();
  modified_ = false;
  sourceColumns_.clear();
  // Fields created from the columns go with the data; persistent ones stay.
  bool removed = false;
  // Going backwards keeps the indexes still to be visited valid after an erase.
  for (size_t i = fields_.size(); i-- > 0;) {
    if (!persistent_[i]) {
      fields_.erase(fields_.begin() + long(i));
      persistent_.erase(persistent_.begin() + long(i));
      removed = true;
    }
  }
  if (removed) FieldsReplaced();
  cursor_ = -1;
  eof_ = bof_ = true;
  state_ = State::Inactive;
  Notify(kStructure);
  Notify(kState);
  Notify(kRecord);
}

bool DataSet::IsEmpty() const { return RecordCount() == 0; }

int DataSet::RecordCount() const {
  if (!Active()) return 0;
  // The record being inserted is counted, although it is not in rows_ until posted.
  return int(rows_.size()) + (state_ == State::Insert ? 1 : 0);
}

// With 3 rows, index 5 lands on 2 (Eof true, Bof false) and index -1 lands on 0; with no rows the
// cursor is -1 and both flags are true.
void DataSet::SetCursor(int index) {
  cursor_ = rows_.empty() ? -1 : std::clamp(index, 0, int(rows_.size()) - 1);
  bof_ = cursor_ <= 0;
  eof_ = cursor_ < 0 || cursor_ == int(rows_.size()) - 1;
}

void DataSet::First() {
  CheckActive();
  CheckBrowseMode();
  SetCursor(0);
  Notify(kRecord);
}

void DataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  SetCursor(int(rows_.size()) - 1);
  Notify(kRecord);
}

// CheckBrowseMode first posts or cancels an edit in progress. On the last record the cursor stays
// put, Eof is set and listeners hear nothing.
void DataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (cursor_ + 1 >= int(rows_.size())) {
    eof_ = true;
    return;
  }
  SetCursor(cursor_ + 1);
  // SetCursor sets Eof on landing on the last record; clearing it here means Eof turns true only
  // after a Next past the end: with 2 rows, Next from 0 gives Eof false, the next Next gives true.
  eof_ = false;
  Notify(kRecord);
}

void DataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (cursor_ <= 0) {
    bof_ = true;
    return;
  }
  // As in Next, Bof turns true only after a Prior past the first record.
  SetCursor(cursor_ - 1);
  bof_ = false;
  Notify(kRecord);
}

void DataSet::CheckActive() const {
  if (!Active()) throw orvo::Error(QStringLiteral("%1: o conjunto de dados está fechado").arg(objectName()));
}

void DataSet::CheckHasRecord() const {
  CheckActive();
  if (cursor_ < 0) throw orvo::Error(QStringLiteral("%1: não há registro").arg(objectName()));
}

void DataSet::SetState(State state) {
  if (state_ == state) return;
  state_ = state;
  Notify(kState);
}

void DataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  // The buffer starts with one null value per field.
  buffer_ = RowValues(FieldCount());
  modified_ = false;
  SetState(State::Insert);
  Notify(kRecord);
  if (OnNewRecord) {
    try {
      OnNewRecord(*this);
    } catch (...) {
      // No record is begun when the new-record rule fails.
      buffer_.clear();
      modified_ = false;
      SetState(State::Browse);
      Notify(kRecord);
      throw;
    }
  }
  // The defaults of the new-record rule are no change of the operator's: a new record nobody
  // touched is dropped, not posted, when the data set returns to browse mode.
  modified_ = false;
}

// Already editing or inserting: nothing changes, and the buffer keeps what was set.
void DataSet::Edit() {
  if (state_ == State::Edit || state_ == State::Insert) return;
  CheckHasRecord();
  buffer_ = rows_[cursor_].values;
  modified_ = false;
  SetState(State::Edit);
}

void DataSet::UpdateRecord() { emit updateRecordRequested(); }

void DataSet::Post() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  UpdateRecord();
  // Either hook may raise; nothing has been written yet, so the buffer and the state stay as they
  // were.
  if (BeforePost) BeforePost(*this);
  DoBeforePost();
  const bool changeLog = KeepsChangeLog();
  // A new record goes to the end, whatever the cursor. With a change log its original is all nulls
  // and it is pending as Inserted; without one, original equals values and nothing is pending.
  if (state_ == State::Insert) {
    Row row;
    row.values = buffer_;
    row.original = RowValues(FieldCount());
    row.status = changeLog ? Row::Status::Inserted : Row::Status::Unmodified;
    row.changeSeq = nextChangeSeq_++;
    if (!changeLog) row.original = row.values;
    rows_.push_back(std::move(row));
    cursor_ = int(rows_.size()) - 1;
  } else if (modified_) {
    Row& row = rows_[cursor_];
    row.values = buffer_;
    if (!changeLog) {
      row.original = row.values;
    } else if (row.status == Row::Status::Unmodified) {
      row.status = Row::Status::Modified;
      row.changeSeq = nextChangeSeq_++;
    }
  }
  buffer_.clear();
  modified_ = false;
  SetCursor(cursor_);
  SetState(State::Browse);
  Notify(kRecord);
}

void DataSet::Cancel() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  buffer_.clear();
  modified_ = false;
  SetState(State::Browse);
  Notify(kRecord);
}

void DataSet::CheckBrowseMode() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  // The controls may still hold text that was not written yet.
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

// An insert is only cancelled; an edit is cancelled and then the current record is deleted.
void DataSet::Delete() {
  if (state_ == State::Insert) {
    Cancel();
    return;
  }
  if (state_ == State::Edit) Cancel();
  CheckHasRecord();
  Row row = std::move(rows_[cursor_]);
  rows_.erase(rows_.begin() + cursor_);
  // A row inserted but never written is simply dropped; any other row becomes a pending deletion.
  if (KeepsChangeLog() && row.status != Row::Status::Inserted) {
    // A pending change of the row is replaced by its deletion, matched on the values as read.
    row.values = row.original;
    row.status = Row::Status::Unmodified;
    row.changeSeq = nextChangeSeq_++;
    row.error.clear();
    row.deletedAt = cursor_;
    deleted_.push_back(std::move(row));
  }
  // Deleting record 2 of 3 moves the cursor to 1; deleting the only record leaves -1.
  SetCursor(cursor_);
  Notify(kRecord);
}

QVariant DataSet::Value(int fieldIndex) const {
  if (fieldIndex < 0 || fieldIndex >= FieldCount()) return {};
  if (state_ == State::Edit || state_ == State::Insert) return buffer_.value(fieldIndex);
  if (cursor_ < 0 || cursor_ >= int(rows_.size())) return {};
  return rows_[cursor_].values.value(fieldIndex);
}

QVariant DataSet::RowValue(int row, int fieldIndex) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  return rows_[row].values.value(fieldIndex);
}

void DataSet::SetValue(int fieldIndex, const QVariant& value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw orvo::Error(
        QStringLiteral("%1: o conjunto de dados não está em modo de edição ou inclusão").arg(objectName()));
  if (fieldIndex < 0 || fieldIndex >= FieldCount())
    throw orvo::Error(QStringLiteral("Índice de campo fora da faixa: %1").arg(fieldIndex));
  buffer_[fieldIndex] = value;
  modified_ = true;
  // While disabled, the set value is told as a record change once the controls are enabled again.
  if (ControlsDisabled())
    pendingChanges_ |= kRecord;
  else
    emit fieldValueChanged(fields_[fieldIndex].get());
}

void DataSet::NotifyFieldChanged(Field* field) {
  if (ControlsDisabled())
    pendingChanges_ |= kStructure;
  else
    emit fieldDefinitionChanged(field);
}

DataSet::Snapshot DataSet::TakeSnapshot() const {
  return {rows_, deleted_, buffer_, state_, cursor_, eof_, bof_, modified_, FieldCount()};
}

// Refused when the snapshot is of a closed data set or the field count differs. Fields and source
// columns are not touched; structureChanged goes out only if the data set was closed.
void DataSet::RestoreSnapshot(const Snapshot& snapshot) {
  if (snapshot.state == State::Inactive || snapshot.fieldCount != FieldCount()) return;
  const bool reopened = state_ == State::Inactive;
  rows_ = snapshot.rows;
  deleted_ = snapshot.deleted;
  buffer_ = snapshot.buffer;
  cursor_ = snapshot.cursor;
  eof_ = snapshot.eof;
  bof_ = snapshot.bof;
  modified_ = snapshot.modified;
  state_ = snapshot.state;
  ++restoreCount_;
  if (reopened) Notify(kStructure);
  Notify(kState);
  Notify(kRecord);
}

// With persistent fields the new rows are bound and converted again; otherwise they are kept as
// delivered. The cursor keeps its index, clamped: cursor 4 with 3 new rows lands on 2, and -1
// becomes the first record. The state and the edit buffer are left as they are.
void DataSet::ReplaceRows(Fetched fetched) {
  const int keep = cursor_;
  if (std::find(persistent_.begin(), persistent_.end(), true) != persistent_.end())
    BindFields(fetched);
  else
    sourceColumns_ = fetched.columns;
  rows_ = MakeRows(fetched);
  deleted_.clear();
  SetCursor(keep < 0 ? 0 : keep);
  Notify(kRecord);
}

}  // namespace db
