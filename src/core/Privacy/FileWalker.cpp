#include "core/Privacy/FileWalker.h"

#include "core/Common/LangText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qv {

namespace {

// --- Walk ----------------------------------------------------------------------------------

// Deeper folders than this are not entered: the walk recurses once per level.
constexpr int kMaxFolderDepth = 1024;

QString WithTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// A file name as text, or nothing when its bytes are not valid UTF-8 (such a name would not
// survive the trip to text and back, so the file could never be opened by its path).
bool DecodeName(const char *name, QString &out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder(QByteArrayView(name, qstrlen(name)));
    return !decoder.hasError();
}

struct DirEntry {
    QByteArray Name;
    enum Kind { Folder, File } Type;
    qint64 Size = 0;
};

struct WalkContext {
    QString DataFolder;
    const TPrivacyScanCallback *Callback;
    TFileQueue *Queue;
};

// Reads a folder's entries (folders and regular files only; symbolic links, devices, FIFOs
// and sockets are left out) and closes it again, so that one descriptor at most is open
// whatever the depth. False when the folder cannot be opened.
bool ReadFolder(const QByteArray &path, bool followLink, std::vector<DirEntry> &entries)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK)
            continue;
        if (type == DT_DIR) {
            entries.push_back({QByteArray(name), DirEntry::Folder, 0});
            continue;
        }
        // A regular file matters only when some handler takes its extension; only then is its
        // size (and, where the folder listing does not say it, its kind) asked for.
        if (type == DT_REG) {
            QString decoded;
            DecodeName(name, decoded);
            if (!GetExtensionHandler(decoded))
                continue;
        }
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            entries.push_back({QByteArray(name), DirEntry::Folder, 0});
        else if (S_ISREG(st.st_mode))
            entries.push_back({QByteArray(name), DirEntry::File, qint64(st.st_size)});
    }
    ::closedir(dir);
    return true;
}

void QueueFile(const QString &path, bool spellable, qint64 size, TFileQueue &queue)
{
    QString ext;
    IExtensionHandlerPtr handler = GetExtensionHandler(path, &ext);
    if (!handler || TooLargeToScan(*handler, size))
        return;
    if (!spellable)
        handler.reset();
    queue.Add(TItem{std::move(handler), ext, path});
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray JoinPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool Walk(const QString &folder, const QByteArray &folderBytes, bool followLink, bool recursive,
          int percentage, int depth, const WalkContext &ctx)
{
    if (WithTrailingSlash(folder) == ctx.DataFolder)
        return false;
    std::vector<DirEntry> entries;
    if (!ReadFolder(folderBytes, followLink, entries))
        return false;
    for (const DirEntry &entry : entries) {
        QString name;
        const bool spellable = DecodeName(entry.Name.constData(), name);
        const QString path = JoinPath(folder, name);
        if (entry.Type == DirEntry::Folder) {
            if (!recursive || !spellable || depth >= kMaxFolderDepth)
                continue;
            bool cancel = false;
            (*ctx.Callback)(drScanning, path, nullptr, cancel, percentage, QString());
            if (cancel)
                return true;
            Walk(path, JoinPath(folderBytes, entry.Name), false, true, percentage, depth + 1, ctx);
        } else {
            QueueFile(path, spellable, entry.Size, *ctx.Queue);
        }
    }
    return false;
}

// --- Roots ---------------------------------------------------------------------------------

QString Location(QStandardPaths::StandardLocation which)
{
    const QString path = QStandardPaths::writableLocation(which);
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QByteArray DecodeMountField(const QByteArray &field)
{
    // The kernel writes space, tab, newline and backslash as \ooo.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

} // namespace

QStringList LocalDiskMountPoints(const QByteArray &MountTable)
{
    // File systems that live on a local disk (or a disk image) and can hold a user's trash.
    static const QList<QByteArray> kLocal = {
        "ext2", "ext3", "ext4",  "xfs",   "btrfs", "f2fs",  "jfs",     "reiserfs", "bcachefs", "nilfs2",
        "zfs",  "vfat", "msdos", "exfat", "ntfs",  "ntfs3", "fuseblk", "hfs",      "hfsplus",  "udf",
    };
    QStringList points;
    for (const QByteArray &line : MountTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        if (!kLocal.contains(fields[2]))
            continue;
        points.append(QFile::decodeName(DecodeMountField(fields[1])));
    }
    return points;
}

QList<TScanRoot> BuildScanRoots()
{
    QList<TScanRoot> roots;
    auto add = [&roots](const QString &path, bool recursive = true) {
        if (!path.isEmpty())
            roots.append({path, recursive});
    };
    const QString documents = Location(QStandardPaths::DocumentsLocation);
    add(documents);
    if (!documents.isEmpty()) {
        const QString parent = QFileInfo(documents).absolutePath();
        for (const char *cloud : {"Dropbox", "OneDrive"}) {
            const QString folder = JoinPath(parent, QString::fromLatin1(cloud));
            if (QFileInfo(folder).isDir())
                add(folder);
        }
    }
    add(Location(QStandardPaths::DesktopLocation));
    add(Location(QStandardPaths::DownloadLocation));
    const QString dataHome = Location(QStandardPaths::GenericDataLocation);
    add(dataHome);
    add(Location(QStandardPaths::GenericConfigLocation));
    add(QStringLiteral("/"), false);

    if (!dataHome.isEmpty())
        add(dataHome + QLatin1String("/Trash/files"));
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (mounts.open(QIODevice::ReadOnly)) {
        // A mount table is a few kilobytes; the limit only keeps a strange one in bounds.
        const QByteArray table = mounts.read(4 << 20);
        const QString uid = QString::number(::getuid());
        for (const QString &point : LocalDiskMountPoints(table)) {
            for (const QString &trash :
                 {JoinPath(point, QLatin1String(".Trash/") + uid + QLatin1String("/files")),
                  JoinPath(point, QLatin1String(".Trash-") + uid + QLatin1String("/files"))}) {
                if (QFileInfo(trash).isDir())
                    add(trash);
            }
        }
    }
    return roots;
}

bool CollectFiles(const QString &Folder, bool Recursive, int Percentage, const TPrivacyScanCallback &Callback,
                  TFileQueue &Queue)
{
    const WalkContext ctx{UserDataFolder(), &Callback, &Queue};
    // The folder given is walked even when it is a symbolic link itself (a Documents folder
    // kept on another disk); nothing below it is followed.
    return Walk(Folder, QFile::encodeName(Folder), true, Recursive, Percentage, 0, ctx);
}

bool TooLargeToScan(const IExtensionHandler &Handler, qint64 Size)
{
    return Size > kMaxScannedFileSize && !Handler.IsContainer();
}

void CollectSingleFile(const QString &Path, TFileQueue &Queue)
{
    struct stat st;
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    QueueFile(Path, true, qint64(st.st_size), Queue);
}

int ProcessFileQueue(TFileQueue &Queue, const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback,
                     std::atomic<int> *HandedSoFar)
{
    struct Clear {
        TFileQueue &q;
        ~Clear() { q.Clear(); }
    } clear{Queue};
    const std::vector<TItem> &items = Queue.Items();
    const qint64 n = qint64(items.size());
    int handed = 0;
    for (qint64 k = 0; k < n; ++k) {
        const TItem &item = items[size_t(k)];
        bool cancel = false;
        Callback(drScanning, item.Path, nullptr, cancel, int(k * 100 / n), QString());
        if (cancel)
            break;
        if (!item.Handler) {
            Callback(drFailed, item.Path, nullptr, cancel, 0, QStringLiteral("The file name is not valid UTF-8"));
            continue;
        }
        ++handed;
        if (HandedSoFar)
            HandedSoFar->store(handed);
        item.Handler->CheckFile(item.Extension, item.Path, QString(), nullptr, SearchItems, Callback);
    }
    return handed;
}

} // namespace qv
