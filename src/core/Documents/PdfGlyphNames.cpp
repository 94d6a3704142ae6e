/*
 * Turns character codes and glyph names into text by walking the glyph tables from the top, so
 * where two rows match, the earlier one wins.
 */
#include "core/Documents/PdfGlyphTables.h"

namespace qv {

QString LatinTextForCode(TSimpleEncoding encoding, int code)
{
    // A 0 in a table column means the encoding lacks the glyph, so code 0 has to stop here or it
    // would match such a row.
    if (code <= 0)
        return {};
    for (const TLatinCharacterSet &row : LatinCharacterSet()) {
        int c = 0;
        switch (encoding) {
        case TSimpleEncoding::Standard:
            c = row.StdEnc;
            break;
        case TSimpleEncoding::MacRoman:
            c = row.MacRomanEnc;
            break;
        case TSimpleEncoding::WinAnsi:
            c = row.WinAnsiEnc;
            break;
        case TSimpleEncoding::PDFDoc:
            c = row.PDFDocEnc;
            break;
        }
        // A matching row without text gives an empty string that is not null, which callers can
        // tell from the null of no match.
        if (c == code)
            return row.Character[0] ? QString::fromUtf16(row.Character)
                                    : QStringLiteral(""); // paragraph: nothing
    }
    return {};
}

QString GlyphNameToText(QStringView rawName)
{
    const QStringView name = rawName.trimmed();
    if (name.isEmpty())
        return QString();
    bool ok = false;
    if (name.front() == u'G' || name.front() == u'g') {
        // G41 and uni0041 both give A. A name such as germandbls starts with g but has no
        // hexadecimal rest, so it goes on to the tables.
        const uint v = name.mid(1).toUInt(&ok, 16);
        if (ok && (v % 65536) != 0)
            return QString(QChar(char16_t(v % 65536)));
    } else if (name.startsWith(u"uni")) {
        const uint v = name.mid(3).toUInt(&ok, 16);
        if (ok && (v % 65536) != 0)
            return QString(QChar(char16_t(v % 65536)));
    }
    const QByteArray latin = name.toLatin1();
    for (const TLatinCharacterSet &row : LatinCharacterSet())
        if (row.Name[0] && latin == row.Name)
            return QString::fromUtf16(row.Character);
    for (const THebrewCharacterSet &row : HebrewCharacterSet())
        if (latin == row.Name)
            return QString(QChar(row.Character));
    return name.toString();
}

} // namespace qv
