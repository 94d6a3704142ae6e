#pragma once
// Opening outside files for reading without being stalled or tricked by what the name turns out
// to be: the walk only queues regular files, but a name can be replaced by a FIFO, a device or
// a symbolic link between the walk and the moment a reader opens it.

#include <QFile>
#include <QString>

#include <sys/types.h>

#include <memory>

namespace qv {

// Opens path (a name as DecodeFileName spells it) for reading only when it is a regular file.
// A symbolic link in its last component is never followed, and the open itself never blocks (a
// FIFO would wait for a writer); whatever the name is then is checked on the opened descriptor.
// While a TExpectedFile for the same path exists on this thread, the file opened must also be
// the one it names (device and inode). Paths longer than the system's limit are opened one
// folder at a time. Returns null when the file cannot be opened or is not the expected regular
// file; error (when given) then says why ("Permission denied", "Not a regular file").
std::unique_ptr<QFile> OpenRegularFileForReading(const QString &path, QString *error = nullptr);

// The same, as a plain descriptor the caller closes (for libraries that take one); -1 on failure.
// Size (when given) receives the file's size as the opened descriptor saw it.
int OpenRegularFileDescriptor(const QString &path, QString *error = nullptr, qint64 *size = nullptr);

// The same as a lean read-only device over the descriptor: reads at the device's position with
// pread, the size known from the open, no buffer of its own, so reading a small file whole costs
// a read or two and nothing else. For readers that only read and seek.
std::unique_ptr<QIODevice> OpenRegularFileDevice(const QString &path, QString *error = nullptr);

// Opens a path of any length: one open when it is short, else one folder at a time (each
// folder followed as the system would). flags as for open(2). -1 (errno set) on failure.
int OpenLongPath(const QByteArray &path, int flags);

// For the time it exists, the file at Path read on this thread must be the one the walk saw.
class TExpectedFile {
public:
    TExpectedFile(const QString &Path, dev_t Device, ino_t Inode);
    ~TExpectedFile();
    TExpectedFile(const TExpectedFile &) = delete;
    TExpectedFile &operator=(const TExpectedFile &) = delete;

private:
    const TExpectedFile *m_outer;

public:
    const QString Path;
    const dev_t Device;
    const ino_t Inode;
};

// For the time it exists, opening Path on this thread (with any of the functions above) opens
// no name: it answers a copy of Descriptor, read from the start, checked as a name would be (a
// regular file), or when Descriptor is -1 fails with Error. For a process that is handed its
// files open and may not open any itself. The copies share the file position: a reader reads
// the file through one of them at a time (every reader here does).
class THandedOverFile {
public:
    THandedOverFile(const QString &Path, int Descriptor, const QString &Error);
    ~THandedOverFile();
    THandedOverFile(const THandedOverFile &) = delete;
    THandedOverFile &operator=(const THandedOverFile &) = delete;

private:
    const THandedOverFile *m_outer;

public:
    const QString Path;
    const int Descriptor;
    const QString Error;
};

} // namespace qv
