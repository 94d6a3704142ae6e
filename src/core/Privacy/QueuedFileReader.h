#pragma once
// How a scan worker reads one queued file: the seam between the file phase (which file, in what
// order, on which thread) and the reading itself (here, on the worker's thread, or elsewhere).

#include "core/Privacy/FileWalker.h"

#include <functional>
#include <memory>

namespace qv {

class IQueuedFileReader {
public:
    virtual ~IQueuedFileReader() = default;

    // Reads the queued file whole, with everything nested in it, and passes each of its reports to
    // Record in the order they are made (its drScanning is the file phase's, not the reader's).
    // The file read must be the one the walk saw (Item's device and inode). A file that cannot be
    // read is a drFailed report; an exception out of ReadFile is a failure of the scan. Record's
    // cancel answer asks the reader to stop at once. A reader is used by one thread at a time.
    virtual void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                          const TPrivacyScanCallback &Record) = 0;
};

// Reads on the calling thread through the file's handler.
std::unique_ptr<IQueuedFileReader> MakeInProcessFileReader();

// Factory when one is given, else MakeInProcessFileReader.
std::unique_ptr<IQueuedFileReader> MakeQueuedFileReader(const TQueuedFileReaderFactory &Factory);

} // namespace qv
