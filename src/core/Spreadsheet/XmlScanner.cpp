/*
 * Splits a byte stream into XML start, end and text tokens while holding a sliding window of it in
 * m_buf. Next() picks the kind of markup at m_pos, and Fill() appends a block whenever a token
 * runs past the buffered bytes. Names, attributes and text are views, mostly into m_buf, so a
 * caller must use or copy them before calling Next() again. Entities stay undecoded until
 * AppendText() or AppendAttribute() turns a view into a QString. End tags are not matched against
 * start tags, and input that stops early simply ends the tokens.
 */
#include "core/Spreadsheet/XmlScanner.h"

#include "core/Spreadsheet/Workbook.h"

#include <QIODevice>

namespace qv {

namespace {

constexpr qint64 kBlockBytes = 64 * 1024;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Elements and attributes are matched by local name whatever prefix the producer chose: "x:row"
// gives "row", and "row" stays as it is.
QByteArrayView WithoutPrefix(QByteArrayView name)
{
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// The character an entity or character reference between '&' and ';' stands for; false for an
// unknown one.
bool EntityText(QByteArrayView entity, QString &out)
{
    if (entity == "lt")
        out += QLatin1Char('<');
    else if (entity == "gt")
        out += QLatin1Char('>');
    else if (entity == "amp")
        out += QLatin1Char('&');
    else if (entity == "quot")
        out += QLatin1Char('"');
    else if (entity == "apos")
        out += QLatin1Char('\'');
    else if (entity.size() >= 2 && entity[0] == '#') {
        // toUInt clears ok for empty digits, so "#x" fails, while "#65" and "#x41" both give 'A'.
        bool ok = false;
        const uint code = entity[1] == 'x' || entity[1] == 'X' ? entity.sliced(2).toUInt(&ok, 16)
                                                               : entity.sliced(1).toUInt(&ok, 10);
        // Zero, surrogate halves and values beyond Unicode are refused, so fromUcs4 below gets a
        // real character.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        const char32_t c = code;
        // Appended directly, so a CR written as "&#13;" escapes the line end conversion of
        // AppendUtf8. Characters above 0xFFFF become a surrogate pair.
        out += QString::fromUcs4(&c, 1);
    } else {
        return false;
    }
    return true;
}

// Text with its line ends as XML reads them: CR LF and a lone CR become LF.
void AppendUtf8(QString &out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    bool ascii = true;
    for (char c : bytes) {
        // A CR counts as non-ASCII here because it too needs the slower path below.
        if (uchar(c) >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Most values are digits: no conversion needed.
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    if (!bytes.contains('\r')) {
        out += QString::fromUtf8(bytes);
        return;
    }
    QString text = QString::fromUtf8(bytes);
    // The pair goes first; replacing lone CRs first would turn each CR LF into two LFs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out += text;
}

} // namespace

TXmlScanner::TXmlScanner(QIODevice &device) : m_device(device) {}

// Appends a block behind the unread bytes and leaves m_pos alone. The buffer may be reallocated,
// so views and pointers into it must be taken again afterwards. A read error counts as the end of
// the input, and m_eof makes that final.
bool TXmlScanner::Fill()
{
    if (m_eof)
        return false;
    if (!m_utf16 && m_started) {
        // Straight into the buffer.
        const qsizetype old = m_buf.size();
        m_buf.resize(old + kBlockBytes);
        const qint64 n = m_device.read(m_buf.data() + old, kBlockBytes);
        // Cuts the buffer back to what was really read; a failed read, with n below zero, leaves
        // the old content unchanged.
        m_buf.truncate(old + qMax<qint64>(n, 0));
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        return true;
    }
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    const qint64 n = m_device.read(block.data(), kBlockBytes);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    block.truncate(n);
    // A byte order mark can only stand at the very start, so the first block takes this path even
    // for UTF-8.
    if (!m_started) {
        m_started = true;
        if (block.startsWith("\xFF\xFE") || block.startsWith("\xFE\xFF")) {
            m_utf16 = true;
            m_decoder = QStringDecoder(block.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE);
        } else if (block.startsWith("\xEF\xBB\xBF")) {
            block.remove(0, 3);
        }
    }
    // Everything after this point sees UTF-8. The decoder keeps its state between calls, so a
    // character split between two blocks is still decoded whole.
    if (m_utf16)
        m_buf += QString(m_decoder.decode(block)).toUtf8();
    else
        m_buf += block;
    return true;
}

// Drops the consumed bytes so that the buffer does not grow with the part. Offsets counted from
// m_pos stay right; absolute indexes into m_buf do not.
void TXmlScanner::Compact()
{
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
}

// Moves m_pos behind the terminator, or to the end of the input if it never comes. For "-->" the
// last two bytes are kept before each refill, so "--" at the end of one block still joins ">" in
// the next.
void TXmlScanner::SkipPast(QByteArrayView terminator)
{
    for (;;) {
        const qsizetype at = m_buf.indexOf(terminator, m_pos);
        if (at >= 0) {
            m_pos = at + terminator.size();
            return;
        }
        // Keep what could be the start of the terminator.
        m_pos = qMax(m_pos, m_buf.size() - (terminator.size() - 1));
        Compact();
        if (!Fill()) {
            m_pos = m_buf.size();
            return;
        }
    }
}

// Scans the tag's attributes anew on each call and returns the first whose local name fits, so
// "r:id" is found as "id". The value still holds its entities; pass it to AppendAttribute() for
// text. A missing attribute, or markup that breaks off before the match, gives a null view,
// whereas an empty value is empty but not null.
QByteArrayView TXmlScanner::Attribute(const char *localName) const
{
    const QByteArrayView a = m_attrs;
    qsizetype i = 0;
    while (i < a.size()) {
        while (i < a.size() && IsSpace(a[i]))
            ++i;
        const qsizetype nameStart = i;
        while (i < a.size() && a[i] != '=' && !IsSpace(a[i]))
            ++i;
        const QByteArrayView name = a.sliced(nameStart, i - nameStart);
        while (i < a.size() && IsSpace(a[i]))
            ++i;
        if (i >= a.size() || a[i] != '=')
            return {};
        ++i;
        while (i < a.size() && IsSpace(a[i]))
            ++i;
        if (i >= a.size() || (a[i] != '"' && a[i] != '\''))
            return {};
        const char quote = a[i++];
        const qsizetype valueStart = i;
        while (i < a.size() && a[i] != quote)
            ++i;
        const QByteArrayView value = a.sliced(valueStart, i - valueStart);
        ++i;
        if (WithoutPrefix(name) == QByteArrayView(localName))
            return value;
    }
    return {};
}

void TXmlScanner::AppendText(QString &out) const
{
    AppendDecoded(m_text, m_rawText, out);
}

void TXmlScanner::AppendAttribute(QByteArrayView value, QString &out)
{
    AppendDecoded(value, false, out);
}

// Copies the stretches between references and decodes each reference: "a&lt;b" is appended as "a",
// "<" and "b". Raw text comes from CDATA, where '&' has no special meaning.
void TXmlScanner::AppendDecoded(QByteArrayView t, bool raw, QString &out)
{
    if (raw || !t.contains('&')) {
        AppendUtf8(out, t);
        return;
    }
    qsizetype i = 0;
    while (i < t.size()) {
        const qsizetype amp = t.indexOf('&', i);
        if (amp < 0) {
            AppendUtf8(out, t.sliced(i));
            return;
        }
        AppendUtf8(out, t.sliced(i, amp - i));
        const qsizetype semi = t.indexOf(';', amp);
        // The limit of 12 keeps a stray '&' from pairing with a distant ';', yet leaves room for
        // the longest code point, "&#x10FFFF;". Whatever is not recognised stays as written: only
        // the '&' is consumed and the scan goes on behind it.
        if (semi > amp && semi - amp <= 12 && EntityText(t.sliced(amp + 1, semi - amp - 1), out)) {
            i = semi + 1;
        } else {
            out += QLatin1Char('&');
            i = amp + 1;
        }
    }
}

TXmlScanner::TToken TXmlScanner::ReadTag()
{
    // The tag runs to the first '>' outside quotes; m_pos is at its '<'.
    qsizetype i = 1;
    // Both the quote state and i survive a refill; i counts from m_pos, so the scan resumes where
    // it stopped instead of starting over.
    char quote = 0;
    for (;;) {
        const qsizetype size = m_buf.size() - m_pos;
        const char *p = m_buf.constData() + m_pos;
        while (i < size) {
            const char c = p[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++i;
        }
        if (i < size)
            break;
        // Checked before reading more, so a tag that never closes cannot draw the whole part into
        // memory.
        if (size > kMaxTagBytes)
            throw EWorkbookError(QStringLiteral("A tag of more than %1 bytes").arg(kMaxTagBytes));
        Compact();
        if (!Fill()) {
            // A tag cut off by the end of the part: the part ends here.
            m_pos = m_buf.size();
            return tkEnd;
        }
    }
    // Views are taken only now, after the last refill. For <c r="A1"/> i is 10, the tag is c
    // r="A1"/, the name c, and the attributes are left as r="A1" once the slash is chopped.
    const QByteArrayView tag = QByteArrayView(m_buf).sliced(m_pos + 1, i - 1);
    m_pos += i + 1;
    const bool end = !tag.isEmpty() && tag[0] == '/';
    const QByteArrayView body = end ? tag.sliced(1) : tag;
    qsizetype n = 0;
    while (n < body.size() && !IsSpace(body[n]) && body[n] != '/')
        ++n;
    m_name = WithoutPrefix(body.first(n));
    if (end) {
        m_attrs = {};
        return tkEndElement;
    }
    QByteArrayView attrs = body.sliced(n);
    const bool selfClosing = attrs.endsWith('/') || (n == body.size() && body.endsWith('/'));
    if (attrs.endsWith('/'))
        attrs.chop(1);
    m_attrs = attrs;
    // A self-closing tag is reported as a start and, on the next call, an end, so callers treat
    // <v/> like <v></v>.
    if (selfClosing) {
        m_pendingEnd = true;
        m_pendingName = m_name.toByteArray();
    }
    return tkStartElement;
}

// Comments, processing instructions and document type declarations are passed over without a
// token. One element's text may arrive as several tkText tokens, so callers must append rather
// than assign.
TXmlScanner::TToken TXmlScanner::Next()
{
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_name = m_pendingName;
        m_attrs = {};
        return tkEndElement;
    }
    for (;;) {
        if (m_pos >= m_buf.size()) {
            m_buf.truncate(0); // the memory is kept for the next block
            m_pos = 0;
            if (!Fill())
                return tkEnd;
        }
        if (m_buf[m_pos] != '<') {
            // Text up to the next tag. Text longer than a tag may be is handed out in pieces,
            // cut neither inside an entity nor inside a UTF-8 sequence.
            qsizetype lt = m_buf.indexOf('<', m_pos);
            while (lt < 0 && m_buf.size() - m_pos < kMaxTagBytes) {
                Compact();
                if (!Fill())
                    break;
                lt = m_buf.indexOf('<', m_pos);
            }
            qsizetype end = lt < 0 ? m_buf.size() : lt;
            if (lt < 0 && !m_eof) {
                const qsizetype amp = m_buf.lastIndexOf('&', end - 1);
                // An '&' without its ';' yet is left for the next piece: "x &am" is handed out as
                // "x ", and "&am" waits for the rest.
                if (amp >= m_pos && m_buf.indexOf(';', amp) < 0)
                    end = amp;
                while (end > m_pos && end < m_buf.size() && (uchar(m_buf[end]) & 0xC0) == 0x80)
                    --end;
                // If nothing would remain before the cut, the whole buffer is taken, so each text
                // token makes progress.
                if (end <= m_pos)
                    end = m_buf.size();
            }
            m_text = QByteArrayView(m_buf).sliced(m_pos, end - m_pos);
            m_rawText = false;
            m_pos = end;
            return tkText;
        }
        // Enough to tell the kind of markup.
        while (m_buf.size() - m_pos < 9 && !m_eof) {
            Compact();
            Fill();
        }
        // Nine bytes is the length of "<![CDATA[", the longest opening tested; fewer remain only
        // at the end of the input. The bare "<!" must be tested last because comments and CDATA
        // begin with it too.
        const QByteArrayView rest = QByteArrayView(m_buf).sliced(m_pos);
        if (rest.startsWith("<!--")) {
            // Stepping over the opening keeps its own dashes from serving as the closing ones in
            // "<!-->".
            m_pos += 4;
            SkipPast("-->");
        } else if (rest.startsWith("<?")) {
            SkipPast("?>");
        } else if (rest.startsWith("<![CDATA[")) {
            m_pos += 9;
            qsizetype close = m_buf.indexOf("]]>", m_pos);
            while (close < 0) {
                // A CDATA section is handed out as one token and so must fit in the buffer whole;
                // this bounds it. One cut off by the end of the input yields the text up to there.
                if (m_buf.size() - m_pos > kMaxTagBytes)
                    throw EWorkbookError(
                        QStringLiteral("A CDATA section of more than %1 bytes").arg(kMaxTagBytes));
                Compact();
                if (!Fill())
                    break;
                close = m_buf.indexOf("]]>", m_pos);
            }
            const qsizetype end = close < 0 ? m_buf.size() : close;
            m_text = QByteArrayView(m_buf).sliced(m_pos, end - m_pos);
            m_rawText = true;
            m_pos = close < 0 ? end : close + 3;
            return tkText;
        } else if (rest.startsWith("<!")) {
            // A document type declaration, with an internal subset in brackets or without.
            const qsizetype gt = m_buf.indexOf('>', m_pos);
            const qsizetype bracket = m_buf.indexOf('[', m_pos);
            // In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' belongs to the subset, so the search
            // for the closing one starts after ']'. Entities declared there are not kept, and
            // references to them stay as written.
            if (bracket >= 0 && (gt < 0 || bracket < gt)) {
                m_pos = bracket + 1;
                SkipPast("]");
            }
            SkipPast(">");
        } else {
            return ReadTag();
        }
    }
}

} // namespace qv
