#pragma once
// Which of a list of code intervals, taken in their order, is the first to hold a code: the
// look-up behind ToUnicode ranges and /Differences groups, whose lists a file can make long.
// Shown codes are one or two bytes, so only codes 0 to 0xFFFF are looked up.

#include <cstdint>
#include <vector>

namespace qv {

class TCodeIntervals {
public:
    struct TInterval {
        int64_t Low, High; // inclusive; an interval with Low > High holds nothing
    };
    static constexpr uint32_t kLastCode = 0xFFFF;

    // Replaces the list. Later intervals only get the codes that no earlier one holds, so each
    // code is kept once: the work and the memory grow with the codes covered, never with the
    // square of the list.
    void Build(const std::vector<TInterval> &intervals);
    // The index (in the list given to Build) of the first interval holding code; -1 for none.
    int Find(int64_t code) const;
    bool IsEmpty() const { return m_pieces.empty(); }

private:
    struct TPiece {
        uint32_t Low, High;
        int Index;
    };
    std::vector<TPiece> m_pieces; // sorted by Low, disjoint
};

} // namespace qv
