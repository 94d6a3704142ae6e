// Opens arbitrary bytes as a compound file, walks every storage and reads every stream, and
// reads every stream as a property set of both kinds.
#include "core/Documents/CompoundFile.h"
#include "core/Documents/PropertySet.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// An ECompoundFileError counts as a normal outcome for malformed input; any other exception
// escapes to the fuzzer. Thrown outside the two inner try blocks, it ends the whole input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const qv::CompoundFile cf(bytes);
        // An explicit stack instead of recursion. Visited storages are not remembered, so the loop
        // ends only if Children never leads back to one.
        QList<int> pending{qv::CompoundFile::RootId};
        while (!pending.isEmpty()) {
            const int storage = pending.takeLast();
            for (int id : cf.Children(storage)) {
                if (cf.IsStorage(id)) {
                    pending.append(id);
                } else if (cf.IsStream(id)) {
                    // Caught per stream, so one unreadable stream does not stop the walk over its
                    // siblings.
                    try {
                        const QByteArray stream = cf.ReadStream(id);
                        for (auto kind :
                             {qv::TPropertySetKind::Summary, qv::TPropertySetKind::DocumentSummary})
                            (void)qv::PropertyLines(qv::ReadPropertyTexts(stream, kind));
                    } catch (const qv::ECompoundFileError &) {
                    }
                }
                (void)cf.Find(storage, cf.Entry(id).name);
            }
        }
        // The root only seeds the walk, so its id is tried as a stream separately.
        try {
            (void)cf.ReadStream(qv::CompoundFile::RootId);
        } catch (const qv::ECompoundFileError &) {
        }
    } catch (const qv::ECompoundFileError &) {
    }
    return 0;
}
