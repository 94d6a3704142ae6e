#include "core/Documents/EpubReader.h"

#include "core/Documents/ZipContainer.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace qv {

namespace {

struct TManifestItem {
    QString Href;
    QString MediaType;
    QString Properties;
};

// The index of the member of this name: its stored name read as UTF-8 (as EPUB names are
// written) and equal; else the container's own look-up (the ANSI code page, without regard to
// case). -1 when there is none.
int MemberIndex(const TZipArchive &zip, const QString &name)
{
    for (int i = 0; i < zip.Count(); ++i) {
        if (QString::fromUtf8(zip.File(i).FileName) == name)
            return i;
    }
    return zip.GetIndexByFileName(name);
}

// The inflated member of this name; empty when there is none.
QByteArray Member(const TZipArchive &zip, const QString &name)
{
    const int index = MemberIndex(zip, name);
    return index < 0 ? QByteArray() : zip.GetUncompressed(index);
}

// The full-path of the first rootfile of container.xml.
QString PackagePath(const QByteArray &containerXml)
{
    QXmlStreamReader xml(containerXml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"rootfile") {
            const QString path = xml.attributes().value(QLatin1String("full-path")).toString();
            if (!path.isEmpty())
                return path;
        }
    }
    return {};
}

// Markup as text: UTF-16 when it begins with a byte-order mark of it, else UTF-8 (the two
// encodings a publication may use).
QString DecodeMarkup(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(bytes.mid(2));
    return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

// The labels of an NCX document: the text of every "text" element (of docTitle, docAuthor and
// each navLabel), blanks trimmed.
QStringList NcxLabels(const QByteArray &ncx, int limit)
{
    QStringList labels;
    QXmlStreamReader xml(ncx);
    while (!xml.atEnd() && labels.size() < limit) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text") {
            const QString label = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            if (!label.isEmpty())
                labels.append(label);
        }
    }
    return labels;
}

bool IsContentType(const QString &mediaType)
{
    return mediaType == QLatin1String("application/xhtml+xml") || mediaType == QLatin1String("text/html");
}

} // namespace

QString TEpubBook::ResolveReference(const QString &packagePath, const QString &href)
{
    QString reference = href;
    const qsizetype hash = reference.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        reference.truncate(hash);
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/')) || reference.contains(QLatin1Char(':')))
        return {}; // absolute, or with a scheme: not a member of this container
    reference = QUrl::fromPercentEncoding(reference.toUtf8());
    QStringList segments = packagePath.split(QLatin1Char('/'));
    segments.removeLast(); // the package document's own name
    for (const QString &segment : reference.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (segments.isEmpty())
                return {};
            segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    segments.removeAll(QString());
    return segments.join(QLatin1Char('/'));
}

void TEpubBook::Load(const QByteArray &container, const TDocumentEvent &OnDocument)
{
    if (container.size() > kMaxPackageSize)
        throw EDocumentError(QStringLiteral("The publication is too large."));
    TZipArchive zip;
    zip.LoadFromBuffer(container);
    m_incomplete = zip.Truncated();
    const QString packagePath = PackagePath(Member(zip, QStringLiteral("META-INF/container.xml")));
    if (packagePath.isEmpty())
        throw EDocumentError(
            QStringLiteral("Not an EPUB publication: META-INF/container.xml names no package"));
    const QByteArray package = Member(zip, packagePath);
    if (package.isEmpty())
        throw EDocumentError(QStringLiteral("The package document \"%1\" is missing").arg(packagePath));

    QHash<QString, TManifestItem> manifest;
    QStringList manifestOrder;
    QStringList spine;
    QString ncxId;
    m_navigationMarkup.clear();
    m_navigationLabels.clear();
    m_metadata.clear();
    QXmlStreamReader xml(package);
    int metadataDepth = 0; // inside the metadata element: the depth below it
    while (!xml.atEnd() && spine.size() < kMaxSpineItems) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (metadataDepth > 0)
                --metadataDepth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (metadataDepth > 0) {
            // A property: its text, or the content of a meta element that names its property.
            QString text;
            if (xml.name() == u"meta" && attributes.hasAttribute(QLatin1String("content"))) {
                if (attributes.value(QLatin1String("name")) != u"cover") // names the cover picture's item
                    text = attributes.value(QLatin1String("content")).toString().simplified();
                xml.skipCurrentElement();
            } else {
                text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            }
            if (!text.isEmpty() && m_metadata.size() < kMaxTexts)
                m_metadata.append(text);
            continue; // the element has been read to its end
        }
        if (xml.name() == u"metadata") {
            metadataDepth = 1;
        } else if (xml.name() == u"item") {
            const QString id = attributes.value(QLatin1String("id")).toString();
            if (!manifest.contains(id))
                manifestOrder.append(id);
            manifest.insert(id, {attributes.value(QLatin1String("href")).toString(),
                                 attributes.value(QLatin1String("media-type")).toString(),
                                 attributes.value(QLatin1String("properties")).toString()});
        } else if (xml.name() == u"spine") {
            ncxId = attributes.value(QLatin1String("toc")).toString();
        } else if (xml.name() == u"itemref") {
            spine.append(attributes.value(QLatin1String("idref")).toString());
        }
    }
    // A package that breaks off still gives what was read of it.
    QSet<QString> spinePaths;
    for (const QString &id : spine) {
        const auto item = manifest.constFind(id);
        if (item == manifest.constEnd() || !IsContentType(item->MediaType))
            continue;
        const QString path = ResolveReference(packagePath, item->Href);
        if (path.isEmpty())
            continue;
        spinePaths.insert(path);
        const int index = MemberIndex(zip, path);
        if (index < 0)
            continue;
        OnDocument(path, DecodeMarkup(zip.GetUncompressed(index)));
    }

    // The navigation document, else the NCX table of contents (the spine's toc, else the
    // first item of the NCX media type).
    for (const QString &id : std::as_const(manifestOrder)) {
        const TManifestItem &item = manifest[id];
        if (!item.Properties.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("nav")))
            continue;
        const QString path = ResolveReference(packagePath, item.Href);
        if (path.isEmpty())
            continue;
        if (spinePaths.contains(path))
            return; // read with the content documents
        const int index = MemberIndex(zip, path);
        if (index >= 0) {
            m_navigationMarkup = DecodeMarkup(zip.GetUncompressed(index));
            return;
        }
    }
    if (ncxId.isEmpty() || !manifest.contains(ncxId)) {
        ncxId.clear();
        for (const QString &id : std::as_const(manifestOrder)) {
            if (manifest[id].MediaType == QLatin1String("application/x-dtbncx+xml")) {
                ncxId = id;
                break;
            }
        }
    }
    if (ncxId.isEmpty())
        return;
    const QString path = ResolveReference(packagePath, manifest[ncxId].Href);
    if (path.isEmpty())
        return;
    const int index = MemberIndex(zip, path);
    if (index >= 0)
        m_navigationLabels = NcxLabels(zip.GetUncompressed(index), kMaxTexts);
}

} // namespace qv
