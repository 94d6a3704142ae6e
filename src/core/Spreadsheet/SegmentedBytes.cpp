/*
 * Maps positions in a logical stream onto separate runs of memory. Slice finds the run through
 * RunOf and returns a view into it, or joins the pieces in a stored copy. Both change mutable
 * members although they are const, so threads sharing an object need a lock.
 */
#include "core/Spreadsheet/SegmentedBytes.h"

#include <algorithm>
#include <cstring>

namespace qv {

TSegmentedBytes::TSegmentedBytes(std::vector<QByteArrayView> runs)
{
    for (QByteArrayView run : runs) {
        // Skipping empty runs keeps the start positions strictly rising, which the search in RunOf
        // relies on.
        if (run.isEmpty())
            continue;
        m_runs.push_back(run);
        m_starts.push_back(m_size);
        m_size += run.size();
    }
}

// Needs pos within the stream, as Slice checks. With starts 0 and 512, position 512 belongs to run
// 1.
size_t TSegmentedBytes::RunOf(qsizetype pos) const
{
    if (m_lastRun < m_runs.size() && pos >= m_starts[m_lastRun] && pos - m_starts[m_lastRun] < m_runs[m_lastRun].size())
        return m_lastRun;
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    m_lastRun = size_t(after - m_starts.begin()) - 1;
    return m_lastRun;
}

QByteArrayView TSegmentedBytes::Slice(qsizetype pos, qsizetype len) const
{
    if (pos < 0 || pos >= m_size || len <= 0)
        return QByteArrayView();
    len = std::min(len, m_size - pos);
    size_t run = RunOf(pos);
    qsizetype inRun = pos - m_starts[run];
    if (m_runs[run].size() - inRun >= len)
        return m_runs[run].sliced(inRun, len);
    // A deque leaves earlier copies in place as it grows. Each crossing read adds another copy.
    QByteArray &copy = m_crossing.emplace_back(len, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < len) {
        const qsizetype take = std::min(len - done, m_runs[run].size() - inRun);
        std::memcpy(copy.data() + done, m_runs[run].data() + inRun, size_t(take));
        done += take;
        ++run;
        inRun = 0;
    }
    return copy;
}

} // namespace qv
