#pragma once
// The glyph names of the Latin character set with their codes in the four simple encodings
// (octal, 0 where an encoding lacks the glyph), the text each glyph becomes, and the Hebrew
// letters by glyph name.

#include <QString>
#include <QStringView>

#include <span>

namespace qv {

struct TLatinCharacterSet {
    int StdEnc;
    int MacRomanEnc;
    int WinAnsiEnc;
    int PDFDocEnc;
    const char16_t *Character;
    const char *Name;
};

struct THebrewCharacterSet {
    char16_t Character;
    const char *Name;
};

std::span<const TLatinCharacterSet> LatinCharacterSet();
std::span<const THebrewCharacterSet> HebrewCharacterSet();

enum class TSimpleEncoding { Standard, MacRoman, WinAnsi, PDFDoc };

// The text of the first row whose code in the encoding's column is code; none (a null
// string) when no row has it.
QString LatinTextForCode(TSimpleEncoding encoding, int code);

// The text a glyph name stands for: "G"/"g" or "uni" followed by a hexadecimal number, a row
// of the Latin table by its name, a Hebrew letter by its name, else the name itself.
QString GlyphNameToText(QStringView name);

} // namespace qv
