// Reads arbitrary bytes with the Excel 97-2003 / 5.0 workbook reader. Bytes that begin like a
// compound file are read as a whole file; anything else is taken as the workbook stream itself,
// so that the fuzzer works on the records rather than on the compound file's tables. A whole
// file's property sets are read too.
#include "core/Spreadsheet/XlsReader.h"
#include "SheetWalk.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void Walk(const qv::TWorkbookSource &book)
{
    const QStringList names = book.SheetNames();
    for (int i = 0; i < names.size(); ++i) {
        qv::TWorksheet sheet(names[i], book.Shared());
        book.ReadSheet(i, sheet);
        sheet.Finish();
        qvfuzz::WalkSheet(sheet);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (bytes.startsWith("\xD0\xCF\x11\xE0")) {
            qv::TWorkbook book;
            book.LoadFromBytes(bytes);
            for (int i = 0; i < book.WorksheetCount(); ++i)
                qvfuzz::WalkSheet(*book.Worksheet(i));
            (void)qv::PropertyLines(book.Properties());
        } else {
            Walk(*qv::TXlsWorkbook::FromWorkbookStream(bytes));
        }
    } catch (const qv::EDocumentError &) {
    }
    return 0;
}
