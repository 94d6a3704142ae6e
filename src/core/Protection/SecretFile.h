#pragma once
// Files of the secure storage on disk: written beside their place, flushed and renamed into it,
// so that a crash leaves the old content or the new one and never a part; readable by their
// owner only.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qv {

// Writes data to path through a file beside it (mode 0600), flushed to the disk, renamed over
// path, and the folder flushed. With replace false an existing path is left alone and the call
// fails. On failure nothing at path has changed and error says why.
bool WriteSecretFile(const QString &path, QByteArrayView data, bool replace, QString *error = nullptr);

// Reads a regular file (never through a symbolic link) of at most maxBytes.
bool ReadSecretFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error = nullptr);

// A file being written beside its final place, mode 0600: an unnamed file in the folder where the
// system has them (O_TMPFILE), so that a crash leaves nothing behind, else one under a unique
// name, removed again unless Commit put it into place. A file that replaces another is named
// "<file>.<pid>.<n>.tmp" for the moment before its rename; a writer killed in that moment leaves
// that name, which the next write of the file removes.
class TPendingFile {
public:
    explicit TPendingFile(const QString &finalPath);
    ~TPendingFile();
    TPendingFile(const TPendingFile &) = delete;
    TPendingFile &operator=(const TPendingFile &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    const QString &Error() const { return m_error; }
    bool Write(QByteArrayView data);
    // Flushes the data to the disk and renames the file into place (over an existing file only
    // when replace is true), then flushes the folder.
    bool Commit(bool replace);

private:
    QString m_final;
    QByteArray m_temp; // the name beside it, as bytes (empty while the file has no name)
    int m_fd = -1;
    QString m_error;
};

} // namespace qv
