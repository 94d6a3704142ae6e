/*
 * Carries file names from bytes to QString and back without loss, and renders text for a terminal.
 * Decoding walks the bytes one UTF-8 sequence at a time and turns a byte that fits none into a
 * lone low surrogate; encoding reverses both steps, so decoded bytes come back as they were. The
 * two must agree on the range U+DC80 to U+DCFF.
 */
#include "platform/FileNames.h"

namespace qv {

namespace {

// The length of the valid UTF-8 sequence at p (n bytes left) and its code point; 0 when the
// bytes there are not one (overlong forms, encoded surrogates and values above U+10FFFF are not).
int Utf8Sequence(const unsigned char *p, qsizetype n, char32_t &cp)
{
    // At least one byte must be left, since this read comes before n is checked.
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        // min is the smallest code point that needs this length: C0 80 decodes to 0, which is
        // below 0x80 and so is refused as overlong.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsEscapedByte(char16_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}

} // namespace

QString DecodeFileName(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
            // ASCII bytes decode by themselves, so a byte that ends up here is 0x80 or above: 0xFF
            // becomes U+DCFF.
            out.append(QChar(char16_t(0xDC00 + p[i])));
            // One byte is skipped, not the whole failed sequence: in C3 41 the C3 is escaped and
            // the 41 still reads as A.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits give U+D83D and its lower ten
            // U+DE00.
            out.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
            out.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

QByteArray EncodeFileName(QStringView name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        char32_t cp = u;
        if (IsEscapedByte(u)) {
            out.append(char(u - 0xDC00));
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(u, name[i + 1].unicode());
            // The low half is consumed with its partner, which keeps one that lies in U+DC80 to
            // U+DCFF from being taken for an escaped byte.
            ++i;
        } else if (QChar::isSurrogate(u)) {
            cp = 0xFFFD; // half a pair that stands for no byte
        }
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

QString EscapeForTerminal(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        switch (u) {
        // Doubling the backslash keeps a name that really contains \n as two characters apart from
        // one with a line break.
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        if (IsEscapedByte(u)) {
            out += QStringLiteral("\\x%1").arg(int(u - 0xDC00), 2, 16, QLatin1Char('0'));
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            // DEL and the C1 controls count as well as those below the space: ESC comes out as
            // \x1b, U+009B as \x9b.
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                   (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029 ||
                   (QChar::isSurrogate(u) &&
                    !(QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) &&
                    !(QChar::isLowSurrogate(u) && i > 0 && text[i - 1].isHighSurrogate()))) {
            out += QStringLiteral("\\u{%1}").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += QChar(u);
        }
    }
    return out;
}

} // namespace qv
