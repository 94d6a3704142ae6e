#include "core/Formats/FormatHandlers.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Documents/EpubReader.h"
#include "core/Documents/OpenDocumentReader.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/PresentationReader.h"
#include "core/Documents/WordBinaryReader.h"
#include "core/Documents/WordXmlReader.h"
#include "core/Formats/Markup.h"
#include "core/Formats/WorkbookCells.h"
#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/Workbook.h"

#include <QBuffer>
#include <QIODevice>

#include <memory>

namespace qv {

namespace {

// Packages are read into memory whole; a larger file or member fails, and so does one larger
// than what the budget of the file on disk has left.
constexpr qint64 kMaxOfficeStreamBytes = 256 * 1024 * 1024;

} // namespace

void TOfficeHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    // The readers go back and forth in the package: they get a copy in memory, which also
    // serves streams that cannot seek (archive members).
    // Its parts are inflated from it under the same budget (the ZIP container charges them).
    QByteArray bytes = ReadStreamLimited(Stream, qMin(kMaxOfficeStreamBytes, TScanBudgetScope::BytesLeft()));
    if (File.Extension == QLatin1String(".xls") || File.Extension == QLatin1String(".xlsx")) {
        // Workbooks: every cell of every worksheet, one line each (formula results left out).
        TWorkbook workbook;
        workbook.LoadFromBytes(bytes);
        CollectWorkbookCells(workbook, File.Text);
        File.Incomplete = workbook.Incomplete();
        return;
    }
    std::unique_ptr<TMSWBaseDocument> reader;
    if (File.Extension == QLatin1String(".docx")) {
        // Not a ZIP package (a Word 97-2003 file named ".docx", say): not read at all.
        if (!bytes.startsWith("PK"))
            return;
        reader = std::make_unique<TMSWordXDocument>();
    } else if (File.Extension == QLatin1String(".doc")) {
        // Not a compound file (a Word XML package or an old bare Word file named ".doc"): not
        // read at all.
        if (!bytes.startsWith("\xD0\xCF"))
            return;
        reader = std::make_unique<TMSWordDocument>();
    } else if (File.Extension == QLatin1String(".odt")) {
        reader = std::make_unique<TOpenOfficeTextDocument>();
    } else if (File.Extension == QLatin1String(".ods")) {
        reader = std::make_unique<TOpenOfficeSpreadsheet>();
    } else if (File.Extension == QLatin1String(".odp")) {
        reader = std::make_unique<TOpenOfficePresentation>();
    } else if (File.Extension == QLatin1String(".pptx")) {
        reader = std::make_unique<TPresentationXDocument>();
    } else if (File.Extension == QLatin1String(".pdf")) {
        // No test of the first bytes: the reader refuses what is not a PDF document.
        reader = std::make_unique<TSMPDFReader>();
    } else if (File.Extension == QLatin1String(".epub")) {
        // Content documents are XHTML: each is stripped of its markup as an HTML file is.
        TEpubBook book;
        book.Load(bytes, [&File](const QString &, const QString &markup) {
            File.Text.addText(StripTags(u"<body", markup));
        });
        File.Incomplete = book.Incomplete();
        return;
    }
    // The workbooks ".xls" and ".xlsx" (cell by cell) take their places here.
    if (!reader)
        throw EDocumentError(QStringLiteral("No reader for \"%1\" files").arg(File.Extension));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto handOn = [&] {
        QString body = reader->Text().Text();
        reader->Text().Clear(); // the reader's copy goes before the text is scanned
        File.Text.addText(std::move(body));
        // Then every story beyond the body: a number in a footer or a comment is as exposed as
        // one in the body.
        for (const TDocumentStory &story : reader->Stories()) {
            File.Text.beginStory(story.Name);
            File.Text.addText(story.Text.Text());
        }
    };
    try {
        reader->LoadFromStream(buffer);
    } catch (const EScanCancelled &) {
        throw;
    } catch (const EBudgetExceeded &) {
        // The text the reader made before it ran over (the first slides, say) is scanned with
        // the failure; it was charged as it was made.
        const TScanBudgetPause pause;
        handOn();
        throw;
    }
    handOn();
    File.Incomplete = reader->Incomplete();
}

} // namespace qv
