#include "core/Documents/WordXmlReader.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/DocumentProperties.h"
#include "core/Documents/OfficePackage.h"
#include "core/Documents/XmlEngine.h"
#include "core/Documents/ZipContainer.h"
#include "core/Documents/CompoundFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>

namespace qv {

namespace {

// Elements nested deeper than this are skipped with their content: real documents nest
// tables a few levels deep, and the open path is all the scan of a part keeps in memory.
constexpr int kMaxOpenDepth = 4096;
// Complex fields nest (a field in another's result); deeper ones are not told apart.
constexpr size_t kMaxOpenFields = 256;

// Elements that hold no text a person reads (properties, field instructions, the former
// formatting of tracked changes, a content control's settings, embedded binaries): skipped with
// everything inside.
bool HoldsNoText(QStringView name)
{
    static const char16_t *const kNames[] = {
        u"w:sdtPr",         u"w:sdtEndPr",   u"w:instrText",    u"w:delInstrText",
        u"w:rPrChange",     u"w:pPrChange",  u"w:sectPrChange", u"w:tblPrChange",
        u"w:tblPrExChange", u"w:trPrChange", u"w:tcPrChange",   u"w:numberingChange",
        u"w:tblPr",         u"w:tblPrEx",    u"w:tblGrid",      u"w:trPr",
        u"w:tcPr",          u"w:sectPr",     u"w:fldData",      u"w:binData",
        u"w:sym",           u"w:altChunk",   u"pic:spPr",       u"wps:spPr",
        u"v:formulas",
    };
    for (const char16_t *n : kNames) {
        if (name == QStringView(n))
            return true;
    }
    return false;
}

// A w:vanish (or another on/off property) is on unless its value says off.
bool PropertyOn(const QString &attributes)
{
    const QString v = XmlAttributeValue(attributes, QLatin1String("w:val"));
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off"));
}

// Notes that only draw the line between the body and the notes.
bool IsSeparatorNote(const QString &attributes)
{
    const QString type = XmlAttributeValue(attributes, QLatin1String("w:type"));
    return type == QLatin1String("separator") || type == QLatin1String("continuationSeparator") ||
           type == QLatin1String("continuationNotice");
}

// The name of a part among the members, as the package spells it, or empty.
QString MemberName(const TZipArchive &zip, const QString &name)
{
    const int index = zip.GetIndexByFileName(name);
    return index < 0 ? QString() : QString::fromUtf8(zip.File(index).FileName);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TMSWordXDocument

void TMSWordXDocument::ClearDocument()
{
    TMSCustomWordDocument::ClearDocument();
    m_paragraphs.clear();
    m_targets.clear();
    m_fieldResult.clear();
    m_fieldsInInstruction = 0;
    m_fieldsOverflow = 0;
    m_choiceTaken.clear();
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
    // The stream is read whole to look for a compound file's signature; start is the place from
    // which a bare package is then read again.
    const qint64 start = stream.pos();
    const QByteArray content = ReadStreamLimited(stream, kMaxPackageSize);
    if (CompoundFile::HasSignature(content)) {
        // Cleared here because the return below leaves without reaching LoadFromStream, and the
        // text of an earlier load would remain.
        ClearDocument();
        const CompoundFile cfb(content);
        const int id = cfb.Find(CompoundFile::RootId, u"Package");
        if (id < 0 || !cfb.IsStream(id))
            return; // a compound file without a package holds no text of ours
        QByteArray package = cfb.ReadStream(id);
        // The buffer works directly on package, so package must live as long as the buffer does.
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

    // The main part is the one the package's relationships name; a package without them keeps
    // it at its usual place.
    QString mainPart = QStringLiteral("word/document.xml");
    for (const TPackageRelationship &r : ReadRelationships(zip, QString())) {
        if (RelationshipTypeIs(r.Type, QLatin1String("officeDocument")) &&
            !MemberName(zip, r.Target).isEmpty()) {
            mainPart = MemberName(zip, r.Target);
            break;
        }
    }
    if (ParseItems.Contains(wpiText)) {
        ReadPart(zip, zip.GetIndexByFileName(mainPart), Text(), true);
        ReadStories(zip, mainPart);
    }
    if (ParseItems.Contains(wpiSummaryInformation)) {
        const QByteArray core = zip.DecompressFileName(QStringLiteral("docProps/core.xml"));
        const QByteArray app = zip.DecompressFileName(QStringLiteral("docProps/app.xml"));
        ReadCoreProperties(AsUnicodePart(core));
        ReadAppProperties(AsUnicodePart(app));
        const QStringList texts =
            PackagePropertyTexts(core, app, zip.DecompressFileName(QStringLiteral("docProps/custom.xml")));
        for (const QString &text : texts)
            AddStoryText(QString::fromUtf16(story::Properties), text);
    }
}

void TMSWordXDocument::ReadStories(const TZipArchive &zip, const QString &mainPart)
{
    struct TKind {
        QLatin1String Relationship; // the type's last segment
        QLatin1String Pattern;      // member names of the kind without relationships: prefix
        bool Numbered;              // ... followed by digits (or none) and ".xml"
        const char16_t *Story;
        TWideStrings *Legacy; // the list the part of the legacy name goes to as well
        QLatin1String LegacyName;
    };
    const TKind kinds[] = {
        {QLatin1String("header"), QLatin1String("word/header"), true, story::Headers, &HeaderText,
         QLatin1String("word/header1.xml")},
        {QLatin1String("footer"), QLatin1String("word/footer"), true, story::Footers, &FooterText,
         QLatin1String("word/footer1.xml")},
        {QLatin1String("footnotes"), QLatin1String("word/footnotes"), false, story::Footnotes, &FootNoteText,
         QLatin1String("word/footnotes.xml")},
        {QLatin1String("endnotes"), QLatin1String("word/endnotes"), false, story::Endnotes, &EndNoteText,
         QLatin1String("word/endnotes.xml")},
        {QLatin1String("comments"), QLatin1String("word/comments"), false, story::Comments, &AnnotationText,
         QLatin1String("word/comments.xml")},
    };
    const QList<TPackageRelationship> relationships = ReadRelationships(zip, mainPart);
    const QStringList members = PackageMemberNames(zip);
    const TPartIndex index(zip);
    std::vector<QStringList> texts(std::size(kinds));
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const TKind &kind = kinds[k];
        QStringList parts;
        QSet<int> seen;
        auto take = [&](const QString &name) {
            const int found = index.Find(name);
            if (found >= 0 && !seen.contains(found) && name.compare(mainPart, Qt::CaseInsensitive) != 0) {
                seen.insert(found);
                parts.append(QString::fromUtf8(zip.File(found).FileName));
            }
        };
        for (const TPackageRelationship &r : relationships) {
            if (RelationshipTypeIs(r.Type, kind.Relationship))
                take(r.Target);
        }
        for (const QString &name : members) {
            if (!name.startsWith(kind.Pattern, Qt::CaseInsensitive) ||
                !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                continue;
            const QStringView middle =
                QStringView(name).sliced(kind.Pattern.size(), name.size() - kind.Pattern.size() - 4);
            const bool digits =
                std::all_of(middle.begin(), middle.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (middle.isEmpty() || (kind.Numbered && digits))
                take(name);
        }
        SortPartNamesNaturally(parts);
        for (const QString &part : parts) {
            TWideStrings scratch;
            const bool legacy = part.compare(kind.LegacyName, Qt::CaseInsensitive) == 0;
            texts[k] += ReadPart(zip, index.Find(part), legacy ? *kind.Legacy : scratch, legacy);
        }
    }
    // Stories in a fixed order, whatever the order of the parts in the package.
    for (size_t k = 0; k < std::size(kinds); ++k) {
        for (const QString &text : texts[k])
            AddStoryText(QString::fromUtf16(kinds[k].Story), text);
    }
    for (const QString &text : TextBoxText.Items())
        AddStoryText(QString::fromUtf16(story::TextBoxes), text);
}

QStringList TMSWordXDocument::ReadPart(const TZipArchive &zip, int member, TWideStrings &list, bool framed)
{
    if (framed) {
        const QString prologue = GetTextPrologue();
        if (!prologue.isEmpty())
            AddText(prologue, list);
    }
    const int first = list.Count();
    try {
        ScanPart(member < 0 ? QByteArray() : zip.GetUncompressed(member), list);
    } catch (...) {
        if (framed) {
            const QString epilogue = GetTextEpilogue();
            if (!epilogue.isEmpty())
                AddText(epilogue, list);
        }
        throw;
    }
    const QStringList items = list.Items().mid(first);
    if (framed) {
        const QString epilogue = GetTextEpilogue();
        if (!epilogue.isEmpty())
            AddText(epilogue, list);
    }
    return items;
}

void TMSWordXDocument::ScanPart(QByteArray bytes, TWideStrings &list)
{
    m_paragraphs.clear();
    m_targets.assign(1, &list);
    m_fieldResult.clear();
    m_fieldsInInstruction = 0;
    m_fieldsOverflow = 0;
    m_choiceTaken.clear();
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
    engine.LoadFromPart(std::move(bytes));
    // Paragraphs the part never closed are not read (as a part cut short would leave them).
    m_paragraphs.clear();
    m_targets.clear();
}

bool TMSWordXDocument::TextShown() const
{
    if (m_paragraphs.empty() || m_fieldsInInstruction > 0)
        return false;
    return !m_paragraphs.back().Hidden || ParseItems.Contains(wpiHiddenText);
}

void TMSWordXDocument::Append(QStringView text)
{
    QString &line = m_paragraphs.back().Line;
    if (TextFormating != tfPlainText) {
        line += text;
        return;
    }
    const QString decoded = DecodeXmlText(text);
    // Soft hyphens show only where a line is broken at them.
    for (QChar c : decoded) {
        if (c.unicode() != 0x00AD)
            line += c;
    }
}

void TMSWordXDocument::AppendLineBreak()
{
    switch (TextFormating) {
    case tfPlainText:
        m_paragraphs.back().Line += QLatin1Char('\n');
        break;
    case tfRTF:
        m_paragraphs.back().Line += QLatin1String("\\line ");
        break;
    case tfHTML:
        m_paragraphs.back().Line += QLatin1String("<br>");
        break;
    }
}

void TMSWordXDocument::OnTag(TSMXMLItem *parentNode, const QString &tagName, const QString &tagValue,
                             const QString &attributes, bool &accept)
{
    const bool markup = TextFormating == tfRTF || TextFormating == tfHTML;
    const QStringView name(tagName);
    accept = false;
    if (parentNode && parentNode->Level >= kMaxOpenDepth)
        return;
    if (name == u"w:p") {
        TOpenParagraph paragraph;
        paragraph.Line = TextFormating == tfHTML ? QStringLiteral("<p>") : QString();
        paragraph.List = m_targets.back();
        m_paragraphs.push_back(std::move(paragraph));
        accept = true;
    } else if (name == u"w:t" || name == u"m:t" || name == u"w:delText") {
        if (TextShown())
            Append(tagValue);
    } else if (name == u"w:br" || name == u"w:cr") {
        if (TextShown())
            AppendLineBreak();
    } else if (name == u"w:noBreakHyphen") {
        if (TextShown())
            Append(u"-");
    } else if (name == u"w:ptab") {
        if (TextShown())
            Append(TextFormating == tfRTF ? u"\\tab " : TextFormating == tfHTML ? u"&#9;" : u"\t");
    } else if (name == u"w:fldChar") {
        const QString type = XmlAttributeValue(attributes, QLatin1String("w:fldCharType"));
        if (type == QLatin1String("begin")) {
            if (m_fieldResult.size() < kMaxOpenFields) {
                m_fieldResult.push_back(false);
                ++m_fieldsInInstruction;
            } else {
                ++m_fieldsOverflow;
            }
        } else if (type == QLatin1String("separate")) {
            if (m_fieldsOverflow == 0 && !m_fieldResult.empty() && !m_fieldResult.back()) {
                m_fieldResult.back() = true;
                --m_fieldsInInstruction;
            }
        } else if (type == QLatin1String("end")) {
            if (m_fieldsOverflow > 0) {
                --m_fieldsOverflow;
            } else if (!m_fieldResult.empty()) {
                if (!m_fieldResult.back())
                    --m_fieldsInInstruction;
                m_fieldResult.pop_back();
            }
        }
    } else if (name == u"w:r") {
        if (!m_paragraphs.empty())
            m_paragraphs.back().Hidden = false;
        accept = true;
    } else if (name == u"w:vanish") {
        if (!m_paragraphs.empty() && PropertyOn(attributes))
            m_paragraphs.back().Hidden = true;
    } else if (name == u"w:rPr") {
        accept = !ParseItems.Contains(wpiHiddenText);
    } else if (name == u"w:pStyle") {
        if (TextFormating == tfHTML && !m_paragraphs.empty())
            m_paragraphs.back().Style = XmlAttributeValue(attributes, QLatin1String("w:val"));
        accept = markup;
    } else if (name == u"w:rFonts") {
        accept = markup;
    } else if (name == u"w:txbxContent") {
        // A text box's paragraphs are a story of their own, wherever the box is anchored.
        m_targets.push_back(&TextBoxText);
        accept = true;
    } else if (name == u"mc:AlternateContent") {
        m_choiceTaken.push_back(false);
        accept = true;
    } else if (name == u"mc:Choice" || name == u"mc:Fallback") {
        // The same content twice (a drawing and the picture older programs show instead): the
        // first choice is read, a fallback only where no choice was.
        const bool inAlternate = parentNode && parentNode->TagName == QLatin1String("mc:AlternateContent") &&
                                 !m_choiceTaken.empty();
        if (inAlternate && !m_choiceTaken.back()) {
            m_choiceTaken.back() = true;
            accept = true;
        }
    } else if (name == u"w:footnote" || name == u"w:endnote") {
        accept = !IsSeparatorNote(attributes);
    } else {
        // Runs' containers (hyperlinks, content controls, smart tags, fields, tracked changes),
        // tables, drawings and the parts' roots are looked into for the text they hold.
        accept = !HoldsNoText(name);
    }
}

void TMSWordXDocument::OnAfterTag(TSMXMLItem *&node)
{
    const QStringView name(node->TagName);
    if (name == u"w:tab") {
        const bool inTabs = node->ParentItem && node->ParentItem->TagName == QLatin1String("w:tabs");
        if (!inTabs && TextShown()) {
            switch (TextFormating) {
            case tfPlainText:
                m_paragraphs.back().Line += QLatin1Char('\t');
                break;
            case tfRTF:
                m_paragraphs.back().Line += QLatin1String("\\tab ");
                break;
            case tfHTML:
                m_paragraphs.back().Line += QLatin1String("&#9;");
                break;
            }
        }
    } else if (name == u"w:p" && !m_paragraphs.empty()) {
        TOpenParagraph paragraph = std::move(m_paragraphs.back());
        m_paragraphs.pop_back();
        QString &line = paragraph.Line;
        if (TextFormating == tfHTML) {
            // Paragraph styles whose name speaks of bold or italic type become markup.
            QString open, close;
            if (paragraph.Style.contains(QLatin1String("Bold"))) {
                open += QLatin1String("<b>");
                close += QLatin1String("</b>");
            }
            if (paragraph.Style.contains(QLatin1String("Italic"))) {
                open += QLatin1String("<i>");
                close += QLatin1String("</i>");
            }
            if (!open.isEmpty()) {
                line.insert(line.startsWith(QLatin1String("<p>")) ? 3 : 0, QLatin1String("<font>") + open);
                line += close + QLatin1String("</font>");
            }
            line += QLatin1String("</p>");
        }
        if (paragraph.List)
            AddText(line, *paragraph.List);
    } else if (name == u"w:txbxContent" && m_targets.size() > 1) {
        m_targets.pop_back();
    } else if (name == u"mc:AlternateContent" && !m_choiceTaken.empty()) {
        m_choiceTaken.pop_back();
    }
    // Nothing is looked up in the tree afterwards: every closed element is freed at once.
    delete node;
    node = nullptr;
}

void TMSWordXDocument::ReadCoreProperties(const QByteArray &bytes)
{
    using S = TSMWordSummaryInformation;
    // Pairs an element name with the member that receives its content, so a further property takes
    // one more entry. Without the expected root element SummaryInformation stays as it was.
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
