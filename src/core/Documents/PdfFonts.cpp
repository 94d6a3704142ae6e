/*
 * Reads the fonts of a PDF font dictionary and turns the bytes of text strings into Unicode with
 * them. ReadFonts adds a font for each new name and fills it from the objects it refers to,
 * handing the ToUnicode map to SetCMap and the encoding's differences to SetDifferencies. Those
 * two parse their text into ranges, single characters and groups, which the Convert methods search
 * through interval indexes. The embedded font program is fetched by a loader at the first call of
 * CID, so the object source must still exist then. Document errors leave a field as it was, but an
 * exceeded budget ends the reading.
 */
#include "core/Documents/PdfFonts.h"

#include "core/Documents/PdfGlyphTables.h"
#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/ScanBudget.h"

namespace qv {

using namespace pdf;

// The bytes 00 41 give "A". An odd last byte is dropped, and surrogate pairs need no care because
// QString holds UTF-16 as well.
QString Utf16BEToString(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t((uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]))));
    return out;
}

namespace {

// The hexadecimal strings and bracketed arrays of a ToUnicode section, in order.
struct TCMapToken {
    // Tells which of the other two fields counts; an array may be empty, so Items alone could not
    // tell.
    bool IsArray = false;
    QByteArray Hex;                // the digits of a hexadecimal string
    std::vector<QByteArray> Items; // the strings of an array
};

// Reads the tokens of a section one at a time, so that a map of a million ranges is never held
// as a million tokens besides the ranges made of them.
class TCMapTokens {
public:
    // Only a view is kept: the text must outlive the reader.
    explicit TCMapTokens(QByteArrayView text) : m_text(text) {}

    // The next token; false at the end (or at a "<" that is never closed, which ends the
    // section).
    bool Next(TCMapToken &token)
    {
        token = TCMapToken();
        bool inArray = false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '<') {
                const qsizetype e = m_text.indexOf('>', m_at + 1);
                if (e < 0) {
                    m_at = m_text.size();
                    break;
                }
                // Blanks within a string are dropped, so "<00 41>" gives the digits 0041.
                QByteArray digits;
                for (qsizetype k = m_at + 1; k < e; ++k)
                    if (!IsWhite(m_text[k]))
                        digits.append(m_text[k]);
                m_at = e + 1;
                if (!inArray) {
                    token.Hex = digits;
                    return true;
                }
                token.Items.push_back(digits);
            } else if (c == '[') {
                if (inArray)
                    return true; // a new array starts: this one ends here
                // From here strings are collected into the token instead of being returned one by
                // one.
                inArray = token.IsArray = true;
                ++m_at;
            } else if (c == ']') {
                ++m_at;
                if (inArray)
                    return true;
            } else {
                // Counts, operator names and other text between the tokens are passed over.
                ++m_at;
            }
        }
        // An array still open at the end of the text is handed out with the strings it has; the
        // call after that finds nothing and returns false.
        return inArray;
    }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// Eight digits at most fit the 32 bits. An empty or malformed string counts as 0.
uint32_t HexValue(const QByteArray &digits)
{
    bool ok = false;
    const uint32_t v = digits.left(8).toUInt(&ok, 16);
    return ok ? v : 0;
}

// A destination may hold several code units: "00660069" gives "fi", while "41" is first filled up
// to "0041" and gives "A".
QString Destination(const QByteArray &digits)
{
    QByteArray hex = digits;
    // A two-digit destination is one code unit.
    if (hex.size() <= 2)
        hex.prepend(QByteArray(4 - hex.size(), '0'));
    return Utf16BEToString(HexToBytes(hex));
}

} // namespace

// Replaces whatever map the font had. The flag is reset because the range index refers to
// positions in the old list; CMapLookup builds it anew.
void TSMPDFFont::SetCMap(const QByteArray &cmap)
{
    m_cmap = cmap;
    m_ranges.clear();
    m_rangeIndexBuilt = false;
    m_chars1.clear();
    m_chars2.clear();
    // In upper case the section keywords are found however they are written, and hexadecimal
    // digits keep their value.
    const QByteArray upper = cmap.toUpper();
    // Sections are read one after another: the next one is looked for after the end of this one
    // (a section without its end runs to the end of the map, and is the last).
    for (qsizetype at = upper.indexOf("BEGINBFRANGE"); at >= 0; at = upper.indexOf("BEGINBFRANGE", at)) {
        qsizetype end = upper.indexOf("ENDBFRANGE", at);
        if (end < 0)
            end = upper.size();
        // Twelve is the length of "BEGINBFRANGE"; the section's text starts right after it.
        TCMapTokens tokens(QByteArrayView(upper).sliced(at + 12, end - at - 12));
        at = end;
        TCMapToken low, high, destination;
        // Triples of low end, high end and destination; an array where an end belongs ends the
        // section.
        while (tokens.Next(low) && !low.IsArray && tokens.Next(high) && !high.IsArray && tokens.Next(destination)) {
            // For "<41> <43> <0061>" Low is 0x41, High is 0x43 and Start is "a". With an array,
            // each code of the range has its own text instead.
            TRange r{HexValue(low.Hex), HexValue(high.Hex), !destination.IsArray, {}, {}};
            if (r.HasStart)
                r.Start = Destination(destination.Hex);
            else
                for (const QByteArray &d : destination.Items)
                    r.Array.push_back(Destination(d));
            // Each range is kept with its font until the document is read.
            TScanBudgetScope::ChargeMemory(qint64(sizeof(TRange)) + qint64(r.Array.size()) * kStringOverheadBytes);
            // The order of the file is kept, because CMapLookup uses the index's answer as a
            // position in this list.
            m_ranges.push_back(std::move(r));
        }
    }
    for (qsizetype at = upper.indexOf("BEGINBFCHAR"); at >= 0; at = upper.indexOf("BEGINBFCHAR", at)) {
        qsizetype end = upper.indexOf("ENDBFCHAR", at);
        if (end < 0)
            end = upper.size();
        TCMapTokens tokens(QByteArrayView(upper).sliced(at + 11, end - at - 11));
        at = end;
        TCMapToken source, destination;
        // Tokens are taken in pairs, so an array in one of them costs that pair only and the next
        // pair still lines up.
        while (tokens.Next(source) && tokens.Next(destination)) {
            if (source.IsArray || destination.IsArray)
                continue;
            const QByteArray &src = source.Hex;
            // The number of digits tells one-byte from two-byte sources: "<41>" and "<0041>" have
            // the same value but go to different maps, which CMapLookup asks in turn.
            auto &map = src.size() == 2 ? m_chars1 : m_chars2;
            if (src.size() != 2 && src.size() != 4)
                continue;
            const uint32_t code = HexValue(src);
            if (!map.contains(code)) // the first line for a code wins
                map.insert(code, Destination(destination.Hex));
        }
    }
}

// Takes a text such as "65 /A /B 97 /a": a start code, then names for that code and the ones after
// it. This one gives two groups, A and B from 65, and a from 97.
void TSMPDFFont::SetDifferencies(const QByteArray &differencies)
{
    m_differencies = differencies;
    m_groups.clear();
    QByteArray text = differencies;
    text.replace('\r', "").replace('\n', "");
    // A group starts at every blank that a digit 1 to 9 follows.
    std::vector<QByteArray> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == ' ' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            pieces.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    pieces.push_back(text.mid(start));
    for (const QByteArray &piece : pieces) {
        const qsizetype slash = piece.indexOf('/');
        // Without a slash the piece has no names, so there is no group to make.
        if (slash < 0)
            continue;
        // The limits are applied while the number is still a double, since converting one outside
        // the range of int is undefined.
        TGroup g;
        // Codes go no higher than two bytes; a start far beyond stays beyond every code.
        g.Start = int(qBound(-1.0, LeadingNumber(piece.left(slash)), double(1 << 24)));
        for (const QByteArray &name : piece.mid(slash + 1).split('/'))
            g.Names.push_back(QString::fromLatin1(Trimmed(name)));
        m_groups.push_back(std::move(g));
    }
    std::vector<TCodeIntervals::TInterval> spans;
    spans.reserve(m_groups.size());
    // Both ends of a span are inclusive: two names from 65 cover 65 to 66. Spans stand in the
    // order of the groups, so an index found in one is valid in the other.
    for (const TGroup &g : m_groups)
        spans.push_back({g.Start, int64_t(g.Start) + int64_t(g.Names.size()) - 1});
    m_groupIndex.Build(spans);
}

// A code outside every group gives a null string, by which ConvertDifferencies knows to keep the
// character.
QString TSMPDFFont::DifferenceText(int code) const
{
    const int i = m_groupIndex.Find(code);
    if (i < 0)
        return {};
    const TGroup &g = m_groups[size_t(i)];
    // The span found ends at the group's last name, so this position always exists.
    return GlyphNameToText(g.Names[size_t(code - g.Start)]);
}

// The first call may fetch and decode the font program; later ones return what is stored. The
// reference is to the font's own field, so its content changes with SetCID.
const QByteArray &TSMPDFFont::CID()
{
    if (!m_cidLoaded) {
        // Set before the loader runs, so that a load that throws is not tried again at each
        // conversion.
        m_cidLoaded = true;
        if (m_cidLoader)
            m_cid = m_cidLoader();
        // Dropping the loader also releases what it captured.
        m_cidLoader = nullptr;
    }
    return m_cid;
}

// Data given directly takes the place of a pending loader, which will then never run.
void TSMPDFFont::SetCID(const QByteArray &cid)
{
    m_cid = cid;
    m_cidLoaded = true;
    m_cidLoader = nullptr;
}

// Ranges are looked at first, then single characters, whose text replaces that of a range. When
// nothing matches, text is left untouched and the result is false. The first call after SetCMap
// also builds the range index, although the method is const.
bool TSMPDFFont::CMapLookup(uint32_t code, QString &text) const
{
    if (!m_rangeIndexBuilt) {
        std::vector<TCodeIntervals::TInterval> spans;
        spans.reserve(m_ranges.size());
        for (const TRange &r : m_ranges)
            spans.push_back({r.Low, r.High});
        m_rangeIndex.Build(spans);
        m_rangeIndexBuilt = true;
    }
    bool found = false;
    // The first range that holds the code ends the search, whatever it gives.
    if (const int ri = m_rangeIndex.Find(code); ri >= 0) {
        const TRange &r = m_ranges[size_t(ri)];
        // With Low 0x41 and Start "a", code 0x43 has delta 2 and gives "c". Only the last code
        // unit is raised; any before it are the same for the whole range.
        const uint32_t delta = code - r.Low;
        if (r.HasStart && !r.Start.isEmpty()) {
            text = r.Start;
            text[text.size() - 1] = QChar(char16_t(text.back().unicode() + delta));
            found = true;
        } else if (!r.HasStart && delta < r.Array.size()) {
            // The test on delta matters because an array may hold fewer strings than its range has
            // codes; those beyond it can still match a single character below.
            text = r.Array[delta];
            found = true;
        }
    }
    // A two-digit source matches a one-byte code, a four-digit source any code.
    const QString *hit = nullptr;
    if (code < 256) {
        auto it = m_chars1.constFind(code);
        if (it != m_chars1.constEnd())
            hit = &*it;
    }
    if (!hit) {
        auto it = m_chars2.constFind(code);
        if (it != m_chars2.constEnd())
            hit = &*it;
    }
    if (hit) {
        text = *hit;
        found = true;
    }
    return found;
}

// Takes two bytes per code when IsUnicode is set, else one. A code that the map does not hold
// becomes the character of the same number.
QString TSMPDFFont::ConvertCMap(bool IsUnicode, bool AddSpace, const QByteArray &AValue) const
{
    QString out;
    out.reserve(AValue.size());
    const int step = IsUnicode ? 2 : 1;
    for (qsizetype i = 0; i < AValue.size(); i += step) {
        uint32_t code = uint8_t(AValue[i]);
        // The high byte comes first; if the string ends in the middle of a code, the missing low
        // byte counts as 0.
        if (IsUnicode)
            code = (code << 8) | (i + 1 < AValue.size() ? uint8_t(AValue[i + 1]) : 0);
        QString text;
        if (!CMapLookup(code, text))
            text = QChar(char16_t(code));
        // The blank goes between the texts of two codes, never before the first.
        if (AddSpace && !out.isEmpty())
            out.append(u' ');
        out.append(text);
    }
    return out;
}

// Not const, because asking for the data may load the font program. When there is none, the bytes
// pass as Latin-1 characters.
QString TSMPDFFont::ConvertCID(bool AddSpace, const QByteArray &AValue)
{
    const QByteArray &cid = CID();
    if (cid.isEmpty())
        return QString::fromLatin1(AValue);
    QString out;
    const int step = Identity ? 2 : 1;
    for (qsizetype i = 0; i < AValue.size(); i += step) {
        qsizetype code = uint8_t(AValue[i]);
        if (Identity)
            code = (code << 8) | (i + 1 < AValue.size() ? uint8_t(AValue[i + 1]) : 0);
        // The c-th and (c+1)-th bytes of the data (1-based); a code beyond the data stays.
        char16_t ch = char16_t(code);
        // The limits keep both bytes within the data: code 5 takes those at index 4 and 5, and
        // code 0 has no byte before it.
        if (code >= 1 && code < cid.size())
            ch = char16_t((uint8_t(cid[code - 1]) << 8) | uint8_t(cid[code]));
        if (AddSpace && !out.isEmpty())
            out.append(u' ');
        out.append(QChar(ch));
    }
    return out;
}

// Each UTF-16 unit of the text is looked up as a code; one that no group covers stays as it is.
QString TSMPDFFont::ConvertDifferencies(const QString &AValue) const
{
    if (m_groups.empty())
        return AValue;
    QString out;
    out.reserve(AValue.size());
    for (QChar c : AValue) {
        const QString t = DifferenceText(c.unicode());
        if (t.isNull())
            out.append(c);
        else
            out.append(t);
    }
    return out;
}

// The list owns the font through a unique_ptr, so the returned pointer and those in m_byName stay
// valid while the list grows.
TSMPDFFont *TSMPDFFonts::AddItem(const QByteArray &name)
{
    TScanBudgetScope::ChargeEntry();
    m_items.push_back(std::make_unique<TSMPDFFont>());
    TSMPDFFont *font = m_items.back().get();
    font->FontName = name;
    const QByteArray lower = LowerAscii(name);
    // The first font of a name keeps it; a later one is still in the list, but a search by name
    // does not reach it.
    if (!m_byName.contains(lower))
        m_byName.insert(lower, font);
    return font;
}

// Names match without regard to case, as AddItem stores them in lower case; an unknown name gives
// nullptr.
TSMPDFFont *TSMPDFFonts::FindFontByName(const QByteArray &name) const
{
    return m_byName.value(LowerAscii(name), nullptr);
}

namespace {

// Runs one step of reading a font; what cannot be read leaves its field empty, but a file
// beyond its budget stops.
template <typename F> void Tolerant(F &&step)
{
    // Handlers are tried in order, so the budget error has to be caught and passed on ahead of the
    // general one. Whatever the step stored before it failed remains.
    try {
        step();
    } catch (const EBudgetExceeded &) {
        throw;
    } catch (const EDocumentError &) {
    }
}

std::optional<int> ReferenceIn(const QByteArray &list)
{
    if (auto r = FirstReference(list))
        return r->ObjNumber;
    return std::nullopt;
}

} // namespace

// Walks the entries "/Name N G R" by text search. Every path moves i past the current name, so the
// loop ends on malformed text too. Fonts that were added before are kept.
void TSMPDFFonts::ReadFonts(const QByteArray &dict, TSMPDFObjectSource &source)
{
    for (qsizetype i = dict.indexOf('/'); i >= 0 && i < dict.size(); i = dict.indexOf('/', i)) {
        qsizetype e = i + 1;
        while (e < dict.size() && !IsWhite(dict[e]) && dict[e] != '/' && dict[e] != '<' && dict[e] != '[' &&
               dict[e] != '(' && dict[e] != '>')
            ++e;
        // The slash is part of the name, here and in the keys of FindFontByName.
        const QByteArray name = dict.mid(i, e - i);
        qsizetype p = e;
        while (p < dict.size() && IsWhite(dict[p]))
            ++p;
        if (p + 1 < dict.size() && dict[p] == '<' && dict[p + 1] == '<') {
            // An inline font dictionary: passed over.
            i = p + DictionaryAt(dict, p).size();
            continue;
        }
        // The search starts one character before the value; p is beyond the slash at i, so p - 1
        // is never negative.
        const auto ref = FirstReference(QByteArrayView(dict).sliced(p - 1));
        i = e;
        // A reference that ends more than 40 bytes on is taken to belong to a later entry. For
        // "/F1 12 0 R" the searched text is " 12 0 R", which is well within the limit.
        if (!ref || ref->End > 40)
            continue;
        i = p - 1 + ref->End;
        // The first entry for a name wins, and its object is not fetched again.
        if (FindFontByName(name))
            continue;
        TSMPDFFont *font = AddItem(name);
        Tolerant([&] { font->Content = source.FetchObject(ref->ObjNumber); });
        const QByteArray &content = font->Content;
        const QByteArray lower = LowerAscii(content);
        font->Encoding = Trimmed(ValueOf(content, "/encoding"));
        // A value that reads as a number refers to an object, and "<<" opens a dictionary written
        // in place. Anything else, such as the name of an encoding, stays in Encoding as it is.
        const bool encodingRef = ToInteger(font->Encoding).has_value();
        if (encodingRef || font->Encoding.startsWith("<<")) {
            Tolerant([&] {
                QByteArray enc;
                if (encodingRef)
                    enc = LowerAscii(source.FetchObject(
                        int(qBound(qint64(0), *ToInteger(font->Encoding), qint64(INT_MAX)))));
                else {
                    const qsizetype at = IndexOfNoCase(content, "/encoding");
                    enc = LowerAscii(DictionaryAt(content, content.indexOf("<<", at)));
                }
                // The base encoding replaces the reference or dictionary text held until now. If
                // the object cannot be fetched, this line is not reached and the old text stays.
                font->Encoding = ValueOf(enc, "/baseencoding");
                font->SetDifferencies(ListOf(enc, "/differences"));
            });
        }
        // Identity makes ConvertCID read two bytes per code.
        font->Identity = !Trimmed(ListOf(lower, "/identity")).isEmpty();
        if (HasKey(lower, "/tounicode")) {
            const QByteArray list = ListOf(lower, "/tounicode");
            if (list.contains("/identity"))
                font->Identity = true;
            // The map is parsed at once, unlike the font program; if its stream cannot be decoded,
            // the font simply has no map.
            if (auto n = ReferenceIn(list))
                Tolerant([&] { font->SetCMap(source.DecodeObjectStream(source.FetchObject(*n), *n)); });
        }
        auto readDescriptorFields = [&](const QByteArray &lowText) {
            font->CIDToGIDMap = Trimmed(ListOf(lowText, "/cidtogidmap"));
            const qsizetype at = lowText.indexOf("/cidsysteminfo");
            if (at >= 0) {
                const qsizetype open = lowText.indexOf("<<", at);
                if (open >= 0)
                    font->CIDSystemInfo = DictionaryAt(lowText, open);
            }
        };
        font->FontDescriptor = Trimmed(ListOf(lower, "/fontdescriptor"));
        // A composite font keeps its descriptor in its descendant font. This has to run before the
        // descriptor is read below, because it supplies the reference used there.
        if (font->FontDescriptor.isEmpty()) {
            font->DescendantFonts = Trimmed(ListOf(lower, "/descendantfonts"));
            if (auto n = ReferenceIn(font->DescendantFonts))
                Tolerant([&] {
                    const QByteArray desc = LowerAscii(source.FetchObject(*n));
                    font->FontDescriptor = Trimmed(ListOf(desc, "/fontdescriptor"));
                    readDescriptorFields(desc);
                });
        }
        if (auto n = ReferenceIn(font->FontDescriptor))
            Tolerant([&] {
                const QByteArray desc = LowerAscii(source.FetchObject(*n));
                font->FontFile2 = Trimmed(ListOf(desc, "/fontfile2"));
                font->FontFile3 = Trimmed(ListOf(desc, "/fontfile3"));
                // The blank after the key keeps "/fontfile2" and "/fontfile3" from matching, since
                // this is a plain text search.
                const qsizetype ff = desc.indexOf("/fontfile ");
                if (ff >= 0)
                    font->FontFile = Trimmed(ListOf(desc.mid(ff), "/fontfile"));
                readDescriptorFields(desc);
            });
        // A FontFile2 program is preferred, and FontFile3 is used only when the first has no
        // reference.
        auto fileRef = ReferenceIn(font->FontFile2);
        if (!fileRef)
            fileRef = ReferenceIn(font->FontFile3);
        if (fileRef) {
            // The font program is decoded only when a conversion needs it.
            const int n = *fileRef;
            // The loader holds the source by reference and the number by value, since n is gone
            // when it runs. A program that cannot be decoded gives empty data, which ConvertCID
            // treats as none.
            font->SetCIDLoader([&source, n] {
                QByteArray data;
                Tolerant([&] { data = source.DecodeObjectStream(source.FetchObject(n), n); });
                return data;
            });
        }
    }
}

} // namespace qv
