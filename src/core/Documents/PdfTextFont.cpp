/*
 * Turns a font dictionary, an entry of the older font list or nothing at all into tables that give
 * shown bytes their codes, texts and widths. The factories fill the tables and call FinishWidths
 * last, because it derives the space width and the one-byte width cache from the texts and raw
 * widths gathered before. A caller then splits bytes with Codes and passes the results to Text and
 * Width. Text asks the ToUnicode map first, then the code page or the table of 256 texts. Widths
 * missing from the font are estimated from the family letter and the text.
 */
#include "core/Documents/PdfTextFont.h"

#include "core/Documents/PdfFontPrograms.h"
#include "core/Documents/PdfGlyphList.h"
#include "core/Documents/PdfGlyphTables.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <cmath>

namespace qv {

namespace {

// Bounds the CID width table, since three numbers in a W array can describe a range of millions of
// codes.
constexpr int kMaxWidthEntries = 1 << 16;

// Ligatures and the NUL code unit (the scan takes it as the end of a text) are spelled out or
// left out.
QString Spelled(QString text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0:
            break;
        case 0xFB00:
            out += u"ff";
            break;
        case 0xFB01:
            out += u"fi";
            break;
        case 0xFB02:
            out += u"fl";
            break;
        case 0xFB03:
            out += u"ffi";
            break;
        case 0xFB04:
            out += u"ffl";
            break;
        case 0xFB05:
        case 0xFB06:
            out += u"st";
            break;
        // A no-break space becomes a plain one, which also lets FinishWidths recognise code 0xA0
        // as a space by comparing with " ".
        case 0x00A0:
            out += u' ';
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The text of a code as TeX's bitmap fonts number their glyphs (the T1 layout, which is ASCII
// in its middle and Latin-1 in most of its upper half).
QString TexCodeText(int code)
{
    static const char16_t *const ligatures[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl"};
    // Index from 0x1B: code 0x1E gives entry 3, "ffi".
    if (code >= 0x1B && code <= 0x1F)
        return QString::fromUtf16(ligatures[code - 0x1B]);
    if (code == 0x7F)
        return QStringLiteral("-");
    if (code > 0x20 && code < 0x7F)
        return QString(QChar(char16_t(code)));
    // In this slot and the three tested next T1 departs from Latin-1, so they must come before the
    // general 0xC0 test: 0xFF would otherwise give U+00FF instead of the sharp s.
    if (code == 0xD7)
        return QStringLiteral("OE");
    if (code == 0xF7)
        return QStringLiteral("oe");
    if (code == 0xDF)
        return QStringLiteral("SS");
    if (code == 0xFF)
        return QString(QChar(char16_t(0xDF)));
    if (code >= 0xC0)
        return QString(QChar(char16_t(code)));
    return {};
}

// GlyphText parses digits without asking whether the conversion worked, so a malformed name has to
// be turned away here or it would read as 0.
bool AllHex(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Tries the rules from the strictest to the loosest, and the first that yields a text wins. The
// code matters only to names that spell out their own number. An empty result means the name tells
// nothing.
QString GlyphText(QByteArrayView name, int code, int depth = 0)
{
    if (name.isEmpty() || name == ".notdef" || depth > 4)
        return {};
    if (QString t = GlyphListText(name); !t.isEmpty())
        return t;
    // Four digits per UTF-16 unit: uni00660069 gives "fi". A word such as "uniform" has the right
    // length but fails the digit test and goes on to the rules below.
    if (name.startsWith("uni") && name.size() >= 7 && (name.size() - 3) % 4 == 0 && AllHex(name.sliced(3))) {
        QString out;
        for (qsizetype i = 3; i + 4 <= name.size(); i += 4)
            out.append(QChar(char16_t(name.sliced(i, 4).toUInt(nullptr, 16))));
        return out;
    }
    if (name.startsWith('u') && name.size() >= 5 && name.size() <= 7 && AllHex(name.sliced(1))) {
        const uint v = name.sliced(1).toUInt(nullptr, 16);
        // Zero, surrogates and values past U+10FFFF are not characters; such a name falls through
        // to the later rules.
        if (v > 0 && v < 0x110000 && !(v >= 0xD800 && v < 0xE000)) {
            const char32_t c = v;
            return QString::fromUcs4(&c, 1);
        }
    }
    // A suffix marks a variant of the same character, so "a.sc" is looked up as "a". A dot in
    // first place is no suffix, as nothing would be left before it.
    if (const qsizetype dot = name.indexOf('.'); dot > 0)
        return GlyphText(name.first(dot), code, depth + 1);
    if (name.contains('_')) {
        QString out;
        // The parts of a ligature name are joined, "f_i" giving "fi". The code belongs to the
        // whole glyph, so -1 is passed to keep a part such as "a66" from matching it.
        for (const QByteArray &part : name.toByteArray().split('_'))
            out += GlyphText(part, -1, depth + 1);
        return out;
    }
    // Names made of a letter prefix and the code itself (a66 for code 66), as TeX's bitmap fonts
    // and some converters write them.
    {
        qsizetype d = 0;
        while (d < name.size() && ((name[d] >= 'a' && name[d] <= 'z') || (name[d] >= 'A' && name[d] <= 'Z')))
            ++d;
        if (d > 0 && d < name.size() && d <= 5) {
            bool ok = false;
            const int n = name.sliced(d).toInt(&ok);
            // The number has to equal the code: "a66" at code 66 gives "B", while at code 67 it is
            // not taken as a numbered name.
            if (ok && n == code)
                return TexCodeText(code);
        }
    }
    const QString old = GlyphNameToText(QString::fromLatin1(name));
    // A result equal to the name counts as no answer, so that a bare glyph name does not end up in
    // the page text.
    if (old != QLatin1StringView(name))
        return old;
    return {};
}

double NumberOf(const TPdfValue &v, double fallback)
{
    return v.IsNumber() ? v.AsNumber() : fallback;
}

// Expects the name without its slash. Other names give none, and the caller then picks its own
// default.
std::optional<TBaseEncoding> BaseByName(const QByteArray &name)
{
    if (name == "WinAnsiEncoding")
        return TBaseEncoding::WinAnsi;
    if (name == "MacRomanEncoding")
        return TBaseEncoding::MacRoman;
    if (name == "StandardEncoding")
        return TBaseEncoding::Standard;
    if (name == "PDFDocEncoding")
        return TBaseEncoding::PDFDoc;
    return std::nullopt;
}

// The order decides mixed names: "SansMono" is monospaced because that test comes first, and
// "SansSerif" stays sans although it contains "serif".
char FamilyOf(const QByteArray &baseFont)
{
    const QByteArray f = baseFont.toLower();
    if (f.contains("courier") || f.contains("mono") || f.contains("typewriter") || f.contains("cmtt"))
        return 'm';
    if (f.contains("times") || f.contains("roman") || f.contains("serif") || f.contains("georgia") ||
        f.contains("garamond") || f.contains("palat") || f.contains("book") || f.contains("cmr"))
        return f.contains("sans") ? 's' : 'r';
    return 's';
}

// Matches beginnings, so the horizontal and vertical forms (GBK-EUC-H, GBK-EUC-V) share a page;
// RKSJ stands inside its names and is searched for. 0 means that no code page applies.
int CodePageOfCMap(const QByteArray &name)
{
    const QByteArray e = name.toLower();
    if (e.startsWith("gbk-euc") || e.startsWith("gb-euc") || e.startsWith("gbpc-euc"))
        return 936;
    if (e.startsWith("eten-b5") || e.startsWith("b5pc"))
        return 950;
    if (e.contains("rksj"))
        return 932;
    if (e.startsWith("kscms-uhc") || e.startsWith("ksc-euc"))
        return 949;
    return 0;
}

} // namespace

std::unique_ptr<TPdfTextFont> TPdfTextFont::Unknown()
{
    std::unique_ptr<TPdfTextFont> f(new TPdfTextFont());
    // The control ranges 0x00 to 0x1F and 0x7F to 0x9F keep an empty text.
    for (int c = 0; c < 256; ++c)
        if (c >= 0x20 && !(c >= 0x7F && c < 0xA0))
            f->m_byCode[size_t(c)] = QString(QChar(char16_t(c)));
    f->m_byCode[0xA0] = QStringLiteral(" ");
    f->FinishWidths();
    return f;
}

// Starts from the Latin-1 table of Unknown and overwrites the codes for which the differences or
// the named encoding have a text.
std::unique_ptr<TPdfTextFont> TPdfTextFont::FromFont(const TSMPDFFont &font)
{
    std::unique_ptr<TPdfTextFont> f = Unknown();
    f->m_twoByte = font.Identity;
    if (!font.CMap().isEmpty()) {
        f->m_cmap.SetCMap(font.CMap());
        f->m_hasCMap = true;
    }
    const auto base = BaseByName(font.Encoding.startsWith('/') ? font.Encoding.mid(1) : font.Encoding);
    for (int c = 0; c < 256; ++c) {
        QString t;
        if (font.HasDifferencies())
            t = font.DifferenceText(c);
        // Tests for null, not for empty: a difference with an empty but non-null text stands and
        // is not replaced from the base encoding.
        if (t.isNull() && base)
            t = BaseEncodingText(*base, c);
        if (!t.isNull())
            f->m_byCode[size_t(c)] = Spelled(t);
    }
    // Unknown has already computed widths from its Latin-1 texts; they must be computed again now
    // that the texts have changed.
    f->FinishWidths();
    return f;
}

// Composite fonts (Type0) are finished in a branch of their own. For the rest, glyph names are
// gathered first, then turned into texts, then the widths are read; the family has to be known
// before FinishWidths makes any estimate.
std::unique_ptr<TPdfTextFont> TPdfTextFont::FromDictionary(const TPdfValue &font, TPdfResolver &resolver)
{
    std::unique_ptr<TPdfTextFont> f(new TPdfTextFont());
    const QByteArray subtype = resolver.Get(font, "Subtype").Bytes();
    const QByteArray baseFont = resolver.Get(font, "BaseFont").Bytes();
    f->m_family = FamilyOf(baseFont);
    f->m_type3 = subtype == "Type3";
    // ToUnicode first, wherever it is present.
    if (const TPdfValue tu = font.Get("ToUnicode"); tu.IsRef()) {
        const QByteArray map = resolver.StreamOf(tu);
        if (!map.isEmpty()) {
            f->m_cmap.SetCMap(map);
            f->m_hasCMap = true;
        }
    }
    const TPdfValue encoding = resolver.Get(font, "Encoding");
    if (subtype == "Type0") {
        f->m_twoByte = true;
        const int codePage = encoding.IsName() ? CodePageOfCMap(encoding.Bytes()) : 0;
        TPdfValue descendants = resolver.Get(font, "DescendantFonts");
        const TPdfValue cidFont = resolver.Resolve(descendants.IsArray() ? descendants.At(0) : descendants);
        // Widths are given in thousandths of the em, so the default of 1000 becomes 1.0.
        f->m_defaultWidth = NumberOf(resolver.Get(cidFont, "DW"), 1000) * 0.001;
        const TPdfValue w = resolver.Get(cidFont, "W");
        // Entries come in two shapes, "first [w w ...]" and "first last w". For [3 [250 333] 10 12
        // 500], codes 3 and 4 get 0.25 and 0.333, and 10 to 12 get 0.5.
        for (int i = 0; i < w.Size() && f->m_cidWidths.size() < kMaxWidthEntries;) {
            const double first = NumberOf(w.At(i), -1);
            const TPdfValue next = resolver.Resolve(w.At(i + 1));
            // A start that is negative or not a number ends the reading, as the shape of what
            // follows is unknown; widths read so far are kept.
            if (first < 0)
                break;
            if (next.IsArray()) {
                for (int k = 0; k < next.Size() && f->m_cidWidths.size() < kMaxWidthEntries; ++k)
                    f->m_cidWidths.insert(uint32_t(first) + uint32_t(k), NumberOf(next.At(k), 0) * 0.001);
                i += 2;
            } else {
                // A missing last code reads as -1, so the loop adds nothing.
                const double last = NumberOf(next, -1);
                const double width = NumberOf(w.At(i + 2), 0) * 0.001;
                for (double c = first; c <= last && f->m_cidWidths.size() < kMaxWidthEntries; ++c)
                    f->m_cidWidths.insert(uint32_t(c), width);
                i += 3;
            }
        }
        // Holds without a W array too: the codes then get the default width.
        f->m_hasWidths = true;
        if (codePage != 0) {
            // A code page's multi-byte codes: the bytes are read in that code page (below, per
            // code); the widths are estimated, as the code is not the CID.
            f->m_hasWidths = false;
            f->m_twoByte = false;
            f->m_codePage = codePage;
        }
        f->FinishWidths();
        return f;
    }

    // Simple fonts: the encoding with its differences over a base encoding.
    std::optional<TBaseEncoding> base;
    TPdfValue differences;
    bool baseNamed = false;
    if (encoding.IsName()) {
        base = BaseByName(encoding.Bytes());
        baseNamed = true;
    } else if (encoding.IsDict()) {
        const TPdfValue b = resolver.Get(encoding, "BaseEncoding");
        if (b.IsName()) {
            base = BaseByName(b.Bytes());
            // Set even when BaseByName does not know the name, in which case the font program is
            // not consulted and the default below applies.
            baseNamed = true;
        }
        differences = resolver.Get(encoding, "Differences");
    }
    const TPdfValue descriptor = resolver.Get(font, "FontDescriptor");
    const int flags = int(NumberOf(resolver.Get(descriptor, "Flags"), 0));
    // Bit value 4 marks a symbolic font and 32 a nonsymbolic one; flags of 36 carry both and count
    // as nonsymbolic.
    const bool symbolic = (flags & 4) != 0 && (flags & 32) == 0;
    TBuiltinEncoding builtin;
    if (!baseNamed && !f->m_type3) {
        if (const TPdfValue ff = descriptor.Get("FontFile"); ff.IsRef())
            builtin = Type1BuiltinEncoding(resolver.StreamOf(ff));
        else if (const TPdfValue ff3 = descriptor.Get("FontFile3"); ff3.IsRef())
            builtin = CffBuiltinEncoding(resolver.StreamOf(ff3));
        // The program refers to the standard encoding instead of listing names, so the table
        // serves as base and the names stay empty.
        if (builtin.Standard) {
            base = TBaseEncoding::Standard;
            builtin.Found = false;
        }
    }
    // A symbolic TrueType font, Symbol and Dingbats are left without a base; their codes without a
    // name are read as Latin-1 further down.
    if (!base && !builtin.Found && !f->m_type3) {
        if (subtype == "TrueType")
            base = symbolic ? std::nullopt : std::optional(TBaseEncoding::WinAnsi);
        else if (!baseFont.contains("Symbol") && !baseFont.contains("Dingbats"))
            base = TBaseEncoding::Standard;
    }
    std::array<QByteArray, 256> names;
    if (builtin.Found)
        names = builtin.Names;
    {
        // A number sets the code and the names after it count up: [39 /quotesingle 96 /grave /a]
        // names 39, 96 and 97. Names before the first number are skipped, and codes past 255 are
        // counted but not stored.
        int code = -1;
        for (int i = 0; i < differences.Size(); ++i) {
            const TPdfValue &d = differences.At(i);
            if (d.IsNumber())
                code = int(qBound(-1.0, d.AsNumber(), 1e6));
            else if (d.IsName() && code >= 0) {
                if (code < 256)
                    names[size_t(code)] = d.Bytes();
                ++code;
            }
        }
    }
    for (int c = 0; c < 256; ++c) {
        QString t;
        // A name beats the base encoding even when GlyphText finds no text for it; the code then
        // shows nothing. Type 3 codes get no Latin-1 fallback, since their glyphs are free
        // drawings.
        if (!names[size_t(c)].isEmpty())
            t = GlyphText(names[size_t(c)], c);
        else if (base)
            t = BaseEncodingText(*base, c);
        else if (c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !f->m_type3)
            t = QString(QChar(char16_t(c)));
        f->m_byCode[size_t(c)] = Spelled(t);
    }

    // Widths, in glyph space, scaled to text space (Type 3 through its font matrix).
    if (f->m_type3) {
        const TPdfValue matrix = resolver.Get(font, "FontMatrix");
        // With a matrix of [0.01 0 0 0.01 0 0] a width of 50 becomes 0.5. The sign is dropped so
        // that a mirrored font still has positive widths, and a zero or huge scale is replaced by
        // the usual 0.001.
        f->m_scale = std::fabs(NumberOf(resolver.Resolve(matrix.At(0)), 0.001));
        if (f->m_scale <= 0 || f->m_scale > 1e3)
            f->m_scale = 0.001;
    }
    const TPdfValue widths = resolver.Get(font, "Widths");
    if (widths.IsArray()) {
        // Entry i of the widths belongs to code FirstChar + i, which ComputedWidth undoes.
        f->m_firstChar = int(qBound(0.0, NumberOf(resolver.Get(font, "FirstChar"), 0), 255.0));
        for (int i = 0; i < widths.Size() && i < 256; ++i)
            f->m_widths.push_back(NumberOf(resolver.Resolve(widths.At(i)), 0) * f->m_scale);
        f->m_missingWidth = NumberOf(resolver.Get(descriptor, "MissingWidth"), 0) * f->m_scale;
        f->m_hasWidths = true;
    }
    f->m_hasEncoding = true;
    f->FinishWidths();
    return f;
}

void TPdfTextFont::FinishWidths()
{
    // The space: the width of the code that shows a space, else an estimate.
    double space = 0;
    if (m_hasWidths && !m_twoByte) {
        // Code 32 counts only if it shows a space and has a positive width; a subset font may have
        // put another glyph there.
        for (int c : {32, 0xA0})
            if (c >= m_firstChar && c - m_firstChar < int(m_widths.size()) && m_byCode[size_t(c)] == u" " &&
                m_widths[size_t(c - m_firstChar)] > 0) {
                space = m_widths[size_t(c - m_firstChar)];
                break;
            }
    }
    // The same figures as EstimatedWidth gives for a space.
    if (space <= 0)
        space = m_family == 'm' ? 0.6 : m_family == 'r' ? 0.25 : 0.278;
    m_spaceWidth = space;
    // The widths of one-byte codes, looked up for every glyph shown.
    if (!m_twoByte)
        for (int c = 0; c < 256; ++c)
            m_byteWidths[size_t(c)] = ComputedWidth(uint32_t(c));
}

void TPdfTextFont::Codes(QByteArrayView bytes, std::vector<uint32_t> &out) const
{
    out.clear();
    const bool codePage = m_codePage != 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        uint32_t code = uint8_t(bytes[i]);
        // In a code page, a byte from 0x81 up leads a pair: 41 B0 A1 gives 0x41 and 0xB0A1. A lead
        // byte at the very end stands as a code of its own.
        if ((m_twoByte || (codePage && code >= 0x81)) && i + 1 < bytes.size())
            code = (code << 8) | uint8_t(bytes[++i]);
        out.push_back(code);
    }
}

QString TPdfTextFont::Text(uint32_t code) const
{
    if (m_hasCMap) {
        QString t;
        // A code the map lacks goes on to the encoding.
        if (m_cmap.CMapLookup(code, t))
            return Spelled(t);
    }
    if (m_codePage != 0) {
        QByteArray b;
        // Undoes the joining in Codes, high byte first, to get back the bytes that the code page
        // decoder needs.
        if (code > 0xFF)
            b.append(char(code >> 8));
        b.append(char(code & 0xFF));
        return Spelled(DecodeCodePage(b, m_codePage));
    }
    // Without a map, a two-byte code is just a glyph number and tells no text.
    if (m_twoByte)
        return {};
    return code < 256 ? m_byCode[code] : QString();
}

// Fractions of the em, close to the widths of Helvetica for sans, Times for serif and Courier for
// monospace.
double TPdfTextFont::EstimatedWidth(uint32_t code) const
{
    if (m_family == 'm')
        return 0.6;
    const QString t = m_twoByte ? Text(code) : (code < 256 ? m_byCode[code] : QString());
    const bool serif = m_family == 'r';
    // A code without text still advances, so the glyphs after it do not pile up on its place.
    if (t.isEmpty())
        return 0.5;
    // Counts UTF-16 units, so a spelled-out "ffi" gets 1.5.
    if (t.size() > 1)
        return 0.5 * double(t.size());
    const char16_t c = t[0].unicode();
    if (c == u' ')
        return serif ? 0.25 : 0.278;
    if (c >= u'0' && c <= u'9')
        return serif ? 0.5 : 0.556;
    if (c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!' || c == u'\'')
        return serif ? 0.25 : 0.278;
    if (c == u'-' || c == u'(' || c == u')')
        return 0.333;
    if (c >= u'A' && c <= u'Z') {
        if (c == u'I')
            return serif ? 0.333 : 0.278;
        if (c == u'M')
            return serif ? 0.889 : 0.833;
        if (c == u'W')
            return 0.944;
        return 0.722;
    }
    if (c >= u'a' && c <= u'z') {
        if (c == u'i' || c == u'j' || c == u'l')
            return serif ? 0.278 : 0.222;
        if (c == u'f' || c == u't')
            return serif ? 0.333 : 0.278;
        if (c == u'r')
            return 0.333;
        if (c == u'm')
            return serif ? 0.778 : 0.833;
        if (c == u'w')
            return 0.722;
        return serif ? 0.5 : 0.556;
    }
    return serif ? 0.5 : 0.556;
}

// The cached table is valid because the factories end with FinishWidths.
double TPdfTextFont::Width(uint32_t code) const
{
    if (!m_twoByte && code < 256)
        return m_byteWidths[code];
    return ComputedWidth(code);
}

double TPdfTextFont::ComputedWidth(uint32_t code) const
{
    if (m_hasWidths) {
        if (m_twoByte) {
            auto it = m_cidWidths.constFind(code);
            // The code serves as CID here; one without an entry takes the default width.
            return it != m_cidWidths.constEnd() ? *it : m_defaultWidth;
        }
        // With a FirstChar of 32, code 65 reads entry 33; a code below FirstChar gives a negative
        // index and is treated as missing.
        const int i = int(code) - m_firstChar;
        if (i >= 0 && i < int(m_widths.size()))
            return m_widths[size_t(i)];
        if (m_missingWidth > 0)
            return m_missingWidth;
    }
    return EstimatedWidth(code);
}

} // namespace qv
