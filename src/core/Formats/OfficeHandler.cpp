#include "core/Formats/FormatHandlers.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Documents/EpubReader.h"
#include "core/Documents/OpenDocumentReader.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/PowerPointBinaryReader.h"
#include "core/Documents/PresentationReader.h"
#include "core/Documents/WordBinaryReader.h"
#include "core/Documents/WordXmlReader.h"
#include "core/Formats/Markup.h"
#include "core/Formats/PictureHandler.h"
#include "core/Formats/WorkbookCells.h"
#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/Workbook.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <initializer_list>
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
    const auto isOneOf = [&File](std::initializer_list<const char *> extensions) {
        return std::any_of(extensions.begin(), extensions.end(),
                           [&File](const char *e) { return File.Extension == QLatin1String(e); });
    };
    if (isOneOf({".xls", ".xlsx", ".xlsm", ".xltx", ".xltm"})) {
        // Workbooks (with macros, templates): every cell of every worksheet, one line each
        // (formula results left out), then comments, shapes, headers, footers and properties.
        TWorkbook workbook;
        workbook.LoadFromBytes(bytes);
        CollectWorkbookCells(workbook, File.Text);
        File.Incomplete = workbook.Incomplete();
        ReadPackagePictures(File, bytes, QLatin1String("xl/media/"));
        return;
    }
    std::unique_ptr<TMSWBaseDocument> reader;
    if (isOneOf({".docx", ".docm", ".dotx", ".dotm"})) {
        // Not a ZIP package (a Word 97-2003 file named ".docx", say): not read at all.
        if (!bytes.startsWith("PK")) {
            File.PassedOver = QStringLiteral("Not a Word XML package");
            return;
        }
        reader = std::make_unique<TMSWordXDocument>();
        // Hidden text is as exposed as any other to whoever opens the file.
        reader->ParseItems.Include(wpiHiddenText);
    } else if (File.Extension == QLatin1String(".doc")) {
        // Not a compound file (a Word XML package or an old bare Word file named ".doc"): not
        // read at all.
        if (!bytes.startsWith("\xD0\xCF")) {
            File.PassedOver = QStringLiteral("Not a Word 97-2003 document");
            return;
        }
        reader = std::make_unique<TMSWordDocument>();
    } else if (File.Extension == QLatin1String(".odt") || File.Extension == QLatin1String(".ott") ||
               File.Extension == QLatin1String(".fodt")) {
        // Templates are the same packages, flat files the same XML as one file.
        reader = std::make_unique<TOpenOfficeTextDocument>();
    } else if (File.Extension == QLatin1String(".ods") || File.Extension == QLatin1String(".ots") ||
               File.Extension == QLatin1String(".fods")) {
        reader = std::make_unique<TOpenOfficeSpreadsheet>();
    } else if (File.Extension == QLatin1String(".odp") || File.Extension == QLatin1String(".otp") ||
               File.Extension == QLatin1String(".fodp")) {
        reader = std::make_unique<TOpenOfficePresentation>();
    } else if (isOneOf({".pptx", ".pptm", ".ppsx", ".potx"})) {
        reader = std::make_unique<TPresentationXDocument>();
    } else if (File.Extension == QLatin1String(".ppt") || File.Extension == QLatin1String(".pps") ||
               File.Extension == QLatin1String(".pot")) {
        // PowerPoint 97-2003: the reader refuses what is not a compound file.
        reader = std::make_unique<TPowerPointDocument>();
    } else if (File.Extension == QLatin1String(".pdf")) {
        // No test of the first bytes: the reader refuses what is not a PDF document.
        reader = std::make_unique<TSMPDFReader>();
    } else if (File.Extension == QLatin1String(".epub")) {
        // Content documents are XHTML: each is stripped of its markup as an HTML file is.
        TEpubBook book;
        book.Load(bytes, [&File](const QString &, const QString &markup) {
            File.Text.addText(StripTags(u"<body", markup));
        });
        // Then its stories: the table of contents and the publication's metadata.
        if (!book.NavigationMarkup().isEmpty() || !book.NavigationLabels().isEmpty()) {
            File.Text.beginStory(QString::fromUtf16(story::Navigation));
            if (!book.NavigationMarkup().isEmpty())
                File.Text.addText(StripTags(u"<body", book.NavigationMarkup()));
            for (const QString &label : book.NavigationLabels())
                File.Text.add(label);
        }
        if (!book.Metadata().isEmpty()) {
            File.Text.beginStory(QString::fromUtf16(story::Properties));
            // A description is often HTML of its own.
            for (const QString &text : book.Metadata())
                File.Text.addText(StripTags({}, text));
        }
        File.Incomplete = book.Incomplete();
        ReadPackagePictures(File, bytes, QLatin1String());
        return;
    }
    // The workbooks ".xls" and ".xlsx" (cell by cell) take their places here.
    if (!reader)
        throw EDocumentError(QStringLiteral("No reader for \"%1\" files").arg(File.Extension));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The body goes on to the matcher a block at a time as the reader makes it (readers that
    // read it in order), so that a large document is never held as a whole text; the joined
    // items of every block end with a line break, so the lines are those of the whole text.
    // Scanned pages read by recognition mark the findings of the text from them on as recognised:
    // from the first such page of a PDF on, the body is kept for that search.
    auto *pdf = dynamic_cast<TSMPDFReader *>(reader.get());
    const auto recognised = [pdf] { return pdf && pdf->TextIsRecognised(); };
    reader->SetTextTaker(
        [&File, &recognised](const TWideStrings &block) {
            File.Text.addText(block.Text());
            if (!recognised())
                File.EndOfBlock();
        },
        CurrentScanLimits().TextBlockBytes);
    const auto handOn = [&] {
        reader->FlushText(); // the rest of the body
        File.Recognised = recognised();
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
    if (auto *pdf = dynamic_cast<TSMPDFReader *>(reader.get()); pdf && File.Incomplete.isEmpty())
        File.Incomplete = pdf->Pages().Recognition().Incomplete();
    // Then the pictures the package keeps (a pasted scan, a photo of a card), each read as a
    // member of the document.
    if (isOneOf({".docx", ".docm", ".dotx", ".dotm"}))
        ReadPackagePictures(File, bytes, QLatin1String("word/media/"));
    else if (isOneOf({".pptx", ".pptm", ".ppsx", ".potx"}))
        ReadPackagePictures(File, bytes, QLatin1String("ppt/media/"));
    else if (isOneOf({".odt", ".ott", ".ods", ".ots", ".odp", ".otp"}))
        ReadPackagePictures(File, bytes, QLatin1String("Pictures/"));
}

} // namespace qv
