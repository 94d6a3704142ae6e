/*
 * Builds small XLSX packages in memory and checks what the reader makes of them, from relationship
 * targets and cell values to comments, shapes and document properties. Most tests fill a Package
 * with raw XML fragments; its Bytes() wraps them into parts, zips them, and Sheet() loads the
 * result into a TWorkbook and hands back the single worksheet. Tests that need another part
 * layout, a story part or a failing load assemble the zip themselves and talk to TWorkbook
 * directly. XML references are one-based ("A1", r="5") while the accessors take zero-based row and
 * column, so C5 is checked as (4, 2).
 */
#include "core/Spreadsheet/XlsxReader.h"

#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/Workbook.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the id attribute on a sheet element and, with a slash and a
// short name added, as the Type of a relationship.
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Names the workbook part and no other, so sheets, strings and styles have to be found through the
// relationships.
QByteArray ContentTypes()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
}

// The short type is appended to kRelNs, so "worksheet" becomes ".../relationships/worksheet".
// Types from another namespace, such as core properties and threaded comments, can't be made here
// and are written out in full where needed. Nothing is escaped, so arguments must already be valid
// attribute text.
QByteArray Rel(const QByteArray &id, const QByteArray &type, const QByteArray &target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

QByteArray Rels(const QByteArray &body)
{
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
}

// The dimension claims the whole grid, 16384 columns by 1048576 rows, whatever sheetData holds.
// Row bounds expected by the tests therefore come from the cells: a sheet whose last cells sit in
// row 9 must report LastRow() 8, not 1048575.
QByteArray SheetXml(const QByteArray &sheetData)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"") + kMain +
           "\"><dimension ref=\"A1:XFD1048576\"/><sheetData>" + sheetData + "</sheetData></worksheet>";
}

// A package of one sheet (sheetData as given) with optional shared strings and styles.
struct Package {
    QByteArray sheetData;
    // While null, neither the part nor its relationship is written. An empty but non-null value
    // still gives a part, with an empty root element. The same goes for styles.
    QByteArray sharedStrings; // the <sst> element's content
    QByteArray styles;        // the <styleSheet> element's content
    // A complete element, unlike the two fields above, placed ahead of the sheets element; empty
    // leaves it out.
    QByteArray workbookPr;
    // Changes the relationship's target alone. The part is stored as xl/worksheets/sheet1.xml
    // regardless, so another spelling must still resolve to that name.
    QByteArray sheetTarget = "worksheets/sheet1.xml";

    QByteArray Bytes() const
    {
        // Gathers the workbook's relationships while the optional parts are added. It can become
        // an entry only after both checks below, which is why the .rels part is appended last.
        QByteArray rels = Rel("rId1", "worksheet", sheetTarget);
        QList<ZipEntry> entries = {
            {"[Content_Types].xml", ContentTypes()},
            {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs + "\">" +
                                    workbookPr + "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", SheetXml(sheetData)},
        };
        if (!sharedStrings.isNull()) {
            rels += Rel("rId2", "sharedStrings", "sharedStrings.xml");
            entries.append({"xl/sharedStrings.xml", QByteArray("<sst xmlns=\"") + kMain + "\">" + sharedStrings + "</sst>"});
        }
        if (!styles.isNull()) {
            rels += Rel("rId3", "styles", "styles.xml");
            entries.append({"xl/styles.xml", QByteArray("<styleSheet xmlns=\"") + kMain + "\">" + styles + "</styleSheet>"});
        }
        entries.append({"xl/_rels/workbook.xml.rels", Rels(rels)});
        return qvtest::BuildZip(entries).bytes;
    }
};

// The workbook is a local that is destroyed on return while the caller goes on reading the
// worksheet, so a worksheet must not depend on its workbook staying alive. The count is checked
// with EXPECT because a fatal ASSERT can't be used in a function that returns a value.
std::unique_ptr<TWorksheet> Sheet(const Package &p)
{
    TWorkbook wb;
    wb.LoadFromBytes(p.Bytes());
    EXPECT_EQ(wb.WorksheetCount(), 1);
    return wb.Worksheet(0);
}

// Gives one text per cell that the row holds, in the order of RowCells. A cell without a value
// adds an empty string, so the expected lists also check how many cells were kept.
QStringList RowTexts(const TWorksheet &sheet, int row)
{
    QStringList out;
    for (const TCell &c : sheet.RowCells(row))
        out << sheet.AsText(c);
    return out;
}

} // namespace

TEST(XlsxReader, RelationshipTargetsResolveFromTheSourcePartOrTheRoot)
{
    // An empty source stands for the package root. In the fourth case the first ".." leaves xl/
    // and the other two have nothing more to remove, so the path stays at the root and continues
    // with xl/; "%20" is decoded to a space because zip entry names are compared in plain form.
    struct Case {
        const char *source, *target, *part;
    } cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "./worksheets/../worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../../../xl/sheet%201.xml", "xl/sheet 1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TXlsxWorkbook::ResolveTarget(c.source, c.target), QString::fromLatin1(c.part)) << c.target;
}

TEST(XlsxReader, SheetsAreFoundThroughAbsoluteAndRelativeTargets)
{
    for (const char *target : {"worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml"}) {
        Package p;
        p.sheetTarget = target;
        p.sheetData = "<row r=\"1\"><c r=\"A1\"><v>4111</v></c></row>";
        EXPECT_EQ(Sheet(p)->AsText(0, 0), QStringLiteral("4111")) << target;
    }
}

TEST(XlsxReader, StringsInlineSharedRichAndPhonetic)
{
    Package p;
    // Items are addressed by position, 0 to 2. The second joins its runs as "Card " + "4111 " +
    // "end", keeping the space at the end of the first run although it lacks xml:space, and drops
    // the phonetic run. In the third, _x000D_ becomes a carriage return, while _x005F_ is an
    // escaped underscore: the result "_x0041_" must not be decoded again into "A".
    p.sharedStrings = "<si><t>plain</t></si>"
                      "<si><r><t>Card </t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">4111 </t></r><r><t>end</t></r>"
                      "<rPh sb=\"0\" eb=\"4\"><t>PHONETIC</t></rPh><phoneticPr fontId=\"1\"/></si>"
                      "<si><t>line_x000D_break &amp; _x005F_x0041_</t></si>";
    // Inline strings follow the same rules as shared ones: D1 joins "in" and "line" and leaves out
    // the phonetic "X", and E1 has its text directly, without runs.
    p.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                  "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>X</t></rPh></is></c>"
                  "<c r=\"E1\" t=\"inlineStr\"><is><t>simple</t></is></c></row>";
    const auto sheet = Sheet(p);
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"plain", "Card 4111 end", QString("line\rbreak & _x0041_"), "inline", "simple"}));
    EXPECT_EQ(sheet->Kind(0, 3), TCellKind::String);
}

TEST(XlsxReader, FormulaCellsKeepTheKindOfTheirResult)
{
    Package p;
    // The t attribute gives the type of the result and the f element makes it a formula kind; H1
    // has a type but no f, so it stays a plain number. F1 has an empty value and G1 none at all,
    // and both must come out as number formulas with empty text.
    p.sheetData = "<row r=\"1\">"
                  "<c r=\"A1\"><f>1+1</f><v>2</v></c>"
                  "<c r=\"B1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                  "<c r=\"C1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
                  "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                  // A later cell of a shared formula: an empty element, still a formula.
                  "<c r=\"E1\"><f t=\"shared\" si=\"0\"/><v>4111111111111111</v></c>"
                  // Saved without a result.
                  "<c r=\"F1\"><f>A1*2</f><v></v></c><c r=\"G1\"><f>A1*3</f></c>"
                  "<c r=\"H1\" t=\"n\"><v>5</v></c></row>";
    const auto sheet = Sheet(p);
    const TCellKind kinds[] = {TCellKind::NumberFormula, TCellKind::StringFormula, TCellKind::BooleanFormula,
                               TCellKind::ErrorFormula,  TCellKind::NumberFormula, TCellKind::NumberFormula,
                               TCellKind::NumberFormula, TCellKind::Number};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sheet->Kind(0, i), kinds[i]) << i;
    // E1 holds 16 digits, 4111111111111111. Its text has 15 significant digits in scientific form,
    // 4.11111111111111E+15, so the last digit is gone from it.
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"2", "ab", "TRUE", "#DIV/0!", "4.11111111111111E+15", "", "", "5"}));
}

TEST(XlsxReader, BooleansErrorsAndBlanks)
{
    Package p;
    // C2 has a style but no value, and D2 claims to be a shared string yet gives no index. D2 must
    // be blank rather than fall back to string 0.
    p.sheetData = "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>0</v></c><c r=\"B2\" t=\"e\"><v>#N/A</v></c>"
                  "<c r=\"C2\" s=\"0\"/><c r=\"D2\" t=\"s\"/></row>";
    const auto sheet = Sheet(p);
    EXPECT_EQ(sheet->Kind(1, 0), TCellKind::Boolean);
    EXPECT_EQ(sheet->Kind(1, 1), TCellKind::Error);
    EXPECT_EQ(sheet->Kind(1, 2), TCellKind::Blank);
    EXPECT_EQ(sheet->Kind(1, 3), TCellKind::Blank);
    EXPECT_EQ(RowTexts(*sheet, 1), QStringList({"FALSE", "#N/A", "", ""}));
}

TEST(XlsxReader, NumberFormatsAndDatesIncludingThe1904System)
{
    Package p;
    // A cell's s attribute counts into cellXfs. The xf in cellStyleXfs must not be counted, or
    // each index would shift by one and s="2" would find format 164 instead of 14. Here s="1"
    // leads to 164 and the declared dd/mm/yyyy, and s="2" to the built-in 14.
    p.styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"49\"/></cellStyleXfs>"
               "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"300\"/></cellXfs>";
    // Three cells end at General by different ways: C1's xf names format 300, which isn't
    // declared, D1's index 77 is past the four entries, and E1 has no s and so uses entry 0.
    // Serial 45292 is 1 January 2024, and the half in B1 is noon.
    p.sheetData = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45292</v></c><c r=\"B1\" s=\"2\"><v>45292.5</v></c>"
                  "<c r=\"C1\" s=\"3\"><v>1</v></c><c r=\"D1\" s=\"77\"><v>1</v></c><c r=\"E1\"><v>1</v></c>"
                  "<c r=\"F1\" t=\"d\" s=\"1\"><v>2024-01-01T00:00:00</v></c></row>";
    const auto sheet = Sheet(p);
    const char *formats[] = {"dd/mm/yyyy", "mm-dd-yy", "General", "General", "General", "dd/mm/yyyy"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sheet->NumberFormat(0, i), QString::fromLatin1(formats[i])) << i;
    EXPECT_EQ(sheet->AsDate(0, 0).date(), QDate(2024, 1, 1));
    EXPECT_EQ(sheet->AsDate(0, 1), QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
    // F1 stores an ISO date as text. It is turned into the serial number, and AsText gives that
    // number even though the cell's format is a date.
    EXPECT_EQ(sheet->AsText(0, 5), QStringLiteral("45292"));

    // The 1904 system counts from a day 1462 later, so 45292 - 1462 = 43830 must give the same
    // date as before. The styles set above are still in p, which keeps s="1" a date format.
    p.workbookPr = "<workbookPr date1904=\"true\"/>";
    p.sheetData = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43830</v></c></row>";
    EXPECT_EQ(Sheet(p)->AsDate(0, 0).date(), QDate(2024, 1, 1));
}

TEST(XlsxReader, IndexesOutOfRangeReadAsEmptyTextAndTheDefaultFormat)
{
    Package p;
    // One string and one format exist, so index 1 is the first that is out of range. 99999999999
    // doesn't fit in 32 bits, and 4294967295 is the largest unsigned 32-bit value, which would
    // turn into -1 if narrowed to a signed one.
    p.sharedStrings = "<si><t>only</t></si>";
    p.styles = "<cellXfs count=\"1\"><xf numFmtId=\"14\"/></cellXfs>";
    p.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                  "<c r=\"C1\" t=\"s\"><v>99999999999</v></c><c r=\"D1\" s=\"4294967295\"><v>3</v></c></row>";
    const auto sheet = Sheet(p);
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"only", "", "", "3"}));
    // An index that can't be resolved leaves a blank cell, not a string cell with empty text.
    EXPECT_EQ(sheet->Kind(0, 2), TCellKind::Blank);
    EXPECT_EQ(sheet->NumberFormat(0, 3), QStringLiteral("General"));
}

TEST(XlsxReader, CellsAndRowsWithoutReferencesFollowTheOnesBefore)
{
    Package p;
    // The first row has no number and becomes row 0, its cells columns 0 and 1. After C5 the next
    // cell is D5, and the row after row 5 is row 6, index 5, where the unreadable "bad!" falls
    // back to column 0. XFE is one column past the last, XFD, and 1048577 one row past the last.
    p.sheetData = "<row><c><v>1</v></c><c><v>2</v></c></row><row r=\"5\"><c r=\"C5\"><v>3</v></c><c><v>4</v></c></row>"
                  "<row><c r=\"bad!\"><v>5</v></c></row><row r=\"9\"><c r=\"XFE9\"><v>6</v></c><c r=\"A1048577\"><v>7</v></c></row>";
    const auto sheet = Sheet(p);
    EXPECT_EQ(sheet->AsText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(sheet->AsText(0, 1), QStringLiteral("2"));
    EXPECT_EQ(sheet->AsText(4, 2), QStringLiteral("3"));
    EXPECT_EQ(sheet->AsText(4, 3), QStringLiteral("4"));
    EXPECT_EQ(sheet->AsText(5, 0), QStringLiteral("5"));
    EXPECT_EQ(sheet->LastRow(), 8); // the references beyond the grid read as the next cells
    EXPECT_EQ(sheet->FirstRow(), 0);
}

TEST(XlsxReader, WorkbookFoundWithoutContentTypesAndSheetsInWorkbookOrder)
{
    // The id attribute uses the prefix "rel" instead of the usual "r", so it has to be recognized
    // by its namespace. The ids are also listed in another order than the relationships below,
    // which shows that the workbook's order decides.
    const QByteArray wb = QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:rel=\"" + kRelNs +
                          "\"><sheets><sheet name=\"Two\" rel:id=\"rB\"/><sheet name=\"Chart\" rel:id=\"rC\"/>"
                          // A second entry for the part of "One" is not a sheet of its own.
                          "<sheet name=\"One\" rel:id=\"rA\"/><sheet name=\"Again\" rel:id=\"rD\"/></sheets></workbook>";
    // Without [Content_Types].xml the package relationship is the way to the workbook. Of the four
    // entries, "Chart" is dropped because its relationship isn't of the worksheet type, and
    // "Again" because /book/A.xml differs from a.xml by case alone and part names ignore case.
    // "Two" and "One" remain.
    const QByteArray bytes =
        qvtest::BuildZip({{"_rels/.rels", Rels(Rel("r", "officeDocument", "/book/main.xml"))},
                          {"book/main.xml", wb},
                          {"book/_rels/main.xml.rels",
                           Rels(Rel("rA", "worksheet", "a.xml") + Rel("rB", "worksheet", "b.xml") +
                                Rel("rC", "chartsheet", "c.xml") + Rel("rD", "worksheet", "/book/A.xml"))},
                          {"book/a.xml", SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                          {"book/b.xml", SheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")}})
            .bytes;
    TWorkbook book;
    book.LoadFromBytes(bytes);
    // Fatal, because the lines below index both sheets.
    ASSERT_EQ(book.WorksheetCount(), 2);
    EXPECT_EQ(book.WorksheetName(0), QStringLiteral("Two"));
    EXPECT_EQ(book.Worksheet(0)->AsText(0, 0), QStringLiteral("2"));
    EXPECT_EQ(book.Worksheet(1)->AsText(0, 0), QStringLiteral("1"));
}

TEST(XlsxReader, PackageWithoutAWorkbookFails)
{
    // Written as try and catch so that the message can be checked too. The input is a readable zip
    // with a part of another document type, so the failure comes from the search for a workbook,
    // not from the archive.
    try {
        TWorkbook book;
        book.LoadFromBytes(qvtest::BuildZip({{"word/document.xml", "<w:document/>"}}).bytes);
        FAIL() << "no error";
    } catch (const EWorkbookError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("No workbook part"))) << e.message().toStdString();
    }
}

// The data closes its sheetData early and opens a second one, which SheetXml then closes. Row 2
// thus never gets an end tag, and row 3 must still be read as a row of its own. Each value seen
// before a break in the nesting is kept.
TEST(XlsxReader, SheetMarkupThatIsNotWellFormedGivesWhatCanBeRead)
{
    Package p;
    // A cell left open by its row's end, one by the next cell, one by the end of the part.
    p.sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></row><row r=\"2\"><c r=\"A2\"><v>2</v><c r=\"B2\"><v>3</v>"
                  "</sheetData><sheetData><row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>x</t></is>";
    const auto sheet = Sheet(p);
    EXPECT_EQ(RowTexts(*sheet, 0), QStringList({"1"}));
    EXPECT_EQ(RowTexts(*sheet, 1), QStringList({"2", "3"}));
    EXPECT_EQ(RowTexts(*sheet, 2), QStringList({"x"}));
}

TEST(XlsxReader, SheetIsReadAsAStreamWithinTheBudget)
{
    // About 4 MB of sheet XML, far more than one part may take whole.
    Package p;
    // Column A holds the row's own number, so the last row's text proves that the reader reached
    // the end and kept rows and values in step.
    QByteArray rows;
    const int kRows = 60000;
    for (int r = 1; r <= kRows; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r) + "</v></c><c r=\"B" + QByteArray::number(r) +
                "\" t=\"inlineStr\"><is><t>text</t></is></c></row>";
    p.sheetData = rows;
    const QByteArray bytes = p.Bytes();

    // The 64 KB part limit is far below the size of the sheet but leaves room for the small
    // workbook and relationship parts. The package is built before any limits are set, and each
    // load has its own block, so the first limits and budget are gone before the second begin.
    TScanLimits narrow;
    narrow.MaxPartBytes = 64 * 1024;
    {
        TScopedScanLimits limits(narrow);
        TScanBudgetScope budget;
        TWorkbook book;
        book.LoadFromBytes(bytes);
        const auto sheet = book.Worksheet(0);
        EXPECT_EQ(sheet->LastRow(), kRows - 1);
        EXPECT_EQ(sheet->AsText(kRows - 1, 0), QString::number(kRows));
    }
    // Now the total of inflated bytes is capped as well, with the part limit still in place. The
    // sheet is larger than 1 MB, so reading it as a stream doesn't get round this cap.
    narrow.MaxInflatedBytes = 1024 * 1024;
    {
        TScopedScanLimits limits(narrow);
        TScanBudgetScope budget;
        TWorkbook book;
        book.LoadFromBytes(bytes);
        // LoadFromBytes above must succeed under the same budget: the sheet part is inflated when
        // the worksheet is asked for, and running out there has to throw rather than return a
        // shortened sheet.
        EXPECT_THROW(book.Worksheet(0), EBudgetExceeded);
    }
}

// ---- texts beside the cells -------------------------------------------------------------------

TEST(XlsxReader, CommentsShapesHeadersFootersAndProperties)
{
    // In header text "&" starts a code: &L and &R choose a section, a quoted name sets the font
    // and &P is the page number. Removing them leaves "Odd head", and the right section, which has
    // nothing but the page number, adds no text. A doubled "&&" is a literal ampersand, hence
    // "Smith & Sons".
    const QByteArray sheet =
        QByteArray("<worksheet xmlns=\"") + kMain +
        "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" +
        "</sheetData><headerFooter differentOddEven=\"1\"><oddHeader>&amp;L&amp;\"Arial,Bold\"Odd head" +
        "&amp;R&amp;P</oddHeader><evenFooter>Smith &amp;&amp; Sons</evenFooter></headerFooter></worksheet>";
    // The two comments cover both forms of text, runs and a direct t element. The author list
    // isn't part of a comment's text; "Clerk:" appears in the result because the first run
    // contains it.
    const QByteArray comments =
        QByteArray("<comments xmlns=\"") + kMain +
        "\"><authors><author>Clerk</author></authors><commentList>" +
        "<comment ref=\"A1\" authorId=\"0\"><text><r><t>Clerk:</t></r><r><t xml:space=\"preserve\"> note " +
        "212-34-1002</t></r><rPh sb=\"0\" eb=\"1\"><t>reading</t></rPh></text></comment>" +
        "<comment ref=\"B1\" authorId=\"0\"><text><t>plain</t></text></comment></commentList></comments>";
    const QByteArray threaded =
        "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
        "<threadedComment ref=\"A1\"><text>thread 212-34-1003</text></threadedComment></ThreadedComments>";
    // Runs of a paragraph are joined with nothing between them and paragraphs with a line feed:
    // "Box" + " one", then "two", gives one text, "Box one\ntwo", for the whole shape.
    const QByteArray drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:sp>"
        "<xdr:txBody><a:p><a:r><a:t>Box</a:t></a:r><a:r><a:t> one</a:t></a:r></a:p><a:p><a:r><a:t>two</a:t>"
        "</a:r></a:p></xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>";
    const QByteArray core =
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Ledger 212-34-1006</dc:title>"
        "<dc:creator>Clerk</dc:creator><dc:description></dc:description></cp:coreProperties>";
    const QByteArray app =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Microsoft Excel</Application><Company>Acme &amp; Co</Company>"
        "<TitlesOfParts><vector><lpstr>Data</lpstr></vector></TitlesOfParts></Properties>";
    // The value is taken from the typed child whatever its type, so the integer 12 comes out as
    // the text "12". The name attribute is unescaped to "Case & file".
    const QByteArray custom =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Case &amp; file\">"
        "<vt:lpwstr>212-34-1007</vt:lpwstr></property>"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" "
        "name=\"Count\"><vt:i4>12</vt:i4>"
        "</property></Properties>";
    // Mixes relative targets with an absolute one; for package relationships both start at the
    // root and lead into docProps/.
    const QByteArray pkgRels =
        Rels(Rel("rId1", "officeDocument", "xl/workbook.xml") +
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
             Rel("rId3", "extended-properties", "docProps/app.xml") +
             Rel("rId4", "custom-properties", "/docProps/custom.xml"));
    // These targets are relative to the sheet's folder, xl/worksheets/, so "../comments1.xml" is
    // xl/comments1.xml.
    const QByteArray sheetRels =
        Rels(Rel("rId1", "comments", "../comments1.xml") +
             "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/"
             "threadedComment\" Target=\"../threadedComments/threadedComment1.xml\"/>" +
             Rel("rId3", "drawing", "../drawings/drawing1.xml"));
    const QByteArray bytes =
        qvtest::BuildZip(
            {{"[Content_Types].xml", ContentTypes()},
             {"_rels/.rels", pkgRels},
             {"xl/workbook.xml", QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs +
                                     "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                     "</sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml"))},
             {"xl/worksheets/sheet1.xml", sheet},
             {"xl/worksheets/_rels/sheet1.xml.rels", sheetRels},
             {"xl/comments1.xml", comments},
             {"xl/threadedComments/threadedComment1.xml", threaded},
             {"xl/drawings/drawing1.xml", drawing},
             {"docProps/core.xml", core},
             {"docProps/app.xml", app},
             {"docProps/custom.xml", custom}})
            .bytes;
    TWorkbook wb;
    wb.LoadFromBytes(bytes);
    const auto s = wb.Worksheet(0);
    EXPECT_EQ(s->AsText(0, 0), "1");
    // The phonetic reading is left out, as from a cell's text.
    EXPECT_EQ(s->StoryTexts(TSheetStory::Comments),
              (std::vector<QString>{"Clerk: note 212-34-1002", "plain", "thread 212-34-1003"}));
    // Each story comes back as a list of separate texts, and the comparisons are exact, so an
    // extra empty entry would fail as well.
    EXPECT_EQ(s->StoryTexts(TSheetStory::TextBoxes), std::vector<QString>{"Box one\ntwo"});
    EXPECT_EQ(s->StoryTexts(TSheetStory::Headers), std::vector<QString>{"Odd head"});
    EXPECT_EQ(s->StoryTexts(TSheetStory::Footers), std::vector<QString>{"Smith & Sons"});
    // Empty properties, the program's name and the sheet names are no texts of the user's.
    EXPECT_EQ(wb.Properties(), (std::vector<TPropertyText>{{"Title", "Ledger 212-34-1006"},
                                                           {"Author", "Clerk"},
                                                           {"Company", "Acme & Co"},
                                                           {"Case & file", "212-34-1007"},
                                                           {"Count", "12"}}));
}

// This package has no _rels/.rels, so the workbook is found through the content types alone, the
// reverse of the test with sheets in workbook order.
TEST(XlsxReader, MissingAndBrokenStoryPartsLeaveTheCells)
{
    // A relationship to a comments part that is not in the package, and a drawing cut short.
    const QList<ZipEntry> entries = {
        {"[Content_Types].xml", ContentTypes()},
        {"xl/workbook.xml",
         QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs +
             "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml"))},
        {"xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         Rels(Rel("rId1", "comments", "../missing.xml") + Rel("rId2", "drawing", "../cut.xml"))},
        {"xl/cut.xml", "<xdr:wsDr><xdr:txBody><a:p><a:t>cut sh"}};
    TWorkbook wb;
    wb.LoadFromBytes(qvtest::BuildZip(entries).bytes);
    const auto s = wb.Worksheet(0);
    EXPECT_EQ(s->AsText(0, 0), "5");
    // A missing part counts as having no texts; it must not throw or affect the cells.
    EXPECT_TRUE(s->StoryTexts(TSheetStory::Comments).empty());
    // The shape's text as far as the part reaches.
    EXPECT_EQ(s->StoryTexts(TSheetStory::TextBoxes), std::vector<QString>{"cut sh"});
    // With no package relationships there is no path to any property part, and the result is an
    // empty list.
    EXPECT_TRUE(wb.Properties().empty());
}
