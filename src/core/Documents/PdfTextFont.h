#pragma once
// A font as page text needs it: how shown bytes split into codes, the text of each code
// (ToUnicode first, then the encoding with its differences, the font program's built-in
// encoding and the glyph list) and the width of each code, from which the glyphs' places follow.

#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfObjects.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace qv {

class TPdfTextFont {
public:
    // The font of a font dictionary, its references followed through the resolver.
    static std::unique_ptr<TPdfTextFont> FromDictionary(const TPdfValue &font, TPdfResolver &resolver);
    // A font of the older font list (a ToUnicode map, an encoding name, differences), with
    // estimated widths.
    static std::unique_ptr<TPdfTextFont> FromFont(const TSMPDFFont &font);
    // A font nothing is known of: one byte per code, read as Latin-1, estimated widths.
    static std::unique_ptr<TPdfTextFont> Unknown();

    // The codes of shown bytes (one or two bytes each).
    void Codes(QByteArrayView bytes, std::vector<uint32_t> &out) const;
    bool TwoByte() const { return m_twoByte; }
    // The text of a code; empty when it shows nothing a reader could name.
    QString Text(uint32_t code) const;
    // The advance of a code in text space units for a font size of 1.
    double Width(uint32_t code) const;
    // The width of a space in text space units for a font size of 1.
    double SpaceWidth() const { return m_spaceWidth; }
    // Type 3: the glyph space to text space scale of the vertical direction too.
    bool IsType3() const { return m_type3; }

private:
    TPdfTextFont() = default;
    void FinishWidths();
    double EstimatedWidth(uint32_t code) const;
    double ComputedWidth(uint32_t code) const;

    bool m_twoByte = false;
    bool m_type3 = false;
    bool m_hasCMap = false;
    int m_codePage = 0; // multi-byte codes read in a code page (CJK encodings without a map)
    TSMPDFFont m_cmap;  // the ToUnicode map
    std::array<QString, 256> m_byCode;
    bool m_hasEncoding = false;
    // Widths.
    int m_firstChar = 0;
    std::vector<double> m_widths; // simple fonts, already in text space units
    double m_missingWidth = 0;
    QHash<uint32_t, double> m_cidWidths;
    double m_defaultWidth = 0;
    bool m_hasWidths = false;
    double m_scale = 0.001; // glyph space to text space
    char m_family = 's';    // estimates: s sans, r serif, m monospace
    double m_spaceWidth = 0.25;
    std::array<double, 256> m_byteWidths{};
};

} // namespace qv
