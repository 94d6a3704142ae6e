// Pictures kept inside documents, mails and archives: each is read as a member of the file that
// holds it, its findings reported at the member's location and marked as recognised.

#include "../Formats/FormatTestSupport.h"
#include "PictureFixtures.h"
#include "../Privacy/ScanRecorder.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/PictureHandler.h"
#include "core/Privacy/ScanThread.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

QString Fixture(const QString &name)
{
    return qvtest::PictureFixture(name);
}

using qvtest::SsnEndingIn6789;

// A mail whose only part beside a line of text is the scan, attached as a PNG.
QByteArray MailWithScan()
{
    const QByteArray png = qvtest::ReadFile(Fixture("ssn.png")).toBase64();
    QByteArray mail = "From: a@example.org\r\nTo: b@example.org\r\nSubject: the form\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                      "Content-Type: text/plain\r\n\r\nHere it is.\r\n--b1\r\n"
                      "Content-Type: image/png; name=\"form.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"form.png\"\r\n\r\n";
    for (qsizetype i = 0; i < png.size(); i += 76)
        mail += png.mid(i, 76) + "\r\n";
    return mail + "--b1--\r\n";
}

class PicturesInDocumentsTest : public qvtest::RealScanTest {
protected:
    void ScanFolder(bool ocr)
    {
        TPrivacyScanOptions options;
        options.SearchItems = SsnEndingIn6789();
        options.Roots = QList<TScanRoot>{{root + "/scan", true}};
        options.Ocr = ocr;
        RunScan(options);
    }
    QStringList Failed() const
    {
        QStringList out;
        for (const qvtest::Report &r : Of(drFailed))
            out << r.path + ": " + r.reason;
        return out;
    }
};

// Each container holds the number only in a picture: the Word document a pasted scan (and a
// thumbnail of its page in docProps/, which is not read), the OpenDocument text the same saved
// by LibreOffice (with its own page thumbnail in Thumbnails/), the workbook a picture on its
// sheet, the presentations (PowerPoint and OpenDocument) a slide that is the scan, the EPUB a
// page that is the scan, the mail an attached scan.
TEST_F(PicturesInDocumentsTest, EveryContainerHandsItsPicturesToTheReader)
{
    for (const char *name : {"pasted_scan.docx", "pasted_scan.odt", "pasted_scan.xlsx", "slide_scan.pptx",
                             "slide_scan.odp", "scanned_page.epub"})
        Make(QString("scan/") + name, qvtest::ReadFile(Fixture(name)));
    Make("scan/form.eml", MailWithScan());
    ScanFolder(true);
    QStringList found = FoundLocations();
    found.sort();
    const QString in = root + "/scan/";
    EXPECT_EQ(found,
              (QStringList{in + "form.eml/form.png", in + "pasted_scan.docx/word/media/image1.png",
                           in + "pasted_scan.odt/Pictures/1000000000000384000000A0DCFD348D85C747E1.png",
                           in + "pasted_scan.xlsx/xl/media/image1.png",
                           in + "scanned_page.epub/OEBPS/images/scan.png",
                           in + "slide_scan.odp/Pictures/1000000000000384000000A0DCFD348D85C747E1.png",
                           in + "slide_scan.pptx/ppt/media/image1.png"}));
    for (const qvtest::Report &r : Of(drFound)) {
        EXPECT_TRUE(r.item->Ocr()) << r.item->Location().toStdString();
        // Whoever opens, vaults or shreds it acts on the file on disk.
        EXPECT_TRUE(r.item->Location().startsWith(r.item->LocationReal() + "/"));
    }
    EXPECT_TRUE(Failed().isEmpty()) << Failed().join('\n').toStdString();
}

TEST_F(PicturesInDocumentsTest, WithOcrOffThePicturesOfDocumentsAreLeftUnread)
{
    Make("scan/pasted_scan.docx", qvtest::ReadFile(Fixture("pasted_scan.docx")));
    Make("scan/scanned_page.epub", qvtest::ReadFile(Fixture("scanned_page.epub")));
    ScanFolder(false);
    EXPECT_TRUE(FoundLocations().isEmpty());
    EXPECT_TRUE(Failed().isEmpty()) << Failed().join('\n').toStdString();
}

// A package with more pictures than are read: the pictures beyond the bound stay unread and
// the document says so. The pictures are icons (passed over without recognition), and the
// last one, which holds the number, is past the bound.
TEST_F(PicturesInDocumentsTest, PicturesBeyondTheBoundMakeTheDocumentIncomplete)
{
    const QByteArray icon = qvtest::ReadFile(Fixture("icon.png"));
    QList<ZipEntry> entries{ZipEntry("word/document.xml",
                                     "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r>"
                                     "<w:t>Photos</w:t></w:r></w:p></w:body></w:document>")};
    for (int i = 1; i <= kMaxPicturesPerDocument; ++i)
        entries.append(ZipEntry(QByteArray("word/media/image") + QByteArray::number(i) + ".png", icon));
    entries.append(ZipEntry("word/media/last.png", qvtest::ReadFile(Fixture("ssn.png"))));
    Make("scan/many.docx", qvtest::BuildZip(entries).bytes);
    ScanFolder(true);
    EXPECT_TRUE(FoundLocations().isEmpty());
    ASSERT_EQ(Of(drFailed).size(), 1);
    EXPECT_EQ(Of(drFailed).front().path, root + "/scan/many.docx");
    EXPECT_TRUE(Of(drFailed).front().reason.contains("first 100 pictures"))
        << Failed().join('\n').toStdString();
}

// A picture that cannot be read fails as a member; the document's own text is still searched.
TEST_F(PicturesInDocumentsTest, ADamagedPictureFailsAsAMemberOnly)
{
    Make("scan/letter.docx",
         qvtest::BuildZip(
             {ZipEntry("word/document.xml", "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r>"
                                            "<w:t>SSN 123-45-6789</w:t></w:r></w:p></w:body></w:document>"),
              ZipEntry("word/media/image1.jpeg", qvtest::ReadFile(Fixture("cut_off.jpg"))),
              ZipEntry("word/media/image2.emf", "not a picture the reader knows")})
             .bytes);
    ScanFolder(true);
    EXPECT_EQ(FoundLocations(), QStringList{root + "/scan/letter.docx"});
    EXPECT_FALSE(Of(drFound).front().item->Ocr());
    ASSERT_EQ(Of(drFailed).size(), 1);
    EXPECT_EQ(Of(drFailed).front().path, root + "/scan/letter.docx/word/media/image1.jpeg");
}

// `extract` of a document shows the recognised text of each picture under the picture's name.
TEST(PicturesInDocuments, ExtractShowsThePicturesTextUnderItsName)
{
    RegisterFormatHandlers();
    QString extension;
    const auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(
        GetExtensionHandler("pasted_scan.docx", &extension));
    ASSERT_TRUE(handler);
    QBuffer buffer;
    buffer.setData(qvtest::ReadFile(Fixture("pasted_scan.docx")));
    buffer.open(QIODevice::ReadOnly);
    // The document's own lines (its properties) come first, the picture last.
    const QStringList lines = handler->ExtractShownLines(extension, "/in/pasted_scan.docx", &buffer);
    const qsizetype heading = lines.indexOf("==> word/media/image1.png <==");
    ASSERT_GE(heading, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(heading), (QStringList{"==> word/media/image1.png <==", "SSN 123-45-6789"}));
}

} // namespace
