// EPUB publications: the container names the package, whose spine orders the content
// documents; references are resolved inside the container only.

#include "ZipWriter.h"

#include "core/Documents/EpubReader.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

// The package lies in OEBPS, so its references start from that folder and not from the root of the
// container.
const QByteArray kContainer = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

QByteArray Package(const QByteArray &manifest, const QByteArray &spine)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata/><manifest>)" +
           manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// The title lies outside the body, so it does not show in what Read returns.
QByteArray Xhtml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>t</title></head><body>" +
           body + "</body></html>";
}

// "path: markup" of every document, in the order they were handed out.
QStringList Read(const QByteArray &container)
{
    // The first section call keeps what follows the opening body tag, and the second what precedes
    // the closing one: a page made by Xhtml("<p>one</p>") is listed with "<p>one</p>" alone.
    QStringList out;
    TEpubBook().Load(container, [&](const QString &path, const QString &markup) {
        out << path + ": " + markup.section("<body>", 1).section("</body>", 0, 0);
    });
    return out;
}

// The spine decides the order, not the manifest: chap2 comes before chap 1. Of its eight
// references four give a document. The style sheet has the wrong type, one path leaves the
// container, one id is not in the manifest and one file is missing, and each is passed over
// without failing the book. A reference with linear="no" is read like the others.
TEST(EpubBook, HandsOutTheContentDocumentsInSpineOrder)
{
    const QByteArray opf = Package(
        R"(<item id="c1" href="text/chap%201.xhtml" media-type="application/xhtml+xml"/>
<item id="c2" href="text/chap2.xhtml#start" media-type="application/xhtml+xml"/>
<item id="css" href="style.css" media-type="text/css"/>
<item id="out" href="../../outside.xhtml" media-type="application/xhtml+xml"/>
<item id="gone" href="missing.xhtml" media-type="application/xhtml+xml"/>
<item id="up" href="../up.xhtml" media-type="application/xhtml+xml"/>
<item id="utf8" href="%C3%A9t%C3%A9.xhtml" media-type="application/xhtml+xml"/>)",
        R"(<itemref idref="c2"/><itemref idref="css"/><itemref idref="out"/><itemref idref="nothing"/>
<itemref idref="gone"/><itemref idref="c1" linear="no"/><itemref idref="up"/><itemref idref="utf8"/>)");
    const QByteArray book =
        qvtest::BuildZip({ZipEntry("mimetype", "application/epub+zip", false),
                          ZipEntry("META-INF/container.xml", kContainer), ZipEntry("OEBPS/content.opf", opf),
                          ZipEntry("OEBPS/text/chap 1.xhtml", Xhtml("<p>one</p>")),
                          ZipEntry("OEBPS/text/chap2.xhtml", Xhtml("<p>two</p>")),
                          ZipEntry("OEBPS/style.css", "p {}"), ZipEntry("up.xhtml", Xhtml("<p>up</p>")),
                          ZipEntry("OEBPS/\xC3\xA9t\xC3\xA9.xhtml", Xhtml("<p>summer</p>"))})
            .bytes;
    EXPECT_EQ(Read(book), QStringList({"OEBPS/text/chap2.xhtml: <p>two</p>", "OEBPS/text/chap 1.xhtml: <p>one</p>",
                                       "up.xhtml: <p>up</p>", "OEBPS/\u00e9t\u00e9.xhtml: <p>summer</p>"}));
}

// Paths start from the folder of the package: from OEBPS, "../a.xhtml" gives "a.xhtml", and one
// more ".." would leave the container, which gives an empty path. Absolute paths, URLs and a bare
// fragment give an empty path as well. Otherwise the fragment is cut off and percent escapes are
// decoded as UTF-8, so %C3%A9 becomes é.
TEST(EpubBook, ReferencesResolveInsideTheContainerOnly)
{
    struct Case {
        const char *package, *href, *path;
    } const cases[] = {
        {"OEBPS/content.opf", "a.xhtml", "OEBPS/a.xhtml"},
        {"content.opf", "./x/../a.xhtml", "a.xhtml"},
        {"OEBPS/content.opf", "../a.xhtml", "a.xhtml"},
        {"OEBPS/content.opf", "../../a.xhtml", ""},
        {"OEBPS/content.opf", "/etc/passwd", ""},
        {"OEBPS/content.opf", "http://example.com/a.xhtml", ""},
        {"OEBPS/content.opf", "%C3%A9t%C3%A9.xhtml#p3", "OEBPS/\u00e9t\u00e9.xhtml"},
        {"OEBPS/content.opf", "#only-a-fragment", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEpubBook::ResolveReference(c.package, QString::fromUtf8(c.href)), QString::fromUtf8(c.path))
            << c.href;
}

// Each case gets one step further before it fails: no archive, no container file, no package
// named, and a named package that is not there. Unlike a bad reference in the spine, these leave
// nothing to read, so they must raise the error.
TEST(EpubBook, WhatIsNoPublicationFailsWithADocumentError)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not zip", "plain text"},
        {"no container", qvtest::BuildZip({ZipEntry("a.xhtml", Xhtml("x"))}).bytes},
        {"container without rootfile",
         qvtest::BuildZip({ZipEntry("META-INF/container.xml", "<container><rootfiles/></container>")}).bytes},
        {"missing package", qvtest::BuildZip({ZipEntry("META-INF/container.xml", kContainer)}).bytes},
    };
    for (const auto &c : cases)
        EXPECT_THROW(Read(c.bytes), EDocumentError) << c.name;
}

// Each prepend goes in front of the one before, so the archive begins with mimetype, then the
// container file, then the package, then the given members.
QByteArray BookWith(const QByteArray &opf, QList<ZipEntry> members)
{
    members.prepend(ZipEntry("OEBPS/content.opf", opf));
    members.prepend(ZipEntry("META-INF/container.xml", kContainer));
    members.prepend(ZipEntry("mimetype", "application/epub+zip", false));
    return qvtest::BuildZip(members).bytes;
}

// The attributes are put right behind "<spine", so a value has to begin with a blank, as in '
// toc="ncx"'.
QByteArray OpfWith(const QByteArray &metadata, const QByteArray &manifest, const QByteArray &spine,
                   const QByteArray &spineAttributes = "")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf" version="3.0">)"
           "<metadata>" + metadata + "</metadata><manifest>" + manifest + "</manifest><spine" + spineAttributes +
           ">" + spine + "</spine></package>";
}

const QByteArray kChapter = R"(<item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>)";
// The properties are a list divided by blanks, so "nav" has to be recognised beside another word.
const QByteArray kNav = R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="scripted nav"/>)";
const QByteArray kNcx = R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
// The first label has a line break and blanks around it, and the second navPoint lies inside the
// first. The labels come out in document order, the title of the book first, with each run of
// white space made a single blank.
const QByteArray kNcxDocument = R"(<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/">
<docTitle><text>Statement book</text></docTitle><navMap><navPoint id="p1"><navLabel><text> Card
 4111 1111 1111 1234 </text></navLabel><content src="c.xhtml"/><navPoint id="p2"><navLabel><text>Inner</text></navLabel>
<content src="c.xhtml#x"/></navPoint></navPoint></navMap></ncx>)";

// A navigation document is preferred to an NCX: with both present the labels stay empty. If the
// spine already holds the navigation document, it is handed out as content and must not be given a
// second time as markup. Without one, the NCX is found through the toc attribute of the spine or
// else by its media type.
TEST(EpubBook, NavigationDocumentOutsideTheSpineIsItsOwnText)
{
    struct Case {
        const char *name;
        QByteArray manifest, spine, spineAttributes;
        bool markup;
        QStringList labels;
    } const cases[] = {
        {"nav outside the spine", kChapter + kNav + kNcx, R"(<itemref idref="c"/>)", R"( toc="ncx")", true, {}},
        {"nav in the spine: read as content", kChapter + kNav, R"(<itemref idref="c"/><itemref idref="nav"/>)", "",
         false, {}},
        {"only an NCX named by the spine", kChapter + kNcx, R"(<itemref idref="c"/>)", R"( toc="ncx")", false,
         {"Statement book", "Card 4111 1111 1111 1234", "Inner"}},
        {"only an NCX found by its type", kChapter + kNcx, R"(<itemref idref="c"/>)", "", false,
         {"Statement book", "Card 4111 1111 1111 1234", "Inner"}},
        {"nothing", kChapter, R"(<itemref idref="c"/>)", "", false, {}},
    };
    for (const Case &c : cases) {
        // Every book contains the navigation page and the NCX, and only the package differs. In
        // the last case the manifest lists neither, so both must be ignored although they are in
        // the archive.
        const QByteArray book = BookWith(OpfWith("", c.manifest, c.spine, c.spineAttributes),
                                         {ZipEntry("OEBPS/c.xhtml", Xhtml("<p>chapter</p>")),
                                          ZipEntry("OEBPS/nav.xhtml", Xhtml("<nav><ol><li>Contents 5678</li></ol></nav>")),
                                          ZipEntry("OEBPS/toc.ncx", kNcxDocument)});
        TEpubBook reader;
        QStringList documents;
        reader.Load(book, [&](const QString &path, const QString &) { documents << path; });
        EXPECT_EQ(reader.NavigationMarkup().contains("Contents 5678"), c.markup) << c.name;
        EXPECT_EQ(reader.NavigationLabels(), c.labels) << c.name;
        // The expected value is worked out from the case: the page is handed out only if manifest
        // and spine both name it, which holds for the second case alone.
        EXPECT_EQ(documents.contains("OEBPS/nav.xhtml"), c.manifest.contains("nav") && c.spine.contains("nav"))
            << c.name;
    }
}

// White space is collapsed, and entities are decoded once, so the description keeps its p tags as
// plain text. A meta element gives its content attribute, as for the series, or its own text, as
// for the modified date. The cover entry and the empty subject add nothing.
TEST(EpubBook, MetadataTextsInDocumentOrder)
{
    const QByteArray metadata = R"(<dc:title>Statement  of
 account</dc:title><dc:creator opf:role="aut">Jane Roe</dc:creator><dc:identifier>isbn 123</dc:identifier>
<dc:description>&lt;p&gt;Card 4111 1111 1111 1234&lt;/p&gt;</dc:description><meta name="cover" content="cover-img"/>
<meta name="calibre:series" content="Bank"/><meta property="dcterms:modified">2024-01-01</meta><dc:subject/>)";
    TEpubBook reader;
    // Metadata is read after Load, so the book is loaded here with a callback that ignores the
    // documents.
    reader.Load(BookWith(OpfWith(metadata, kChapter, R"(<itemref idref="c"/>)"),
                         {ZipEntry("OEBPS/c.xhtml", Xhtml("<p>x</p>"))}),
                [](const QString &, const QString &) {});
    EXPECT_EQ(reader.Metadata(), QStringList({"Statement of account", "Jane Roe", "isbn 123",
                                              "<p>Card 4111 1111 1111 1234</p>", "Bank", "2024-01-01"}));
}

} // namespace
