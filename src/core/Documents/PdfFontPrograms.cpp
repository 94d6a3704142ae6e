/*
 * Finds which glyph name each character code shows in an embedded font program, for Type 1 by
 * searching its cleartext and for CFF by walking its binary tables. The CFF path goes through
 * TCffReader, whose number reads answer -1 past the end of the data. The name, Top DICT and string
 * INDEXes follow one another, so each Index call yields the position at which the next must start.
 * A code then leads to a glyph index by the encoding, to a string id by the charset and to a name
 * by the string tables. An early return with Found false means that no encoding could be read.
 */
#include "core/Documents/PdfFontPrograms.h"

#include "core/Documents/PdfSyntax.h"

#include <vector>

namespace qv {

using namespace pdf;

// Found is set by the StandardEncoding name or by at least one usable entry, so an array without
// one counts as no encoding. For "dup 65 /A put", Names[65] becomes "A".
TBuiltinEncoding Type1BuiltinEncoding(QByteArrayView program)
{
    TBuiltinEncoding out;
    qsizetype end = program.indexOf("eexec");
    // Without the marker only the first 1048576 bytes are searched.
    if (end < 0)
        end = qMin<qsizetype>(program.size(), 1 << 20);
    const QByteArrayView clear = program.first(end);
    const qsizetype at = clear.indexOf("/Encoding");
    if (at < 0)
        return out;
    // Nine is the length of "/Encoding". After the blanks p may equal the size, for which sliced
    // still gives a valid, empty view.
    qsizetype p = at + 9;
    while (p < clear.size() && IsWhite(clear[p]))
        ++p;
    if (clear.sliced(p).startsWith("StandardEncoding")) {
        out.Found = out.Standard = true;
        return out;
    }
    // "dup CODE /NAME put" up to the "def" (or "readonly def") that closes the array.
    // The "def" that ends the array stands as a word ("/.notdef" holds one too).
    auto nextDef = [&](qsizetype from) {
        for (qsizetype d = clear.indexOf("def", from); d >= 0; d = clear.indexOf("def", d + 3))
            if (d > 0 && IsWhite(clear[d - 1]))
                return d;
        return qsizetype(-1);
    };
    while (p < clear.size()) {
        const qsizetype dup = clear.indexOf("dup", p);
        const qsizetype def = nextDef(p);
        // With no closing "def" nextDef gives -1, and the loop runs until no "dup" is left. A
        // "def" before the next "dup" ends the array, so later uses of "dup" in the program are
        // not taken for entries.
        if (dup < 0 || (def >= 0 && def < dup))
            break;
        qsizetype q = dup + 3;
        while (q < clear.size() && IsWhite(clear[q]))
            ++q;
        int code = 0, digits = 0;
        // Four digits at most keep the code below 10000, so it cannot overflow. A fifth digit then
        // stands where the slash is expected, and the entry is passed over.
        while (q < clear.size() && clear[q] >= '0' && clear[q] <= '9' && digits < 4) {
            code = code * 10 + (clear[q++] - '0');
            ++digits;
        }
        while (q < clear.size() && IsWhite(clear[q]))
            ++q;
        // The position moves on before the entry is checked, so that a rejected entry cannot be
        // found again and loop forever.
        p = q;
        if (digits == 0 || code > 255 || q >= clear.size() || clear[q] != '/')
            continue;
        qsizetype e = q + 1;
        while (e < clear.size() && !IsWhite(clear[e]) && clear[e] != '/' && clear[e] != '[' &&
               clear[e] != '{')
            ++e;
        out.Names[size_t(code)] = clear.sliced(q + 1, e - q - 1).toByteArray();
        out.Found = true;
        p = e;
    }
    return out;
}

namespace {

// The first strings of the CFF standard string set (by string id), through the old-style
// figures of the expert set.
// clang-format off
const char *const kCffStandardStrings[] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency", "quotesingle",
    "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger",
    "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright",
    "guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "emdash",
    "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe",
    "germandbls", "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn",
    "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered",
    "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave",
    "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron",
    "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute", "acircumflex",
    "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave",
    "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve",
    "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron",
    "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle",
    "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle",
    "sevenoldstyle", "eightoldstyle", "nineoldstyle"};
// clang-format on
constexpr int kCffStandardCount = int(sizeof(kCffStandardStrings) / sizeof(kCffStandardStrings[0]));
constexpr int kCffStandardStringSet = 391; // ids from here on index the font's own strings
constexpr int kMaxGlyphs = 65536;

// Bounds-checked reads on a view that it does not own: the program's bytes must outlive the
// reader. Positions count from the start of the program.
class TCffReader {
public:
    explicit TCffReader(QByteArrayView data) : m_d(data) {}

    // The count is subtracted from the size instead of added to the position, so a huge position
    // from a broken file cannot overflow the sum.
    bool Ok(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= m_d.size() - n; }
    int Byte(qsizetype at) const { return Ok(at, 1) ? uint8_t(m_d[at]) : -1; }
    // Big-endian: the bytes 01 2C read as 300. The 64-bit result keeps every four-byte value apart
    // from the -1 of a failed read.
    qint64 Unsigned(qsizetype at, int n) const
    {
        if (!Ok(at, n))
            return -1;
        qint64 v = 0;
        for (int k = 0; k < n; ++k)
            v = (v << 8) | uint8_t(m_d[at + k]);
        return v;
    }

    // An INDEX at at: its objects' spans, and the position after it; false when broken.
    bool Index(qsizetype at, std::vector<std::pair<qsizetype, qsizetype>> &objects, qsizetype &after) const
    {
        objects.clear();
        const qint64 count = Unsigned(at, 2);
        if (count < 0)
            return false;
        // An empty INDEX consists of its two count bytes alone, with no offset size and no
        // offsets.
        if (count == 0) {
            after = at + 2;
            return true;
        }
        const int offSize = Byte(at + 2);
        if (offSize < 1 || offSize > 4)
            return false;
        const qsizetype offsets = at + 3;
        // Offsets count from the byte before the data, hence the - 1. With at 4, two objects and
        // one-byte offsets, the offsets start at 7, dataStart is 9 and the first object, at offset
        // 1, begins at 10.
        const qsizetype dataStart = offsets + (count + 1) * offSize - 1;
        qint64 previous = Unsigned(offsets, offSize);
        if (previous != 1)
            return false;
        for (qint64 i = 1; i <= count; ++i) {
            const qint64 o = Unsigned(offsets + i * offSize, offSize);
            // Offsets may not go down, and each object must lie within the data. An offset that
            // could not be read is -1, below any previous one, and fails here too.
            if (o < previous || !Ok(dataStart + previous, o - previous))
                return false;
            objects.emplace_back(dataStart + previous, o - previous);
            previous = o;
        }
        // The last offset points just past the last object, which is where the next structure
        // starts.
        after = dataStart + previous;
        return true;
    }

    // The operand values of the Top DICT operators this reader needs (charset 15, Encoding 16,
    // CharStrings 17, ROS 12 30).
    void TopDict(qsizetype at, qsizetype len, qint64 &charset, qint64 &encoding, qint64 &charStrings,
                 bool &cid) const
    {
        // Operands come before their operator, so numbers are gathered until an operator byte (0
        // to 21) uses them. An operator that is absent leaves the caller's default in its output.
        std::vector<qint64> operands;
        const qsizetype end = at + len;
        for (qsizetype p = at; p < end;) {
            const int b0 = Byte(p);
            if (b0 < 0)
                return;
            if (b0 <= 21) {
                int op = b0;
                ++p;
                // Byte 12 announces a two-byte operator. Adding 1200 keeps it apart from the
                // one-byte ones: 12 30 becomes 1230.
                if (b0 == 12) {
                    op = 1200 + Byte(p);
                    ++p;
                }
                const qint64 last = operands.empty() ? 0 : operands.back();
                if (op == 15)
                    charset = last;
                else if (op == 16)
                    encoding = last;
                else if (op == 17)
                    charStrings = last;
                else if (op == 1230)
                    cid = true;
                operands.clear();
            } else if (b0 == 28) {
                // The cast restores the sign: FF 9C reads as 65436 and becomes -100.
                operands.push_back(qint16(Unsigned(p + 1, 2)));
                p += 3;
            } else if (b0 == 29) {
                operands.push_back(qint32(Unsigned(p + 1, 4)));
                p += 5;
            } else if (b0 == 30) {
                // A real number is only stepped over, since the operators wanted here take
                // integers; a 0 holds its place.
                ++p;
                while (p < end) { // nibbles up to the 0xf end mark
                    const int b = Byte(p++);
                    if (b < 0 || (b & 0x0F) == 0x0F || (b >> 4) == 0x0F)
                        break;
                }
                operands.push_back(0);
            } else if (b0 >= 32 && b0 <= 246) {
                // One byte covers -107 (byte 32) to 107 (byte 246).
                operands.push_back(b0 - 139);
                ++p;
            } else if (b0 >= 247 && b0 <= 250) {
                // Two bytes cover 108 (247 0) to 1131 (250 255); the next branch mirrors this from
                // -108 to -1131.
                operands.push_back((b0 - 247) * 256 + Byte(p + 1) + 108);
                p += 2;
            } else if (b0 >= 251 && b0 <= 254) {
                operands.push_back(-(b0 - 251) * 256 - Byte(p + 1) - 108);
                p += 2;
            } else
                ++p;
            // Only the last operand is ever used, so dropping the oldest does no harm and bounds
            // the list on data without operators.
            if (operands.size() > 48)
                operands.erase(operands.begin());
        }
    }

    // Makes no check of its own: the span must be one that Index has accepted.
    QByteArrayView Slice(qsizetype at, qsizetype n) const { return m_d.sliced(at, n); }

private:
    QByteArrayView m_d;
};

} // namespace

TBuiltinEncoding CffBuiltinEncoding(QByteArrayView program)
{
    TBuiltinEncoding out;
    const TCffReader r(program);
    // The third header byte is the header's size, where the first INDEX starts. Data too short to
    // hold it gives -1 and fails the same test.
    const int headerSize = r.Byte(2);
    if (headerSize < 4)
        return out;
    std::vector<std::pair<qsizetype, qsizetype>> names, tops, strings;
    qsizetype at = 0;
    if (!r.Index(headerSize, names, at) || !r.Index(at, tops, at) || tops.empty() ||
        !r.Index(at, strings, at))
        return out;
    // A Top DICT may leave out charset and encoding, and 0 then selects the predefined ISOAdobe
    // and Standard ones. The glyph table has no default, so -1 marks it as missing.
    qint64 charsetAt = 0, encodingAt = 0, charStringsAt = -1;
    bool cid = false;
    r.TopDict(tops[0].first, tops[0].second, charsetAt, encodingAt, charStringsAt, cid);
    // The charset of a CID-keyed font holds CIDs instead of string ids, so there are no glyph
    // names to find.
    if (cid || charStringsAt <= 0)
        return out;
    std::vector<std::pair<qsizetype, qsizetype>> glyphs;
    qsizetype after = 0;
    if (!r.Index(charStringsAt, glyphs, after))
        return out;
    const qint64 nGlyphs = qMin<qint64>(qint64(glyphs.size()), kMaxGlyphs);

    auto sidName = [&](qint64 sid) -> QByteArray {
        if (sid >= 0 && sid < kCffStandardCount)
            return kCffStandardStrings[sid];
        // Id 391 is the font's first own string. Ids between the end of the table above and 390
        // get an empty name.
        const qint64 own = sid - kCffStandardStringSet;
        if (own >= 0 && own < qint64(strings.size()))
            return r.Slice(strings[size_t(own)].first, strings[size_t(own)].second).toByteArray();
        return {};
    };
    // Glyph index to string id.
    std::vector<qint64> sids(size_t(nGlyphs), 0);
    if (charsetAt == 0) {
        for (qint64 g = 0; g < nGlyphs; ++g)
            sids[size_t(g)] = g; // ISOAdobe: ids in glyph order
    } else if (charsetAt > 2) {
        // Above 2 the value is a position in the program. Glyph 0 is .notdef and is not listed, so
        // filling starts at glyph 1.
        const int format = r.Byte(charsetAt);
        qsizetype p = charsetAt + 1;
        qint64 g = 1;
        if (format == 0) {
            for (; g < nGlyphs; ++g, p += 2)
                sids[size_t(g)] = qMax<qint64>(0, r.Unsigned(p, 2));
        } else if (format == 1 || format == 2) {
            // Each range gives a first id and how many follow it: first 34 with left 2 names three
            // glyphs "A", "B" and "C". Format 2 differs only in its two-byte count.
            const int leftSize = format == 1 ? 1 : 2;
            while (g < nGlyphs) {
                const qint64 first = r.Unsigned(p, 2), left = r.Unsigned(p + 2, leftSize);
                if (first < 0 || left < 0)
                    break;
                p += 2 + leftSize;
                for (qint64 k = 0; k <= left && g < nGlyphs; ++k, ++g)
                    sids[size_t(g)] = first + k;
            }
        }
    }
    if (encodingAt == 0) {
        out.Found = out.Standard = true;
        return out;
    }
    if (encodingAt == 1)
        return out; // the expert encoding: no text letters to speak of
    const int format = r.Byte(encodingAt);
    if (format < 0)
        return out;
    qsizetype p = encodingAt + 1;
    // Takes unchecked input: a failed read (-1), a code above 255, glyph 0 and a glyph beyond the
    // font are all dropped here.
    auto assign = [&](int code, qint64 gid) {
        if (code >= 0 && code < 256 && gid > 0 && gid < nGlyphs)
            out.Names[size_t(code)] = sidName(sids[size_t(gid)]);
    };
    // The low seven bits give the format; the high bit announces the supplement read below. In
    // format 0 the k-th code belongs to glyph k, counted from 1.
    if ((format & 0x7F) == 0) {
        const int n = r.Byte(p++);
        for (int k = 0; k < n; ++k)
            assign(r.Byte(p + k), k + 1);
        // A failed count is -1 and must not move the position backwards.
        p += qMax(n, 0);
    } else if ((format & 0x7F) == 1) {
        const int n = r.Byte(p++);
        qint64 gid = 1;
        for (int k = 0; k < n; ++k, p += 2) {
            const int first = r.Byte(p), left = r.Byte(p + 1);
            if (first < 0 || left < 0)
                break;
            // First 65 with left 25 gives the codes 65 to 90 to the next 26 glyphs. The glyph
            // index also advances for codes that assign drops.
            for (int c = first; c <= first + left; ++c)
                assign(c, gid++);
        }
    } else
        return out;
    // The supplement names further codes by string id, without a glyph index, and replaces a name
    // set above for the same code.
    if (format & 0x80) {
        const int n = r.Byte(p++);
        for (int k = 0; k < n; ++k, p += 3) {
            const int code = r.Byte(p);
            const qint64 sid = r.Unsigned(p + 1, 2);
            if (code >= 0 && sid >= 0)
                out.Names[size_t(code)] = sidName(sid);
        }
    }
    out.Found = true;
    return out;
}

} // namespace qv
