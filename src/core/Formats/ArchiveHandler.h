#pragma once
// The archive handler: ZIP, 7z, RAR and tar archives are listed, and each member whose
// extension has a handler is handed to that handler as a stream decompressed while it is read
// (of any size, within the budget of the file on disk), which scans it as it would a file (an
// archive inside an archive comes back here). Reading is done by
// libarchive, with only the format the extension names enabled.

#include "core/Formats/ContainerHandler.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/ScanTypes.h"

#include <QtGlobal>

#include <optional>

namespace qv {

// An archive that arrives as a stream (a member of another archive, a mail attachment) is read
// into memory whole (its own members then stream from there); a longer stream fails. With the
// other bounds (a mail of kMaxMimeBytes, an office package of 256 MiB and its largest part) one
// file on disk holds at most about 512 MB at once, whatever is nested in it.
constexpr qint64 kMaxArchiveStreamBytes = 128 * 1024 * 1024;

// Names longer than this (in bytes, as the archive stores them) are not copied: such a member is
// left out (never extracted), and the archive ends with one drFailed after its other members.
constexpr qsizetype kMaxMemberNameBytes = 4096;

// The bounds of an archive on disk with everything nested in it: the scan budget's limits
// (core/Scan/ScanBudget.h), which every mail, office file and archive nested in it shares.
using TArchiveLimits = TScanLimits;

// ".zip", ".7z", ".rar"; tar as ".tar", ".tar.gz" / ".tgz", ".tar.bz2" / ".tbz2", ".tar.xz" /
// ".txz" and ".tar.zst" / ".tzst" (only the decompression the extension names is enabled, so a tar without
// compression reads under any of them; only regular files are members). Holds no state between calls (the limits are settings): every call
// works on its own local objects, so it is re-entered for an archive inside an archive.
class TArchiveHandler : public TContainerHandler {
public:
    // An archive on disk opens its budget with CurrentScanLimits().
    TArchiveHandler() = default;
    // An archive on disk opens its budget with these limits.
    explicit TArchiveHandler(const TArchiveLimits &Limits) : m_limits(Limits) {}

    // Reports drScanning with Path (never with the archive name), then lists the archive (the
    // file at Path, or the stream's content) and hands every listed member with a handler to
    // it, each after a drScanning with the member's location: Path + "/" + entry, or
    // Path + "/" + ArchiveName + "/" + entry for an archive inside an archive; the member gets
    // the whole chain (ArchiveName + "/" + entry) as its own archive name. A cancel answer to
    // one of these stops before that member. Any failure (an archive that cannot be opened or
    // listed, a file that cannot be opened, an encrypted, corrupt or unsupported member that
    // has to be extracted, nesting deeper than kMaxNestingDepth) ends the archive with one
    // drFailed with its own location (Path for an archive on disk, Path + "/" + ArchiveName
    // for one inside another file) and the reason, the members not yet handled being skipped.
    // Going beyond the budget of the file on disk fails that file instead: one drFailed with
    // Path, from the handler that opened the budget.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

private:
    std::optional<TArchiveLimits> m_limits;
};

// A new archive handler; one instance serves all the extensions of its table row.
IExtensionHandlerPtr MakeArchiveHandler();
IExtensionHandlerPtr MakeArchiveHandler(const TArchiveLimits &Limits);

} // namespace qv
