/*
 * Turns a path into a read-only descriptor, QIODevice or QFile, and refuses whatever proves not to
 * be a regular file once it is open. Both device forms go through OpenRegularFileDescriptor, which
 * first looks for a descriptor handed over for that path and otherwise opens the name. The scope
 * objects steer this through two thread-local pointers, so they must exist on the reading thread
 * before the open. A handed-over descriptor is tested for being a regular file, while the device
 * and inode comparison applies to opened names only.
 */
#include "platform/SafeOpen.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Innermost live scope of this thread, or null. Only that one is consulted, and a scope made on
// one thread has no effect on opens made by another.
thread_local const TExpectedFile *tExpected = nullptr;
thread_local const THandedOverFile *tHandedOver = nullptr;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

} // namespace

TExpectedFile::TExpectedFile(const QString &Path, dev_t Device, ino_t Inode)
    : m_outer(tExpected), Path(Path), Device(Device), Inode(Inode)
{
    // Scopes nest as a stack through m_outer, so they must be destroyed in reverse order of
    // creation, on the thread that made them.
    tExpected = this;
}

TExpectedFile::~TExpectedFile()
{
    tExpected = m_outer;
}

THandedOverFile::THandedOverFile(const QString &Path, int Descriptor, const QString &Error)
    : m_outer(tHandedOver), Path(Path), Descriptor(Descriptor), Error(Error)
{
    tHandedOver = this;
}

THandedOverFile::~THandedOverFile()
{
    tHandedOver = m_outer;
}

int OpenLongPath(const QByteArray &path, int flags)
{
    // PATH_MAX counts the terminating null, so with a limit of 4096 a path of 4095 bytes still
    // goes to open in one call.
    if (path.size() < PATH_MAX || !path.contains('/'))
        return ::open(path.constData(), flags);
    // Folder by folder, each name short enough on its own.
    int dir = path.startsWith('/') ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const QList<QByteArray> parts = path.split('/');
    qsizetype last = parts.size() - 1;
    // Trailing slashes leave empty parts. "/a//b/" splits into "", "a", "", "b", "", so last
    // becomes 3 ("b"), and the loop below skips the empty parts before it.
    while (last > 0 && parts[last].isEmpty())
        --last;
    for (qsizetype i = 0; i < last; ++i) {
        if (parts[i].isEmpty())
            continue;
        const int next = ::openat(dir, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Saved because close may overwrite errno, which callers turn into their error text.
        const int saved = errno;
        ::close(dir);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        dir = next;
    }
    // The caller's flags apply to the final name only, so O_NOFOLLOW does not stop links among the
    // folders.
    const int fd = ::openat(dir, parts[last].constData(), flags);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return fd;
}

namespace {

// The copy of the descriptor handed over for path.
int HandedOverDescriptor(const THandedOverFile &handed, QString *error)
{
    if (handed.Descriptor < 0) {
        if (error)
            *error = handed.Error;
        return -1;
    }
    // A duplicate lets the caller close its result while the original stays open for the next
    // request. The offset is shared, so the rewind below also moves every earlier copy.
    const int fd = ::fcntl(handed.Descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (error)
            *error = ErrnoText(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int OpenRegularFileDescriptor(const QString &path, QString *error, qint64 *size)
{
    if (tHandedOver && tHandedOver->Path == path) {
        const int fd = HandedOverDescriptor(*tHandedOver, error);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (error)
                *error = QStringLiteral("Not a regular file");
            ::close(fd);
            return -1;
        }
        if (size)
            *size = qint64(st.st_size);
        return fd;
    }
    const int fd = OpenLongPath(EncodeFileName(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = errno == ELOOP ? QStringLiteral("A symbolic link, not a regular file") : ErrnoText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Not a regular file");
        ::close(fd);
        return -1;
    }
    // Both numbers are compared because an inode number is unique only within one device.
    if (tExpected && tExpected->Path == path && (st.st_dev != tExpected->Device || st.st_ino != tExpected->Inode)) {
        if (error)
            *error = QStringLiteral("Replaced by another file after the folder was read");
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK stays: reads of a regular file never wait and never answer EAGAIN.
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

namespace {

class TDescriptorDevice : public QIODevice {
public:
    TDescriptorDevice(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~TDescriptorDevice() override
    {
        QIODevice::close();
        ::close(m_fd);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        for (;;) {
            // pread takes its offset from pos() and leaves the descriptor's own offset alone. A
            // signal that interrupts it before any data arrives just repeats the call.
            const ssize_t got = ::pread(m_fd, data, size_t(maxSize), off_t(pos()));
            if (got >= 0)
                return got;
            if (errno != EINTR) {
                setErrorString(ErrnoText(errno));
                return -1;
            }
        }
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const int m_fd;
    const qint64 m_size; // a file that grows while it is read is read to this size and on
};

} // namespace

std::unique_ptr<QIODevice> OpenRegularFileDevice(const QString &path, QString *error)
{
    qint64 size = 0;
    const int fd = OpenRegularFileDescriptor(path, error, &size);
    if (fd < 0)
        return nullptr;
    auto device = std::make_unique<TDescriptorDevice>(fd, size);
    // Only sets the QIODevice mode, since the descriptor is already open. Without Unbuffered,
    // QIODevice would read through a buffer of its own.
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return device;
}

std::unique_ptr<QFile> OpenRegularFileForReading(const QString &path, QString *error)
{
    const int fd = OpenRegularFileDescriptor(path, error);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it. On failure ownership stays here,
    // hence the explicit close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace qv
