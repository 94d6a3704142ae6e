#pragma once
// Files whose reports a scan knows before it reads them (the scan index's unchanged files): the
// file phase hands such a file to no worker and passes its reports on itself, in the file's place
// in queue order, exactly as a worker's would have been.

#include "core/Privacy/FileWalker.h"

namespace qv {

class IKnownFileReports {
public:
    virtual ~IKnownFileReports() = default;

    // Whether the reports of Item, the file just queued, are known. Called once for every file,
    // in queue order, on the thread that queues the files.
    virtual bool Known(const TItem &Item) = 0;
    // Passes the reports of a file Known said yes to on to Record, in order, until Record
    // answers cancel. Called once for such a file, on the thread that passes the reports on.
    virtual void Replay(const TItem &Item, const TPrivacyScanCallback &Record) = 0;
};

} // namespace qv
