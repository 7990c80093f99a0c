#pragma once

// Text in Firebird's character sets, for the database layer: each value is decoded by the
// character set its statement describes, and encoded for the character set of the parameter it
// is bound to.
//
// Columns of character set NONE hold bytes without a declared encoding. One rule reads and writes
// them: bytes that are valid UTF-8 are read as UTF-8, any other bytes as Windows-1252 (whose five
// unassigned bytes stand for the control characters of the same number, so every byte reads as
// one character and writes back as itself). A value that was read and not changed is matched and
// written back as the very bytes that were read; a changed value is written as Windows-1252 when
// the value it replaces was read as Windows-1252 and its bytes read back as the same text, and as
// UTF-8 otherwise (a new record, a value read as UTF-8 or as plain ASCII).

#include <QByteArray>
#include <QString>
#include <optional>

namespace db::charset {

constexpr unsigned kNone = 0;
constexpr unsigned kOctets = 1;
constexpr unsigned kAscii = 2;
constexpr unsigned kUnicodeFss = 3;
constexpr unsigned kUtf8 = 4;
constexpr unsigned kIso8859_1 = 21;
constexpr unsigned kWin1252 = 53;

// Firebird's number for a character set name as a connection names it (letter case ignored);
// nullopt for a name this layer does not know. An empty name is NONE, as for the engine.
std::optional<unsigned> IdOf(const QString& name);
// The name of a character set number, for messages.
QString NameOf(unsigned id);
// The most bytes a character takes.
int BytesPerChar(unsigned id);

// Bytes of a value in character set `id` as text.
QString Decode(const char* data, qsizetype size, unsigned id);
inline QString Decode(const QByteArray& bytes, unsigned id) {
  return Decode(bytes.constData(), bytes.size(), id);
}
// Text as bytes of character set `id` (NONE: as UTF-8); nullopt when a character has no code in
// it.
std::optional<QByteArray> Encode(const QString& text, unsigned id);

// Whether NONE bytes read as Windows-1252 (they are not valid UTF-8).
bool ReadsAsWindows1252(const QByteArray& bytes);
// A changed value for a NONE column, by the rule above: `replacedWasWindows1252` tells how the
// value it replaces was read.
QByteArray EncodeNone(const QString& text, bool replacedWasWindows1252);

// The number of characters (code points) of a text, as the database counts a column's length.
qsizetype CharCount(const QString& text);

}  // namespace db::charset
