#include "core/Documents/PdfXref.h"

#include "core/Scan/ScanBudget.h"

namespace qv {

TSMPDFXRef *TSMPDFXRefList::AddItem(int index)
{
    if (index < 0 || index >= m_limit)
        return nullptr;
    if (index >= Count()) {
        TScanBudgetScope::ChargeBytes(qint64(index + 1 - Count()) * qint64(sizeof(TSMPDFXRef)));
        m_items.resize(size_t(index) + 1);
    }
    return &m_items[size_t(index)];
}

int TSMPDFXRefList::LimitForBytes(qint64 documentBytes)
{
    constexpr qint64 kSlack = 64 * 1024;
    return int(qBound<qint64>(0, documentBytes + kSlack, qint64(kMaxEntries)));
}

qint64 TSMPDFXRefList::GetOffsetForXRef(int index) const
{
    // A compressed entry names its object stream by number (object N is at index N - 1); a
    // stream that is itself compressed is not followed further than a few steps.
    for (int step = 0; step < 4; ++step) {
        const TSMPDFXRef *x = Get(index);
        if (!x)
            return -1;
        if (x->Kind == xrkUnCompressed)
            return x->Offset;
        if (x->Kind != xrkCompressed)
            return -1;
        index = x->ObjNumber - 1;
    }
    return -1;
}

} // namespace qv
