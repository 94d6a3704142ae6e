#include "core/Documents/EpubReader.h"

#include "core/Documents/ZipContainer.h"

#include <QHash>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace qv {

namespace {

struct TManifestItem {
    QString Href;
    QString MediaType;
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
        throw EDocumentError(QStringLiteral("Not an EPUB publication: META-INF/container.xml names no package"));
    const QByteArray package = Member(zip, packagePath);
    if (package.isEmpty())
        throw EDocumentError(QStringLiteral("The package document \"%1\" is missing").arg(packagePath));

    QHash<QString, TManifestItem> manifest;
    QStringList spine;
    QXmlStreamReader xml(package);
    while (!xml.atEnd() && spine.size() < kMaxSpineItems) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"item") {
            manifest.insert(attributes.value(QLatin1String("id")).toString(),
                            {attributes.value(QLatin1String("href")).toString(),
                             attributes.value(QLatin1String("media-type")).toString()});
        } else if (xml.name() == u"itemref") {
            spine.append(attributes.value(QLatin1String("idref")).toString());
        }
    }
    // A package that breaks off still gives what was read of it.
    for (const QString &id : spine) {
        const auto item = manifest.constFind(id);
        if (item == manifest.constEnd() || !IsContentType(item->MediaType))
            continue;
        const QString path = ResolveReference(packagePath, item->Href);
        if (path.isEmpty())
            continue;
        const int index = MemberIndex(zip, path);
        if (index < 0)
            continue;
        OnDocument(path, DecodeMarkup(zip.GetUncompressed(index)));
    }
}

} // namespace qv
