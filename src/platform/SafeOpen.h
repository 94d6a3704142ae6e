#pragma once
// Opening outside files for reading without being stalled or tricked by what the name turns out
// to be: the walk only queues regular files, but a name can be replaced by a FIFO or a device
// between the walk and the moment a reader opens it.

#include <QFile>
#include <QString>

#include <memory>

namespace qv {

// Opens path for reading only when it is a regular file. The open itself never blocks (a FIFO
// would wait for a writer); whatever the name is then is checked on the opened descriptor.
// Returns null when the file cannot be opened or is not a regular file; error (when given) then
// says why ("Permission denied", "Not a regular file").
std::unique_ptr<QFile> OpenRegularFileForReading(const QString &path, QString *error = nullptr);

// The same, as a plain descriptor the caller closes (for libraries that take one); -1 on failure.
int OpenRegularFileDescriptor(const QString &path, QString *error = nullptr);

} // namespace qv
