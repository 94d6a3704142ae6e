#pragma once
// A byte stream that lies in several pieces of memory (the runs of a compound-file stream),
// read as one without gathering it into a copy.

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <vector>

namespace qv {

class TSegmentedBytes {
public:
    TSegmentedBytes() = default;
    // The runs in stream order; they must outlive this object.
    explicit TSegmentedBytes(std::vector<QByteArrayView> runs);

    qsizetype size() const { return m_size; }
    // The bytes from pos on, at most len of them (fewer at the end of the stream; none for a
    // position outside it). A view into a run, or, for bytes that cross from one run into the
    // next, into a copy that lives as long as this object.
    QByteArrayView Slice(qsizetype pos, qsizetype len) const;

private:
    size_t RunOf(qsizetype pos) const;

    std::vector<QByteArrayView> m_runs;
    std::vector<qsizetype> m_starts; // stream position of each run's first byte
    qsizetype m_size = 0;
    mutable size_t m_lastRun = 0;             // reads go forward: the last run is tried first
    mutable std::deque<QByteArray> m_crossing; // copies of byte ranges that cross runs
};

} // namespace qv
