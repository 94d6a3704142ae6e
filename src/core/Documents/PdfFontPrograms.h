#pragma once
// The built-in encodings of embedded font programs: the /Encoding array of a Type 1 font's
// cleartext part, and the encoding and charset of a CFF (Type 1C) font. Both give the glyph
// name of every code the program encodes; everything read is bounds-checked.

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace qv {

struct TBuiltinEncoding {
    bool Found = false;    // the program says which glyph each code shows
    bool Standard = false; // it uses the Standard encoding
    std::array<QByteArray, 256> Names;
};

// A Type 1 font program (FontFile): "/Encoding StandardEncoding def" or the "dup CODE /NAME put"
// entries of its cleartext part.
TBuiltinEncoding Type1BuiltinEncoding(QByteArrayView program);
// A CFF font program (FontFile3 of subtype Type1C): the code to glyph name map of its first font.
TBuiltinEncoding CffBuiltinEncoding(QByteArrayView program);

} // namespace qv
