/*
 * Checks how cells, formats, dates and side texts are read from binary Excel workbooks that the
 * tests build record by record. The helpers assemble records into a BiffBook, whose File() or
 * Stream() yields the bytes, and TWorkbook loads them and hands out worksheets; two tests call
 * TXlsWorkbook directly on an edited stream. Many inputs contradict themselves on purpose, with
 * false counts, offsets or lengths, to fix what is still read and which error is raised. The last
 * parts cover a stream scattered over the file and the texts of notes, shapes, headers and
 * footers.
 */
#include "core/Spreadsheet/XlsReader.h"

#include "core/Documents/CompoundFile.h"
#include "core/Spreadsheet/Workbook.h"

#include "BiffWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The workbook is local and gone when the caller uses the sheet, so a sheet must stay usable
// without its TWorkbook. The check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<TWorksheet> FirstSheet(const BiffBook &book)
{
    TWorkbook wb;
    wb.LoadFromBytes(book.File());
    EXPECT_GE(wb.WorksheetCount(), 1);
    return wb.Worksheet(0);
}

// The globals hold what the sheets share, such as strings, formats and the date system; the cells
// are the records of the only sheet.
BiffBook OneSheet(const QByteArray &globals, const QByteArray &cells, int biff = 8)
{
    BiffBook book(biff);
    book.globals = globals;
    book.sheets = {{QStringLiteral("Sheet1"), cells}};
    return book;
}

// xf is the position of a cell format among the XF records of the globals, not a format number.
QByteArray Number(int row, int col, double v, int xf = 0)
{
    return Record(biff::Number, CellHead(row, col, xf) + LEDouble(v));
}

// Puts the first part into the SST record and each further part into a CONTINUE record of its own.
// The unique count is written as given, for both count fields, so a test can claim more strings
// than the parts hold.
QByteArray Sst(const QList<QByteArray> &parts, uint32_t unique)
{
    QByteArray out = Record(biff::Sst, LE32(unique) + LE32(unique) + parts.value(0));
    for (int i = 1; i < parts.size(); ++i)
        out += Record(biff::Continue, parts[i]);
    return out;
}

QByteArray LabelSst(int row, int col, uint32_t index)
{
    return Record(biff::LabelSst, CellHead(row, col, 0) + LE32(index));
}

// The texts of a row's cells, in column order.
QStringList RowTexts(const TWorksheet &sheet, int row)
{
    // Only stored cells appear here, so a gap in the row shortens the list and an index is not
    // always a column number.
    QStringList out;
    for (const TCell &c : sheet.RowCells(row))
        out << sheet.AsText(c);
    return out;
}

// A FORMULA record with a cached result of 8 bytes.
QByteArray Formula(int row, int col, const QByteArray &result)
{
    // The fields after the result are the options, a reserved number and a formula length of 0:
    // the record has a cached result but no expression.
    return Record(biff::Formula, CellHead(row, col, 0) + result + LE16(0) + LE32(0) + LE16(0));
}

// A result that is no number is marked by 0xFFFF in its last two bytes. Byte 0 then tells the kind
// (0 string, 1 Boolean, 2 error, 3 empty text) and byte 2 holds the Boolean or the error code. The
// text of a string result is not in here but in a STRING record that follows.
QByteArray SpecialResult(uint8_t kind, uint8_t value = 0)
{
    QByteArray r(8, '\0');
    r[0] = char(kind);
    r[2] = char(value);
    r[6] = char(0xFF);
    r[7] = char(0xFF);
    return r;
}

} // namespace

// ---- numbers --------------------------------------------------------------------------------

struct RkCase {
    uint32_t rk;
    const char *text;
};

// An RK value packs a number into 32 bits: two bits say whether it is an integer and whether to
// divide it by 100, and 30 bits are left for the number. So 123456 with the second flag reads as
// 1234.56, and 536870911 is 2^29 - 1.
TEST(XlsReader, RkValuesDecodeIntegersDoublesAndHundredths)
{
    const RkCase cases[] = {
        {RkInteger(1234), "1234"},
        {RkInteger(-5), "-5"},
        {RkInteger(123456, true), "1234.56"},
        {RkInteger(536870911), "536870911"}, // the largest 30-bit integer
        {RkDouble(1.5), "1.5"},
        {RkDouble(1.5, true), "0.015"},
        {RkDouble(-2.0), "-2"},
    };
    QByteArray cells;
    int col = 0;
    for (const RkCase &c : cases)
        cells += Record(biff::Rk, CellHead(0, col++, 0) + LE32(c.rk));
    const auto sheet = FirstSheet(OneSheet({}, cells));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(sheet->Kind(0, i), TCellKind::Number) << i;
        EXPECT_EQ(sheet->AsText(0, i), QString::fromUtf8(cases[i].text)) << i;
    }
}

TEST(XlsReader, MulRkAndMulBlankTakeTheirCountFromTheLength)
{
    // Three RK cells and two blanks; the last-column fields claim far more.
    QByteArray mulrk = LE16(2) + LE16(1);
    // Each RK entry takes 6 bytes, a format and a value. The data is 24 bytes long, of which 6 are
    // row, first column and last column, so (24 - 6) / 6 = 3 cells from column 1 on, whatever the
    // 200 says.
    for (int i = 0; i < 3; ++i)
        mulrk += LE16(0) + LE32(RkInteger(10 + i));
    mulrk += LE16(200);
    // The same for blanks with 2 bytes each: (10 - 6) / 2 = 2 cells, in columns 4 and 5. Believing
    // the 250 would stretch the sheet far to the right.
    const QByteArray mulblank = LE16(3) + LE16(4) + LE16(0) + LE16(0) + LE16(250);
    const auto sheet = FirstSheet(OneSheet({}, Record(biff::MulRk, mulrk) + Record(biff::MulBlank, mulblank)));
    EXPECT_EQ(RowTexts(*sheet, 2), QStringList({"10", "11", "12"}));
    EXPECT_EQ(sheet->Kind(2, 1), TCellKind::Number);
    EXPECT_EQ(sheet->Kind(3, 4), TCellKind::Blank);
    EXPECT_EQ(sheet->Kind(3, 5), TCellKind::Blank);
    // Blank is a cell that exists with a format only, Empty a place without a cell. Blank cells
    // still count for the last column, which is 5 here and not 3.
    EXPECT_EQ(sheet->Kind(3, 6), TCellKind::Empty);
    EXPECT_EQ(sheet->LastColumn(), 5);
    EXPECT_EQ(sheet->LastRow(), 3);
}

TEST(XlsReader, BoolErrCellsReadAsTrueFalseAndErrorNames)
{
    // The second byte tells which of the two it is: 0 for a Boolean, 1 for an error whose code is
    // in the first byte. That is why 0x07 reads as #DIV/0! and not as TRUE.
    const QByteArray cells = Record(biff::BoolErr, CellHead(0, 0, 0) + QByteArray("\x01\x00", 2)) +
                             Record(biff::BoolErr, CellHead(0, 1, 0) + QByteArray("\x00\x00", 2)) +
                             Record(biff::BoolErr, CellHead(0, 2, 0) + QByteArray("\x07\x01", 2)) +
                             Record(biff::BoolErr, CellHead(0, 3, 0) + QByteArray("\x2A\x01", 2));
    const auto sheet = FirstSheet(OneSheet({}, cells));
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"TRUE", "FALSE", "#DIV/0!", "#N/A"}));
    EXPECT_EQ(sheet->Kind(0, 0), TCellKind::Boolean);
    EXPECT_EQ(sheet->Kind(0, 2), TCellKind::Error);
}

// ---- shared strings -------------------------------------------------------------------------

struct SstCase {
    const char *what;
    QList<QByteArray> parts; // the SST record's data after its counts, then each CONTINUE
    QStringList strings;
};

// When the characters of a string are cut by a record's end, the CONTINUE starts with a new flags
// byte that may switch between one and two bytes per character. When the cut falls anywhere else,
// no such byte is there, and reading one would shift everything after it. Most rows therefore end
// with a further string, which comes out right only if the position is still exact.
TEST(XlsReader, SharedStringsContinueInContinueRecords)
{
    const QString zh = QString::fromUtf8("Ж");
    const QByteArray zh16 = LE16(zh[0].unicode());
    // In the string's own flags byte, bit 0 means UTF-16, 0x04 a phonetic part and 0x08 formatting
    // runs. The first row announces 6 characters: "Acc" fills the record, and three more follow in
    // UTF-16. The runs row has two runs of 4 bytes, one on either side of the cut. In the row cut
    // inside a character, the odd byte is dropped and the CONTINUE supplies the two characters
    // still due.
    const SstCase cases[] = {
        {"compressed string goes on as UTF-16 after a flags byte",
         {LE16(6) + QByteArray(1, 0) + "Acc", QByteArray(1, 1) + zh16 + zh16 + zh16 + Biff8String("third")},
         {QString::fromUtf8("AccЖЖЖ"), "third"}},
        {"UTF-16 string goes on compressed",
         {LE16(4) + QByteArray(1, 1) + zh16 + LE16('a'), QByteArray(1, 0) + "bc" + Biff8String("next")},
         {QString::fromUtf8("Жabc"), "next"}},
        {"next string's header starts the CONTINUE, without a flags byte",
         {Biff8String("first"), Biff8String("second")},
         {"first", "second"}},
        {"formatting runs cut by the CONTINUE",
         {LE16(4) + QByteArray(1, 0x08) + LE16(2) + "rich" + QByteArray(4, 'r'), QByteArray(4, 'r') + Biff8String("after")},
         {"rich", "after"}},
        {"a record ends in the middle of a UTF-16 character",
         {LE16(3) + QByteArray(1, 1) + zh16 + zh16.left(1), QByteArray(1, 1) + zh16 + zh16 + Biff8String("next")},
         {QString::fromUtf8("ЖЖЖ"), "next"}},
        {"phonetic extension skipped",
         {LE16(2) + QByteArray(1, 0x04) + LE32(6) + "ab" + QByteArray(6, 'x') + Biff8String("cd")},
         {"ab", "cd"}},
    };
    for (const SstCase &c : cases) {
        QByteArray cells;
        for (int i = 0; i < c.strings.size(); ++i)
            cells += LabelSst(0, i, uint32_t(i));
        // The cells refer to the strings by index in order, so the row's texts are the table as it
        // was decoded.
        const auto sheet = FirstSheet(OneSheet(Sst(c.parts, uint32_t(c.strings.size())), cells));
        EXPECT_EQ(RowTexts(*sheet, 0), c.strings) << c.what;
    }
}

TEST(XlsReader, LyingStringCountAndIndexesOutOfRangeGiveEmptyTexts)
{
    // The SST claims a million strings and holds two; cells refer past them.
    const QByteArray globals = Sst({Biff8String("one") + Biff8String("two")}, 1000000);
    // Indexes 0 and 1 are held, 2 is claimed but not held, and 0xFFFFFFFF lies beyond even the
    // claim. The last two stay string cells with an empty text instead of failing the sheet.
    const QByteArray cells = LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2) + LabelSst(0, 3, 0xFFFFFFFF);
    const auto sheet = FirstSheet(OneSheet(globals, cells));
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"one", "two", "", ""}));
    EXPECT_EQ(sheet->Kind(0, 3), TCellKind::String);
}

TEST(XlsReader, LabelAndRStringCarryTheirOwnText)
{
    // The second record is an RSTRING: its text is followed by a count of 1 and one formatting
    // run, which must not end up in the text.
    const QByteArray cells = Record(biff::Label, CellHead(0, 0, 0) + Biff8String(QString::fromUtf8("Zoë €5"))) +
                             Record(0x00D6, CellHead(0, 1, 0) + Biff8String("rich") + LE16(1) + LE32(0));
    const auto sheet = FirstSheet(OneSheet({}, cells));
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({QString::fromUtf8("Zoë €5"), "rich"}));
}

// ---- formulas -------------------------------------------------------------------------------

TEST(XlsReader, FormulaCellsKeepTheKindOfTheirCachedResult)
{
    // A string result leaves the reader waiting for a STRING record. Shared formula and array
    // records may come in between, but the next cell ends the wait; otherwise "stray" could land
    // in the formula of column 6.
    const QByteArray cells =
        Formula(0, 0, LEDouble(42)) +
        // A string result: its text is in the STRING record after the shared formula.
        Formula(0, 1, SpecialResult(0)) + Record(biff::ShrFmla, QByteArray(10, '\0')) +
        Record(biff::String, Biff8String("shared text")) +
        // After an array formula record.
        Formula(0, 2, SpecialResult(0)) + Record(biff::Array, QByteArray(14, '\0')) +
        Record(biff::String, Biff8String("array text")) +
        Formula(0, 3, SpecialResult(1, 1)) + Formula(0, 4, SpecialResult(2, 0x17)) + Formula(0, 5, SpecialResult(3)) +
        // A string result whose STRING record never comes: another cell follows first.
        Formula(0, 6, SpecialResult(0)) + Number(0, 7, 7) +
        // A STRING record without a formula before it belongs to nothing.
        Record(biff::String, Biff8String("stray"));
    const auto sheet = FirstSheet(OneSheet({}, cells));
    const TCellKind kinds[] = {TCellKind::NumberFormula,  TCellKind::StringFormula, TCellKind::StringFormula,
                               TCellKind::BooleanFormula, TCellKind::ErrorFormula,  TCellKind::StringFormula,
                               TCellKind::StringFormula,  TCellKind::Number};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sheet->Kind(0, i), kinds[i]) << i;
    // Columns 5 and 6 look alike but differ in cause: the first has an empty text as its cached
    // result, the second never got its text.
    EXPECT_EQ(RowTexts(*sheet, 0),
              QStringList({"42", "shared text", "array text", "TRUE", "#REF!", "", "", "7"}));
    // With formulas shown, formula cells show no result.
    sheet->SetShowFormulas(true);
    // The switch works on a sheet that has already been read. Only formula cells are affected, so
    // the plain number in column 7 keeps its text.
    EXPECT_EQ(sheet->AsText(0, 1), QString());
    EXPECT_EQ(sheet->AsText(0, 7), QStringLiteral("7"));
}

// ---- Excel 5/95 -----------------------------------------------------------------------------

TEST(XlsReader, Biff5TextIsInTheWorkbooksCodePage)
{
    const QString account = QString::fromUtf8("Счёт 1234");
    const QString total = QString::fromUtf8("Итог");
    BiffBook book(5);
    // These are single bytes in code page 1251, so the text is right only if the CODEPAGE record
    // is applied. Lengths count bytes here: 9 is the 4 of this word plus the 5 of " 1234".
    const QByteArray cp1251 = QByteArray::fromHex("d1f7b8f2"); // "Счёт"
    // The XF records are numbered in the order written: format 0 gets index 0 and format 165 index
    // 1, which the number cell at row 1 uses. That cell's 36526 is 1 January 2000.
    book.globals = Record(biff::CodePage, LE16(1251)) +
                   Record(biff::Format, LE16(165) + QByteArray(1, 8) + "dd.mm.yy") + book.Xf(0) + book.Xf(165);
    // The name stays empty because the sheet's name goes in through biff5Names, as raw code page
    // bytes.
    book.sheets = {{QString(),
                    Record(biff::Label, CellHead(0, 0, 0) + LE16(9) + cp1251 + " 1234") +
                        Record(0x00D6, CellHead(0, 1, 0) + LE16(4) + cp1251 + QByteArray(1, 1) + QByteArray(2, 0)) +
                        Number(1, 0, 36526, 1) + Formula(2, 0, SpecialResult(0)) +
                        Record(biff::String, LE16(4) + QByteArray::fromHex("c8f2eee3"))}};
    book.biff5Names = {QByteArray::fromHex("cbe8f1f231")}; // "Лист1"
    const QByteArray file = book.File();
    const CompoundFile cf(file);
    // Makes sure the file really has the stream name of the older format, "Book", before the
    // reading is judged.
    ASSERT_GE(cf.Find(CompoundFile::RootId, u"Book"), 0);

    TWorkbook wb;
    wb.LoadFromBytes(file);
    ASSERT_EQ(wb.WorksheetCount(), 1);
    EXPECT_EQ(wb.WorksheetName(0), QString::fromUtf8("Лист1"));
    const auto sheet = wb.Worksheet(0);
    EXPECT_EQ(sheet->AsText(0, 0), account);
    EXPECT_EQ(sheet->AsText(0, 1), QString::fromUtf8("Счёт"));
    EXPECT_EQ(sheet->NumberFormat(1, 0), QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(sheet->AsDate(1, 0).date(), QDate(2000, 1, 1));
    EXPECT_EQ(sheet->AsText(2, 0), total);
    EXPECT_EQ(sheet->Kind(2, 0), TCellKind::StringFormula);
}

// ---- number formats and dates -----------------------------------------------------------------

TEST(XlsReader, CellFormatsGiveBuiltInAndCustomFormatStrings)
{
    BiffBook book;
    // Cells point to an XF by position, and the XF names the format: position 1 gives built-in
    // format 14, position 2 the custom 164. Position 3 names format 200, which nobody defined, and
    // the last cell asks for XF 99, which does not exist; both fall back to "General".
    book.globals = book.Format(164, "yyyy-mm-dd") + book.Xf(0) + book.Xf(14) + book.Xf(164) + book.Xf(200) + book.Xf(2);
    book.sheets = {{"S", Number(0, 0, 45292, 0) + Number(0, 1, 45292, 1) + Number(0, 2, 45292, 2) +
                             Number(0, 3, 45292, 3) + Number(0, 4, 45292, 4) + Number(0, 5, 45292, 99)}};
    const auto sheet = FirstSheet(book);
    const char *formats[] = {"General", "mm-dd-yy", "yyyy-mm-dd", "General", "0.00", "General"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sheet->NumberFormat(0, i), QString::fromLatin1(formats[i])) << i;
    EXPECT_EQ(sheet->AsDate(0, 2).date(), QDate(2024, 1, 1));
}

TEST(XlsReader, DateModeSwitchesToThe1904System)
{
    BiffBook book;
    // The 1904 system counts from a start 1462 days later, so 43830 here is the same day as 45292
    // in the test above, 1 January 2024.
    book.globals = Record(biff::DateMode, LE16(1)) + book.Xf(14);
    book.sheets = {{"S", Number(0, 0, 43830, 0)}};
    EXPECT_EQ(FirstSheet(book)->AsDate(0, 0).date(), QDate(2024, 1, 1));
}

// ---- structure --------------------------------------------------------------------------------

TEST(XlsReader, WorksheetsInOrderWithoutChartSheets)
{
    BiffBook book;
    // The third field marks the chart sheet. It takes no index among the worksheets, so "Second"
    // is number 1 and its cell must come from its own records, not from the chart's.
    book.sheets = {{"First", Number(0, 0, 1)}, {"Chart", {}, 2}, {"Second", Number(0, 0, 2)}};
    TWorkbook wb;
    wb.LoadFromBytes(book.File());
    ASSERT_EQ(wb.WorksheetCount(), 2);
    EXPECT_EQ(wb.WorksheetName(0), QStringLiteral("First"));
    EXPECT_EQ(wb.WorksheetName(1), QStringLiteral("Second"));
    EXPECT_EQ(wb.Worksheet(1)->AsText(0, 0), QStringLiteral("2"));
}

TEST(XlsReader, CellsOfAnEmbeddedChartAreNotTheSheets)
{
    // A chart inside a sheet has its own BOF and EOF around its records. Its cell at row 9, column
    // 9 would widen the used area if it counted, and taking the inner EOF for the sheet's end
    // would lose the cell at row 1.
    const QByteArray chart = Record(biff::Bof, LE16(0x0600) + LE16(0x20) + QByteArray(12, '\0')) +
                             Number(9, 9, 99) + Record(biff::Eof, {});
    const auto sheet = FirstSheet(OneSheet({}, Number(0, 0, 1) + chart + Number(1, 0, 2)));
    EXPECT_EQ(sheet->LastRow(), 1);
    EXPECT_EQ(sheet->LastColumn(), 0);
    EXPECT_EQ(sheet->AsText(1, 0), QStringLiteral("2"));
}

TEST(XlsReader, UsedAreaComesFromTheCellsNotFromDimensions)
{
    // Claims 1048576 rows and 256 columns for a sheet with no cell or a single one. An empty sheet
    // shows itself by a last row below its first, so a loop from first to last runs zero times.
    const QByteArray claim = Record(biff::Dimensions, LE32(0) + LE32(1048576) + LE16(0) + LE16(256) + LE16(0));
    const auto empty = FirstSheet(OneSheet({}, claim));
    EXPECT_LT(empty->LastRow(), empty->FirstRow());
    EXPECT_LT(empty->LastColumn(), empty->FirstColumn());

    const auto one = FirstSheet(OneSheet({}, claim + Number(5, 3, 1)));
    EXPECT_EQ(one->FirstRow(), 5);
    EXPECT_EQ(one->LastRow(), 5);
    EXPECT_EQ(one->FirstColumn(), 3);
    EXPECT_EQ(one->LastColumn(), 3);
}

TEST(XlsReader, CellsOutOfOrderAreSortedAndTheLastAtOnePlaceCounts)
{
    // Row 1, column 2 is written twice, and the later 99 wins over 12. Row 3 comes first in the
    // stream but must not disturb the order, and row 2 without cells gives an empty range.
    const auto sheet = FirstSheet(OneSheet({}, Number(3, 0, 30) + Number(1, 2, 12) + Number(1, 0, 10) + Number(1, 2, 99)));
    EXPECT_EQ(RowTexts(*sheet, 1), QStringList({"10", "99"}));
    EXPECT_EQ(RowTexts(*sheet, 3), QStringList({"30"}));
    EXPECT_TRUE(sheet->RowCells(2).empty());
}

TEST(XlsReader, RecordsCutShortKeepTheCellsBeforeThem)
{
    BiffBook book;
    book.sheets = {{"S", Number(0, 0, 1)}};
    // The stream is edited and then read through TXlsWorkbook, without the compound file around
    // it. Finish() is called after ReadSheet and before the cells are looked at, as in the next
    // test.
    QByteArray stream = book.Stream();
    // The sheet's EOF goes; in its place a NUMBER record whose length runs past the end.
    stream.chop(4);
    // The record announces 14 bytes, 6 for the cell's head and 8 for the double, but only 8 are
    // there. The half cell must be dropped and the one before it kept.
    stream += LE16(biff::Number) + LE16(14) + CellHead(0, 1, 0) + "\x01\x02";
    const auto wb = TXlsWorkbook::FromWorkbookStream(stream);
    TWorksheet sheet("S", wb->Shared());
    wb->ReadSheet(0, sheet);
    sheet.Finish();
    EXPECT_EQ(RowTexts(sheet, 0), QStringList({"1"}));
}

TEST(XlsReader, SheetOffsetOutsideTheStreamGivesAnEmptySheet)
{
    BiffBook book;
    book.sheets = {{"S", Number(0, 0, 1)}};
    QByteArray stream = book.Stream();
    // Finds the sheet's entry by its record head. The data is 9 bytes for a one-letter name:
    // offset 4, options 2, length 1, flags 1 and the letter.
    const qsizetype at = stream.indexOf(LE16(biff::BoundSheet) + LE16(9));
    ASSERT_GE(at, 0);
    // The sheet's offset is the first field after the 4-byte record head. The new value is still
    // positive as a signed 32-bit number but lies far behind the end of the stream.
    stream.replace(at + 4, 4, LE32(0x7FFFFFF0));
    const auto wb = TXlsWorkbook::FromWorkbookStream(stream);
    TWorksheet sheet("S", wb->Shared());
    wb->ReadSheet(0, sheet);
    sheet.Finish();
    EXPECT_EQ(sheet.CellCount(), 0u);
}

// ---- failures -----------------------------------------------------------------------------------

TEST(XlsReader, EncryptedWorkbookFailsWithItsReason)
{
    // The FILEPASS record in the globals marks the workbook as encrypted. The cells after it are
    // left in plain form, so the failure has to come from the record and not from unreadable data.
    const BiffBook book = OneSheet(Record(biff::FilePass, LE16(1) + QByteArray(52, '\x11')), Number(0, 0, 1));
    TWorkbook wb;
    try {
        wb.LoadFromBytes(book.File());
        FAIL() << "no error";
    } catch (const EXlsEncryptedError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("encrypted"))) << e.message().toStdString();
    }
}

struct BadFileCase {
    const char *what;
    QByteArray file;
    const char *reason;
};

TEST(XlsReader, FilesThatAreNoBiffWorkbookFailWithAReason)
{
    BiffBook biff4;
    // Bytes 0 to 3 are the head of the BOF record, so the version is at 4 and 5, low byte first.
    QByteArray biff4Stream = biff4.Stream();
    biff4Stream[4] = 0x00;
    biff4Stream[5] = 0x04; // BOF version 0x0400
    const BadFileCase cases[] = {
        {"no workbook stream", BuildCfb({{"WordDocument", false, QByteArray(100, 'x')}}).bytes, "No workbook stream"},
        {"an encrypted package", BuildCfb({{"EncryptedPackage", false, QByteArray(100, 'x')}}).bytes, "encrypted"},
        {"a stream without BOF", BuildCfb({{"Workbook", false, Number(0, 0, 1)}}).bytes, "no BOF"},
        {"an older version", BuildCfb({{"Workbook", false, biff4Stream}}).bytes, "Unsupported"},
        {"plain text", QByteArray("Date;Amount\n2024-01-01;12\n"), "Not an Excel workbook"},
    };
    for (const BadFileCase &c : cases) {
        TWorkbook wb;
        try {
            wb.LoadFromBytes(c.file);
            // ADD_FAILURE lets the loop go on to the other files, where FAIL would leave the test
            // at the first one.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EDocumentError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << c.what << ": " << e.message().toStdString();
        }
    }
}

TEST(XlsReader, SheetsThatShareTheirRecordsAreReadOnlyUpToABound)
{
    // Ten sheet entries all lead to the records of the first sheet (about the whole stream).
    QByteArray cells;
    for (int i = 0; i < 1000; ++i)
        cells += Number(i, 0, i);
    BiffBook book;
    // Only sheet 0 gets cells. The one-digit names keep each sheet's entry at 9 bytes of data,
    // which the search below relies on.
    for (int i = 0; i < 10; ++i)
        book.sheets.append({QString::number(i), i == 0 ? cells : QByteArray()});
    QByteArray stream = book.Stream();
    const QByteArray head = LE16(biff::BoundSheet) + LE16(9);
    const qsizetype first = stream.indexOf(head);
    ASSERT_GE(first, 0);
    const QByteArray offset = stream.mid(first + 4, 4);
    // Overwrites four bytes with four, so the stream keeps its length and the positions found stay
    // valid.
    for (qsizetype at = stream.indexOf(head, first + 1); at >= 0; at = stream.indexOf(head, at + 1))
        stream.replace(at + 4, 4, offset);

    TWorkbook wb;
    wb.LoadFromBytes(BuildCfb({{"Workbook", false, stream}}).bytes);
    ASSERT_EQ(wb.WorksheetCount(), 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wb.Worksheet(i)->LastRow(), 999) << i;
    // Loading succeeds and lists ten sheets; the error comes only when a sheet is read. Three full
    // reads of the same records pass and the fourth is refused, so the sheets have to be asked for
    // in this order.
    try {
        wb.Worksheet(3);
        FAIL() << "no error";
    } catch (const EWorkbookError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("overlap"))) << e.message().toStdString();
    }
}

// ---- a workbook stream whose sectors are not in order in the file ---------------------------

namespace {

// Moves the sectors of node 0's stream so that its k-th sector lies at start + order[k], and
// rewrites its chain and start to match: the stream's content stays the same.
QByteArray PlaceSectors(CfbLayout layout, const std::vector<uint32_t> &order)
{
    // The order must be a permutation of 0 to n-1 over the stream's n sectors; a missing or
    // doubled number would lose data. The layout is a copy, so the caller can use the same one for
    // several orders.
    const uint32_t start = layout.start[0];
    QByteArray moved = layout.bytes;
    // Copies from the untouched bytes into a second array, because moving within one array would
    // overwrite sectors that are still to be copied.
    for (size_t k = 0; k < order.size(); ++k)
        moved.replace(layout.SectorOffset(start + order[k]), layout.sectorSize,
                      layout.bytes.mid(layout.SectorOffset(start + uint32_t(k)), layout.sectorSize));
    layout.bytes = moved;
    // Links the sector at each new place to the place of its successor; 0xFFFFFFFE ends the chain.
    // For the order 2, 0, 1 the chain runs start+2, start+0, start+1.
    for (size_t k = 0; k < order.size(); ++k)
        layout.Set32(layout.FatEntryOffset(start + order[k]),
                     k + 1 < order.size() ? start + order[k + 1] : 0xFFFFFFFEu);
    // Entry 0 of the directory is the root, so node 0 is entry 1. The start sector is at byte 116
    // of an entry.
    layout.Set32(layout.EntryOffset(1) + 116, start + order[0]);
    return layout.bytes;
}

} // namespace

TEST(XlsReader, SectorsOutOfOrderReadTheSameCells)
{
    // Strings in the SST and its CONTINUE records, and cells, so that records cross the places
    // where the stream jumps from one part of the file to another.
    QList<QByteArray> parts;
    QByteArray part;
    QByteArray cells;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        part += Biff8String(QStringLiteral("text %1").arg(i));
        // A part is closed a little past 8000 bytes, which stays under the 8224 that a BIFF8
        // record may hold. Cuts fall between strings, so the CONTINUE records need no flags byte.
        if (part.size() > 8000) {
            parts << part;
            part.clear();
        }
        cells += LabelSst(i, 0, uint32_t(i)) + Number(i, 1, i * 1.5);
    }
    parts << part;
    const BiffBook book = OneSheet(Sst(parts, count), cells);
    const CfbLayout layout = BuildCfb({{"Workbook", false, book.Stream()}});
    // Rounds up, as the last sector may be only partly filled. The order lists need exactly this
    // number.
    const uint32_t sectors = uint32_t((book.Stream().size() + layout.sectorSize - 1) / layout.sectorSize);
    // The third order moves runs of 7 and 50 sectors and needs room for a long run between them.
    ASSERT_GT(sectors, 200u);

    auto expected = FirstSheet(book);
    struct Case {
        const char *what;
        std::vector<uint32_t> order;
    } cases[] = {{"in order", {}}, {"two halves swapped", {}}, {"three runs", {}}, {"every sector alone", {}}};
    for (uint32_t k = 0; k < sectors; ++k) {
        cases[0].order.push_back(k);
        cases[1].order.push_back((k + sectors / 2) % sectors);
        // With 200 sectors, 0 to 6 go to 193 to 199, 7 to 149 go to 50 to 192, and 150 to 199 go
        // to 0 to 49: three runs that fill every place once.
        cases[2].order.push_back(k < 7 ? sectors - 7 + k : k < sectors - 50 ? k - 7 + 50 : k - (sectors - 50));
        // Reversed, so no sector is followed in the file by its successor and a read can never
        // take two at once.
        cases[3].order.push_back(sectors - 1 - k);
    }
    for (const Case &c : cases) {
        TWorkbook wb;
        wb.LoadFromBytes(PlaceSectors(layout, c.order));
        const auto sheet = wb.Worksheet(0);
        // ASSERT stops at the first difference, which spares thousands of messages when one sector
        // is misplaced.
        ASSERT_EQ(sheet->LastRow(), count - 1) << c.what;
        for (int row = 0; row < count; ++row)
            ASSERT_EQ(RowTexts(*sheet, row), RowTexts(*expected, row)) << c.what << " row " << row;
    }
}

// ---- texts beside the cells ---------------------------------------------------------------------

namespace {

std::vector<QString> Texts(const TWorksheet &sheet, TSheetStory story)
{
    return sheet.StoryTexts(story);
}

// An OBJ record of the kind given (its common part only), then a TXO whose characters follow in
// CONTINUE records (each part as it stands: its flags byte and characters).
QByteArray TextObject(uint16_t objectType, uint16_t chars, const QList<QByteArray> &parts)
{
    // The common part is 18 bytes (0x12): the object's type, its id and 14 more. The type decides
    // where the text goes: the tests use 0x19 for a note and 0x06 for a text box.
    QByteArray out =
        Record(0x005D, LE16(0x15) + LE16(0x12) + LE16(objectType) + LE16(1) + QByteArray(14, '\0'));
    // The TXO holds only sizes: the number of characters and 16 bytes of formatting runs. The
    // characters and then the runs come in CONTINUE records, so the last record must not be read
    // as text.
    out += Record(0x01B6, QByteArray(10, '\0') + LE16(chars) + LE16(16) + QByteArray(4, '\0'));
    for (const QByteArray &p : parts)
        out += Record(biff::Continue, p);
    // The formatting runs.
    return out + Record(biff::Continue, QByteArray(16, '\0'));
}

} // namespace

TEST(XlsReader, NotesAndShapesTextFromTheirTextObjects)
{
    // A note's text split over two CONTINUE records, the second in UTF-16; then a text box.
    const QByteArray wideTail = QByteArray("\x01", 1) + LE16(u'4') + LE16(u' ') + LE16(0x20AC);
    const QByteArray records = Number(0, 0, 1) +
                               Record(0x001C, CellHead(0, 0, 0) + LE16(1) + Biff8String("Clerk")) +
                               TextObject(0x19, 18, {QByteArray("\x00", 1) + "Note 212-34-100", wideTail}) +
                               TextObject(0x06, 8, {QByteArray("\x00", 1) + "Box text"}) +
                               // A text object that claims more characters than it holds keeps what is there.
                               TextObject(0x19, 500, {QByteArray("\x00", 1) + "short"});
    const auto sheet = FirstSheet(OneSheet({}, records));
    // The NOTE record's author, "Clerk", is not among the texts. The object that claims 500
    // characters gives its 5 and does not take the formatting runs for more.
    EXPECT_EQ(Texts(*sheet, TSheetStory::Comments),
              (std::vector<QString>{QString::fromUtf8("Note 212-34-1004 €"), "short"}));
    EXPECT_EQ(Texts(*sheet, TSheetStory::TextBoxes), std::vector<QString>{"Box text"});
    EXPECT_EQ(sheet->AsText(0, 0), "1");
}

TEST(XlsReader, HeadersAndFootersOfEveryKindWithoutTheirCodes)
{
    // HEADERFOOTER: a future-record head, a view id, flags, the four counts (even header, even
    // footer, first header, first footer), then the strings that are not empty.
    const QByteArray headerFooter = LE16(0x089C) + QByteArray(10, '\0') + QByteArray(16, '\0') + LE16(3) +
                                    LE16(11) + LE16(0) + LE16(0) + LE16(12) + Biff8String("&CEven head") +
                                    Biff8String("&RFirst foot");
    const QByteArray records = Record(0x0014, Biff8String("&L&\"Arial\"Left&RHead 212-34-1004")) +
                               Record(0x0015, {}) + // an empty footer record: no footer
                               Record(0x089C, headerFooter) + Number(0, 0, 1);
    const auto sheet = FirstSheet(OneSheet({}, records));
    // Texts of the normal, even and first pages end up in one list per story, the normal one
    // first. The empty footer record adds no empty entry.
    EXPECT_EQ(Texts(*sheet, TSheetStory::Headers),
              (std::vector<QString>{"Left\nHead 212-34-1004", "Even head"}));
    EXPECT_EQ(Texts(*sheet, TSheetStory::Footers), std::vector<QString>{"First foot"});
}

TEST(XlsReader, Biff5NotesAndHeadersInTheWorkbooksCodePage)
{
    // A note goes on in NOTE records whose row is 0xFFFF; the next note starts at a real row.
    BiffBook book(5);
    book.globals = Record(biff::CodePage, LE16(1251));
    // The length byte counts the codes too: 2 for "&C", 4 for the word and 3 for " 12" make 9.
    const QByteArray header = QByteArray(1, 9) + "&C" + QByteArray::fromHex("d1f7b8f2") + " 12";
    // A BIFF5 note record is row, column, length and text, so the format index is cut from the
    // cell head. The piece with row 0xFFFF is joined to the note before it, giving "Note
    // 212-34-1002", and the real row 1 starts a new note.
    book.sheets = {{"S", Record(0x0014, header) +
                             Record(0x001C, CellHead(0, 0, 0).left(4) + LE16(8) + "Note 212") +
                             Record(0x001C, LE16(0xFFFF) + LE16(0) + LE16(8) + "-34-1002") +
                             Record(0x001C, CellHead(1, 0, 0).left(4) + LE16(6) + "second")}};
    book.biff5Names = {"S"};
    TWorkbook wb;
    wb.LoadFromBytes(book.File());
    const auto sheet = wb.Worksheet(0);
    EXPECT_EQ(Texts(*sheet, TSheetStory::Comments), (std::vector<QString>{"Note 212-34-1002", "second"}));
    EXPECT_EQ(Texts(*sheet, TSheetStory::Headers), std::vector<QString>{QString::fromUtf8("Счёт 12")});
}
