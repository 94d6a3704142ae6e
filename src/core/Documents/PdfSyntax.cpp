#include "core/Documents/PdfSyntax.h"

#include <cstring>

namespace qv::pdf {

QByteArray LowerAscii(QByteArrayView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = LowerAscii(text[i]);
    return out;
}

qsizetype IndexOfNoCase(QByteArrayView text, QByteArrayView lowerNeedle, qsizetype from)
{
    const qsizetype n = lowerNeedle.size();
    if (from < 0)
        from = 0;
    if (n == 0)
        return from <= text.size() ? from : -1;
    const char first = lowerNeedle[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - 32) : first;
    const char *base = text.data();
    const qsizetype last = text.size() - n;
    for (qsizetype i = from; i <= last;) {
        // Jump to the next place where the first byte matches in either case.
        const char *p1 = static_cast<const char *>(std::memchr(base + i, first, size_t(last - i + 1)));
        const char *p2 =
            firstUpper == first
                ? nullptr
                : static_cast<const char *>(std::memchr(base + i, firstUpper, size_t(last - i + 1)));
        const char *p = p1 && p2 ? (p1 < p2 ? p1 : p2) : (p1 ? p1 : p2);
        if (!p)
            return -1;
        i = p - base;
        qsizetype k = 1;
        while (k < n && LowerAscii(base[i + k]) == lowerNeedle[k])
            ++k;
        if (k == n)
            return i;
        ++i;
    }
    return -1;
}

QByteArray Trimmed(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsWhite(text[b]))
        ++b;
    while (e > b && IsWhite(text[e - 1]))
        --e;
    return text.sliced(b, e - b).toByteArray();
}

namespace {

QByteArray ValueFrom(QByteArrayView text, qsizetype p)
{
    while (p < text.size() && (IsBlank(text[p]) || text[p] == '0' || text[p] == '['))
        ++p;
    if (p >= text.size())
        return {};
    const qsizetype start = p;
    int depth = text[p] == '(' ? 1 : 0;
    ++p;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (depth > 0) {
            if (c == '\\')
                ++p;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        if (c == '(') {
            depth = 1;
            continue;
        }
        if (IsBlank(c) || c == '/' || c == ']')
            break;
        if ((c == '<' || c == '>') && p + 1 < text.size() && text[p + 1] == c)
            break;
    }
    return text.sliced(start, p - start).toByteArray();
}

} // namespace

QByteArray ValueOf(QByteArrayView text, QByteArrayView lowerKey)
{
    qsizetype at = IndexOfNoCase(text, lowerKey);
    while (at >= 0) {
        QByteArray value = ValueFrom(text, at + lowerKey.size());
        if (LowerAscii(value) != "/group")
            return value;
        at = IndexOfNoCase(text, lowerKey, at + lowerKey.size());
    }
    return {};
}

bool HasKey(QByteArrayView text, QByteArrayView lowerKey)
{
    return IndexOfNoCase(text, lowerKey) >= 0;
}

QByteArray ListOf(QByteArrayView lowerText, QByteArrayView lowerKey)
{
    const qsizetype at = lowerText.indexOf(lowerKey);
    if (at < 0)
        return {};
    const qsizetype from = at + lowerKey.size();
    const qsizetype slash = lowerText.indexOf('/', from);
    const qsizetype close = lowerText.indexOf(">>", from);
    qsizetype end;
    if (slash >= 0 && (close < 0 || slash < close))
        end = slash;
    else
        end = close >= 0 ? close : lowerText.size();
    const qsizetype open = lowerText.indexOf('[', from);
    if (open >= 0 && open < end) {
        qsizetype shut = lowerText.indexOf(']', open + 1);
        if (shut < 0)
            shut = lowerText.size();
        return lowerText.sliced(open + 1, shut - open - 1).toByteArray();
    }
    return lowerText.sliced(from, end - from).toByteArray();
}

std::optional<TReference> FirstReference(QByteArrayView text)
{
    // "N G R": the earliest such group before any "/" (generation 0, 1 or 2, either case of R).
    qsizetype limit = text.indexOf('/');
    if (limit < 0)
        limit = text.size();
    for (qsizetype i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != ' ' || text[i + 1] < '0' || text[i + 1] > '2' || text[i + 2] != ' ' ||
            (text[i + 3] != 'r' && text[i + 3] != 'R'))
            continue;
        if (i + 3 >= limit)
            break;
        qsizetype b = i;
        while (b > 0 && text[b - 1] >= '0' && text[b - 1] <= '9')
            --b;
        if (b == i || i - b > 9)
            continue;
        int n = 0;
        for (qsizetype k = b; k < i; ++k)
            n = n * 10 + (text[k] - '0');
        return TReference{n, i + 4};
    }
    return std::nullopt;
}

namespace {

constexpr QByteArrayView kSectionEnds[] = {"%%", "startxref", "trailer", "endobj"};

QByteArray ValueFromKeyword(QByteArrayView text, qsizetype from)
{
    while (from < text.size() && IsBlank(text[from]))
        ++from;
    qsizetype end = text.size();
    for (QByteArrayView name : kSectionEnds) {
        const qsizetype at = IndexOfNoCase(text, name, from);
        if (at >= 0 && at < end)
            end = at;
    }
    while (end > from && IsBlank(text[end - 1]))
        --end;
    return text.sliced(from, end - from).toByteArray();
}

} // namespace

QByteArray ValueAfterKeyword(QByteArrayView text, QByteArrayView lowerKeyword)
{
    const qsizetype at = IndexOfNoCase(text, lowerKeyword);
    if (at < 0)
        return {};
    return ValueFromKeyword(text, at + lowerKeyword.size());
}

QByteArray ValueAfterLastStartXRef(QByteArrayView lowerText)
{
    qsizetype at = lowerText.lastIndexOf("startxref");
    while (at > 0 && lowerText[at - 1] != '\n' && lowerText[at - 1] != '\r')
        at = lowerText.lastIndexOf("startxref", at - 1);
    if (at < 0)
        return {};
    return ValueFromKeyword(lowerText, at + 9);
}

std::optional<qint64> ToInteger(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    qsizetype e = text.size();
    while (e > i && IsBlank(text[e - 1]))
        --e;
    bool negative = false;
    if (i < e && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= e || e - i > 18)
        return std::nullopt;
    qint64 v = 0;
    for (; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

double LeadingNumber(QByteArrayView text, bool *ok)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double v = 0, scale = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0)
                v = v * 10 + (c - '0');
            else {
                v += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0)
            scale = 0.1;
        else
            break;
    }
    if (ok)
        *ok = digits;
    return negative ? -v : v;
}

QByteArray DictionaryAt(QByteArrayView text, qsizetype from)
{
    int depth = 0;
    for (qsizetype p = from; p + 1 < text.size(); ++p) {
        if (text[p] == '<' && text[p + 1] == '<') {
            ++depth;
            ++p;
        } else if (text[p] == '>' && text[p + 1] == '>') {
            ++p;
            if (--depth == 0)
                return text.sliced(from, p + 1 - from).toByteArray();
        } else if (text[p] == '(') {
            // Strings may hold unbalanced angle brackets.
            int d = 1;
            for (++p; p < text.size() && d > 0; ++p) {
                if (text[p] == '\\')
                    ++p;
                else if (text[p] == '(')
                    ++d;
                else if (text[p] == ')')
                    --d;
            }
            --p;
        }
    }
    return text.sliced(from).toByteArray();
}


QByteArray HexToBytes(QByteArrayView hex)
{
    QByteArray out;
    out.reserve(hex.size() / 2 + 1);
    int high = -1;
    for (char c : hex) {
        const int d = HexDigit(c);
        if (d < 0)
            continue;
        if (high < 0)
            high = d;
        else {
            out.append(char(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        out.append(char(high * 16));
    return out;
}

QByteArray UnescapeLiteral(QByteArrayView in)
{
    return UnescapeLiteral(in, [](int code) { return QByteArray(1, char(code)); });
}

QByteArray UnescapeLiteral(QByteArrayView in, const std::function<QByteArray(int)> &octal)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\\' || i + 1 >= in.size()) {
            out.append(c);
            continue;
        }
        const char e = in[++i];
        switch (e) {
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case '\r':
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            break;
        case '\n':
            break;
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int k = 0; k < 2 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7'; ++k)
                    v = v * 8 + (in[++i] - '0');
                out += octal(v & 0xFF);
            } else
                out.append(e);
        }
    }
    return out;
}

} // namespace qv::pdf

namespace qv::pdf {

qsizetype IndexOfName(QByteArrayView text, QByteArrayView lowerKey, qsizetype from)
{
    for (qsizetype at = IndexOfNoCase(text, lowerKey, from); at >= 0;
         at = IndexOfNoCase(text, lowerKey, at + 1)) {
        const qsizetype e = at + lowerKey.size();
        if (e >= text.size())
            return at;
        const char c = text[e];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return at;
    }
    return -1;
}

QByteArray ValueOfName(QByteArrayView text, QByteArrayView lowerKey)
{
    const qsizetype at = IndexOfName(text, lowerKey);
    if (at < 0)
        return {};
    return ValueOf(text.sliced(at), lowerKey);
}

QByteArray StringValue(QByteArrayView v)
{
    if (v.startsWith('(')) {
        int depth = 0;
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v[i] == '\\')
                ++i;
            else if (v[i] == '(')
                ++depth;
            else if (v[i] == ')' && --depth == 0)
                return UnescapeLiteral(v.sliced(1, i - 1));
        }
        return UnescapeLiteral(v.sliced(1));
    }
    if (v.startsWith('<')) {
        qsizetype e = v.indexOf('>');
        return HexToBytes(v.sliced(1, (e < 0 ? v.size() : e) - 1));
    }
    return v.toByteArray();
}

} // namespace qv::pdf
