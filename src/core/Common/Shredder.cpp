#include "core/Common/Shredder.h"

#include "platform/FileNames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now and reports whether the close succeeded (it may report a delayed write error).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

QByteArray MakeShredPattern()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch().count()
                     ^ std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(now ^ (now >> 32)));
    std::uniform_int_distribution<int> value(0, 254);
    QByteArray block(kShredBlockSize, '\0');
    for (int i = 0; i < kShredBlockSize; i += 2)
        block[i] = static_cast<char>(value(generator));
    return block;
}

namespace {

TShredResult Refused(const QString &reason)
{
    TShredResult r;
    r.Reason = reason;
    return r;
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(::strerror(errno));
}

// Whether the name can be removed from its folder by this process.
bool CanDelete(const QByteArray &path, const struct stat &file, QString &why)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0) {
        why = QStringLiteral("its folder cannot be read: ") + ErrnoText();
        return false;
    }
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        why = QStringLiteral("its folder does not let this user delete it, so it is left as it is");
        return false;
    }
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && me != dir.st_uid && me != file.st_uid) {
        why = QStringLiteral("its folder lets only the file's owner delete it, so it is left as it is");
        return false;
    }
    return true;
}

} // namespace

bool CanRemoveFile(const QString &fileName, QString &why)
{
    const QByteArray path = EncodeFileName(fileName);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        why = ErrnoText();
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = QStringLiteral("a symbolic link, not a regular file");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return false;
    }
    return CanDelete(path, st, why);
}

bool ShredSingleFile(const QString &fileName)
{
    return ShredFile(fileName).Done;
}

TShredResult ShredFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return Refused(QStringLiteral("no file name"));
    const QByteArray path = EncodeFileName(fileName);

    // Look at the name itself: a symbolic link is refused, never followed.
    struct stat before {};
    if (::lstat(path.constData(), &before) != 0)
        return Refused(ErrnoText());
    if (S_ISLNK(before.st_mode))
        return Refused(QStringLiteral("a symbolic link, not a regular file"));
    if (!S_ISREG(before.st_mode))
        return Refused(QStringLiteral("not a regular file"));
    if (before.st_size <= 0)
        return Refused(QStringLiteral("empty file"));
    if ((before.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Refused(QStringLiteral("read-only file")); // keeps its content, even for the superuser
    QString why;
    if (!CanDelete(path, before, why))
        return Refused(why);

    // O_NOFOLLOW and O_NONBLOCK: if the name was swapped for a link or a FIFO since the
    // look-up, the open fails or returns at once instead of following or blocking.
    FileDescriptor fd(::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return Refused(QStringLiteral("cannot be opened for writing: ") + ErrnoText());
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino)
        return Refused(QStringLiteral("the file changed while it was being opened"));

    TShredResult result;
    result.OtherLinks = opened.st_nlink > 1 ? qint64(opened.st_nlink) - 1 : 0;
    // Overwrite in place: the file is never truncated, so its old blocks are the ones written.
    const qint64 size = opened.st_size;
    const QByteArray pattern = MakeShredPattern();
    const qint64 blocks = size / kShredBlockSize;
    const qint64 remainder = size % kShredBlockSize;
    result.Written = true; // from the first byte on, the content is no longer what it was
    for (qint64 b = 0; b < blocks; ++b)
        if (!WriteAll(fd.get(), pattern.constData(), kShredBlockSize)) {
            result.Reason = QStringLiteral("write failed, the file is partly overwritten: ") + ErrnoText();
            return result;
        }
    if (remainder > 0 && !WriteAll(fd.get(), pattern.constData(), static_cast<size_t>(remainder))) {
        result.Reason = QStringLiteral("write failed, the file is partly overwritten: ") + ErrnoText();
        return result;
    }
    if (::fsync(fd.get()) != 0 || !fd.close()) {
        result.Reason = QStringLiteral("the overwritten content could not be flushed to the disk: ") + ErrnoText();
        return result;
    }
    if (::unlink(path.constData()) != 0) {
        result.Reason = QStringLiteral("overwritten, but could not be deleted: ") + ErrnoText();
        return result;
    }
    result.Done = true;
    return result;
}

} // namespace qv
