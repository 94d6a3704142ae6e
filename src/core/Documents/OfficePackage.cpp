/*
 * Gives readers of ZIP-based XML packages their common groundwork: attribute values cut from raw
 * tag text, character references decoded, part names resolved and sorted. ReadRelationships ties
 * most of it together: it derives the name of the relationships part, inflates it, and for each
 * relationship decodes the attributes and resolves the target against the source part's folder.
 * TPartIndex is filled once and stores member numbers, so it answers only for the archive it was
 * built from. Apart from that index nothing keeps state between calls.
 */
#include "core/Documents/OfficePackage.h"

#include "core/Documents/XmlEngine.h"
#include "core/Documents/ZipContainer.h"

#include <algorithm>
#include <limits>

namespace qv {

// Scans rather than parses: a hit counts only with a blank (or the start) before it and "=" after
// it, so "Type" in ContentType="a" Type="b" passes over the first hit and gives b. The name must
// not be empty, since the scan moves on by its length.
QString XmlAttributeValue(QStringView attributes, QLatin1String name)
{
    qsizetype from = 0;
    while (from < attributes.size()) {
        const qsizetype at = attributes.indexOf(name, from);
        if (at < 0)
            return QString();
        from = at + name.size();
        const bool startsName = at == 0 || attributes[at - 1].isSpace();
        qsizetype p = from;
        while (p < attributes.size() && attributes[p].isSpace())
            ++p;
        if (!startsName || p >= attributes.size() || attributes[p] != QLatin1Char('='))
            continue;
        ++p;
        while (p < attributes.size() && attributes[p].isSpace())
            ++p;
        if (p >= attributes.size())
            return QString();
        const QChar quote = attributes[p];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return QString();
        const qsizetype end = attributes.indexOf(quote, p + 1);
        // Without a closing quote the value runs to the end of the text.
        return attributes.sliced(p + 1, (end < 0 ? attributes.size() : end) - p - 1).toString();
    }
    return QString();
}

namespace {

// The character a reference names ("amp", "#38", "#x26"), or 0 when it names none we know.
char32_t ReferencedCharacter(QStringView name)
{
    if (name == u"amp")
        return U'&';
    if (name == u"lt")
        return U'<';
    if (name == u"gt")
        return U'>';
    if (name == u"quot")
        return U'"';
    if (name == u"apos")
        return U'\'';
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const QStringView digits = name.sliced(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits (FFFFFFFF in hex, 99999999 in decimal), so
    // the range test below never sees a wrapped value.
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    char32_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + char32_t(d);
    }
    // Only characters XML allows: no NUL, no surrogate halves, nothing past U+10FFFF.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return value;
}

} // namespace

QString DecodeXmlText(QStringView raw)
{
    qsizetype amp = raw.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    qsizetype done = 0;
    while (amp >= 0) {
        // A reference is at most "&#x10FFFF;" long, or a short entity name.
        const qsizetype semi = raw.sliced(amp, std::min<qsizetype>(raw.size() - amp, 12)).indexOf(u';');
        // semi counts from the "&": for "&amp;" it is 4 and the name is the 3 characters between.
        // At 1 the name would be empty ("&;"), and -1 means no ";" near enough.
        const char32_t c = semi > 1 ? ReferencedCharacter(raw.sliced(amp + 1, semi - 1)) : 0;
        if (c != 0) {
            out += raw.sliced(done, amp - done);
            if (c > 0xFFFF) {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            } else {
                out += QChar(char16_t(c));
            }
            // done moves only past a replaced reference; an unknown one stays in the run copied
            // later, as written.
            done = amp + semi + 1;
        }
        // The search goes on in raw, not in the output, so nothing is decoded twice: "&amp;lt;"
        // gives "&lt;".
        amp = raw.indexOf(QLatin1Char('&'), amp + 1);
    }
    out += raw.sliced(done);
    return out;
}

QByteArray AsUnicodePart(const QByteArray &bytes)
{
    // An empty part stays empty rather than becoming a lone mark, so a test for emptiness still
    // works on the result.
    if (bytes.isEmpty() || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return bytes;
    return QByteArray("\xEF\xBB\xBF") + bytes;
}

QString RelationshipsPartName(const QString &part)
{
    // Without a slash lastIndexOf gives -1, so the folder is empty and the whole name stays:
    // "a.xml" gives "_rels/a.xml.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
}

QString ResolvePartName(const QString &sourcePart, const QString &target)
{
    // Starts as the source part's folder, or empty for a target with a leading "/", which counts
    // from the package root.
    QStringList segments;
    QString path = target;
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            segments = sourcePart.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (segments.isEmpty())
                return QString();
            segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(QLatin1Char('/'));
}

bool RelationshipTypeIs(const QString &type, QLatin1String kind)
{
    // The "/" before kind is required, so ".../myheader" is not "header"; the size test comes
    // first to keep that index from being negative.
    return type.endsWith(kind) && type.size() > kind.size() &&
           type[type.size() - kind.size() - 1] == QLatin1Char('/');
}

QList<TPackageRelationship> ReadRelationships(const TZipArchive &zip, const QString &sourcePart,
                                              const TPartIndex *index)
{
    QList<TPackageRelationship> out;
    const QString relsPart = RelationshipsPartName(sourcePart);
    QByteArray bytes;
    // Both ways of looking the part up end in the same test: empty bytes give an empty list.
    if (!index) {
        bytes = zip.DecompressFileName(relsPart);
    } else if (const int found = index->Find(relsPart); found >= 0) {
        bytes = zip.GetUncompressed(found);
    }
    if (bytes.isEmpty())
        return out;
    TSMXMLEngine engine;
    // Nodes are freed as they close; only the open path is held.
    engine.MaxItems = std::numeric_limits<qsizetype>::max() / 2;
    engine.OnTag = [&](TSMXMLEngine *, TSMXMLItem *parentNode, const QString &tagName, const QString &,
                       const QString &attributes, bool &accept) {
        // Relationships sit right below the root; nothing else of a relationships part matters.
        accept = false;
        if (out.size() >= kMaxRelationships || !parentNode || parentNode->Level > 1)
            return;
        // Drops a namespace prefix; without one colon is -1 and the whole name stays.
        const qsizetype colon = tagName.indexOf(QLatin1Char(':'));
        const QStringView local = QStringView(tagName).sliced(colon + 1);
        if (local == u"Relationships") {
            accept = true;
            return;
        }
        if (local != u"Relationship")
            return;
        // An external target is an address outside the package, so resolving it as a part name
        // would make no sense.
        if (XmlAttributeValue(attributes, QLatin1String("TargetMode"))
                .compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            return;
        const QString written = DecodeXmlText(XmlAttributeValue(attributes, QLatin1String("Target")));
        if (written.isEmpty())
            return;
        const QString target = ResolvePartName(sourcePart, written);
        if (!target.isEmpty())
            out.append({DecodeXmlText(XmlAttributeValue(attributes, QLatin1String("Type"))), target});
    };
    engine.OnAfterTag = [](TSMXMLEngine *, TSMXMLItem *&node, bool &) {
        delete node;
        node = nullptr;
    };
    engine.LoadFromPart(bytes);
    return out;
}

QStringList PackageMemberNames(const TZipArchive &zip)
{
    // A name's position in the list is the member's index in the archive.
    QStringList names;
    names.reserve(zip.Count());
    for (int i = 0; i < zip.Count(); ++i)
        names.append(QString::fromUtf8(zip.File(i).FileName));
    return names;
}

TPartIndex::TPartIndex(const TZipArchive &zip)
{
    m_index.reserve(zip.Count());
    for (int i = 0; i < zip.Count(); ++i) {
        const QString key = zip.File(i).Name().toCaseFolded();
        // QHash::insert would replace an earlier entry, so this test is what lets the first of
        // equal names win.
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

int TPartIndex::Find(const QString &name) const
{
    // Must fold the name the same way as the constructor folds its keys.
    return m_index.value(name.toCaseFolded(), -1);
}

void SortPartNamesNaturally(QStringList &names)
{
    // Runs of digits compare by their value (the shorter run, without leading zeros, is the
    // smaller); everything else compares without regard to case.
    auto less = [](const QString &a, const QString &b) {
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (a[i].isDigit() && b[j].isDigit()) {
                qsizetype ie = i, je = j;
                while (ie < a.size() && a[ie].isDigit())
                    ++ie;
                while (je < b.size() && b[je].isDigit())
                    ++je;
                QStringView x = QStringView(a).sliced(i, ie - i), y = QStringView(b).sliced(j, je - j);
                // One digit is always kept, so "0" and "00" compare as equal.
                while (x.size() > 1 && x.front() == u'0')
                    x = x.sliced(1);
                while (y.size() > 1 && y.front() == u'0')
                    y = y.sliced(1);
                // Without leading zeros the longer run is the larger number, so "2" sorts before
                // "10" and no run, however long, has to be converted.
                if (x.size() != y.size())
                    return x.size() < y.size();
                if (x != y)
                    return x < y;
                i = ie;
                j = je;
                continue;
            }
            const QChar ca = a[i].toLower(), cb = b[j].toLower();
            if (ca != cb)
                return ca < cb;
            ++i;
            ++j;
        }
        // At least one name is used up here, and the one with less left comes first: "slide"
        // before "slide1". Names such as "a1" and "a01" come out equal, and the stable sort keeps
        // their order.
        return a.size() - i < b.size() - j;
    };
    std::stable_sort(names.begin(), names.end(), less);
}

} // namespace qv
