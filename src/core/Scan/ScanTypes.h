#pragma once
// The vocabulary every part of an ID scan speaks: the report kinds, one finding, the callback
// through which a scan reports, and the interface of a format handler.

#include "core/Scan/IdTypes.h"
#include "core/Scan/IdValidity.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QIODevice;

namespace qv {

// What a report of a scan says.
enum TPrivacyScanStatus : quint8 {
    drStarted = 0,   // once, before the thread starts, on the user-interface thread
    drScanning = 1,  // a folder is entered or a file is about to be scanned; carries the path
    drFound = 2,     // a finding; carries it
    drFinished = 3,  // the scan ended (normally, after a cancel or after an internal error)
    drCancelled = 4, // the client cancelled at drStarted; the thread was not started
    drFailed = 5,    // one file could not be read or converted; carries its location
    drLog = 6,       // never passed to the client
    drScanError = 7, // the scan itself failed (not one file); carries the error as reason;
                     // the scan's drFinished follows
    drSkipped = 8,   // a file or member passed over (over the size limit, not a regular file,
                     // a folder not entered) that a handler would read; carries its location
                     // and the reason
};

// Where a member or attachment is: the file on disk, "/", the member path; the file alone for
// an empty member path.
inline QString MemberLocation(const QString &Path, const QString &ArchiveName)
{
    return ArchiveName.isEmpty() ? Path : Path + QLatin1Char('/') + ArchiveName;
}

// One finding, as the handler describes it.
struct TPrivacyItemParams {
    QString Location; // the file on disk (for a member or attachment: the archive or mail)
    // The member or attachment inside it, with the whole chain of the archives and mails it is
    // nested in ("inner.zip/docs/a.txt"); empty for a plain file.
    QString ArchiveName;
    bool AllowVault = false;
    bool AllowShred = false;
    bool AllowOpen = false;
    TPrivacySearchItemType ItemType = ptCustom;
    QString Value; // the criterion's text, never the text found in the file
    // Whether the number found passes its kind's published rule; the number itself stays in the
    // matcher.
    TFindingCheck Check = fcNone;
    // Whether the number was found in text recognised in a picture.
    bool Ocr = false;
};

// One finding, shared between the scan and whoever keeps it (the results list).
class IPrivacyItem {
public:
    virtual ~IPrivacyItem() = default;
    // Location, or Location + "/" + ArchiveName for a member or attachment.
    virtual QString Location() const = 0;
    // Always the file on disk.
    virtual QString LocationReal() const = 0;
    // The member path inside the file on disk (the whole chain); empty for a plain file.
    virtual QString ArchiveName() const = 0;
    virtual TPrivacySearchItemType ItemType() const = 0;
    virtual QString Value() const = 0;
    // The verdict on the number found (pass, fail, or none when its layout has no rule).
    virtual TFindingCheck Check() const = 0;
    // Whether the number was found in text recognised in a picture (it may be misread).
    virtual bool Ocr() const { return false; }
    virtual bool AllowOpen() const = 0;
    virtual bool AllowVault() const = 0;
    virtual bool AllowShred() const = 0;
    // The actions are carried out by the results page on LocationReal; these do nothing.
    virtual bool Open() = 0;
    virtual bool Vault() = 0;
    virtual bool Shred() = 0;
};
using IPrivacyItemPtr = std::shared_ptr<IPrivacyItem>;

// One report as a scan passes it on to its client, kept while it waits to be passed on.
struct TScanReport {
    TPrivacyScanStatus Status;
    QString Path;
    IPrivacyItemPtr Item;
    int Percent;
    QString Reason;
};

// One finding: a private copy of its description.
class TTextBasedPrivacyItem : public IPrivacyItem {
public:
    explicit TTextBasedPrivacyItem(TPrivacyItemParams params) : m_params(std::move(params)) {}

    QString Location() const override { return MemberLocation(m_params.Location, m_params.ArchiveName); }
    QString LocationReal() const override { return m_params.Location; }
    QString ArchiveName() const override { return m_params.ArchiveName; }
    TPrivacySearchItemType ItemType() const override { return m_params.ItemType; }
    QString Value() const override { return m_params.Value; }
    TFindingCheck Check() const override { return m_params.Check; }
    bool Ocr() const override { return m_params.Ocr; }
    bool AllowOpen() const override { return m_params.AllowOpen; }
    bool AllowVault() const override { return m_params.AllowVault; }
    bool AllowShred() const override { return m_params.AllowShred; }
    bool Open() override { return false; }
    bool Vault() override { return false; }
    bool Shred() override { return false; }

private:
    TPrivacyItemParams m_params;
};

// How a scan reports. The client may set Cancel to ask the scan to stop. Reason says why, for
// drFailed (one file), drSkipped (one file passed over) and drScanError (the scan itself); it is
// empty for every other report.
using TPrivacyScanCallback =
    std::function<void(TPrivacyScanStatus Status, const QString &CurrentPath, const IPrivacyItemPtr &PrivacyItem,
                       bool &Cancel, int ScanDonePercent, const QString &Reason)>;


// A format handler: one instance per format for the life of the process, found by extension.
class IExtensionHandler {
public:
    virtual ~IExtensionHandler() = default;
    virtual bool AllowVault() = 0;
    virtual bool AllowShred() = 0;
    virtual bool AllowOpen() = 0;
    // Whether files of this format are containers of other files, scanned member by member and
    // never as text of their own (archives).
    virtual bool IsContainer() const { return false; }
    // Called once per registered extension at the end of every scan, on the scan thread.
    virtual void Finalize() = 0;
    // Scans one file. Path is the file on disk; when Stream is given it holds the content to
    // scan (an archive member or a mail attachment) and ArchiveName names it, with the chain of
    // the containers it is nested in. Everything is reported through Callback.
    virtual void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                           QIODevice *Stream, const TSearchItems &SearchItems,
                           const TPrivacyScanCallback &Callback) = 0;
};
using IExtensionHandlerPtr = std::shared_ptr<IExtensionHandler>;

} // namespace qv
