#include "core/Scan/MemberNames.h"

namespace qv {

bool IsUnsafeMemberName(QStringView chain)
{
    if (chain.isEmpty())
        return false;
    auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    if (isSeparator(chain.front()))
        return true;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= chain.size(); ++i) {
        if (i < chain.size() && !isSeparator(chain[i]))
            continue;
        const QStringView part = chain.sliced(start, i - start);
        // An empty part is a member name that starts with a separator (an absolute path);
        // a trailing separator leaves one too, which names nothing outside.
        if (part == u".." || (part.isEmpty() && i < chain.size()))
            return true;
        if (part.size() == 2 && part[1] == u':' && part[0].isLetter()) // a drive: "C:\\x"
            return true;
        start = i + 1;
    }
    return false;
}

bool LocationHasUnsafeMemberName(QStringView location)
{
    auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    qsizetype start = !location.isEmpty() && isSeparator(location.front()) ? 1 : 0;
    for (qsizetype i = start; i <= location.size(); ++i) {
        if (i < location.size() && !isSeparator(location[i]))
            continue;
        const QStringView part = location.sliced(start, i - start);
        if (part == u".." || (part.isEmpty() && i < location.size()))
            return true;
        start = i + 1;
    }
    return false;
}

} // namespace qv
