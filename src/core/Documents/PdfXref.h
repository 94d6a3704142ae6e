#pragma once
// The cross-reference list of a PDF document: where each object is, by object number.

#include <QtGlobal>

#include <vector>

namespace qv {

enum TSMPDFXRefKind { xrkFree, xrkUnCompressed, xrkCompressed };

struct TSMPDFXRef {
    TSMPDFXRefKind Kind = xrkFree;
    // Byte position of an uncompressed object, or its index within its object stream.
    qint64 Offset = -1;
    // The object stream that holds a compressed object.
    int ObjNumber = 0;
    // Whether a section has set this entry (the newest section's entry stays).
    bool Set = false;
};

class TSMPDFXRefList {
public:
    int Count() const { return int(m_items.size()); }
    // Grows the list with free entries up to index and returns the entry there; none for an
    // index below 0 or at or beyond Limit(). Growth is charged to the open scan budget.
    TSMPDFXRef *AddItem(int index);
    const TSMPDFXRef *Get(int index) const
    {
        return index >= 0 && index < Count() ? &m_items[size_t(index)] : nullptr;
    }
    // The offset of an uncompressed entry, that of the object stream holding a compressed one;
    // -1 for anything else.
    qint64 GetOffsetForXRef(int index) const;
    void Clear() { m_items.clear(); }

    // The most entries a document may declare (object numbers go no higher in practice).
    static constexpr int kMaxEntries = 8 * 1024 * 1024;
    // The entries a document of this many bytes may have. Every object a document uses takes
    // bytes of its own (a table row, an "obj" header, a pair in an object stream's header), so
    // real documents stay far below one object a byte; the slack covers small files whose
    // tables list free entries. A higher object number is refused instead of growing the list
    // to millions of entries for a few bytes of input.
    static int LimitForBytes(qint64 documentBytes);
    int Limit() const { return m_limit; }
    void SetLimit(int entries) { m_limit = entries < 0 ? 0 : entries > kMaxEntries ? kMaxEntries : entries; }

private:
    std::vector<TSMPDFXRef> m_items;
    int m_limit = kMaxEntries;
};

} // namespace qv
