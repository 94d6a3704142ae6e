#include "core/Documents/WordXmlReader.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/DocumentProperties.h"
#include "core/Documents/XmlEngine.h"
#include "core/Documents/ZipContainer.h"
#include "core/Documents/CompoundFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// Elements nested deeper than this are skipped with their content: real documents nest
// tables a few levels deep, and the open path is all the scan of a part keeps in memory.
constexpr int kMaxOpenDepth = 4096;

// The value of one attribute in an element's attribute text: name="value" (or name='value');
// empty when it is not there.
QString AttributeValue(const QString &attributes, QLatin1String name)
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
        return attributes.mid(p + 1, end < 0 ? -1 : end - p - 1);
    }
    return QString();
}

} // namespace


// ---------------------------------------------------------------------------------------
// TMSWordXDocument

void TMSWordXDocument::ClearDocument()
{
    TMSCustomWordDocument::ClearDocument();
    m_line.clear();
    m_list = nullptr;
    m_hidden = false;
    m_paragraphStyle.clear();
}

QDateTime TMSWordXDocument::ReadW3CDate(const QString &text)
{
    return ReadW3CDateTime(text);
}

void TMSWordXDocument::LoadFromFile(const QString &aFileName)
{
    TMSWBaseDocument::LoadFromFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    if (file.read(4) != QByteArray("PK\x03\x04", 4))
        throw EMSWordDocumentError(QStringLiteral("File %1 is not valid MS Word document").arg(aFileName));
    file.seek(0);
    LoadFromStream(file);
}

void TMSWordXDocument::LoadFromContainerStream(QIODevice &stream)
{
    const qint64 start = stream.pos();
    const QByteArray content = ReadStreamLimited(stream, kMaxPackageSize);
    if (CompoundFile::HasSignature(content)) {
        ClearDocument();
        const CompoundFile cfb(content);
        const int id = cfb.Find(CompoundFile::RootId, u"Package");
        if (id < 0 || !cfb.IsStream(id))
            return; // a compound file without a package holds no text of ours
        QByteArray package = cfb.ReadStream(id);
        QBuffer buffer(&package);
        buffer.open(QIODevice::ReadOnly);
        LoadFromStream(buffer);
        return;
    }
    if (!stream.isSequential() && stream.seek(start)) {
        LoadFromStream(stream);
        return;
    }
    // A stream that cannot go back: the copy taken above is the package.
    QByteArray package = content;
    QBuffer buffer(&package);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

void TMSWordXDocument::LoadFromStream(QIODevice &stream)
{
    TMSCustomWordDocument::LoadFromStream(stream); // ClearDocument
    TZipArchive zip;
    if (!stream.isSequential() && stream.size() > kMaxPackageSize)
        throw EDocumentError(QStringLiteral("The document is too large."));
    zip.LoadFromStream(stream);
    if (!zip.Truncated().isEmpty())
        NoteIncomplete(zip.Truncated());

    if (ParseItems.Contains(wpiText)) {
        ReadPart(zip, QStringLiteral("word/document.xml"), Text());
        ReadPart(zip, QStringLiteral("word/endnotes.xml"), EndNoteText);
        ReadPart(zip, QStringLiteral("word/footnotes.xml"), FootNoteText);
        ReadPart(zip, QStringLiteral("word/header1.xml"), HeaderText);
        ReadPart(zip, QStringLiteral("word/footer1.xml"), FooterText);
    }
    if (ParseItems.Contains(wpiSummaryInformation)) {
        ReadCoreProperties(zip.DecompressFileName(QStringLiteral("docProps/core.xml")));
        ReadAppProperties(zip.DecompressFileName(QStringLiteral("docProps/app.xml")));
    }
}

void TMSWordXDocument::ReadPart(const TZipArchive &zip, const QString &member, TWideStrings &list)
{
    m_list = &list;
    m_line.clear();
    m_hidden = false;
    m_paragraphStyle.clear();
    const QString prologue = GetTextPrologue();
    if (!prologue.isEmpty())
        AddText(prologue, list);
    try {
        ScanPart(zip.DecompressFileName(member));
    } catch (...) {
        const QString epilogue = GetTextEpilogue();
        if (!epilogue.isEmpty())
            AddText(epilogue, list);
        m_list = nullptr;
        throw;
    }
    const QString epilogue = GetTextEpilogue();
    if (!epilogue.isEmpty())
        AddText(epilogue, list);
    m_list = nullptr;
}

void TMSWordXDocument::ScanPart(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    TSMXMLEngine engine;
    // Every node is freed as soon as it closes, so only the open path is ever held; the
    // count of nodes made over the whole part may therefore be far larger than a tree's.
    engine.MaxItems = std::numeric_limits<qsizetype>::max() / 2;
    engine.OnTag = [this](TSMXMLEngine *, TSMXMLItem *parentNode, const QString &tagName,
                          const QString &tagValue, const QString &attributes,
                          bool &accept) { OnTag(parentNode, tagName, tagValue, attributes, accept); };
    engine.OnAfterTag = [this](TSMXMLEngine *, TSMXMLItem *&node, bool &) { OnAfterTag(node); };
    engine.LoadFromBytes(bytes);
}

void TMSWordXDocument::OnTag(TSMXMLItem *parentNode, const QString &tagName, const QString &tagValue,
                             const QString &attributes, bool &accept)
{
    const bool markup = TextFormating == tfRTF || TextFormating == tfHTML;
    const QStringView name(tagName);
    if (parentNode && parentNode->Level >= kMaxOpenDepth) {
        accept = false;
    } else if (name == u"w:p") {
        m_line = TextFormating == tfHTML ? QStringLiteral("<p>") : QString();
        m_paragraphStyle.clear();
        accept = true;
    } else if (name == u"w:t" || name == u"m:t") {
        if (!m_hidden || ParseItems.Contains(wpiHiddenText))
            m_line += tagValue;
        accept = false;
    } else if (name == u"w:pStyle") {
        if (TextFormating == tfHTML)
            m_paragraphStyle = AttributeValue(attributes, QLatin1String("w:val"));
        accept = markup;
    } else if (name == u"w:rFonts") {
        accept = markup;
    } else if (name == u"w:r") {
        m_hidden = false;
        accept = true;
    } else if (name == u"w:vanish") {
        m_hidden = true;
        accept = false;
    } else if (name == u"w:document" || name == u"w:body" || name == u"w:tbl" || name == u"w:tr" ||
               name == u"w:tc" || name == u"w:tabs" || name == u"w:tab" || name == u"w:pPr") {
        accept = true;
    } else if (name == u"w:rPr") {
        accept = !ParseItems.Contains(wpiHiddenText);
    } else if (parentNode && parentNode->TagName.compare(QLatin1String("?xml"), Qt::CaseInsensitive) == 0) {
        accept = true; // the root element of a part that starts with a declaration
    } else {
        accept = false;
    }
}

void TMSWordXDocument::OnAfterTag(TSMXMLItem *&node)
{
    const QStringView name(node->TagName);
    if (name == u"w:tab") {
        const bool inTabs = node->ParentItem && node->ParentItem->TagName == QLatin1String("w:tabs");
        if (!inTabs) {
            switch (TextFormating) {
            case tfPlainText:
                m_line += QLatin1Char('\t');
                break;
            case tfRTF:
                m_line += QLatin1String("\\tab ");
                break;
            case tfHTML:
                m_line += QLatin1String("&#9;");
                break;
            }
        }
    } else if (name == u"w:p") {
        if (TextFormating == tfHTML) {
            // Paragraph styles whose name speaks of bold or italic type become markup.
            QString open, close;
            if (m_paragraphStyle.contains(QLatin1String("Bold"))) {
                open += QLatin1String("<b>");
                close += QLatin1String("</b>");
            }
            if (m_paragraphStyle.contains(QLatin1String("Italic"))) {
                open += QLatin1String("<i>");
                close += QLatin1String("</i>");
            }
            if (!open.isEmpty()) {
                m_line.insert(m_line.startsWith(QLatin1String("<p>")) ? 3 : 0,
                              QLatin1String("<font>") + open);
                m_line += close + QLatin1String("</font>");
            }
            m_line += QLatin1String("</p>");
        }
        if (m_list)
            AddText(m_line, *m_list);
        m_line.clear();
        m_paragraphStyle.clear();
    }
    // Nothing is looked up in the tree afterwards: every closed element is freed at once.
    delete node;
    node = nullptr;
}

void TMSWordXDocument::ReadCoreProperties(const QByteArray &bytes)
{
    using S = TSMWordSummaryInformation;
    static const TPropertyField kCore[] = {
        {"dc:title", &S::Title},          {"dc:subject", &S::Subject},
        {"dc:creator", &S::Author},       {"cp:keywords", &S::Keywords},
        {"dc:description", &S::Comments}, {"cp:lastModifiedBy", &S::LastAuthor},
        {"cp:revision", &S::RevNumber},   {"cp:category", &S::Category},
        {"dcterms:created", &S::Created}, {"dcterms:modified", &S::LastSaved},
    };
    const TPropertiesPart part(bytes, QStringLiteral("cp:coreProperties"));
    if (part.Root())
        part.Fill(kCore, SummaryInformation);
}

void TMSWordXDocument::ReadAppProperties(const QByteArray &bytes)
{
    using S = TSMWordSummaryInformation;
    static const TPropertyField kApp[] = {
        {"Template", &S::Template},
        {"TotalTime", &S::EditTime},
        {"Pages", &S::PageCount},
        {"Words", &S::WordCount},
        {"Characters", &S::CharCount},
        {"Application", &S::AppName},
        {"Lines", &S::LineCount},
        {"Paragraphs", &S::ParagraphCount},
        {"Manager", &S::Manager},
        {"Company", &S::Company},
        {"CharactersWithSpaces", &S::CharCount2},
    };
    const TPropertiesPart part(bytes, QStringLiteral("Properties"));
    if (part.Root())
        part.Fill(kApp, SummaryInformation);
}

} // namespace qv
