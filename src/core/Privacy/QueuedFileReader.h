#pragma once
// How a scan worker reads one queued file: the seam between the file phase (which file, in what
// order, on which thread) and the reading itself (here, on the worker's thread, or elsewhere).

#include "core/Privacy/FileWalker.h"

#include <functional>
#include <memory>
#include <vector>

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

    // Tells the reader of a file it will be asked to read next, after every file it was told of
    // before and has not read yet, so that it may begin on it while the files before it are
    // still being read or their reports passed on. True when the reader took it: then its next
    // ReadFile calls come in the order of the files it took, and a reader asked for another
    // file drops what it took. False (the default, and a reader that holds as many as it may):
    // nothing changes, and the file may be offered again after the next ReadFile.
    virtual bool Ahead(const TItem &, const TSearchItems &) { return false; }
};

// Offers Reader the files From, From + 1, ... up to Upto (excluded) through Ahead, until it
// takes no more; the first file it did not take (the one to offer next time).
qsizetype OfferAhead(IQueuedFileReader &Reader, const std::vector<TItem> &Items, qsizetype From,
                     qsizetype Upto, const TSearchItems &SearchItems);

// Reads on the calling thread through the file's handler.
std::unique_ptr<IQueuedFileReader> MakeInProcessFileReader();

// Factory when one is given, else MakeInProcessFileReader.
std::unique_ptr<IQueuedFileReader> MakeQueuedFileReader(const TQueuedFileReaderFactory &Factory);

} // namespace qv
