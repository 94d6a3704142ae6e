#include "core/Formats/TextHandler.h"

#include "core/Common/Errors.h"
#include "core/Scan/Matcher.h"
#include "core/Scan/ScanBudget.h"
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
    TFileInProgress file{Callback, {}, Path, ArchiveName, Extension, SearchItems};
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
    const auto scanGathered = [&] {
        if (!file.Text.isEmpty())
            TExtractedTextSink::Deliver(location, file.Text);
        if (!file.Text.isEmpty())
            ScanText(file.Text.joined(), Path, ArchiveName, SearchItems, Callback, AllowVault(), AllowShred(),
                     AllowOpen());
    };
    try {
        Load(file, *Stream);
        scanGathered();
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
    } catch (const EDocumentError &e) {
        report(drFailed, cancel, e.message());
    } catch (const std::exception &e) {
        report(drFailed, cancel, QString::fromLocal8Bit(e.what()));
    }
}

TExtractedTextSink::TExtractedTextSink(TLinesEvent OnLines) : m_onLines(std::move(OnLines)), m_before(Current())
{
    Current() = this;
}

TExtractedTextSink::~TExtractedTextSink()
{
    Current() = m_before;
}

TExtractedTextSink *&TExtractedTextSink::Current()
{
    thread_local TExtractedTextSink *current = nullptr;
    return current;
}

void TExtractedTextSink::Deliver(const QString &Location, const TTextLines &Text)
{
    if (TExtractedTextSink *sink = Current(); sink && sink->m_onLines)
        sink->m_onLines(Location, Text.shownLines());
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

TTextLines TTextBasedFormatHandler::ExtractText(const QString &Extension, const QString &Path, QIODevice *Stream)
{
    static const TPrivacyScanCallback nowhere;
    const TSearchItems none;
    TFileInProgress file{nowhere, {}, Path, QString(), Extension, none};
    file.HandOnParts = false;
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
