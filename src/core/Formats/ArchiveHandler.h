#pragma once
// The archive handler: ZIP, 7z and RAR archives are listed, and each small member whose
// extension has a handler is extracted into memory and handed to that handler, which scans it
// as it would a file (an archive inside an archive comes back here). Reading is done by
// libarchive, with only the format the extension names enabled.

#include "core/Scan/ScanTypes.h"

#include <QtGlobal>

namespace qv {

// Members of this uncompressed size and more (and members whose size the archive does not
// state) are listed with an empty entry: never extracted, never reported.
constexpr qint64 kMaxArchiveMemberBytes = 1048576;

// An archive that arrives as a stream (a member of another archive, a mail attachment) is read
// into memory whole; a longer stream fails.
constexpr qint64 kMaxArchiveStreamBytes = 64 * 1024 * 1024;

// The work one archive on disk may cause, counting everything nested in it. Going beyond
// either bound fails the archive (one drFailed with its path); the members handled until then
// keep their reports.
struct TArchiveLimits {
    // Uncompressed bytes the readers may produce: the members extracted, plus the members a
    // reader has to decompress only to get past them (in 7z archives, and in solid RAR
    // archives by their stated size).
    qint64 MaxDecompressedBytes = qint64(1) << 30; // 1 GiB
    // Archive entries (headers) read.
    qint64 MaxEntries = 1000000;
};

// ".zip", ".7z", ".rar". Holds no state between calls (the limits are settings): every call
// works on its own local objects, so it is re-entered for an archive inside an archive.
class TArchiveHandler : public IExtensionHandler {
public:
    explicit TArchiveHandler(const TArchiveLimits &Limits = {}) : m_limits(Limits) {}

    // Findings are never its own: members are reported by their own handlers.
    bool AllowVault() override { return false; }
    bool AllowShred() override { return false; }
    bool AllowOpen() override { return false; }
    // Scanned member by member, at any size of the archive.
    bool IsContainer() const override { return true; }
    void Finalize() override {}

    // Reports drScanning with Path (never with the archive name), then lists the archive (the
    // file at Path, or the stream's content) and hands every listed member with a handler to
    // it, each after a drScanning with the member's location: Path + "/" + entry, or
    // Path + "/" + ArchiveName + "/" + entry for an archive inside an archive; the member gets
    // the whole chain (ArchiveName + "/" + entry) as its own archive name. A cancel answer to
    // one of these stops before that member. Any failure (an archive that cannot be opened or
    // listed, a file that cannot be opened, an encrypted, corrupt or unsupported member that
    // has to be extracted, nesting deeper than kMaxNestingDepth, a bound of TArchiveLimits)
    // ends the archive with one drFailed with Path and the reason, the members not yet handled
    // being skipped.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

private:
    TArchiveLimits m_limits;
};

// A new archive handler; one instance serves all three extensions.
IExtensionHandlerPtr MakeArchiveHandler(const TArchiveLimits &Limits = {});

} // namespace qv
