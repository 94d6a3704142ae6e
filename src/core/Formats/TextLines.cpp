#include "core/Formats/TextLines.h"

#include "core/Common/StreamRead.h"
#include "core/Scan/ScanBudget.h"
#include "platform/TextCodec.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

// The first index in [from, to) whose unit is a, b or c, or -1.
qsizetype FindAnyOfThree(const char16_t *p, qsizetype from, qsizetype to, char16_t a, char16_t b, char16_t c)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= to; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb)),
                                       _mm_cmpeq_epi16(x, vc));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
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
    m_text.clear();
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
    m_text = std::move(text);
    m_ends = std::move(ends);
}

QStringView TTextLines::line(qsizetype i) const
{
    const qsizetype begin = i == 0 ? 0 : m_ends[i - 1] + 2;
    return QStringView(m_text).sliced(begin, m_ends[i] - begin);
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

} // namespace qv
