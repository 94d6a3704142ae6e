#pragma once
// The plain-text handler: ".txt", ".log" and ".ini" files are read as text.

#include "Formats/Common.h"

namespace qv {

// Reading a stream as text: the bytes are decoded by their byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE; the mark is dropped), else as the ANSI code page, then split into lines (a NUL
// ends the text, so a UTF-16 file without a mark yields little more than its first character).
// Streams longer than kMaxTextStreamBytes fail.
void LoadStreamAsText(QIODevice &Stream, TTextLines &Text);
constexpr qint64 kMaxTextStreamBytes = 64 * 1024 * 1024;

namespace Txt {

class TFormatHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }

protected:
    void LoadText(QIODevice &Stream) override;
};

} // namespace Txt

// The extensions the plain-text handler serves.
inline const char *const kTxtExtensions[] = {".txt", ".log", ".ini"};

// A new plain-text handler; one instance serves all three extensions, file after file.
IExtensionHandlerPtr MakeTxtHandler();

} // namespace qv
