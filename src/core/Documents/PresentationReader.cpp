#include "core/Documents/PresentationReader.h"

#include "core/Documents/XmlEngine.h"
#include "core/Documents/ZipContainer.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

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
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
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
    if (!ParseItems.Contains(wpiText))
        return;
    QStringList names;
    for (int i = 0; i < zip.Count(); ++i)
        names.append(QString::fromUtf8(zip.File(i).FileName));
    for (const QString &slide : SlideParts(names)) {
        // Names are unique in a package written by an office program; a package that repeats
        // one is read at the first.
        const int index = int(names.indexOf(slide));
        ReadSlide(zip.GetUncompressed(index));
        AddText(QString(), Text());
        if (IsCancelExtract)
            return;
    }
}

void TPresentationXDocument::ReadSlide(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_line.clear();
    TSMXMLEngine engine;
    // Every node is freed as soon as it closes, so only the open path is ever held.
    engine.MaxItems = std::numeric_limits<qsizetype>::max() / 2;
    engine.OnTag = [this](TSMXMLEngine *, TSMXMLItem *parentNode, const QString &tagName, const QString &tagValue,
                          const QString &, bool &accept) {
        const QStringView name(tagName);
        if (parentNode && parentNode->Level >= kMaxOpenDepth) {
            accept = false;
        } else if (name == u"a:t") {
            m_line += TSMXMLItem::ReplaceEntities(tagValue);
            accept = false;
        } else if (name == u"a:br") {
            m_line += QLatin1Char(' ');
            accept = false;
        } else if (name == u"a:p") {
            m_line.clear();
            accept = true;
        } else {
            // Shapes, groups, tables and text bodies hold the paragraphs at any depth.
            accept = !name.startsWith(u"a:rPr") && !name.startsWith(u"a:pPr") && name != u"p:spPr" &&
                     name != u"p:extLst";
        }
    };
    engine.OnAfterTag = [this](TSMXMLEngine *, TSMXMLItem *&node, bool &) {
        if (node->TagName == QLatin1String("a:p")) {
            AddText(m_line, Text());
            m_line.clear();
        }
        delete node;
        node = nullptr;
    };
    engine.LoadFromBytes(bytes);
}

} // namespace qv
