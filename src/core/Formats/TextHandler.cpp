#include "core/Formats/TextHandler.h"

#include "core/Common/Errors.h"
#include "core/Formats/ArchiveData.h"
#include "core/Scan/Matcher.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/WorkerBuffers.h"
#include "platform/SafeOpen.h"

#include <QFile>
#include <QIODevice>

#include <memory>

namespace qv {

void TTextBasedFormatHandler::Load(TFileInProgress &File, QIODevice &Stream)
{
    File.Text.clear();
    if (!Stream.isReadable())
        throw EDocumentError(QStringLiteral("Stream is not readable"));
    // LoadText expects the start of the content. A sequential stream cannot be rewound and is read
    // from where it stands.
    if (!Stream.isSequential())
        Stream.seek(0);
    LoadText(File, Stream);
}

void TTextBasedFormatHandler::CheckFile(const QString &Extension, const QString &Path,
                                        const QString &ArchiveName, QIODevice *Stream,
                                        const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    if (Path.contains(QLatin1String("Applications/Windows/edb.log")))
        return;
    if (Extension == QLatin1String(".log") && Path.contains(QLatin1String("/Microsoft/Windows/")))
        return;
    // The lines are the worker's, kept from file to file (core/Scan/WorkerBuffers.h).
    TLentBuffer<TTextLines> lines;
    TFileInProgress file{Callback, std::move(*lines), Path, ArchiveName, Extension, SearchItems};
    struct TLinesBack {
        TLentBuffer<TTextLines> &Lines;
        TFileInProgress &File;
        ~TLinesBack() { *Lines = std::move(File.Text); }
    } linesBack{lines, file};
    const QString location = file.Location();
    const auto report = [&](TPrivacyScanStatus status, bool &cancel, const QString &reason) {
        if (Callback)
            Callback(status, location, IPrivacyItemPtr(), cancel, 0, reason);
    };
    bool cancel = false;
    report(drScanning, cancel, QString());
    if (cancel)
        return;

    TScanBudgetScope budget;
    std::unique_ptr<QIODevice> opened;
    if (!Stream) {
        QString error;
        opened = OpenRegularFileDevice(Path, &error);
        if (!opened) {
            report(drFailed, cancel, error);
            return;
        }
        Stream = opened.get();
    }
    // The text is searched a block at a time as the format reads it; the findings are reported at
    // the end, in the order of one search over the whole text.
    TBlockScan scan(Path, ArchiveName, SearchItems, Callback, AllowVault(), AllowShred(), AllowOpen());
    bool continued = false;
    file.OnBlock = [&](const TTextLines &block) {
        TExtractedTextSink::Deliver(location, block, continued);
        continued = true;
        scan.Add(block.joined());
    };
    // What the format gathered is searched once: the last (or only) block, or a picture's
    // recognised text, searched whole where the letters and digits the recogniser confuses are
    // put right. Also after the budget ran out, so what was read before the bound stays found.
    bool gathered = false;
    const auto scanGathered = [&] {
        if (gathered)
            return;
        gathered = true;
        if (file.Recognised) {
            scan.Finish(); // blocks handed on before the recognised text began
            if (!file.Text.isEmpty()) {
                TExtractedTextSink::Deliver(location, file.Text, continued);
                ScanText(file.Text.joined(), Path, ArchiveName, SearchItems, Callback, AllowVault(), AllowShred(),
                         AllowOpen(), true);
            }
        } else {
            if (!file.Text.isEmpty())
                file.OnBlock(file.Text);
            scan.Finish();
        }
    };
    try {
        Load(file, *Stream);
        scanGathered();
        if (!file.PassedOver.isEmpty())
            report(drSkipped, cancel, file.PassedOver);
        if (!file.Incomplete.isEmpty())
            report(drFailed, cancel, file.Incomplete);
    } catch (const EScanCancelled &) {
        if (!budget.owner())
            throw; // the scan stops; the file on disk neither failed nor was read whole
    } catch (const EBudgetExceeded &e) {
        // What was gathered before the bound was reached is scanned (the first chapters of a
        // book whose later ones run over, say); that text was charged, so it is within the bound.
        try {
            scanGathered();
        } catch (const EBudgetExceeded &) {
            // Cancelled or out of time while scanning it: the failure below still says why.
        }
        if (!budget.owner())
            throw; // the file on disk fails, once, where its budget was opened
        report(drFailed, cancel, e.message());
    } catch (const EMemberDataError &) {
        throw; // the stream's own container fails, where the stream was made
    } catch (const EDocumentError &e) {
        report(drFailed, cancel, e.message());
    } catch (const std::exception &e) {
        report(drFailed, cancel, QString::fromLocal8Bit(e.what()));
    }
}

// Remembers the sink that was current, forming a chain through m_before. Sinks must therefore be
// destroyed in reverse order, on the thread that made them.
TExtractedTextSink::TExtractedTextSink(TLinesEvent OnLines) : m_onLines(std::move(OnLines)), m_before(Current())
{
    Current() = this;
}

TExtractedTextSink::~TExtractedTextSink()
{
    Current() = m_before;
}

// Returns a reference so that the constructor and destructor can replace the thread's pointer.
TExtractedTextSink *&TExtractedTextSink::Current()
{
    thread_local TExtractedTextSink *current = nullptr;
    return current;
}

void TExtractedTextSink::Deliver(const QString &Location, const TTextLines &Text, bool Continued)
{
    if (TExtractedTextSink *sink = Current(); sink && sink->m_onLines)
        sink->m_onLines(Location, Text.shownLines(), Continued);
}

void TFileInProgress::EndOfBlock()
{
    if (Text.isEmpty() || !Text.stories().empty())
        return;
    if (OnBlock) {
        OnBlock(Text);
        Text.clear();
        return;
    }
    if (Text.joined().size() > kMaxHeldTextBytes / 2)
        throw EDocumentError(QStringLiteral("Text is too long to hold at once"));
}

QStringList TTextBasedFormatHandler::ExtractLines(const QString &Extension, const QString &Path, QIODevice *Stream)
{
    return ExtractText(Extension, Path, Stream).lines();
}

QStringList TTextBasedFormatHandler::ExtractShownLines(const QString &Extension, const QString &Path,
                                                       QIODevice *Stream)
{
    return ExtractText(Extension, Path, Stream).shownLines();
}

void TTextBasedFormatHandler::ExtractShownLines(const QString &Extension, const QString &Path,
                                                QIODevice *Stream,
                                                const std::function<void(const QString &Line)> &OnLine)
{
    const auto each = [&OnLine](const TTextLines &block) {
        for (const QString &line : block.shownLines())
            OnLine(line);
    };
    each(ExtractText(Extension, Path, Stream, each));
}

TTextLines TTextBasedFormatHandler::ExtractText(const QString &Extension, const QString &Path,
                                                QIODevice *Stream,
                                                const std::function<void(const TTextLines &)> &OnBlock)
{
    static const TPrivacyScanCallback nowhere;
    const TSearchItems none;
    TFileInProgress file{nowhere, {}, Path, QString(), Extension, none};
    file.HandOnParts = false;
    file.OnBlock = OnBlock;
    TScanBudgetScope budget;
    std::unique_ptr<QIODevice> opened;
    if (!Stream) {
        QString error;
        opened = OpenRegularFileDevice(Path, &error);
        if (!opened)
            throw EDocumentError(error.isEmpty() ? QStringLiteral("Cannot open file") : error);
        Stream = opened.get();
    }
    Load(file, *Stream);
    return std::move(file.Text);
}

} // namespace qv
