#include "core/Documents/PresentationReader.h"

#include "core/Documents/OfficePackage.h"
#include "core/Documents/XmlEngine.h"
#include "core/Documents/DocumentProperties.h"
#include "core/Documents/ZipContainer.h"

#include <QIODevice>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace qv {

namespace {

// Elements nested deeper than this are skipped with their content.
constexpr int kMaxOpenDepth = 4096;

const QLatin1String kSlidePrefix("ppt/slides/slide");
const QLatin1String kSlideSuffix(".xml");

// The digits of a slide part name without leading zeros; empty when the name is no slide part.
QStringView SlideNumber(const QString &name)
{
    if (!name.startsWith(kSlidePrefix) || !name.endsWith(kSlideSuffix))
        return {};
    QStringView digits = QStringView(name).sliced(kSlidePrefix.size(),
                                                  name.size() - kSlidePrefix.size() - kSlideSuffix.size());
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    return digits;
}

} // namespace

QStringList TPresentationXDocument::SlideParts(const QStringList &names)
{
    QStringList slides;
    for (const QString &name : names) {
        if (!SlideNumber(name).isEmpty())
            slides.append(name);
    }
    // Numbers of any length compare by their digits: the shorter is the smaller.
    std::stable_sort(slides.begin(), slides.end(), [](const QString &a, const QString &b) {
        const QStringView x = SlideNumber(a), y = SlideNumber(b);
        if (x.size() != y.size())
            return x.size() < y.size();
        return x < y;
    });
    return slides;
}

void TPresentationXDocument::LoadFromStream(QIODevice &stream)
{
    TMSWBaseDocument::LoadFromStream(stream); // ClearDocument
    if (!stream.isSequential() && stream.size() > kMaxPackageSize)
        throw EDocumentError(QStringLiteral("The document is too large."));
    TZipArchive zip;
    zip.LoadFromStream(stream);
    if (!zip.Truncated().isEmpty())
        NoteIncomplete(zip.Truncated());
    if (zip.Count() == 0)
        throw EDocumentError(QStringLiteral("Not a PowerPoint package"));
    if (ParseItems.Contains(wpiText)) {
        const QStringList names = PackageMemberNames(zip);
        TWideStrings notes, comments;
        QSet<int> read; // notes and comments parts already read
        const TPartIndex index(zip);
        auto readOnce = [&](const QString &name, TWideStrings &list, TPartKind kind) {
            const int found = index.Find(name);
            if (found < 0 || read.contains(found))
                return;
            read.insert(found);
            ReadTextPart(zip.GetUncompressed(found), list, kind);
        };
        QHash<QString, int> firstOfName;
        for (int i = 0; i < int(names.size()); ++i) {
            if (!firstOfName.contains(names[i]))
                firstOfName.insert(names[i], i);
        }
        for (const QString &slide : SlideParts(names)) {
            // Names are unique in a package written by an office program; a package that
            // repeats one is read at the first.
            ReadTextPart(zip.GetUncompressed(firstOfName.value(slide)), Text(), TPartKind::Slide);
            AddText(QString(), Text());
            if (IsCancelExtract)
                return;
            // The slide's notes and comments, in the order of the slides.
            for (const TPackageRelationship &r : ReadRelationships(zip, slide, &index)) {
                if (RelationshipTypeIs(r.Type, QLatin1String("notesSlide")))
                    readOnce(r.Target, notes, TPartKind::Notes);
                else if (RelationshipTypeIs(r.Type, QLatin1String("comments")))
                    readOnce(r.Target, comments, TPartKind::Comments);
            }
        }
        // Notes and comments no slide points to (a package without relationships) follow.
        QStringList rest;
        for (const QString &name : names) {
            if (name.startsWith(QLatin1String("ppt/notesSlides/notesSlide"), Qt::CaseInsensitive) ||
                name.startsWith(QLatin1String("ppt/comments/"), Qt::CaseInsensitive)) {
                if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !name.contains(u"/_rels/"))
                    rest.append(name);
            }
        }
        SortPartNamesNaturally(rest);
        for (const QString &name : rest) {
            const bool isNotes = name.startsWith(QLatin1String("ppt/notesSlides/"), Qt::CaseInsensitive);
            readOnce(name, isNotes ? notes : comments, isNotes ? TPartKind::Notes : TPartKind::Comments);
        }
        for (const QString &text : notes.Items())
            AddStoryText(QString::fromUtf16(story::Notes), text);
        for (const QString &text : comments.Items())
            AddStoryText(QString::fromUtf16(story::Comments), text);
    }
    if (ParseItems.Contains(wpiSummaryInformation)) {
        const QStringList texts =
            PackagePropertyTexts(zip.DecompressFileName(QStringLiteral("docProps/core.xml")),
                                 zip.DecompressFileName(QStringLiteral("docProps/app.xml")),
                                 zip.DecompressFileName(QStringLiteral("docProps/custom.xml")));
        for (const QString &text : texts)
            AddStoryText(QString::fromUtf16(story::Properties), text);
    }
}

void TPresentationXDocument::ReadTextPart(QByteArray bytes, TWideStrings &list, TPartKind kind)
{
    if (bytes.isEmpty())
        return;
    std::vector<QString> paragraphs; // the open paragraphs, innermost last
    std::vector<bool> shapes;        // open shapes: left out (a slide-number placeholder)?
    int shapesLeftOut = 0;
    std::vector<bool> choiceTaken; // open mc:AlternateContent: a choice was read
    // A modern comment keeps its replies before its own text: they are held back until the
    // comment ends, so that each reads after what it answers.
    std::vector<QStringList> replies; // per open comment
    int openReplyLists = 0;
    auto localName = [](const QString &tag) {
        return QStringView(tag).sliced(tag.indexOf(QLatin1Char(':')) + 1);
    };
    TSMXMLEngine engine;
    // Every node is freed as soon as it closes, so only the open path is ever held.
    engine.MaxItems = std::numeric_limits<qsizetype>::max() / 2;
    engine.OnTag = [&](TSMXMLEngine *, TSMXMLItem *parentNode, const QString &tagName,
                       const QString &tagValue, const QString &attributes, bool &accept) {
        const QStringView name(tagName);
        accept = false;
        if (parentNode && parentNode->Level >= kMaxOpenDepth)
            return;
        if (name == u"a:t") {
            if (!paragraphs.empty())
                paragraphs.back() += DecodeXmlText(tagValue);
        } else if (name == u"a:br") {
            if (!paragraphs.empty())
                paragraphs.back() += QLatin1Char('\n');
        } else if (name == u"a:p") {
            paragraphs.emplace_back();
            accept = true;
        } else if (name == u"p:text") {
            // An older comment's text: the element's own text, one item.
            if (kind == TPartKind::Comments && shapesLeftOut == 0)
                AddText(DecodeXmlText(tagValue), list);
        } else if (name == u"p:sp") {
            shapes.push_back(false);
            accept = true;
        } else if (name == u"p:ph") {
            // The notes page's slide number is no note.
            if (kind == TPartKind::Notes && !shapes.empty() && !shapes.back() &&
                XmlAttributeValue(attributes, QLatin1String("type")) == QLatin1String("sldNum")) {
                shapes.back() = true;
                ++shapesLeftOut;
            }
        } else if (name == u"mc:AlternateContent") {
            choiceTaken.push_back(false);
            accept = true;
        } else if (kind == TPartKind::Comments && localName(tagName) == u"cm") {
            replies.emplace_back();
            accept = true;
        } else if (kind == TPartKind::Comments && localName(tagName) == u"replyLst") {
            ++openReplyLists;
            accept = true;
        } else if (name == u"mc:Choice" || name == u"mc:Fallback") {
            if (parentNode && parentNode->TagName == QLatin1String("mc:AlternateContent") &&
                !choiceTaken.empty() && !choiceTaken.back()) {
                choiceTaken.back() = true;
                accept = true;
            }
        } else {
            // Shapes, groups, tables, text bodies and comment lists hold the paragraphs at any
            // depth; properties hold none.
            accept = !name.startsWith(u"a:rPr") && !name.startsWith(u"a:pPr") && name != u"p:spPr" &&
                     name != u"p:extLst";
        }
    };
    engine.OnAfterTag = [&](TSMXMLEngine *, TSMXMLItem *&node, bool &) {
        const QStringView name(node->TagName);
        if (name == u"a:p" && !paragraphs.empty()) {
            if (openReplyLists > 0 && !replies.empty())
                replies.back().append(paragraphs.back());
            else if (shapesLeftOut == 0)
                AddText(paragraphs.back(), list);
            paragraphs.pop_back();
        } else if (kind == TPartKind::Comments && localName(node->TagName) == u"replyLst" &&
                   openReplyLists > 0) {
            --openReplyLists;
        } else if (kind == TPartKind::Comments && localName(node->TagName) == u"cm" && !replies.empty()) {
            for (const QString &reply : replies.back())
                AddText(reply, list);
            replies.pop_back();
        } else if (name == u"p:sp" && !shapes.empty()) {
            if (shapes.back())
                --shapesLeftOut;
            shapes.pop_back();
        } else if (name == u"mc:AlternateContent" && !choiceTaken.empty()) {
            choiceTaken.pop_back();
        }
        delete node;
        node = nullptr;
    };
    engine.LoadFromPart(std::move(bytes));
}

} // namespace qv
