#include "core/Formats/TextLines.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/WorkerBuffers.h"
#include "platform/CodePage.h"
#include "platform/TextCodec.h"

#include <QIODevice>
#include <QStringDecoder>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

// A converter kept by a worker costs no buffer worth counting and needs no emptying.
static qint64 BufferBytes(const TCodePageDecoder &)
{
    return 0;
}
static void EmptyForReuse(TCodePageDecoder &) {}

namespace {

// The first index in [from, to) whose unit is a, b or c, or -1.
qsizetype FindAnyOfThree(const char16_t *p, qsizetype from, qsizetype to, char16_t a, char16_t b, char16_t c)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    // Eight units at a time, and only while all eight lie before the end; the plain loop below
    // takes the rest.
    for (; i + 8 <= to; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb)),
                                       _mm_cmpeq_epi16(x, vc));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
        // The mask has two bits per unit, hence the division: a first match at unit 3 sets bits 6
        // and 7, and 6 / 2 = 3.
        if (mask)
            return i + __builtin_ctz(mask) / 2;
    }
#endif
    for (; i < to; ++i)
        if (p[i] == a || p[i] == b || p[i] == c)
            return i;
    return -1;
}

} // namespace

void TTextLines::clear()
{
    m_text.resize(0); // the buffer stays for what comes next (the next block of a long text)
    m_ends.clear();
    m_stories.clear();
}

void TTextLines::beginStory(const QString &Name)
{
    // A story that got no lines gives way to the next one.
    if (!m_stories.empty() && m_stories.back().FirstLine == count())
        m_stories.pop_back();
    m_stories.push_back(TStory{count(), Name});
}

QStringList TTextLines::shownLines() const
{
    QStringList out;
    out.reserve(count() + qsizetype(m_stories.size()));
    std::size_t next = 0;
    for (qsizetype i = 0; i < count(); ++i) {
        for (; next < m_stories.size() && m_stories[next].FirstLine <= i; ++next)
            if (m_stories[next].FirstLine == i && (next + 1 == m_stories.size() || m_stories[next + 1].FirstLine > i))
                out.append(QStringLiteral("==> %1 <==").arg(m_stories[next].Name));
        out.append(line(i).toString());
    }
    return out;
}

void TTextLines::add(QStringView line)
{
    // The file's text is held until it has been scanned: charged as it grows (two bytes a
    // character, the line's end and its entry in the list of ends).
    TScanBudgetScope::ChargeMemory(2 * (qint64(line.size()) + 2) + qint64(sizeof(qsizetype)));
    m_text.append(line);
    m_ends.push_back(m_text.size());
    m_text.append(QLatin1String("\r\n"));
}

void TTextLines::addText(QStringView text)
{
    m_text.reserve(m_text.size() + text.size() + text.size() / 16 + 2);
    ForEachLineKeepingNul(text, [this](QStringView line) { add(line); });
}

void TTextLines::addText(QString &&text)
{
    // Text that already has CR LF line ends is taken over as it is; anything else is rebuilt
    // line by line.
    if (!m_text.isEmpty()) {
        addText(QStringView(text));
        return;
    }
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; (i = FindAnyOfThree(p, i, n, u'\r', u'\n', u'\n')) >= 0; ++i) {
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') {
            ends.push_back(i);
            ++i;
        } else { // a lone CR or LF
            addText(QStringView(text));
            return;
        }
    }
    if (n > 0 && (ends.empty() || ends.back() != n - 2)) {
        ends.push_back(n);
        text.append(QLatin1String("\r\n"));
    }
    m_text.swap(text);
    m_ends = std::move(ends);
}

void TTextLines::takeText(QString &text)
{
    addText(std::move(text)); // leaves text with the old buffer when it took this one's
    text.resize(0);
}

QStringView TTextLines::line(qsizetype i) const
{
    // Skips the CR LF of the entry before. The index must be below count(), and the view lasts
    // only until the text changes.
    const qsizetype begin = i == 0 ? 0 : m_ends[i - 1] + 2;
    return QStringView(m_text).sliced(begin, m_ends[i] - begin);
}

qint64 TTextLines::heldBytes() const
{
    return qint64(m_text.capacity()) * qint64(sizeof(QChar)) + qint64(m_ends.capacity() * sizeof(qsizetype)) +
           qint64(m_stories.capacity() * sizeof(TStory));
}

QStringList TTextLines::lines() const
{
    QStringList out;
    out.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        out.append(line(i).toString());
    return out;
}

QString ReadStreamAsText(QIODevice &Stream)
{
    return DecodeText(ReadStreamLimited(Stream, kMaxTextStreamBytes));
}

TTextBlockReader::TTextBlockReader(QIODevice &Stream, qint64 BlockBytes)
    : m_stream(Stream), m_blockBytes(BlockBytes > 0 ? BlockBytes : CurrentScanLimits().TextBlockBytes)
{
    if (m_blockBytes <= 0)
        m_blockBytes = kDefaultTextBlockBytes;
    if (!m_stream.isReadable())
        throw EDocumentError(QStringLiteral("Stream is not readable"));
    if (TWorkerBuffers *buffers = TWorkerBuffers::Current()) {
        m_bytes = buffers->Take<QByteArray>();
        if (TCodePageDecoder decoder = buffers->Take<TCodePageDecoder>();
            decoder.codePage() == m_ansi.codePage())
            m_ansi = std::move(decoder);
    }
}

TTextBlockReader::~TTextBlockReader()
{
    if (TWorkerBuffers *buffers = TWorkerBuffers::Current()) {
        buffers->GiveBack(std::move(m_bytes));
        buffers->GiveBack(std::move(m_ansi));
    }
}

bool TTextBlockReader::Fill()
{
    const qsizetype old = m_bytes.size();
    m_bytes.resize(old + qsizetype(m_blockBytes));
    qint64 got = 0;
    // A device may give less than asked before its end (a pipe, a decompressor): read on until
    // the block is full or the stream ends.
    while (got < m_blockBytes) {
        const qint64 n = m_stream.read(m_bytes.data() + old + got, m_blockBytes - got);
        if (n < 0) {
            const QString why = m_stream.errorString();
            throw EDocumentError(why.isEmpty() || why == QLatin1String("Unknown error")
                                     ? QStringLiteral("Read error")
                                     : QStringLiteral("Read error: ") + why);
        }
        if (n == 0)
            break;
        got += n;
    }
    m_bytes.resize(old + qsizetype(got));
    m_end = got < m_blockBytes;
    return got > 0;
}

void TTextBlockReader::Decode(qsizetype Length, QString &Out)
{
    const QByteArrayView body(m_bytes.constData(), Length);
    const auto *src = reinterpret_cast<const unsigned char *>(body.data());
    switch (TextEncoding(m_encoding)) {
    case TextEncoding::Utf8: {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        Out.resize(decoder.requiredSpace(Length));
        const QChar *end = decoder.appendToBuffer(Out.data(), body);
        Out.resize(end - Out.constData());
        break;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const qsizetype n = Length / 2;
        Out.resize(n);
        char16_t *dst = reinterpret_cast<char16_t *>(Out.data());
        const bool le = TextEncoding(m_encoding) == TextEncoding::Utf16LE;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = static_cast<char16_t>(src[2 * i + (le ? 0 : 1)] | (src[2 * i + (le ? 1 : 0)] << 8));
        break;
    }
    case TextEncoding::Ansi:
        m_ansi.decode(body, Out); // one converter for the whole stream, into Out's own buffer
        break;
    }
    m_bytes.remove(0, Length);
}

bool TTextBlockReader::Next(QString &Piece)
{
    Piece.resize(0);
    for (;;) {
        if (!m_end)
            Fill();
        if (m_encoding < 0) {
            if (m_bytes.size() < 3 && !m_end)
                continue; // the byte-order mark may still be on its way
            const BomInfo bom = DetectBom(m_bytes);
            m_encoding = int(bom.encoding);
            m_bytes.remove(0, bom.length);
        }
        const bool wide = TextEncoding(m_encoding) == TextEncoding::Utf16LE ||
                          TextEncoding(m_encoding) == TextEncoding::Utf16BE;
        const qsizetype unit = wide ? 2 : 1;
        const qsizetype low = TextEncoding(m_encoding) == TextEncoding::Utf16BE ? 1 : 0;
        const qsizetype usable = m_bytes.size() / unit * unit;
        if (m_end) {
            if (usable == 0) {
                m_bytes.resize(0); // the buffer stays for the next stream
                return false;
            }
            Decode(usable, Piece);
            m_bytes.resize(0); // an odd trailing byte of UTF-16 is dropped
            return true;
        }
        // Up to the last line break; a CR at the very end waits, its LF may follow. CR and LF
        // never stand inside a character of UTF-8 or of an ANSI code page (their trail bytes
        // are 0x40 and up), nor as the other byte of a UTF-16 unit.
        const char *p = m_bytes.constData();
        qsizetype cut = -1;
        for (qsizetype i = usable - unit; i >= 0; i -= unit) {
            const char c = p[i + low];
            if ((c == '\n' || c == '\r') && (!wide || p[i + 1 - low] == 0)) {
                if (c == '\r' && i + unit == usable)
                    continue;
                cut = i + unit;
                break;
            }
        }
        if (cut > 0) {
            Decode(cut, Piece);
            return true;
        }
        if (m_bytes.size() >= kMaxTextLineBytes) {
            // A line without end: cut where a character cannot be split (UTF-8: before a lead
            // byte).
            qsizetype at = qsizetype(kMaxTextLineBytes) / unit * unit;
            if (TextEncoding(m_encoding) == TextEncoding::Utf8)
                while (at > 0 && (static_cast<unsigned char>(p[at]) & 0xC0) == 0x80)
                    --at;
            Decode(at, Piece);
            return true;
        }
    }
}

} // namespace qv
