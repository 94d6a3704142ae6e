#pragma once
// Glyph names to Unicode text (the published glyph list, ligatures spelled out) and the codes of
// the simple base encodings as Unicode text.

#include <QByteArrayView>
#include <QString>

namespace qv {

enum class TBaseEncoding { Standard, WinAnsi, MacRoman, PDFDoc };

// The text of a glyph name in the list; empty when the list lacks it.
QString GlyphListText(QByteArrayView name);
// The text of a code (0-255) in a base encoding; empty where the encoding has no glyph.
QString BaseEncodingText(TBaseEncoding encoding, int code);

} // namespace qv
