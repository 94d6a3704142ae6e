/*
 * Turns a list of intervals that may overlap into sorted, disjoint pieces, each tagged with the
 * index of the interval that claimed it, so that Find is one binary search. Build has to run
 * first; until then Find answers -1.
 */
#include "core/Documents/PdfCodeIntervals.h"

#include <algorithm>

namespace qv {

void TCodeIntervals::Build(const std::vector<TInterval> &intervals)
{
    m_pieces.clear();
    if (intervals.empty())
        return;
    // next[c] leads to the first code at or after c that no interval holds yet (kLastCode + 1
    // when there is none), with the paths shortened as they are walked.
    std::vector<uint32_t> next(kLastCode + 2);
    for (uint32_t c = 0; c < next.size(); ++c)
        next[c] = c;
    auto freeFrom = [&](uint32_t c) {
        uint32_t root = c;
        while (next[root] != root)
            root = next[root];
        // Second walk, over the same path: each code on it now points straight at the root, so
        // later walks are short.
        while (next[c] != root) {
            const uint32_t up = next[c];
            next[c] = root;
            c = up;
        }
        return root;
    };
    for (size_t i = 0; i < intervals.size(); ++i) {
        const int64_t lo = std::max<int64_t>(intervals[i].Low, 0);
        const int64_t hi = std::min<int64_t>(intervals[i].High, kLastCode);
        if (lo > hi)
            continue;
        uint32_t c = freeFrom(uint32_t(lo));
        while (c <= uint32_t(hi)) {
            const uint32_t start = c;
            // Claims one run of free codes. With 5-10 listed before 0-20, the second interval
            // gives the pieces 0-4 and 11-20.
            while (c <= uint32_t(hi) && next[c] == c) {
                next[c] = c + 1;
                ++c;
            }
            m_pieces.push_back({start, c - 1, int(i)});
            c = freeFrom(c);
        }
    }
    std::sort(m_pieces.begin(), m_pieces.end(),
              [](const TPiece &a, const TPiece &b) { return a.Low < b.Low; });
}

int TCodeIntervals::Find(int64_t code) const
{
    if (code < 0 || code > kLastCode || m_pieces.empty())
        return -1;
    const uint32_t c = uint32_t(code);
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), c,
                               [](uint32_t v, const TPiece &p) { return v < p.Low; });
    if (it == m_pieces.begin())
        return -1;
    // The pieces are disjoint, so only the last one starting at or before c can hold it.
    --it;
    return c <= it->High ? it->Index : -1;
}

} // namespace qv
