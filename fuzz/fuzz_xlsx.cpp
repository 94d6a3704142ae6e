// Reads arbitrary bytes with the Office Open XML workbook reader. Bytes that begin like a ZIP
// package are read as they are; anything else is split at its NUL bytes into the first sheet,
// the shared strings, the styles, the second sheet, the first sheet's comments, threaded comments
// and drawing, and the core and custom properties of a stored package whose other parts are
// fixed.
#include "core/Spreadsheet/Workbook.h"
#include "FuzzPackage.h"
#include "SheetWalk.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Only the workbook part is declared; the other parts get neither an Override nor a Default entry.
// The part name here must stay the one the stored package uses for kWorkbook.
const char kContentTypes[] =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
// Each r:id is looked up among the Ids of kRels, so sheet A is rId1 (sheet1.xml) and sheet B is
// rId2 (sheet2.xml); change an id here and there together.
const char kWorkbook[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" "
    "r:id=\"rId2\"/></sheets></workbook>";
// The two sheet targets are written differently: "worksheets/sheet1.xml" is relative to the
// workbook's folder and becomes xl/worksheets/sheet1.xml, while "/xl/worksheets/sheet2.xml" starts
// at the package root. Every target must resolve to a name given to StoredZip below, or the fuzzed
// bytes of that part are not reached through it.
const char kRels[] = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"/xl/worksheets/sheet2.xml\"/>"
                     "<Relationship Id=\"rId3\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                     "<Relationship Id=\"rId4\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                     "Target=\"styles.xml\"/>"
                     "</Relationships>";

// Relationships of the first sheet alone. Targets count from xl/worksheets, so "../comments1.xml"
// is xl/comments1.xml; the threaded comments use a path from the package root instead.
const char kSheetRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
    "Target=\"../comments1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.microsoft.com/office/2017/10/relationships/threadedComment\" "
    "Target=\"/xl/threadedComments/threadedComment1.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
    "Target=\"../drawings/drawing1.xml\"/>"
    "</Relationships>";
// Names the two property parts, relative to the package root. It has no entry for the workbook,
// which is declared in kContentTypes.
const char kPackageRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties\" "
    "Target=\"docProps/custom.xml\"/>"
    "</Relationships>";

} // namespace

// Turns the input into a package, loads it and visits every sheet and the properties.
// EDocumentError is an accepted outcome for damaged input; an exception of another type leaves the
// function and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("PK")) {
        // The split gives at least one part, even for empty input, and value() gives an empty
        // array past the end, so short inputs still make a full package. For "A", NUL, NUL, "B"
        // the first sheet is A, the shared strings are empty and the styles are B; parts after the
        // ninth are ignored.
        const QList<QByteArray> parts = bytes.split('\0');
        // The index of a part is the input format: renumbering the parts changes what existing
        // corpus files mean.
        bytes = qvfuzz::StoredZip({{"[Content_Types].xml", kContentTypes},
                                   {"xl/workbook.xml", kWorkbook},
                                   {"xl/_rels/workbook.xml.rels", kRels},
                                   {"xl/worksheets/sheet1.xml", parts.value(0)},
                                   {"xl/sharedStrings.xml", parts.value(1)},
                                   {"xl/styles.xml", parts.value(2)},
                                   {"xl/worksheets/sheet2.xml", parts.value(3)},
                                   {"_rels/.rels", kPackageRels},
                                   {"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels},
                                   {"xl/comments1.xml", parts.value(4)},
                                   {"xl/threadedComments/threadedComment1.xml", parts.value(5)},
                                   {"xl/drawings/drawing1.xml", parts.value(6)},
                                   {"docProps/core.xml", parts.value(7)},
                                   {"docProps/custom.xml", parts.value(8)}});
    }
    try {
        qv::TWorkbook book;
        book.LoadFromBytes(bytes);
        for (int i = 0; i < book.WorksheetCount(); ++i) {
            // Caught for each sheet, so an error while walking one still lets the later sheets and
            // the properties be read.
            try {
                qvfuzz::WalkSheet(*book.Worksheet(i));
            } catch (const qv::EDocumentError &) {
            }
        }
        (void)qv::PropertyLines(book.Properties());
    } catch (const qv::EDocumentError &) {
    }
    return 0;
}
