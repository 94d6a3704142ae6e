#include "core/Scan/CriterionShape.h"

#include "core/Scan/IdLayouts.h"

namespace qv {

namespace {

bool IsLayoutSeparator(QChar p)
{
    return p == QLatin1Char(' ') || p == QLatin1Char('-');
}

// Whether the criterion fits the end of one layout.
bool FitsEnd(const QString &pattern, QStringView criterion)
{
    qsizetype at = pattern.size();
    for (qsizetype i = criterion.size(); i-- > 0;) {
        while (at > 0 && IsLayoutSeparator(pattern.at(at - 1)))
            --at;
        if (at == 0)
            return false; // the criterion is longer than the layout's number
        if (!PatternCharAccepts(pattern.at(--at), criterion.at(i)))
            return false;
    }
    return true;
}

} // namespace

bool CriterionFitsLayouts(TPrivacySearchItemType type, QStringView criterion)
{
    if (type == ptCustom || type >= kPrivacySearchItemTypeCount)
        return true;
    // A criterion may hold the layout's own separators ("34 C" of a UK NIN): only its letters
    // and digits are held against the layout.
    QString significant;
    for (QChar c : criterion)
        if (!IsLayoutSeparator(c))
            significant.append(c);
    if (significant.isEmpty())
        return false;
    for (const QString &pattern : PatternTable(type))
        if (FitsEnd(pattern, significant))
            return true;
    return false;
}

} // namespace qv
