#include "core/Common/Shredder.h"

#include <QFile>

#include <cerrno>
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

bool ShredSingleFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(fileName);

    // Look at the name itself: a symbolic link is refused, never followed.
    struct stat before {};
    if (::lstat(path.constData(), &before) != 0)
        return false;
    if (!S_ISREG(before.st_mode) || before.st_size <= 0)
        return false;
    if ((before.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false; // a read-only file keeps its content, even for the superuser

    // O_NOFOLLOW and O_NONBLOCK: if the name was swapped for a link or a FIFO since the
    // look-up, the open fails or returns at once instead of following or blocking.
    FileDescriptor fd(::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino)
        return false;

    // Overwrite in place: the file is never truncated, so its old blocks are the ones written.
    const qint64 size = opened.st_size;
    const QByteArray pattern = MakeShredPattern();
    const qint64 blocks = size / kShredBlockSize;
    const qint64 remainder = size % kShredBlockSize;
    for (qint64 b = 0; b < blocks; ++b)
        if (!WriteAll(fd.get(), pattern.constData(), kShredBlockSize))
            return false;
    if (remainder > 0 && !WriteAll(fd.get(), pattern.constData(), static_cast<size_t>(remainder)))
        return false;
    if (::fsync(fd.get()) != 0)
        return false;
    if (!fd.close())
        return false;

    return ::unlink(path.constData()) == 0;
}

} // namespace qv
