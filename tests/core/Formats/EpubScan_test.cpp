// E-books through the office handler: each content document's lines as a browser breaks them,
// then the navigation document and the metadata, each under its own heading.

#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include "ZipWriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

// Builds a one-chapter e-book in memory, fetches the handler registered for .epub and compares the
// lines it would show with a fixed list. The chapter's lines come first, and the navigation and
// title lines follow under their own headings.
TEST(EpubScan, LinesBreakAtBlocksAndStoriesFollowTheBody)
{
    const QByteArray container =
        R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)";
    // The hrefs are relative to this file's folder, so c.xhtml means OEBPS/c.xhtml. The nav
    // document is in the manifest but not in the spine, and its lines are expected once, under the
    // navigation heading.
    const QByteArray opf =
        R"(<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/"><metadata>)"
        R"(<dc:title>Statement 078-05-1120</dc:title></metadata><manifest>)"
        R"(<item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>)"
        R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
        R"(</manifest><spine><itemref idref="c"/></spine></package>)";
    // The br splits one paragraph into two lines, and each div, list item and table cell gives its
    // own. The head's title "t" must not appear among them.
    const QByteArray chapter =
        "<html><head><title>t</title></head><body><p>SSN 123-45-6789<br/>Jane Roe</p>"
        "<div>Card</div><div>4111 1111 1111 1234</div><ul><li>one</li><li>two</li></ul>"
        "<table><tr><td>A1</td><td>B1</td></tr></table></body></html>";
    const QByteArray nav =
        "<html><body><nav><ol><li><a href=\"c.xhtml\">Chapter 1</a></li>"
        "<li><a href=\"c.xhtml#x\">Account 4111111111115678</a></li></ol></nav></body></html>";
    // The EPUB container format wants mimetype as the first member, stored without compression.
    QByteArray book =
        qvtest::BuildZip({ZipEntry("mimetype", "application/epub+zip", false),
                          ZipEntry("META-INF/container.xml", container), ZipEntry("OEBPS/content.opf", opf),
                          ZipEntry("OEBPS/c.xhtml", chapter), ZipEntry("OEBPS/nav.xhtml", nav)})
            .bytes;
    RegisterFormatHandlers();
    // The cast gives null both when no handler is registered and when it is not a text-based one,
    // so the registration above must come first.
    auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("b.epub"));
    ASSERT_NE(handler, nullptr);
    // QBuffer keeps a pointer to book and does not copy it, so book must outlive the stream.
    QBuffer stream(&book);
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(handler->ExtractShownLines(".epub", "/b.epub", &stream),
              QStringList({"SSN 123-45-6789", "Jane Roe", "Card", "4111 1111 1111 1234", "one", "two", "A1",
                           "B1", "==> navigation <==", "Chapter 1", "Account 4111111111115678",
                           "==> properties <==", "Statement 078-05-1120"}));
}

} // namespace
