/*
 * Reads a queued file on the calling thread through the handler its item carries, offers coming
 * files to a reader in queue order, and chooses between a factory's reader and this in-process
 * one.
 */
#include "core/Privacy/QueuedFileReader.h"

#include "core/Scan/FileProgress.h"
#include "platform/SafeOpen.h"

namespace qv {

namespace {

class TInProcessFileReader final : public IQueuedFileReader {
public:
    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override
    {
        const TExpectedFile expected(Item.Path, Item.Device, Item.Inode);
        const TFileProgressScope progress(Record, Item.Path);
        Item.Handler->CheckFile(Item.Extension, Item.Path, QString(), nullptr, SearchItems, Record);
    }
};

} // namespace

qsizetype OfferAhead(IQueuedFileReader &Reader, const std::vector<TItem> &Items, qsizetype From,
                     qsizetype Upto, const TSearchItems &SearchItems)
{
    // Clamped so the index below stays in range: with 5 items, From 3 and Upto 9, files 3 and 4
    // are offered and at most 5 is returned.
    Upto = qMin(Upto, qsizetype(Items.size()));
    while (From < Upto && Reader.Ahead(Items[size_t(From)], SearchItems))
        ++From;
    return From;
}

std::unique_ptr<IQueuedFileReader> MakeInProcessFileReader()
{
    return std::make_unique<TInProcessFileReader>();
}

std::unique_ptr<IQueuedFileReader> MakeQueuedFileReader(const TQueuedFileReaderFactory &Factory)
{
    // A factory that returns null falls through to the in-process reader too.
    if (Factory)
        if (std::unique_ptr<IQueuedFileReader> reader = Factory())
            return reader;
    return MakeInProcessFileReader();
}

} // namespace qv
