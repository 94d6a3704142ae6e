#include "core/Documents/PdfKeywordFinder.h"

#include "core/Documents/PdfSyntax.h"

namespace qv {

TKeywordFinder::TKeywordFinder(QByteArrayView text, QByteArray lowerKeyword, bool caseSensitive)
    : m_text(text), m_keyword(std::move(lowerKeyword)), m_caseSensitive(caseSensitive)
{
}

qsizetype TKeywordFinder::Next(qsizetype from)
{
    const qsizetype size = m_text.size();
    if (from < 0)
        from = 0;
    if (from >= size)
        return -1;
    // A stretch that starts at or before from and reaches it answers at once.
    auto after = m_known.upper_bound(from);
    if (after != m_known.begin()) {
        auto at = std::prev(after);
        if (from <= at->second)
            return at->second < size ? at->second : -1;
    }
    // Search up to the next known stretch: a match that starts before it is the answer
    // (the search runs the keyword's length into it for that); without one, that stretch's
    // answer holds, and the two stretches become one.
    const qsizetype limit = after == m_known.end() ? size : after->first;
    const qsizetype searchEnd = qMin(size, limit + m_keyword.size() - 1);
    const QByteArrayView region = m_text.first(searchEnd);
    qsizetype found =
        m_caseSensitive ? region.indexOf(m_keyword, from) : pdf::IndexOfNoCase(region, m_keyword, from);
    if (found < 0) {
        if (after != m_known.end()) {
            found = after->second;
            m_known.erase(after);
        } else
            found = size;
    }
    m_known[from] = found;
    return found < size ? found : -1;
}

void TOffsetSet::Reset(qsizetype size)
{
    m_size = size;
    m_bits.assign(size_t(size / 64 + 1), 0);
    m_words.assign(m_bits.size() / 64 + 1, 0);
    m_blocks.assign(m_words.size() / 64 + 1, 0);
}

void TOffsetSet::Insert(qsizetype position)
{
    if (position < 0 || position >= m_size)
        return;
    const size_t p = size_t(position);
    m_bits[p / 64] |= quint64(1) << (p % 64);
    m_words[p / 4096] |= quint64(1) << ((p / 64) % 64);
    m_blocks[p / 262144] |= quint64(1) << ((p / 4096) % 64);
}

namespace {

// The first set bit of word at or after bit; -1 when there is none.
int FirstBitFrom(quint64 word, size_t bit)
{
    if (bit >= 64)
        return -1;
    const quint64 masked = word & (~quint64(0) << bit);
    return masked ? __builtin_ctzll(masked) : -1;
}

} // namespace

qsizetype TOffsetSet::NextAbove(qsizetype position) const
{
    const qsizetype from = position < 0 ? 0 : position + 1;
    if (from >= m_size)
        return -1;
    const size_t p = size_t(from);
    const size_t w = p / 64;
    if (int b = FirstBitFrom(m_bits[w], p % 64); b >= 0)
        return qsizetype(w * 64 + size_t(b));
    // The first non-empty word after w: within w's group of words, else in a later group.
    size_t word = SIZE_MAX;
    const size_t w1 = w + 1, g = w1 / 64;
    if (g < m_words.size())
        if (int b = FirstBitFrom(m_words[g], w1 % 64); b >= 0)
            word = g * 64 + size_t(b);
    if (word == SIZE_MAX) {
        const size_t g1 = g + 1;
        for (size_t k = g1 / 64; k < m_blocks.size() && word == SIZE_MAX; ++k) {
            const int b = FirstBitFrom(m_blocks[k], k == g1 / 64 ? g1 % 64 : 0);
            if (b >= 0) {
                const size_t group = k * 64 + size_t(b);
                word = group * 64 + size_t(__builtin_ctzll(m_words[group]));
            }
        }
    }
    if (word == SIZE_MAX)
        return -1;
    return qsizetype(word * 64 + size_t(__builtin_ctzll(m_bits[word])));
}

} // namespace qv
