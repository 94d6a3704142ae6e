// EPUB publications: the container names the package, whose spine orders the content
// documents; references are resolved inside the container only.

#include "ZipWriter.h"

#include "core/Documents/EpubReader.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

// References in the package resolve from OEBPS, the folder of the package named here, and not from
// the root of the container.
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

QByteArray Xhtml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>t</title></head><body>" +
           body + "</body></html>";
}

// "path: markup" of every document, in the order they were handed out.
QStringList Read(const QByteArray &container)
{
    // The markup arrives whole; cutting it to what lies between the body tags keeps the
    // declaration and the title out of the comparison.
    QStringList out;
    TEpubBook().Load(container, [&](const QString &path, const QString &markup) {
        out << path + ": " + markup.section("<body>", 1).section("</body>", 0, 0);
    });
    return out;
}

// The manifest lists c1 first, but the spine decides, so c2 leads. Entries are skipped without an
// error when they are no XHTML (css), leave the container (out), have no manifest item (nothing)
// or have no member (gone). Marking c1 as not linear does not exclude it. Before the lookup %20
// becomes a space and #start is dropped.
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

// An empty result means refused. From OEBPS one .. reaches the container's root, and a second
// would leave it. Absolute paths and URLs are refused, not cut down to a name. A step back inside
// the path is accepted: x and .. cancel out in ./x/../a.xhtml. Escapes are decoded as UTF-8, and a
// fragment alone names no document.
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

// The rows break the chain one link later each time: no archive, no container member, no rootfile
// in it, no package where it points. All must raise EDocumentError rather than hand out nothing,
// so that a caller can tell a broken book from an empty one.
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

} // namespace
