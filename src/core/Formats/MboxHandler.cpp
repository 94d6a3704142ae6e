/*
 * Scans a mail folder by splitting it into messages and handing each to the mail handler as a
 * member named by its position. The messages are read one at a time into the same buffer. A
 * message that is too long fails alone and the walk goes on, while an error that reaches the outer
 * handlers ends the folder, either as one drFailed or by passing to the caller that owns the
 * budget.
 */
#include "core/Formats/MboxHandler.h"

#include "core/Common/Errors.h"
#include "core/Formats/ArchiveData.h"
#include "core/Formats/MboxSplitter.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/Nesting.h"
#include "core/Scan/ScanBudget.h"
#include "platform/SafeOpen.h"

#include <QBuffer>
#include <QFile>

#include <memory>

namespace qv {

namespace {

// Returns the cancel flag as the callback left it; without a callback the scan goes on.
bool Report(const TPrivacyScanCallback &Callback, TPrivacyScanStatus Status, const QString &Location,
            const QString &Reason = QString())
{
    bool cancel = false;
    if (Callback)
        Callback(Status, Location, IPrivacyItemPtr(), cancel, 0, Reason);
    return cancel;
}

} // namespace

void TMboxHandler::CheckFile(const QString &, const QString &Path, const QString &ArchiveName, QIODevice *Stream,
                             const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    if (Report(Callback, drScanning, Path))
        return;
    const QString location = MemberLocation(Path, ArchiveName);
    const TNestingGuard nesting;
    if (nesting.exceeded()) {
        Report(Callback, drFailed, location, QStringLiteral("Mails and archives are nested too deeply"));
        return;
    }
    // Declared outside the try block because the catch clauses ask it for the owner.
    TScanBudgetScope budget;
    try {
        // Keeps a file opened here alive until the walk ends; Stream only borrows it.
        std::unique_ptr<QFile> file;
        if (!Stream) {
            QString error;
            file = OpenRegularFileForReading(Path, &error);
            if (!file)
                throw EDocumentError(error);
            Stream = file.get();
        } else if (!Stream->isSequential()) {
            // A sequential stream cannot seek, so it is read from where it stands.
            Stream->seek(0);
        }
        QString extension;
        const IExtensionHandlerPtr mail = GetExtensionHandler(QStringLiteral("x.eml"), &extension);
        if (!mail)
            return; // no mail handler: nothing reads the messages
        TMboxSplitter splitter(*Stream, m_maxMessageBytes);
        TMboxMessage message;
        QBuffer content;
        // Messages that are too long are counted and charged too, so if message 3 is skipped the
        // next is still 4.
        for (qint64 n = 1; splitter.Next(message); ++n) {
            TScanBudgetScope::ChargeEntry();
            const QString number = QString::number(n);
            // The second message is "2" in a folder on disk, and "old.mbox/2" when ArchiveName is
            // "old.mbox".
            const QString member = ArchiveName.isEmpty() ? number : ArchiveName + QLatin1Char('/') + number;
            const QString memberLocation = MemberLocation(Path, member);
            if (Report(Callback, drScanning, memberLocation))
                return;
            if (message.Truncated) {
                Report(Callback, drFailed, memberLocation,
                       QStringLiteral("Message is longer than %1 bytes").arg(m_maxMessageBytes));
                continue;
            }
            // The buffer points at message.Bytes without copying, and setBuffer does nothing on an
            // open QBuffer, so it must be closed before the next round.
            content.setBuffer(&message.Bytes);
            content.open(QIODevice::ReadOnly);
            mail->CheckFile(extension, Path, member, &content, SearchItems, Callback);
            content.close();
        }
    } catch (const EScanCancelled &) {
        // In the owner a cancelled scan ends here, with no failure reported.
        if (!budget.owner())
            throw; // the scan stops; the file on disk neither failed nor was read whole
    } catch (const EBudgetExceeded &e) {
        if (!budget.owner())
            throw; // the file on disk fails, once, where its budget was opened
        Report(Callback, drFailed, location, e.message());
    } catch (const EMemberDataError &) {
        throw; // the stream's own container fails, where the stream was made
    } catch (const EDocumentError &e) {
        Report(Callback, drFailed, location, e.message());
    } catch (const std::exception &e) {
        Report(Callback, drFailed, location, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace qv
