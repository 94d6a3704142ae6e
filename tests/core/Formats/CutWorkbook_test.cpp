// A workbook package cut short has lost its central directory: the members its local headers
// reach are read, so the card of a whole sheet is found, and the file is one failed report with
// the reason, never a clean silence.

#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Documents/ZipContainer.h"
#include "core/Formats/FormatHandlers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

// Builds a small workbook package in memory, finds where its sheet's data ends, then runs the
// office handler on the whole file and on 24 shortened copies, counting found and failed reports.
// The whole file must give one finding and no failure. A shortened one must give one failure, plus
// the finding only when the sheet survived complete.
const QByteArray kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Workbook, its relationships and one sheet with the card first; a large stored member last,
// where most cuts land.
QByteArray Workbook()
{
    // Yields 0, 7919, 15838 and so on, wrapping at 100003: i = 13 gives 102947 - 100003 = 2944.
    // The varied numbers run to at least 40000 bytes, which puts the sheet near the start of the
    // package.
    QByteArray filler;
    for (int i = 0; filler.size() < 40000; ++i)
        filler += QByteArray::number(i * 7919 % 100003) + ' ';
    return qvtest::BuildZip(
               {ZipEntry("[Content_Types].xml", "<Types/>"),
                ZipEntry("xl/workbook.xml", "<workbook xmlns:r=\"" + kRels +
                                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                "</sheets></workbook>"),
                ZipEntry("xl/_rels/workbook.xml.rels",
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"" +
                             kRels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
                ZipEntry("xl/worksheets/sheet1.xml",
                         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>card 4111 1111 "
                         "1111 1234</t></is></c></row></sheetData></worksheet>"),
                ZipEntry("docProps/filler.xml", "<filler>" + filler + "</filler>", false)})
        .bytes;
}

} // namespace

TEST(CutWorkbook, IsReadAsFarAsItsLocalHeadersReachAndFailsOnce)
{
    const QByteArray whole = Workbook();
    TZipArchive zip;
    zip.LoadFromBuffer(whole);
    const int sheet = zip.GetIndexByFileName(QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_GE(sheet, 0);
    // Offset just past the sheet's compressed bytes. It is taken from the whole package, as a
    // shortened copy has no directory to look it up in.
    const qsizetype sheetEnd = zip.File(sheet).DataOffset() + zip.File(sheet).CompressedData().size();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.xlsx"));
    TSearchItems items;
    TPrivacySearchItem card;
    card.ItemType = ptCreditCard;
    card.setText(QStringLiteral("1234"));
    items.push_back(card);
    // Rewrites the same file and resets both counters, so each call stands alone. The stream
    // argument is null, so the handler has to read from the path.
    const auto scan = [&](const QByteArray &bytes, int &found, int &failed) {
        qvtest::WriteFile(path, bytes);
        found = failed = 0;
        TOfficeHandler().CheckFile(QStringLiteral(".xlsx"), path, QString(), nullptr, items,
                                   [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &, bool &, int,
                                       const QString &) {
                                       found += s == drFound;
                                       failed += s == drFailed;
                                   });
    };
    int found = 0, failed = 0;
    scan(whole, found, failed);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(failed, 0);
    // Cuts run from 4% to 96% of the size; k = 25 would be the whole file. The end record sits at
    // the tail, so each cut loses it.
    for (int k = 1; k <= 24; ++k) {
        const qsizetype cut = whole.size() * k / 25;
        SCOPED_TRACE(cut);
        scan(whole.left(cut), found, failed);
        EXPECT_EQ(failed, 1);
        // At cut == sheetEnd the last byte of the sheet is still there, hence >=. One byte less
        // and no finding is expected, while the failure is expected either way.
        EXPECT_EQ(found, cut >= sheetEnd ? 1 : 0);
    }
}
