#pragma once
// File names as the file system has them: bytes. A name is text only when its bytes are UTF-8;
// any other byte is kept in the text as a lone surrogate (U+DC80 to U+DCFF, one per byte) and
// turned back into that byte when the name is used again, so that every name found on a disk
// can be opened, reported and shredded by the text that stands for it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qv {

// The text of a name: its UTF-8, with each byte that is not part of valid UTF-8 as U+DC00 + byte.
QString DecodeFileName(QByteArrayView bytes);

// The bytes of a name again: UTF-8, with U+DC80..U+DCFF as the bytes they stand for.
QByteArray EncodeFileName(QStringView name);

// A name (or any text) made safe to print on a terminal, as ls and rg do: control characters,
// the characters that turn text direction around, and bytes that are not UTF-8 are written as
// escapes ("\n", "\t", "\x1b", "\xff", "\u{202e}"), and a backslash as "\\", so nothing in a
// name can move the cursor, clear the screen or pass for a line of its own.
QString EscapeForTerminal(QStringView text);

} // namespace qv
