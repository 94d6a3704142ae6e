#pragma once
// Single compressed files: ".gz", ".bz2", ".xz", ".zst", ".lzma" and ".Z". The file holds one member, named after the
// file without its compression extension ("notes.txt.gz" holds "notes.txt"); that member is
// decompressed into memory and handed to the handler of its own name, as an archive member
// would be.

#include "core/Formats/ContainerHandler.h"

#include <QString>
#include <QtGlobal>

namespace qv {

// The member name of a compressed file name: the last path component of Name without its
// last extension; empty when that leaves nothing ("x/.gz").
QString DecompressedMemberName(const QString &Name);

class TCompressedFileHandler : public TContainerHandler {
public:
    // Reports drScanning with Path. When the member's name has a handler, reports drScanning
    // with the member's location (Path + "/" + member, or Path + "/" + ArchiveName + "/" +
    // member) and hands it on with that chain as its archive name, as a stream decompressed
    // (with the one filter the extension names) while the handler reads it, of any size, every
    // byte charged to the budget of the file on disk. Data that is not in the named
    // compression or that is damaged, and nesting
    // deeper than kMaxNestingDepth, end in one drFailed with the compressed file's own location
    // and the reason; the budget running out fails the file on disk, once.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;
};

} // namespace qv
