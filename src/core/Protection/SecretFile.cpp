/*
 * Writes a file so that its path shows either the previous content or the complete new one, and
 * reads such files back under a size limit. WriteSecretFile drives one TPendingFile: the
 * constructor opens a file in the target's folder, Write fills it, and Commit flushes it, gives it
 * its final name and syncs the folder. The descriptor and the temporary name are the state these
 * steps share: the destructor discards both while the descriptor is open, and a successful Commit
 * clears them. ReadSecretFile works apart from that class.
 */
#include "core/Protection/SecretFile.h"

#include "platform/FileNames.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

QString ErrnoText(const QString &what, int err)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
}

// A new name is an entry in the folder, so it is sure to outlast a power loss only once the folder
// is synced too. Failures are ignored because the file is already in place by then. The folder of
// "a/b" is "a", of "/b" it is "/" and of "b" it is ".".
void SyncFolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Names "<file>.<pid>.<n>.tmp" that a writer killed between naming its file and renaming it into
// place left beside the file; they hold what that writer wrote (never more than the file itself
// would hold) and are removed at the next write of the file.
void RemoveLeftNames(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    // For "/d/key" the prefix is "key.", so "key.812.0.tmp" leaves "812.0.tmp", which the
    // expression accepts, while "key.old.tmp" stays.
    const QByteArray prefix = target.mid(slash + 1) + '.';
    const QRegularExpression tail(QStringLiteral("^\\d+\\.\\d+\\.tmp$"));
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(prefix) && tail.match(QString::fromLatin1(name.mid(prefix.size()))).hasMatch())
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

TPendingFile::TPendingFile(const QString &finalPath) : m_final(finalPath)
{
    const QByteArray target = EncodeFileName(finalPath);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    // Without O_EXCL an unnamed file can still be linked to a name later, which Commit relies on.
    // It is made in the target's folder because links and renames cannot cross file systems. Any
    // failure falls through to a named file.
    m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd >= 0)
        return;
    QByteArray pattern = target + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", which tells mkostemps where the X's end; the chosen name is
    // written back into pattern.
    m_fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (m_fd < 0) {
        m_error = ErrnoText(QStringLiteral("Cannot create a file beside %1").arg(finalPath), errno);
        return;
    }
    m_temp = pattern;
    ::fchmod(m_fd, S_IRUSR | S_IWUSR);
}

TPendingFile::~TPendingFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_temp.isEmpty())
            ::unlink(m_temp.constData());
    }
}

bool TPendingFile::Write(QByteArrayView data)
{
    if (m_fd < 0)
        return false;
    const char *p = data.data();
    qsizetype left = data.size();
    // write may take fewer bytes than asked: with 10 left and 4 taken, the next round starts 4
    // bytes on with 6 left. Empty data succeeds without a call.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = ErrnoText(QStringLiteral("Cannot write %1").arg(m_final), errno);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool TPendingFile::Commit(bool replace)
{
    if (m_fd < 0)
        return false;
    // The content must be on the disk before the name points to it, or a crash could leave the
    // final name on an incomplete file.
    if (::fsync(m_fd) != 0) {
        m_error = ErrnoText(QStringLiteral("Cannot flush %1").arg(m_final), errno);
        return false;
    }
    const QByteArray target = EncodeFileName(m_final);
    // Leaves the descriptor and m_temp as they are, so that the destructor closes the file and
    // removes its temporary name.
    auto fail = [&] {
        m_error = ErrnoText(QStringLiteral("Cannot put %1 in place").arg(m_final), errno);
        return false;
    };
    // Once the descriptor is given up, IsOpen is false and later calls of Write and Commit return
    // false.
    auto done = [&] {
        ::close(m_fd);
        m_fd = -1;
        m_temp.clear();
        SyncFolderOf(target);
        return true;
    };
    if (m_temp.isEmpty()) {
        // An unnamed file gets its name now: the final one when nothing may be replaced (the link
        // fails when the name is taken), else a unique one beside it that is renamed over.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        // AT_SYMLINK_FOLLOW makes linkat name the file behind the /proc link rather than the link
        // itself.
        if (!replace)
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0 ? done()
                                                                                                               : fail();
        RemoveLeftNames(target);
        // Only a taken name leads to the next number, from 0 to 15. m_temp is set as soon as a
        // link succeeds, so a failed rename still gets its name removed.
        for (int attempt = 0; m_temp.isEmpty() && attempt < 16; ++attempt) {
            const QByteArray name = target + "." + QByteArray::number(qulonglong(::getpid())) + "." +
                                    QByteArray::number(attempt) + ".tmp";
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_temp = name;
            else if (errno != EEXIST)
                return fail();
        }
        if (m_temp.isEmpty())
            return fail();
    }
    if (replace)
        return ::rename(m_temp.constData(), target.constData()) == 0 ? done() : fail();
    // A hard link fails when the name is taken: nothing existing is ever replaced.
    if (::link(m_temp.constData(), target.constData()) != 0)
        return fail();
    ::unlink(m_temp.constData());
    return done();
}

// The steps stop at the first failure, and its message is copied out before the pending file is
// destroyed on return.
bool WriteSecretFile(const QString &path, QByteArrayView data, bool replace, QString *error)
{
    TPendingFile file(path);
    const bool ok = file.IsOpen() && file.Write(data) && file.Commit(replace);
    if (!ok && error)
        *error = file.Error();
    return ok;
}

bool ReadSecretFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error)
{
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = ErrnoText(QStringLiteral("Cannot open %1").arg(path), errno);
        return false;
    }
    struct stat st;
    // The open descriptor is examined, not the path, so the checks and the reading concern the
    // same file. A file of exactly maxBytes is accepted, and out is untouched on refusal.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file of at most %2 bytes").arg(path).arg(maxBytes);
        ::close(fd);
        return false;
    }
    out.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    out.resize(done);
    return true;
}

} // namespace qv
