/*
 * Turns the text of PDF objects into TPdfValue trees and follows the references between them. The
 * small readers take a position by reference and leave it just after what they consumed;
 * ParseValue chooses among them by the first character and calls itself for the contents of arrays
 * and dictionaries. ParseObjectText puts the optional object header in front of that, and
 * TPdfResolver feeds it with text from the object source. Malformed text gives a null or partial
 * value instead of an error, so exceptions come only from the source and the scan budget.
 */
#include "core/Documents/PdfObjects.h"

#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/ScanBudget.h"

#include <cmath>

namespace qv {

using namespace pdf;

namespace {

constexpr int kMaxValueDepth = 32;
constexpr int kMaxItems = 1 << 20;
constexpr int kMaxReferenceHops = 8;

// One shared null value, so that At and Get can return a reference even when nothing is found, and
// lookups can be chained without a check at each step.
const TPdfValue &NullValue()
{
    static const TPdfValue null;
    return null;
}

bool IsDelim(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

void SkipWhite(QByteArrayView s, qsizetype &pos)
{
    while (pos < s.size()) {
        // A % comment counts as white space up to its line end, which the next round of the outer
        // loop then handles.
        if (IsWhite(s[pos]))
            ++pos;
        else if (s[pos] == '%') {
            while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r')
                ++pos;
        } else
            break;
    }
}


// Nested parentheses belong to the string, so depth decides which one closes it: (a(b)c) gives
// a(b)c. Escaped ones go through the switch and leave depth alone. A string that is never closed
// runs to the end of the text.
QByteArray ReadLiteral(QByteArrayView s, qsizetype &pos)
{
    // pos is at "(".
    QByteArray out;
    int depth = 1;
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '\\') {
            if (pos >= s.size())
                break;
            const char e = s[pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // A backslash at a line end joins the two lines: nothing is added, and CR LF counts as
            // one line end.
            case '\r':
                if (pos < s.size() && s[pos] == '\n')
                    ++pos;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++k)
                        v = v * 8 + (s[pos++] - '0');
                    out += char(v & 0xFF);
                } else
                    out += e;
            }
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            break;
        out += c;
    }
    return out;
}

QByteArray ReadHex(QByteArrayView s, qsizetype &pos)
{
    // pos is at "<".
    QByteArray out;
    ++pos;
    int high = -1;
    while (pos < s.size() && s[pos] != '>') {
        const int d = HexDigit(s[pos++]);
        if (d < 0)
            continue;
        if (high < 0)
            high = d;
        else {
            out += char((high << 4) | d);
            high = -1;
        }
    }
    // An odd last digit is taken as the high half of a byte with 0 below it: <414> gives the bytes
    // 0x41 and 0x40.
    if (high >= 0)
        out += char(high << 4);
    if (pos < s.size())
        ++pos;
    return out;
}

QByteArray ReadName(QByteArrayView s, qsizetype &pos)
{
    // pos is at "/".
    QByteArray out;
    ++pos;
    while (pos < s.size() && !IsWhite(s[pos]) && !IsDelim(s[pos])) {
        // A#20B becomes "A B". The decoded byte is not tested as a delimiter, so a name can hold a
        // slash this way; a # without two hex digits after it stays as it is.
        if (s[pos] == '#' && pos + 2 < s.size() && HexDigit(s[pos + 1]) >= 0 && HexDigit(s[pos + 2]) >= 0) {
            out += char((HexDigit(s[pos + 1]) << 4) | HexDigit(s[pos + 2]));
            pos += 3;
            continue;
        }
        out += s[pos++];
    }
    return out;
}

// A plain integer at pos (no sign, no point), for the "N G R" form; -1 when there is none.
qint64 PlainInteger(QByteArrayView s, qsizetype &pos)
{
    qsizetype p = pos;
    qint64 v = 0;
    // The bound keeps v far from overflow. Digits left over when it stops the loop fail the next
    // test, so an overlong number gives -1. pos moves only on success, which lets callers try this
    // form and fall back.
    while (p < s.size() && s[p] >= '0' && s[p] <= '9' && v < (qint64(1) << 40))
        v = v * 10 + (s[p++] - '0');
    if (p == pos || (p < s.size() && !IsWhite(s[p]) && !IsDelim(s[p])))
        return -1;
    pos = p;
    return v;
}

} // namespace

TPdfValue TPdfValue::MakeNumber(double v)
{
    TPdfValue out;
    out.m_kind = Number;
    // Infinity and NaN become 0, so number values made here are finite.
    out.m_number = std::isfinite(v) ? v : 0;
    return out;
}

TPdfValue TPdfValue::MakeBytes(TKind kind, QByteArray bytes)
{
    TPdfValue out;
    out.m_kind = kind;
    out.m_bytes = std::move(bytes);
    return out;
}

TPdfValue TPdfValue::MakeRef(int number)
{
    TPdfValue out;
    out.m_kind = Ref;
    out.m_number = number;
    return out;
}

const TPdfValue &TPdfValue::At(int i) const
{
    return i >= 0 && i < Size() ? m_items[size_t(i)] : NullValue();
}

const TPdfValue &TPdfValue::Get(QByteArrayView key) const
{
    for (const auto &e : m_entries)
        if (e.first == key)
            return e.second;
    return NullValue();
}

bool TPdfValue::Has(QByteArrayView key) const
{
    for (const auto &e : m_entries)
        if (e.first == key)
            return true;
    return false;
}

namespace pdf {

// Reads one value and moves pos past it; pos advances by at least one character unless the text
// has ended, which the loops below rely on to finish. A null result can mean the word null, an
// unknown word, a stray delimiter or the end of the text.
TPdfValue ParseValue(QByteArrayView s, qsizetype &pos, int depth)
{
    SkipWhite(s, pos);
    if (pos >= s.size())
        return {};
    if (depth > kMaxValueDepth) {
        ++pos; // nested too deep: passed over a character at a time, never recursed into
        return {};
    }
    const char c = s[pos];
    if (c == '(')
        return TPdfValue::MakeBytes(TPdfValue::String, ReadLiteral(s, pos));
    if (c == '<' && pos + 1 < s.size() && s[pos + 1] == '<') {
        pos += 2;
        TPdfValue dict;
        dict.SetKind(TPdfValue::Dict);
        int count = 0;
        while (true) {
            SkipWhite(s, pos);
            if (pos >= s.size())
                break;
            if (s[pos] == '>') {
                // A single > also closes the dictionary. <</A>> needs this: the value of A takes
                // the first > as a stray delimiter, leaving one to end the dictionary with A as
                // null.
                pos += (pos + 1 < s.size() && s[pos + 1] == '>') ? 2 : 1;
                break;
            }
            if (s[pos] != '/') {
                // Garbage where a key should be: skip one token.
                const qsizetype before = pos;
                (void)ParseValue(s, pos, depth + 1);
                if (pos == before)
                    ++pos;
                continue;
            }
            QByteArray key = ReadName(s, pos);
            if (++count > kMaxItems)
                return dict;
            TPdfValue v = ParseValue(s, pos, depth + 1);
            dict.Insert(std::move(key), std::move(v));
        }
        return dict;
    }
    if (c == '<')
        return TPdfValue::MakeBytes(TPdfValue::String, ReadHex(s, pos));
    if (c == '[') {
        ++pos;
        TPdfValue array;
        array.SetKind(TPdfValue::Array);
        int count = 0;
        while (true) {
            SkipWhite(s, pos);
            if (pos >= s.size())
                break;
            if (s[pos] == ']') {
                ++pos;
                break;
            }
            if (++count > kMaxItems)
                return array;
            const qsizetype before = pos;
            TPdfValue v = ParseValue(s, pos, depth + 1);
            if (pos == before) {
                ++pos;
                continue;
            }
            // Nulls are appended too, so later elements keep their index: [1 null 2] has 2 at
            // index 2.
            array.Append(std::move(v));
        }
        return array;
    }
    if (c == '/')
        return TPdfValue::MakeBytes(TPdfValue::Name, ReadName(s, pos));
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        // "N G R" is a reference.
        {
            // Tried on copies of pos, so a failed match leaves the text to be read as a number.
            // The R must end its word: "12 0 R" is a reference to 12, while "12 0 RG" yields the
            // number 12 first.
            qsizetype p = pos;
            const qint64 n = PlainInteger(s, p);
            if (n >= 0) {
                qsizetype q = p;
                SkipWhite(s, q);
                const qint64 g = PlainInteger(s, q);
                if (g >= 0) {
                    SkipWhite(s, q);
                    if (q < s.size() && s[q] == 'R' &&
                        (q + 1 >= s.size() || IsWhite(s[q + 1]) || IsDelim(s[q + 1]))) {
                        pos = q + 1;
                        // A number of 0 or beyond the range gives null, but the whole reference is
                        // still consumed. The generation is only checked for form, then dropped.
                        return n > 0 && n < (qint64(1) << 30) ? TPdfValue::MakeRef(int(n)) : TPdfValue();
                    }
                }
            }
        }
        // The whole word is consumed whatever part of it makes the number, so its tail is not read
        // as another value.
        qsizetype e = pos + 1;
        while (e < s.size() && !IsWhite(s[e]) && !IsDelim(s[e]))
            ++e;
        const double v = LeadingNumber(s.sliced(pos, e - pos));
        pos = e;
        return TPdfValue::MakeNumber(v);
    }
    // A keyword: true, false, null, or an operator that ends the value.
    qsizetype e = pos;
    while (e < s.size() && !IsWhite(s[e]) && !IsDelim(s[e]))
        ++e;
    if (e == pos) {
        ++pos; // a stray delimiter
        return {};
    }
    const QByteArrayView word = s.sliced(pos, e - pos);
    pos = e;
    if (word == "true" || word == "false") {
        TPdfValue b = TPdfValue::MakeNumber(word == "true" ? 1 : 0);
        b.SetKind(TPdfValue::Bool);
        return b;
    }
    return {};
}

// The header is optional: unless two integers and "obj" are found, parsing starts at the
// beginning. Only the first value is read, so the bytes of a stream after its dictionary are not
// parsed.
TPdfValue ParseObjectText(QByteArrayView text)
{
    qsizetype pos = 0;
    SkipWhite(text, pos);
    // "N G obj" header.
    {
        qsizetype p = pos;
        if (PlainInteger(text, p) >= 0) {
            SkipWhite(text, p);
            if (PlainInteger(text, p) >= 0) {
                SkipWhite(text, p);
                if (text.sliced(p).startsWith("obj"))
                    pos = p + 3;
            }
        }
    }
    return ParseValue(text, pos);
}

QString TextString(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFE\xFF")) {
        QString out;
        // Two bytes make one UTF-16 unit, high byte first: 00 41 is A. An odd byte at the end is
        // dropped.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out.append(QChar(char16_t((uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]))));
        return out;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // PDFDocEncoding: Latin-1 with its own rows 0x18-0x1F and 0x80-0xA0.
    static const char16_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    // Indexed by byte minus 0x80; 0xA0 gives 32, the last of the 33 entries.
    static const char16_t high[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                      0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                      0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                      0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        if (b >= 0x18 && b <= 0x1F)
            out.append(QChar(low[b - 0x18]));
        else if (b >= 0x80 && b <= 0xA0)
            out.append(QChar(high[b - 0x80]));
        else
            out.append(QChar(char16_t(b)));
    }
    return out;
}

} // namespace pdf

TPdfValue TPdfResolver::Object(int number)
{
    if (!m_source || number <= 0)
        return {};
    // Charged before the fetch and on each call, repeats included, so references leading back to
    // the same objects still use up the budget.
    TScanBudgetScope::ChargeEntry();
    const QByteArray text = m_source->FetchObject(number);
    if (text.isEmpty())
        return {};
    // The value up to its stream, if it has one.
    return ParseObjectText(text);
}

TPdfValue TPdfResolver::Resolve(const TPdfValue &v)
{
    TPdfValue cur = v;
    // The hop limit ends reference cycles: an object that is only a reference to itself is fetched
    // eight times and then gives null. Callers therefore never get a reference back.
    for (int hop = 0; cur.IsRef() && hop < kMaxReferenceHops; ++hop)
        cur = Object(cur.RefNumber());
    return cur.IsRef() ? TPdfValue() : cur;
}

QByteArray TPdfResolver::Stream(int number)
{
    if (!m_source || number <= 0)
        return {};
    const QByteArray text = m_source->FetchObject(number);
    // A cheap test that spares decoding for objects without the word anywhere in their text.
    if (IndexOfNoCase(text, "stream") < 0)
        return {};
    try {
        return m_source->DecodeObjectStream(text, number);
    } catch (const EBudgetExceeded &) {
        throw;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace qv
