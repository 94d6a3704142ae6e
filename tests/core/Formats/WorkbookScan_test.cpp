// The office handler over workbooks: what a scan takes from the cells of ".xls" and ".xlsx" files.
#include "core/Formats/FormatHandlers.h"

#include "BiffWriter.h"
#include "FormatTestSupport.h"
#include "ZipWriter.h"

#include "core/Common/Errors.h"

#include <QDate>
#include <algorithm>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The same two-sheet workbook (and an empty third sheet) in both formats:
//   Sheet "Cards": A1 the text "Card 4111 1111 1111 1234"; B1 a formula whose result is the text
//   "4111111111119999"; A2 45292 as a date (mm-dd-yy); B2 45292 as a plain number; C2 TRUE.
//   Sheet "More": A1 the text "second sheet 4111111111115555".
QByteArray XlsBook()
{
    BiffBook book;
    // The two Xf records become cell formats 0 and 1, and cells choose one by the last argument of
    // CellHead: A2 passes 1 and so gets number format 14, a date. The string table holds two
    // texts, which LabelSst cells name by position, so changing the order of either list changes
    // what the sheets below mean.
    book.globals = book.Xf(0) + book.Xf(14) +
                   Record(biff::Sst, LE32(2) + LE32(2) + Biff8String("Card 4111 1111 1111 1234") +
                                         Biff8String("second sheet 4111111111115555"));
    // The eight-byte result is not a double here: the two 0xFF bytes at its end mark a special
    // value, and the zero at its start says that it is a string, whose text comes in the record
    // after the formula. The length 8 is given because the literal starts with zero bytes and
    // would otherwise end at once.
    const QByteArray formulaString = CellHead(0, 1, 0) + QByteArray("\0\0\0\0\0\0\xFF\xFF", 8) + QByteArray(8, '\0');
    // The String record must stay right behind its Formula record, as it carries that formula's
    // result. In the BoolErr cell the first byte is the value and the second, zero, says it is a
    // boolean and not an error code.
    book.sheets = {
        {"Cards", Record(biff::LabelSst, CellHead(0, 0, 0) + LE32(0)) + Record(biff::Formula, formulaString) +
                      Record(biff::String, Biff8String("4111111111119999")) +
                      Record(biff::Number, CellHead(1, 0, 1) + LEDouble(45292)) +
                      Record(biff::Rk, CellHead(1, 1, 0) + LE32(RkInteger(45292))) +
                      Record(biff::BoolErr, CellHead(1, 2, 0) + QByteArray("\x01\x00", 2))},
        {"More", Record(biff::LabelSst, CellHead(0, 0, 0) + LE32(1))},
        {"Empty", {}},
    };
    return book.File();
}

QByteArray XlsxBook()
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The ids must match the r:id values in workbook.xml: sheetRel(2) gives rId2, which the sheet
    // "More" points to. These targets start at the package root, while the styles target below is
    // relative to the xl folder.
    auto sheetRel = [&](int i) {
        return "<Relationship Id=\"rId" + QByteArray::number(i) + "\" Type=\"" + rel +
               "/worksheet\" Target=\"/xl/worksheets/sheet" + QByteArray::number(i) + ".xml\"/>";
    };
    auto sheet = [&](const QByteArray &data) { return "<worksheet " + ns + "><sheetData>" + data + "</sheetData></worksheet>"; };
    // In sheet1.xml, s="1" picks the second xf of styles.xml, so A2 is a date, while B2 without a
    // style falls to the first. B1 carries both its formula and the stored result, which lets a
    // reader tell it from typed text.
    return BuildZip({
                        {"[Content_Types].xml",
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
                         "PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
                        {"xl/workbook.xml", "<workbook " + ns + " xmlns:r=\"" + rel +
                                                "\"><sheets><sheet name=\"Cards\" r:id=\"rId1\"/><sheet name=\"More\" "
                                                "r:id=\"rId2\"/><sheet name=\"Empty\" r:id=\"rId3\"/></sheets></workbook>"},
                        {"xl/_rels/workbook.xml.rels",
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             sheetRel(1) + sheetRel(2) + sheetRel(3) + "<Relationship Id=\"rId9\" Type=\"" + rel +
                             "/styles\" Target=\"styles.xml\"/></Relationships>"},
                        {"xl/styles.xml", "<styleSheet " + ns + "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
                        {"xl/worksheets/sheet1.xml",
                         sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Card 4111 1111 1111 1234</t></is></c>"
                               "<c r=\"B1\" t=\"str\"><f>\"4111111111119999\"</f><v>4111111111119999</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45292</v></c><c r=\"B2\"><v>45292</v></c>"
                               "<c r=\"C2\" t=\"b\"><v>1</v></c></row>")},
                        {"xl/worksheets/sheet2.xml",
                         sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>second sheet 4111111111115555</t></is></c></row>")},
                        {"xl/worksheets/sheet3.xml", sheet("")},
                    })
        .bytes;
}

class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale &l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(m_before); }

private:
    // A default-constructed QLocale takes the default of that moment. Members are built before the
    // constructor body runs, so this holds the old locale by the time setDefault replaces it.
    QLocale m_before;
};

// The extension includes its dot, as the handler is given it. The workbook is kept as a function,
// so its bytes are built inside the test that asks for them.
struct BookCase {
    const char *ext;
    QByteArray (*make)();
};

class WorkbookScanTest : public testing::TestWithParam<BookCase> {};

} // namespace

// The expected lines follow the cells row by row, then sheet by sheet. B1 is missing because it is
// a formula, and the empty sheet adds no line. The number 45292 appears twice: as 01.01.24 from
// the date cell A2, and unchanged from B2.
TEST_P(WorkbookScanTest, CellsLineByLineFormulasLeftOutDatesInTheUsersFormat)
{
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    TOfficeHandler handler;
    const QStringList lines = ExtractFromBytes(handler, GetParam().ext, GetParam().make());
    const QString date = QDate(2024, 1, 1).toString(QLocale().dateFormat(QLocale::ShortFormat));
    // Stops here if Qt's German short date has another form, so that a change in locale data is
    // not mistaken for a wrong cell.
    ASSERT_EQ(date, QStringLiteral("01.01.24"));
    EXPECT_EQ(lines, QStringList({"Card 4111 1111 1111 1234", date, "45292", "TRUE", "second sheet 4111111111115555"}));
}

TEST_P(WorkbookScanTest, TypedNumberIsFoundAndAComputedOneIsNot)
{
    HandlerRecorder rec;
    TOfficeHandler handler;
    // Three separate scans report into one recorder, so the finds add up in this order. 1234 is in
    // a text cell, 9999 only in the formula's result, and 5555 on the second sheet.
    for (const char *last4 : {"1234", "9999", "5555"})
        CheckBytes(handler, GetParam().ext, "/book", GetParam().make(), CardEndingIn(last4), rec);
    QStringList found;
    for (const HandlerReport &r : rec.reports) {
        if (r.status == drFound)
            found << r.item->Value();
        // A scan that failed would also find nothing, so without this check the missing 9999 would
        // not prove that the formula was left out.
        EXPECT_NE(r.status, drFailed);
    }
    EXPECT_EQ(found, QStringList({"1234", "5555"}));
}

// The test name skips the extension's first character, because gtest does not accept a dot in a
// parameter name.
INSTANTIATE_TEST_SUITE_P(Formats, WorkbookScanTest,
                         testing::Values(BookCase{".xls", XlsBook}, BookCase{".xlsx", XlsxBook}),
                         [](const auto &info) { return std::string(info.param.ext + 1); });

TEST(WorkbookScan, ReadByContentWhateverTheName)
{
    TOfficeHandler handler;
    EXPECT_EQ(ExtractFromBytes(handler, ".xls", XlsxBook()), ExtractFromBytes(handler, ".xlsx", XlsxBook()));
    EXPECT_EQ(ExtractFromBytes(handler, ".xlsx", XlsBook()), ExtractFromBytes(handler, ".xls", XlsBook()));
}

TEST(WorkbookScan, EncryptedOrForeignFilesFailOnceWithTheirReason)
{
    BiffBook encrypted;
    // The record in the globals is what marks the book as encrypted; its body is filler. The
    // sheet's number stays readable, so a reader that ignored the mark would get as far as the
    // cell and not report a failure.
    encrypted.globals = Record(biff::FilePass, LE16(1) + QByteArray(52, 'x'));
    encrypted.sheets = {{"S", Record(biff::Number, CellHead(0, 0, 0) + LEDouble(1234))}};
    struct Case {
        const char *ext;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {".xls", encrypted.File(), "encrypted"},
        {".xlsx", "Date;Card\n2024-01-01;4111111111111234\n", "Not an Excel workbook"},
    };
    // The second file is plain text that contains the number searched for, yet it must fail and
    // not be read as text. Comparing the whole status list also rules out a find or a second
    // failure.
    for (const Case &c : cases) {
        HandlerRecorder rec;
        TOfficeHandler handler;
        CheckBytes(handler, c.ext, "/book", c.bytes, CardEndingIn("1234"), rec);
        ASSERT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFailed})) << c.ext;
    }
    TOfficeHandler handler;
    // Here the error reaches the caller as an exception, while CheckBytes above shows it as a
    // status. FAIL is reached only if nothing was thrown.
    try {
        ExtractFromBytes(handler, ".xls", encrypted.File());
        FAIL() << "no error";
    } catch (const EDocumentError &e) {
        EXPECT_TRUE(e.message().contains("encrypted")) << e.message().toStdString();
    }
}

// ---- real workbooks (tests/fixtures/spreadsheet, see its README for how they were made) ----------

namespace {

struct RealBookCase {
    const char *file;
    QStringList lines;
};

// Numbers are expected with at most fifteen significant digits: 123456789012345 stays whole, while
// a sixteen-digit value becomes 4.11111111111111E+15 and loses its last digits. Dates follow the
// German locale, but the decimal sign remains a point.
QStringList AccountsLines(bool withFalse)
{
    QStringList lines = {"Name", "Card", "Account", "Opened", "Balance", "Share",
                         "Alice", "4111 1111 1111 1234", "123456789012345", "29.02.24", "-1234.5", "0.25",
                         "Bob", "4111111111115555", "987654321", "31.12.23", "0.333333333333333", "1.5",
                         // Row 5: the label only; both formulas are left out.
                         "Total", "two\nlines", "4.11111111111111E+15", "0.5"};
    // LibreOffice saves a typed FALSE as the formula FALSE(), which is left out.
    if (withFalse)
        lines << "FALSE";
    return lines << "1E-07" << QString::fromUtf8("Привет, 4111 1111 1111 7777") << "15.03.23";
}

class RealWorkbookTest : public testing::TestWithParam<RealBookCase> {};

} // namespace

TEST_P(RealWorkbookTest, LinesAsTheScanReadsThem)
{
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    const QString path = QStringLiteral(QV_FIXTURES_DIR "/spreadsheet/") + QLatin1String(GetParam().file);
    TOfficeHandler handler;
    // Keeps the dot, giving for example ".xlsx", the same form as the extensions in BookCase.
    const QString ext = path.mid(path.lastIndexOf('.'));
    EXPECT_EQ(handler.ExtractLines(ext, path, nullptr), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealWorkbookTest,
    // After the cells, the document properties that hold text: openpyxl names itself the author;
    // LibreOffice keeps that and, in the .xls, the version openpyxl wrote as a user-defined
    // property of its own.
    testing::Values(RealBookCase{"openpyxl.xlsx", AccountsLines(true) << "Author: openpyxl"},
                    RealBookCase{"libreoffice.xlsx", AccountsLines(false) << "Author: openpyxl"},
                    RealBookCase{"libreoffice.xls", AccountsLines(false) << "Author: openpyxl"
                                                                         << "AppVersion: 3.0"},
                    RealBookCase{"handwritten.xlsx",
                                 {"Card 4111 1111 1111 1234", QString::fromUtf8("東京"), "tab\tinside",
                                  "inline 4111111111115555", "01.01.24", "12.5", "1", "2", "7", "TRUE",
                                  "#N/A"}}),
    [](const auto &info) {
        // Dots are replaced because gtest allows only letters, digits and underscores. The
        // extension stays in the name, since libreoffice.xls and libreoffice.xlsx would otherwise
        // clash.
        std::string n = info.param.file;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });
