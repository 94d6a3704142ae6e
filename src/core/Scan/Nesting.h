#pragma once
// How deep containers may hold containers: archives and mails inside archives and mails. Each
// handler that hands a member or an attachment on to another handler holds one guard for the
// time it reads its own container; a guard that finds the bound exceeded makes that container
// fail (one drFailed), so a deeply nested file never exhausts the stack.

namespace qv {

// The deepest nesting of containers that is still opened; the outermost file is depth 1.
inline constexpr int kMaxNestingDepth = 8;

class TNestingGuard {
public:
    // Enters one level on this thread.
    explicit TNestingGuard() : m_depth(++Depth()) {}
    ~TNestingGuard() { --Depth(); }
    TNestingGuard(const TNestingGuard &) = delete;
    TNestingGuard &operator=(const TNestingGuard &) = delete;

    // Whether this level lies deeper than kMaxNestingDepth; its container must then not be read.
    bool exceeded() const { return m_depth > kMaxNestingDepth; }
    // This guard's level: 1 for the outermost container.
    int depth() const { return m_depth; }

private:
    static int &Depth()
    {
        thread_local int depth = 0;
        return depth;
    }
    int m_depth;
};

} // namespace qv
