#pragma once

// A statement prepared once on an attachment and run again with new parameter values, for the
// database layer only: values are bound by the statement's own description of its parameters,
// and rows are read by its description of its columns.

#include <QByteArray>
#include <QVariant>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/fbapi.h"

namespace db::fb {

class Statement {
 public:
  // Prepares `sql` (in the connection's character set, `charset`) on the attachment; raises on
  // failure.
  Statement(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const QByteArray& sql,
            unsigned charset);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Lets go of the statement without asking the engine (its attachment is gone).
  void Abandon();

  // A select that only reads (not FOR UPDATE, no procedure).
  bool ReadsOnly() const;
  // A statement that changes the schema: it is run once, never kept.
  bool ChangesSchema() const;
  int ParamCount() const { return int(in_.size()); }
  const std::vector<ColumnDef>& Columns() const { return columns_; }

  // Runs the statement in `transaction` with `params` (one value per parameter marker, in order;
  // a StoredValue is bound as the bytes it holds). The rows it returns are appended to `rows` as
  // the fields take them and to `asRead` exactly as delivered (a StoredValue per value, null for a
  // null), each when given. Raises on failure.
  void Run(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const QVariantList& params,
           std::vector<RowValues>* rows, std::vector<RowValues>* asRead = nullptr);
  // Rows the last run inserted, changed or deleted.
  quint64 AffectedRows();

  // Where one parameter or column lives in a message, and what it holds.
  struct Slot {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    int subType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
  };

 private:
  // A prepared statement, freed on every way out (also when the constructor does not finish).
  struct Handle : Owned<Firebird::IStatement> {
    ~Handle();
  };

  static std::vector<Slot> Describe(Firebird::IMessageMetadata* meta);
  void Bind(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
            const QVariantList& params);
  void ReadRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
               std::vector<RowValues>* rows, std::vector<RowValues>* asRead);

  Handle statement_;
  Owned<Firebird::IMessageMetadata> inMeta_;
  Owned<Firebird::IMessageMetadata> outMeta_;
  unsigned type_ = 0;
  bool hasCursor_ = false;
  std::vector<Slot> in_, out_;
  std::vector<ColumnDef> columns_;
  std::vector<unsigned char> inBuffer_, outBuffer_;
};

}  // namespace db::fb
