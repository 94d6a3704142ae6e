#include "core/Privacy/FileWalker.h"

#include "core/Privacy/QueuedFileReader.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/WorkerBuffers.h"

#include "core/Common/LangText.h"
#include "platform/FileNames.h"
#include "platform/SafeOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qv {

namespace {

// --- Walk ----------------------------------------------------------------------------------

// Deeper folders than this are not entered (and are reported): the walk holds one open folder
// per level.
constexpr int kMaxFolderDepth = 1024;

struct DirEntry {
    QByteArray Name;
    enum Kind { Folder, File, Passed } Type = Passed; // Passed: reported as skipped, with Reason
    QString Path;                                     // the full path, made where the folder is listed
    QString Reason;
    dev_t Device = 0;        // of a folder
    ino_t Inode = 0;         // of a folder
    bool Maildir = false;    // of a folder: the "cur" or "new" of a maildir
    bool FolderLink = false; // passed over: a symbolic link to a folder
    TItem Item;              // of a file: what the queue takes, made where the folder is listed
};

// Where a folder being listed is, and what the walk queues: its entries come out of the
// listing with their paths made and their files ready to queue.
struct TFolderPlace {
    QString Path;
    qint64 MaxFileSize = 0; // 0: none
};

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Known = false;
    bool operator==(const FileId &o) const { return Known && o.Known && Device == o.Device && Inode == o.Inode; }
};

FileId IdOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

class TFolderLister;

struct WalkContext {
    FileId DataFolder; // never walked, whatever it is called on the way
    const TPrivacyScanCallback *Callback;
    TFileQueue *Queue;
    qint64 MaxFileSize = 0; // 0: none
    TFolderLister *Lister = nullptr;
};

// Closes a descriptor when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

void ReportFailed(const WalkContext &ctx, const QString &path, const QString &reason)
{
    bool cancel = false;
    (*ctx.Callback)(drFailed, path, nullptr, cancel, 0, reason);
}

void ReportSkipped(const TPrivacyScanCallback &callback, const QString &path, const QString &reason)
{
    bool cancel = false;
    if (callback)
        callback(drSkipped, path, nullptr, cancel, 0, reason);
}

// Why an entry that is neither a folder nor a regular file is passed over, when that is worth
// saying: a symbolic link to a folder always, anything else only under a name a handler reads.
// Empty when it goes unsaid (a dangling link, a FIFO no handler would read).
QString PassedOverReason(int fd, const char *name, mode_t mode, bool handled)
{
    if (S_ISLNK(mode)) {
        struct stat target;
        if (::fstatat(fd, name, &target, 0) != 0)
            return {};
        if (S_ISDIR(target.st_mode))
            return QStringLiteral("Symbolic link to a folder: not followed");
        return handled ? QStringLiteral("Symbolic link: not followed") : QString();
    }
    return handled ? QStringLiteral("Not a regular file") : QString();
}

bool IsRegularFileAt(int fd, const char *name)
{
    struct stat st;
    return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Runs Body(0) ... Body(Count - 1), on several threads when there are some, and returns when
// every call has returned. None given: in order on the calling thread.
using TParallelFor = std::function<void(size_t Count, const std::function<void(size_t)> &Body)>;

// What a folder's listing says of one entry, before it is looked at.
struct RawEntry {
    QByteArray Name;
    unsigned char Type; // d_type
};

// Looks at one entry of the open folder fd (see ReadFolder); nothing when it is left out.
std::optional<DirEntry> LookAt(int fd, bool MaildirMessages, const RawEntry &raw, const TFolderPlace &place)
{
    const char *name = raw.Name.constData();
    const unsigned char type = raw.Type;
    // A regular file matters only when some handler takes it; only then is its size (and,
    // where the folder listing does not say it, its kind) asked for. Links, FIFOs,
    // sockets and devices are never opened; under a name a handler reads they are
    // reported as passed over.
    QString extension;
    IExtensionHandlerPtr handler;
    const QString decoded = DecodeFileName(QByteArrayView(raw.Name));
    if (type != DT_DIR) {
        handler = MailStoreHandler(
            decoded, MaildirMessages,
            [fd](const QString &sibling) { return IsRegularFileAt(fd, EncodeFileName(sibling).constData()); },
            &extension);
        if (type == DT_REG && !handler)
            return std::nullopt;
        if (!handler && type != DT_LNK && type != DT_UNKNOWN)
            return std::nullopt;
    }
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    DirEntry entry;
    entry.Name = raw.Name;
    if (S_ISDIR(st.st_mode)) {
        entry.Type = DirEntry::Folder;
        entry.Path = JoinPath(place.Path, decoded);
        entry.Device = st.st_dev;
        entry.Inode = st.st_ino;
        return entry;
    }
    if (S_ISREG(st.st_mode)) {
        if (!handler)
            return std::nullopt;
        entry.Path = JoinPath(place.Path, decoded);
        const TFileStamp stamp = FileStampOf(st);
        if (QString over = OverSizeLimit(stamp.Size, place.MaxFileSize); !over.isEmpty()) {
            entry.Reason = std::move(over); // passed over, in its place among the walk's reports
            return entry;
        }
        entry.Type = DirEntry::File;
        entry.Item = TItem{std::move(handler), extension, entry.Path, st.st_dev, st.st_ino, stamp};
        return entry;
    }
    if (QString reason = PassedOverReason(fd, name, st.st_mode, handler != nullptr); !reason.isEmpty()) {
        entry.FolderLink = S_ISLNK(st.st_mode) && reason.contains(QLatin1String("folder"));
        entry.Path = JoinPath(place.Path, decoded);
        entry.Reason = std::move(reason);
        return entry;
    }
    return std::nullopt;
}

// Entries of one folder looked at together on one thread; a large folder is looked at in
// pieces of this many on several.
constexpr size_t kEntriesAPiece = 1024;

// Files the walk hands to the queue at once, at most.
constexpr size_t kFilesQueuedAtOnce = 256;

// Reads the entries of the open folder fd: folders and regular files (symbolic links, devices,
// FIFOs and sockets are left out; files only when a handler takes them, MailStoreHandler
// deciding). MaildirMessages: fd is the "cur" or "new" of a maildir. False (error set) when it
// cannot be read. The names are read first, then each entry is looked at (its handler, its
// stat, its path, the queue's item of a file over no limit of Place), a large folder's in
// pieces through Parallel when given; the entries keep the listing's order.
bool ReadFolder(int fd, bool MaildirMessages, const TFolderPlace &Place, std::vector<DirEntry> &entries,
                int &error, const TParallelFor *Parallel = nullptr)
{
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) {
        error = errno;
        return false;
    }
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        error = errno;
        ::close(listing);
        return false;
    }
    std::vector<RawEntry> raw;
    for (;;) {
        // Set before every call: only readdir's own errno tells a failure from the end.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        raw.push_back({QByteArray(name), e->d_type});
    }
    error = errno;
    ::closedir(dir);
    if (error != 0)
        return false;
    const size_t pieces = (raw.size() + kEntriesAPiece - 1) / kEntriesAPiece;
    std::vector<std::vector<DirEntry>> looked(pieces);
    const std::function<void(size_t)> lookAtPiece = [&](size_t piece) {
        const size_t end = std::min(raw.size(), (piece + 1) * kEntriesAPiece);
        for (size_t i = piece * kEntriesAPiece; i < end; ++i)
            if (std::optional<DirEntry> entry = LookAt(fd, MaildirMessages, raw[i], Place))
                looked[piece].push_back(std::move(*entry));
    };
    if (Parallel && pieces > 1) {
        (*Parallel)(pieces, lookAtPiece);
    } else {
        for (size_t piece = 0; piece < pieces; ++piece)
            lookAtPiece(piece);
    }
    for (std::vector<DirEntry> &piece : looked)
        for (DirEntry &entry : piece)
            entries.push_back(std::move(entry));
    // The "cur" and "new" of a folder that holds "cur", "new" and "tmp" (as folders, not links)
    // hold maildir messages.
    bool cur = false, fresh = false, tmp = false;
    for (const DirEntry &e : entries) {
        if (e.Type == DirEntry::Folder) {
            cur = cur || e.Name == "cur";
            fresh = fresh || e.Name == "new";
            tmp = tmp || e.Name == "tmp";
        }
    }
    if (cur && fresh && tmp) {
        for (DirEntry &e : entries)
            e.Maildir = e.Type == DirEntry::Folder && (e.Name == "cur" || e.Name == "new");
    }
    return true;
}

// --- Folders listed ahead of the walk ------------------------------------------------------

// One folder the walk will enter, opened from its parent and listed. The walk reports folders
// in its own order, one at a time; the opening and listing (a call per entry to the file
// system, the slow part of a walk) are done here, ahead of it and on several threads, one folder
// per task.
struct TListing {
    std::shared_ptr<UniqueFd> Fd; // the open folder, for its subfolders; null when not opened
    int OpenError = 0;            // why it could not be opened (errno); 0 when it was
    bool Read = false;            // listed; else ReadError says why not
    int ReadError = 0;
    std::vector<DirEntry> Entries;
};

TListing ListFolder(int parentFd, const QByteArray &name, bool maildir, const TFolderPlace &place,
                    const TParallelFor *parallel)
{
    TListing listing;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        listing.OpenError = errno;
        return listing;
    }
    listing.Fd = std::make_shared<UniqueFd>(fd);
    listing.Read = ReadFolder(fd, maildir, place, listing.Entries, listing.ReadError, parallel);
    return listing;
}

class TFolderLister {
public:
    // A task: a subfolder to list, its parent kept open until it is.
    struct TTask {
        std::shared_ptr<UniqueFd> Parent;
        QByteArray Name;
        bool Maildir = false;
        TFolderPlace Place;
        enum { Waiting, Running, Done } State = Waiting;
        TListing Result;
    };
    using TTaskPtr = std::shared_ptr<TTask>;

    // Folders listed but not yet walked hold a descriptor each: at most this many at once.
    static constexpr int kMaxAhead = 256;

    explicit TFolderLister(int threads)
    {
        m_parallel = [this](size_t count, const std::function<void(size_t)> &body) {
            ParallelFor(count, body);
        };
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Run(); });
    }

    // Runs body(0) ... body(count - 1) on the lister's threads and the calling one.
    const TParallelFor &Parallel() const { return m_parallel; }
    ~TFolderLister()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    TFolderLister(const TFolderLister &) = delete;
    TFolderLister &operator=(const TFolderLister &) = delete;

    // Queues a subfolder to be listed, unless kMaxAhead are listed ahead already (then null:
    // the walk lists it itself when it gets there).
    TTaskPtr Submit(const std::shared_ptr<UniqueFd> &parent, const QByteArray &name, bool maildir,
                    TFolderPlace place)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_ahead >= kMaxAhead)
                return nullptr;
            ++m_ahead;
        }
        auto task = std::make_shared<TTask>();
        task->Parent = parent;
        task->Name = name;
        task->Maildir = maildir;
        task->Place = std::move(place);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(task);
        }
        m_wake.notify_one();
        return task;
    }

    // The listing of a task, once: waits for the thread that lists it, or lists it here when no
    // thread has taken it yet.
    TListing Take(TTask &task)
    {
        std::unique_lock lock(m_mutex);
        --m_ahead;
        if (task.State == TTask::Waiting) {
            task.State = TTask::Running; // the thread that pops it passes it by
            lock.unlock();
            TListing listing =
                ListFolder(task.Parent->get(), task.Name, task.Maildir, task.Place, &m_parallel);
            task.Parent.reset();
            return listing;
        }
        m_done.wait(lock, [&] { return task.State == TTask::Done; });
        return std::move(task.Result);
    }

    // A task the walk leaves behind (after a cancel): nothing waits for it.
    void Drop(TTask &)
    {
        std::lock_guard lock(m_mutex);
        --m_ahead;
    }

private:
    // A piece of work of a ParallelFor: the calls it still has to start, and those not yet ended.
    struct TJob {
        const std::function<void(size_t)> *Body;
        size_t Count;
        size_t Next = 0;
        size_t Running = 0;
    };

    void ParallelFor(size_t count, const std::function<void(size_t)> &body)
    {
        auto job = std::make_shared<TJob>(TJob{&body, count});
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(job);
        m_wake.notify_all();
        // The caller works too, on its own job first, then waits for the calls others run.
        while (job->Next < job->Count) {
            const size_t i = job->Next++;
            ++job->Running;
            lock.unlock();
            body(i);
            lock.lock();
            --job->Running;
        }
        std::erase(m_jobs, job);
        m_done.wait(lock, [&] { return job->Running == 0; });
    }

    // Runs one call of a job that has calls left (m_mutex held by lock); false when none has.
    bool RunAJob(std::unique_lock<std::mutex> &lock)
    {
        for (const std::shared_ptr<TJob> &job : m_jobs) {
            if (job->Next >= job->Count)
                continue;
            const std::shared_ptr<TJob> keep = job;
            const size_t i = keep->Next++;
            ++keep->Running;
            lock.unlock();
            (*keep->Body)(i);
            lock.lock();
            --keep->Running;
            m_done.notify_all();
            return true;
        }
        return false;
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty() || AJobHasCalls(); });
            if (m_stop)
                return;
            if (RunAJob(lock))
                continue;
            TTaskPtr task = std::move(m_queue.front());
            m_queue.pop_front();
            if (task->State != TTask::Waiting)
                continue; // listed by the walk itself
            task->State = TTask::Running;
            lock.unlock();
            TListing listing;
            try {
                listing =
                    ListFolder(task->Parent->get(), task->Name, task->Maildir, task->Place, &m_parallel);
            } catch (const std::bad_alloc &) {
                listing = TListing{};
                listing.OpenError = ENOMEM; // reported as a folder that cannot be entered
            }
            lock.lock();
            task->Result = std::move(listing);
            task->Parent.reset();
            task->State = TTask::Done;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a task queued, or the end
    std::condition_variable m_done; // a task listed
    bool AJobHasCalls() const
    {
        for (const std::shared_ptr<TJob> &job : m_jobs)
            if (job->Next < job->Count)
                return true;
        return false;
    }

    std::deque<TTaskPtr> m_queue;
    std::vector<std::shared_ptr<TJob>> m_jobs; // the ParallelFor calls in progress
    TParallelFor m_parallel;
    int m_ahead = 0; // tasks submitted and not yet taken or dropped
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

void QueueFile(const QString &path, IExtensionHandlerPtr handler, const QString &ext, const TFileStamp &stamp,
               dev_t device, ino_t inode, TFileQueue &queue, const TPrivacyScanCallback &callback,
               qint64 maxFileSize)
{
    if (!handler)
        return;
    if (const QString over = OverSizeLimit(stamp.Size, maxFileSize); !over.isEmpty()) {
        ReportSkipped(callback, path, over);
        return;
    }
    queue.Add(TItem{std::move(handler), ext, path, device, inode, stamp});
}

// Whether the walk enters this entry of a folder at this depth (else it is reported or left).
bool Enters(const DirEntry &entry, bool recursive, int depth, const WalkContext &ctx)
{
    return entry.Type == DirEntry::Folder && recursive && depth + 1 <= kMaxFolderDepth &&
           !(ctx.DataFolder == FileId{entry.Device, entry.Inode, true});
}

// Walks a listed folder, whose path is folder. Returns true when the callback asked to stop.
bool Walk(TListing &listing, const QString &folder, bool recursive, int percentage, int depth,
          const WalkContext &ctx)
{
    if (!listing.Read) {
        ReportFailed(ctx, folder,
                     QStringLiteral("The folder cannot be read: ") + ErrnoText(listing.ReadError));
        return false;
    }
    std::vector<DirEntry> &entries = listing.Entries;
    // The subfolders it will enter are listed ahead, in the order it enters them, as far as the
    // lister takes them; the rest are listed here when their turn comes.
    std::vector<TFolderLister::TTaskPtr> ahead(entries.size());
    size_t submitted = 0;
    const auto submitAhead = [&] {
        if (!ctx.Lister)
            return;
        for (; submitted < entries.size(); ++submitted) {
            const DirEntry &e = entries[submitted];
            if (!Enters(e, recursive, depth, ctx))
                continue;
            ahead[submitted] = ctx.Lister->Submit(listing.Fd, e.Name, e.Maildir, {e.Path, ctx.MaxFileSize});
            if (!ahead[submitted])
                break; // enough ahead; tried again at the next subfolder
        }
    };
    struct TDropRest {
        std::vector<TFolderLister::TTaskPtr> &Ahead;
        TFolderLister *Lister;
        ~TDropRest()
        {
            for (TFolderLister::TTaskPtr &task : Ahead)
                if (task)
                    Lister->Drop(*task);
        }
    } dropRest{ahead, ctx.Lister};
    submitAhead();
    // The files between two of the walk's reports go to the queue together, so that a cancel
    // answered to a report still leaves every file after it unqueued.
    std::vector<TItem> files;
    const auto queueFiles = [&] { ctx.Queue->AddAll(files); };
    for (size_t i = 0; i < entries.size(); ++i) {
        DirEntry &entry = entries[i];
        const QString &path = entry.Path;
        if (entry.Type == DirEntry::File) {
            files.push_back(std::move(entry.Item));
            if (files.size() >= kFilesQueuedAtOnce)
                queueFiles(); // the workers start on a large folder's first files
            continue;
        }
        if (entry.Type == DirEntry::Passed) {
            // A walk that enters no folder passes over no link to one either.
            if (recursive || !entry.FolderLink) {
                queueFiles();
                ReportSkipped(*ctx.Callback, path, entry.Reason);
            }
            continue;
        }
        if (!recursive)
            continue;
        queueFiles();
        if (depth + 1 > kMaxFolderDepth) {
            ReportFailed(ctx, path, QStringLiteral("More than %1 folders deep: not entered").arg(kMaxFolderDepth));
            continue;
        }
        if (ctx.DataFolder == FileId{entry.Device, entry.Inode, true}) {
            ReportSkipped(*ctx.Callback, path, QStringLiteral("The program's own data folder: not scanned"));
            continue; // the system's own data is never scanned
        }
        bool cancel = false;
        (*ctx.Callback)(drScanning, path, nullptr, cancel, percentage, QString());
        if (cancel)
            return true;
        submitAhead();
        TListing child;
        if (TFolderLister::TTaskPtr task = std::move(ahead[i]))
            child = ctx.Lister->Take(*task);
        else
            child = ListFolder(listing.Fd->get(), entry.Name, entry.Maildir, {path, ctx.MaxFileSize},
                               ctx.Lister ? &ctx.Lister->Parallel() : nullptr);
        if (!child.Fd) {
            // Gone or replaced by a link since the listing is nothing to report.
            if (child.OpenError != ENOENT && child.OpenError != ELOOP && child.OpenError != ENOTDIR)
                ReportFailed(ctx, path,
                             QStringLiteral("The folder cannot be entered: ") + ErrnoText(child.OpenError));
            continue;
        }
        if (Walk(child, path, true, percentage, depth + 1, ctx))
            return true;
    }
    queueFiles();
    return false;
}

// The walk holds one descriptor per folder level: as many as the system lets a process have.
void RaiseOpenFileLimit()
{
    static const bool raised = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
        const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? rlim_t(65536) : qMin(limit.rlim_max, rlim_t(65536));
        if (limit.rlim_cur >= wanted)
            return true;
        limit.rlim_cur = wanted;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    Q_UNUSED(raised);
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
        points.append(DecodeFileName(DecodeMountField(fields[1])));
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
    // Thunderbird's profiles (its mail folders); maildirs of other mail programs lie under
    // ~/.local/share, walked above.
    const QString home = QDir::homePath();
    if (!home.isEmpty())
        add(JoinPath(QDir::cleanPath(home), QStringLiteral(".thunderbird")));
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
                  TFileQueue &Queue, qint64 MaxFileSize, int ListingThreads)
{
    RaiseOpenFileLimit();
    WalkContext ctx{{}, &Callback, &Queue, MaxFileSize};
    {
        UniqueFd data(::open(EncodeFileName(UserDataFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (data.get() >= 0)
            ctx.DataFolder = IdOf(data.get());
    }
    // The folder given is walked even when it is a symbolic link itself (a Documents folder
    // kept on another disk); nothing below it is followed.
    auto root =
        std::make_shared<UniqueFd>(OpenLongPath(EncodeFileName(Folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root->get() < 0) {
        if (errno != ENOENT)
            ReportFailed(ctx, Folder, QStringLiteral("The folder cannot be entered: ") + ErrnoText(errno));
        return false;
    }
    if (ctx.DataFolder == IdOf(root->get()))
        return false;
    // The walk's own thread lists too (what no other has taken when it gets there).
    std::optional<TFolderLister> lister;
    if (ListingThreads > 1) {
        lister.emplace(ListingThreads - 1);
        ctx.Lister = &*lister;
    }
    TListing listing;
    listing.Fd = root;
    listing.Read = ReadFolder(root->get(), IsMaildirMessageFolder(Folder), {Folder, MaxFileSize},
                              listing.Entries, listing.ReadError, lister ? &lister->Parallel() : nullptr);
    return Walk(listing, Folder, Recursive, Percentage, 0, ctx);
}

IExtensionHandlerPtr MailStoreHandler(const QString &Name, bool MaildirMessage,
                                      const std::function<bool(const QString &)> &IsRegularFileBeside,
                                      QString *Extension)
{
    if (MaildirMessage)
        return GetExtensionHandler(QStringLiteral("message.eml"), Extension);
    QString ext;
    if (IExtensionHandlerPtr handler = GetExtensionHandler(Name, &ext)) {
        if (Extension)
            *Extension = ext;
        return handler;
    }
    if (Extension)
        *Extension = ext;
    // Thunderbird keeps a folder's messages in a file without an extension, its index beside
    // it as NAME.msf.
    if (ext.isEmpty() && !Name.isEmpty() && !Name.startsWith(QLatin1Char('.')) &&
        IsRegularFileBeside(Name + QLatin1String(".msf")))
        return GetExtensionHandler(QStringLiteral("folder.mbox"), Extension);
    return nullptr;
}

bool IsMaildirMessageFolder(const QString &Folder)
{
    const QString clean = QDir::cleanPath(Folder);
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (name != QLatin1String("cur") && name != QLatin1String("new"))
        return false;
    const QString parent = QFileInfo(clean).absolutePath();
    for (const char *sub : {"cur", "new", "tmp"}) {
        struct stat st;
        const QByteArray path = EncodeFileName(JoinPath(parent, QString::fromLatin1(sub)));
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

IExtensionHandlerPtr HandlerForFile(const QString &Path, QString *Extension)
{
    const QString clean = QDir::cleanPath(Path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : clean.left(slash);
    return MailStoreHandler(
        clean.mid(slash + 1), IsMaildirMessageFolder(folder),
        [&folder](const QString &sibling) {
            struct stat st;
            return ::lstat(EncodeFileName(JoinPath(folder, sibling)).constData(), &st) == 0 && S_ISREG(st.st_mode);
        },
        Extension);
}

TFileStamp FileStampOf(const struct stat &St)
{
    constexpr qint64 kNs = 1000000000;
    return TFileStamp{qint64(St.st_size), qint64(St.st_mtim.tv_sec) * kNs + St.st_mtim.tv_nsec,
                      qint64(St.st_ctim.tv_sec) * kNs + St.st_ctim.tv_nsec};
}

QString OverSizeLimit(qint64 Size, qint64 MaxFileSize)
{
    if (MaxFileSize <= 0 || Size <= MaxFileSize)
        return {};
    return QStringLiteral("Larger than the limit of %1 bytes").arg(MaxFileSize);
}

void CollectSingleFile(const QString &Path, TFileQueue &Queue, const TPrivacyScanCallback &Callback,
                       qint64 MaxFileSize)
{
    // A file named on its own is read even through a symbolic link, as the name the link
    // leads to (the reader never follows a link).
    QString path = Path;
    struct stat st;
    const QByteArray bytes = EncodeFileName(Path);
    if (::lstat(bytes.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(bytes.constData(), nullptr);
        if (!real)
            return;
        path = DecodeFileName(QByteArrayView(real, qstrlen(real)));
        ::free(real);
    }
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode)) {
        if (!S_ISDIR(st.st_mode))
            ReportSkipped(Callback, path, QStringLiteral("Not a regular file"));
        return;
    }
    QString ext;
    IExtensionHandlerPtr handler = HandlerForFile(path, &ext);
    QueueFile(path, std::move(handler), ext, FileStampOf(st), st.st_dev, st.st_ino, Queue, Callback,
              MaxFileSize);
}

bool AnnounceQueuedFile(const TFileQueue &Queue, qint64 k, const TPrivacyScanCallback &Callback,
                        const TFileStartEvent &OnFileStart)
{
    const std::vector<TItem> &items = Queue.Items();
    bool cancel = false;
    if (OnFileStart)
        OnFileStart(k);
    Callback(drScanning, items[size_t(k)].Path, nullptr, cancel, int(k * 100 / qint64(items.size())), QString());
    return !cancel;
}

int ProcessFileQueue(TFileQueue &Queue, const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback,
                     std::atomic<int> *HandedSoFar, const TFileStartEvent &OnFileStart,
                     const TQueuedFileReaderFactory &Readers)
{
    const TQueueEmptier emptier(Queue);
    const std::vector<TItem> &items = Queue.Items();
    const qint64 n = qint64(items.size());
    // Buffers kept from file to file while the queue is processed.
    TWorkerBuffers buffers;
    const TWorkerBuffersScope lent(buffers);
    const std::unique_ptr<IQueuedFileReader> reader = MakeQueuedFileReader(Readers);
    // The reader is told of the next few files before it is asked for each, so that a reader
    // in another process goes on to the next file while this thread passes on the reports of
    // the one before (a round trip per file would leave both sides waiting in turn).
    constexpr qsizetype kFilesTold = 4;
    qsizetype offered = 0; // the next file to tell the reader of
    int handed = 0;
    for (qint64 k = 0; k < n; ++k) {
        if (!AnnounceQueuedFile(Queue, k, Callback, OnFileStart))
            break;
        ++handed;
        if (HandedSoFar)
            HandedSoFar->store(handed);
        offered = OfferAhead(*reader, items, qMax<qsizetype>(offered, k), k + kFilesTold, SearchItems);
        reader->ReadFile(items[size_t(k)], SearchItems, WithScanPercent(Callback, k, n));
    }
    return handed;
}

} // namespace qv
