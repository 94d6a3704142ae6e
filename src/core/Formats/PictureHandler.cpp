/*
 * Turns pictures into searchable lines by text recognition, both for picture files and for
 * pictures kept inside ZIP-based documents. A picture file is decoded page by page, and each page
 * large enough to hold text is charged to the scan budget, decoded and recognised within a time
 * limit shared by the whole file. For a document, the package's members are matched to picture
 * handlers, and each picture is either checked as a member of its own or has its lines added to
 * the document's text. Limits that cut the work short are noted in the file's Incomplete text,
 * while lines already found are kept. Both ways do nothing when recognition is switched off.
 */
#include "core/Formats/PictureHandler.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Documents/OfficePackage.h"
#include "core/Documents/ZipContainer.h"
#include "core/Pictures/PictureDecoder.h"
#include "core/Pictures/TextRecogniser.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QIODevice>

namespace qv {

namespace {

// A picture file is held in memory whole while its pages are decoded.
constexpr qint64 kMaxPictureFileBytes = 256 * 1024 * 1024;

} // namespace

void TPictureHandler::CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                                QIODevice *Stream, const TSearchItems &SearchItems,
                                const TPrivacyScanCallback &Callback)
{
    // Returns before the stream is touched or the callback is called, so with recognition off a
    // picture leaves no report from here.
    if (!CurrentScanLimits().Ocr)
        return;
    TTextBasedFormatHandler::CheckFile(Extension, Path, ArchiveName, Stream, SearchItems, Callback);
}

void TPictureHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    // Set before anything can throw, so the mark also stands when decoding fails partway.
    File.Recognised = true;
    const TPictureDecoder decoder(
        ReadStreamLimited(Stream, qMin(kMaxPictureFileBytes, TScanBudgetScope::BytesLeft())));
    QElapsedTimer clock;
    // Started once the decoder is built: reading the file in does not count, but decoding and
    // recognising all of its pages do.
    clock.start();
    for (int page = 0; page < decoder.pageCount(); ++page) {
        const TPictureDecoder::TPageHeader header = decoder.header(page);
        if (TPictureDecoder::tooSmall(header))
            continue;
        // The cost comes from the page's header, so a page beyond the budget throws before its
        // pixels are unpacked. Pages passed over as too small cost nothing.
        TScanBudgetScope::ChargeBytes(TPictureDecoder::decodedBytes(header));
        const qint64 left = kMaxPictureMillisecondsPerFile - clock.elapsed();
        if (left <= 0) {
            File.Incomplete =
                QStringLiteral("Reading the picture took longer than %1 s: page %2 and the pages "
                               "after it were not read")
                    .arg(kMaxPictureMillisecondsPerFile / 1000)
                    .arg(page + 1);
            return;
        }
        const TFileProgressPart part(page, decoder.pageCount());
        bool damaged = false;
        TPix pixels = decoder.decode(page, &damaged);
        if (damaged)
            File.Incomplete =
                QStringLiteral("Page %1 of the picture is damaged: only part of it could be read")
                    .arg(page + 1);
        // A page gets its own limit or what the file has left, whichever is less: with 5000 ms
        // left, it gets at most 5000 ms. The check above keeps this value above zero.
        const TRecognisedPage read = TTextRecogniser::ForThisThread().read(
            std::move(pixels), int(qMin<qint64>(kMaxPictureMillisecondsPerPage, left)));
        for (const QString &line : read.Lines)
            File.Text.add(line);
        // The lines read before the time ran out were added above; the pages after this one are
        // not tried.
        if (read.TimedOut) {
            File.Incomplete = QStringLiteral("Reading page %1 of the picture took longer than allowed: only "
                                             "part of its text was searched")
                                  .arg(page + 1);
            return;
        }
    }
    if (decoder.morePages())
        File.Incomplete =
            QStringLiteral("Only the first %1 pages of the picture were read").arg(kMaxPicturePages);
}

void ReadPackagePictures(TFileInProgress &File, const QByteArray &Package, QLatin1String Folder)
{
    // Flat XML documents and binary files do not begin with "PK" and leave here without an attempt
    // to open them as a package.
    if (!CurrentScanLimits().Ocr || !Package.startsWith("PK"))
        return;
    TZipArchive zip;
    try {
        zip.LoadFromBuffer(Package);
    } catch (const EBudgetExceeded &) {
        throw;
    } catch (const std::exception &) {
        return; // the document's reader has said what is wrong with the package
    }
    // The index into this list is also the member's index for GetUncompressed, so the names must
    // not be filtered or sorted.
    const QStringList names = PackageMemberNames(zip);
    int read = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        if (!name.startsWith(Folder, Qt::CaseInsensitive) || name.endsWith(QLatin1Char('/')))
            continue;
        QString extension;
        // The cast keeps the members whose handler is a picture handler; others in the folder are
        // passed over and do not count towards the limit.
        const auto pictures =
            std::dynamic_pointer_cast<TPictureHandler>(GetExtensionHandler(name, &extension));
        if (!pictures)
            continue;
        // Tested when a further picture turns up, so a document with exactly the allowed number is
        // not marked incomplete.
        if (read == kMaxPicturesPerDocument) {
            File.Incomplete = QStringLiteral("Only the first %1 pictures of the document were read")
                                  .arg(kMaxPicturesPerDocument);
            return;
        }
        ++read;
        // Progress is measured over all members of the package, not over the pictures alone.
        const TFileProgressPart part(i, names.size());
        QByteArray bytes = zip.GetUncompressed(i);
        QBuffer content(&bytes);
        content.open(QIODevice::ReadOnly);
        if (File.HandOnParts) {
            // The picture reports on its own, as a member: a picture that cannot be read is its
            // own failure; the budget running out passes through to the file on disk.
            pictures->CheckFile(extension, File.Path, File.MemberPath(name), &content, File.SearchItems,
                                File.Callback);
            continue;
        }
        QStringList lines;
        try {
            lines = pictures->ExtractLines(extension, File.Path, &content);
        } catch (const EBudgetExceeded &) {
            throw;
        } catch (const EDocumentError &) {
            continue; // a damaged picture adds nothing to the document's text
        }
        // The story is begun only once there are lines, so a picture without text leaves no empty
        // story behind.
        if (lines.isEmpty())
            continue;
        File.Text.beginStory(name);
        for (const QString &line : lines)
            File.Text.add(line);
    }
}

} // namespace qv
