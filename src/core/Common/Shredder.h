#pragma once
// Destroying a file's content before removing it.

#include <QByteArray>
#include <QString>

namespace qv {

// Size of the overwrite pattern block: 32769 little-endian 16-bit words.
constexpr int kShredBlockSize = 65538;

// A new pattern block: every even byte a pseudo-random value 0..254, every odd byte 0.
// The generator is seeded from the clock on every call.
QByteArray MakeShredPattern();

// Overwrites the file in place, block by block, with the pattern (the file keeps its size),
// flushes it to the disk, then deletes it. True only when all of that succeeded.
//
// False, with nothing written, for: a missing file, an empty file, anything that is not a
// regular file (folders, symbolic links, FIFOs, sockets, devices), a read-only file (no write
// permission bit set) and a file that cannot be opened for writing. False after a write or
// flush error (the file then stays, partly overwritten) and when the overwritten file cannot
// be deleted (its content is destroyed all the same).
bool ShredSingleFile(const QString &fileName);

// What ShredFile did.
struct TShredResult {
    bool Done = false;    // overwritten, flushed and deleted
    bool Written = false; // the content was overwritten (also when the deletion then failed)
    QString Reason;       // why not, when not done
    // Other names (hard links) the file had: its content is destroyed under them too, but the
    // names remain, now holding the overwritten bytes.
    qint64 OtherLinks = 0;
};

// ShredSingleFile with the reason. Before a byte is written it checks that the file can be
// deleted afterwards (write and search permission on its folder, and in a folder with the
// sticky bit, owning the file or the folder), so a file is never overwritten and then left.
TShredResult ShredFile(const QString &fileName);

// The checks ShredFile makes on a name before anything is written, for the callers that remove
// a file after copying it elsewhere (the vault): a regular file, not a symbolic link, that this
// process may delete from its folder. False with the reason otherwise.
bool CanRemoveFile(const QString &fileName, QString &why);

} // namespace qv
