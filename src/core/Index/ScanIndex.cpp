#include "core/Index/ScanIndex.h"

#include "platform/FileNames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// "QVIX": what marks a database as this program's scan index.
constexpr int kApplicationId = 0x51564958;
// The layout of the tables; a database of a higher one was made by a newer version. Layout 1 kept
// the files of one key only; an index of it is made anew.
constexpr int kLayoutVersion = 2;
constexpr int kOldestLayout = 1;
// Files written per transaction: each commit rewrites the pages it touched into the log, so a
// batch of many files costs far less per file than small ones (a scan killed in the middle reads
// at most one batch again).
constexpr size_t kBatchFiles = 4096;
// How long a write waits for another writer (an `index clear`, a status read) before it gives up.
constexpr int kBusyTimeoutMs = 250;

// keys: each key the index keeps files for; turn orders them by when a scan last used them.
// meta holds 'updated' (ms of the last write) and 'salt' (what the digests that status shows of
// the keys are made with).
const char kSchema[] = "CREATE TABLE meta(name TEXT PRIMARY KEY, value BLOB NOT NULL);"
                       "CREATE TABLE keys(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE,"
                       " criteria INTEGER NOT NULL, turn INTEGER NOT NULL, used_ms INTEGER NOT NULL);"
                       "CREATE TABLE files(key_id INTEGER NOT NULL, name BLOB NOT NULL,"
                       " device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
                       " mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, reports BLOB NOT NULL,"
                       " PRIMARY KEY(key_id, name)) WITHOUT ROWID;";
constexpr int kSaltBytes = 16;

QString SqliteError(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// A statement that finalizes itself.
class TStatement {
public:
    TStatement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    int rc() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The database could not be read as an index, for a reason that setting it aside cures.
bool Unreadable(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

enum class TOpenResult { Ready, SetAside, Failed };

struct TOpenOutcome {
    TOpenResult Result = TOpenResult::Ready;
    QString Why;
};

TOpenOutcome Outcome(TOpenResult result, QString why)
{
    return {result, std::move(why)};
}

// Runs a statement that gives back one integer (a pragma).
int QueryInt(sqlite3 *db, const char *sql, qint64 &value)
{
    TStatement st(db, sql);
    if (!st.ok())
        return st.rc() ? st.rc() : SQLITE_ERROR;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_int64(st.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
}

int Exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Creates the file when it is not there, so that it has mode 0600 from the start (SQLite gives
// its log and shared-memory files the database's mode). Refuses anything but a regular file.
QString PrepareFile(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("not a regular file");
    else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return why;
}

bool RemoveIfThere(const QByteArray &name, QString &why)
{
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return true;
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Takes the lock that one scan at a time holds; -1 when another holds it (Busy) or it cannot be
// made (Why).
int TakeLock(const QString &path, bool &busy, QString &why)
{
    busy = false;
    const QByteArray name = EncodeFileName(QString(path + QStringLiteral(".lock")));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool MakeFolder(const QString &folder, QString &why)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder)) {
        why = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    ::chmod(EncodeFileName(folder).constData(), 0700);
    return true;
}

qint64 FileSize(const QString &path)
{
    struct stat st {};
    return ::stat(EncodeFileName(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

// Makes the tables of a new database, or of one of an older layout (whose tables go first), in
// one transaction.
int CreateTables(sqlite3 *db, bool dropOld)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray create = QByteArray("BEGIN IMMEDIATE;") +
                              (dropOld ? "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS meta;"
                                         "DROP TABLE IF EXISTS keys;"
                                       : "") +
                              kSchema + QByteArray("PRAGMA application_id=") +
                              QByteArray::number(kApplicationId) +
                              ";PRAGMA user_version=" + QByteArray::number(kLayoutVersion) + ";";
    int rc = Exec(db, create.constData());
    if (rc == SQLITE_OK) {
        TStatement put(db, "INSERT INTO meta(name, value) VALUES('salt', ?1)");
        rc = put.ok() ? SQLITE_OK : put.rc();
        if (rc == SQLITE_OK) {
            sqlite3_bind_blob(put.get(), 1, salt.constData(), int(salt.size()), SQLITE_STATIC);
            rc = sqlite3_step(put.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        }
    }
    if (rc == SQLITE_OK)
        rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK)
        Exec(db, "ROLLBACK");
    return rc;
}

// Makes Key the one used most recently, now (adding it when it is new, with Criteria), and drops
// the files of the keys beyond kScanIndexKeys, in one transaction.
int UseKey(sqlite3 *db, const QByteArray &key, int criteria, qint64 &keyId)
{
    qint64 lastTurn = 0, lastId = 0;
    {
        TStatement st(db, "SELECT id, turn FROM keys ORDER BY turn DESC LIMIT 1");
        if (!st.ok())
            return st.rc();
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) {
            lastId = sqlite3_column_int64(st.get(), 0);
            lastTurn = sqlite3_column_int64(st.get(), 1);
        } else if (rc != SQLITE_DONE) {
            return sqlite3_errcode(db);
        }
    }
    {
        TStatement st(db, "SELECT id FROM keys WHERE key=?1");
        if (!st.ok())
            return st.rc();
        sqlite3_bind_blob(st.get(), 1, key.constData(), int(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st.get());
        keyId = 0;
        if (rc == SQLITE_ROW)
            keyId = sqlite3_column_int64(st.get(), 0);
        else if (rc != SQLITE_DONE)
            return sqlite3_errcode(db);
    }
    // Already the most recent: its turn stays.
    const qint64 turn = keyId != 0 && keyId == lastId ? lastTurn : lastTurn + 1;

    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (keyId != 0) {
        TStatement st(db, "UPDATE keys SET turn=?1, used_ms=?2 WHERE id=?3");
        rc = st.ok() ? SQLITE_OK : st.rc();
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st.get(), 1, turn);
            sqlite3_bind_int64(st.get(), 2, now);
            sqlite3_bind_int64(st.get(), 3, keyId);
            rc = sqlite3_step(st.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        }
    } else {
        TStatement st(db, "INSERT INTO keys(key, criteria, turn, used_ms) VALUES(?1, ?2, ?3, ?4)");
        rc = st.ok() ? SQLITE_OK : st.rc();
        if (rc == SQLITE_OK) {
            sqlite3_bind_blob(st.get(), 1, key.constData(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(st.get(), 2, criteria);
            sqlite3_bind_int64(st.get(), 3, turn);
            sqlite3_bind_int64(st.get(), 4, now);
            rc = sqlite3_step(st.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
            keyId = sqlite3_last_insert_rowid(db);
        }
    }
    // The keys beyond the bound, the least recently used, go with their files.
    if (rc == SQLITE_OK) {
        const QByteArray drop = "DELETE FROM files WHERE key_id IN (SELECT id FROM keys ORDER BY turn DESC"
                                " LIMIT -1 OFFSET " +
                                QByteArray::number(kScanIndexKeys) +
                                ");"
                                "DELETE FROM keys WHERE id IN (SELECT id FROM keys ORDER BY turn DESC"
                                " LIMIT -1 OFFSET " +
                                QByteArray::number(kScanIndexKeys) + ");";
        rc = Exec(db, drop.constData());
    }
    if (rc == SQLITE_OK)
        rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) {
        const int code = rc;
        Exec(db, "ROLLBACK");
        return code;
    }
    return SQLITE_OK;
}

// Opens the database, makes its tables when it is new (or of an older layout), makes Key the one
// used most recently and loads its files.
TOpenOutcome OpenDatabase(const QString &path, const QByteArray &key, int criteria, sqlite3 *&db,
                          qint64 &keyId, TIndexedFiles &files)
{
    files.Clear();
    const QByteArray name = EncodeFileName(path);
    if (QString why = PrepareFile(name); !why.isEmpty())
        return Outcome(TOpenResult::Failed, why);
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return Outcome(Unreadable(rc) ? TOpenResult::SetAside : TOpenResult::Failed, SqliteError(db));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const auto failed = [&](int code) {
        return Outcome(Unreadable(code) ? TOpenResult::SetAside : TOpenResult::Failed, SqliteError(db));
    };
    // A query of our tables that fails as a statement (a column missing) finds a damaged index.
    const auto failedQuery = [&](int code) {
        return Outcome(Unreadable(code) || (code & 0xff) == SQLITE_ERROR ? TOpenResult::SetAside
                                                                         : TOpenResult::Failed,
                       SqliteError(db));
    };

    qint64 appId = 0, layout = 0, tables = 0;
    if ((rc = QueryInt(db, "PRAGMA application_id", appId)) != SQLITE_OK)
        return failed(rc);
    if ((rc = QueryInt(db, "PRAGMA user_version", layout)) != SQLITE_OK)
        return failed(rc);
    if ((rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", tables)) != SQLITE_OK)
        return failed(rc);
    const bool fresh = appId == 0 && layout == 0 && tables == 0;
    const bool older = appId == kApplicationId && layout >= kOldestLayout && layout < kLayoutVersion;
    if (fresh || older) {
        // A new, empty database, or one that kept files in an older layout (what it kept is
        // read again once, as after a change of key): make the tables, in WAL mode from the start.
        if ((rc = Exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK)
            return failed(rc);
        if ((rc = CreateTables(db, older)) != SQLITE_OK)
            return failed(rc);
    } else if (appId != kApplicationId) {
        return Outcome(TOpenResult::SetAside, QStringLiteral("it is not a scan index of this program"));
    } else if (layout > kLayoutVersion) {
        return Outcome(TOpenResult::SetAside,
                       QStringLiteral("it was made by a newer version of the program"));
    } else if (layout != kLayoutVersion) {
        return Outcome(TOpenResult::SetAside, QStringLiteral("its layout %1 is not known").arg(layout));
    } else {
        qint64 ours = 0;
        if ((rc = QueryInt(db,
                           "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                           "('meta','keys','files')",
                           ours)) != SQLITE_OK)
            return failed(rc);
        if (ours != 3)
            return Outcome(TOpenResult::SetAside, QStringLiteral("its tables are missing"));
    }
    if ((rc = Exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK)
        return failed(rc);
    if ((rc = Exec(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK)
        return failed(rc);
    // Room for the pages a batch touches (the default 2 MB keeps reading them back).
    if ((rc = Exec(db, "PRAGMA cache_size=-32768")) != SQLITE_OK)
        return failed(rc);

    if ((rc = UseKey(db, key, criteria, keyId)) != SQLITE_OK)
        return failedQuery(rc);

    TStatement all(
        db, "SELECT name, device, inode, size, mtime_ns, ctime_ns, reports FROM files WHERE key_id=?1");
    if (!all.ok())
        return failedQuery(all.rc());
    sqlite3_bind_int64(all.get(), 1, keyId);
    while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = all.get();
        const QByteArrayView fileName(static_cast<const char *>(sqlite3_column_blob(s, 0)),
                                      sqlite3_column_bytes(s, 0));
        TIndexedFile file;
        file.Stamp = {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3),
                      sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5)};
        // Most files keep no bytes at all: no allocation for them.
        if (const int bytes = sqlite3_column_bytes(s, 6); bytes > 0)
            file.Reports = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 6)), bytes);
        files.Add(fileName, std::move(file));
    }
    if (rc != SQLITE_DONE) {
        files.Clear();
        return failed(rc);
    }
    return {};
}

// The short digest of a key that status shows.
QString KeyDigest(const QByteArray &salt, QByteArrayView key)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(key);
    return QString::fromLatin1(hash.result().left(4).toHex());
}

// Moves the database (and its log) out of the way, beside it.
QString SetAside(const QString &path, QString &asidePath)
{
    asidePath = path + QStringLiteral(".set-aside");
    QString why;
    const QByteArray from = EncodeFileName(path);
    const QByteArray to = EncodeFileName(asidePath);
    if (::rename(from.constData(), to.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The log goes with it, so that the copy set aside is whole; the shared memory is made anew.
    if (::rename((from + "-wal").constData(), (to + "-wal").constData()) != 0 && errno != ENOENT)
        RemoveIfThere(from + "-wal", why);
    RemoveIfThere(to + "-shm", why);
    RemoveIfThere(from + "-shm", why);
    return why;
}

} // namespace

QString ScanIndexBusyWarning()
{
    return QStringLiteral("Another scan is using the scan index; this scan reads every file without it");
}

QString ScanIndexPath()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/Quorvane/scan-index.sqlite");
}

QByteArray ScanIndexKey(const TSearchItems &SearchItems, bool Ocr, int ReaderVersion)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto putInt = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        hash.addData(QByteArrayView(b, 4));
    };
    // The form of the reports kept (IndexedFileReader.cpp): an index of another form is emptied.
    hash.addData(QByteArrayView("quorvane scan index, reports form 2"));
    putInt(quint32(ReaderVersion));
    putInt(Ocr ? 1 : 0);
    putInt(quint32(SearchItems.size()));
    for (const TPrivacySearchItem &item : SearchItems) {
        putInt(quint32(item.ItemType));
        const QString text = item.text();
        putInt(quint32(text.size()));
        for (const QChar c : text) {
            char b[2];
            qToLittleEndian(c.unicode(), b);
            hash.addData(QByteArrayView(b, 2));
        }
    }
    return hash.result();
}

std::unique_ptr<TScanIndex> TScanIndex::Open(const QString &Path, const QByteArray &Key, QString &Warning,
                                             int Criteria)
{
    Warning.clear();
    QString why;
    if (!MakeFolder(QFileInfo(Path).absolutePath(), why)) {
        Warning = QStringLiteral("The scan index cannot be used (%1); every file is read").arg(why);
        return nullptr;
    }
    bool busy = false;
    const int lock = TakeLock(Path, busy, why);
    if (lock < 0) {
        Warning = busy ? ScanIndexBusyWarning()
                       : QStringLiteral("The scan index cannot be used (%1); every file is read").arg(why);
        return nullptr;
    }
    std::unique_ptr<TScanIndex> index(new TScanIndex);
    index->m_lockFd = lock;

    TOpenOutcome outcome = OpenDatabase(Path, Key, Criteria, index->m_db, index->m_keyId, index->m_files);
    if (outcome.Result == TOpenResult::SetAside) {
        sqlite3_close_v2(index->m_db);
        index->m_db = nullptr;
        QString aside;
        if (const QString failure = SetAside(Path, aside); !failure.isEmpty() && !QFileInfo::exists(aside)) {
            Warning =
                QStringLiteral("The scan index %1 cannot be read (%2) nor set aside (%3); every file is read")
                    .arg(Path, outcome.Why, failure);
            return nullptr;
        }
        Warning = QStringLiteral(
                      "The scan index %1 could not be read (%2): it was set aside as %3 and is made again")
                      .arg(Path, outcome.Why, aside);
        outcome = OpenDatabase(Path, Key, Criteria, index->m_db, index->m_keyId, index->m_files);
    }
    if (outcome.Result != TOpenResult::Ready) {
        const QString failure = QStringLiteral("The scan index %1 cannot be used (%2); every file is read")
                                    .arg(Path, outcome.Why);
        Warning = Warning.isEmpty() ? failure : Warning + QStringLiteral("; ") + failure;
        return nullptr;
    }
    return index;
}

TScanIndex::~TScanIndex()
{
    if (m_db) {
        Flush();
        sqlite3_close_v2(m_db);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QList<QByteArray> TScanIndex::Names() const
{
    QList<QByteArray> names;
    names.reserve(m_files.Size());
    for (qsizetype i = 0; i < m_files.Size(); ++i)
        names.append(m_files.NameAt(i).toByteArray());
    return names;
}

bool TScanIndex::Put(const QByteArray &Name, TIndexedFile File)
{
    if (!m_error.isEmpty())
        return false;
    m_pending.push_back({Name, std::move(File)});
    return m_pending.size() < kBatchFiles || WriteBatch();
}

bool TScanIndex::Remove(const std::vector<QByteArray> &Names)
{
    if (!m_error.isEmpty())
        return false;
    for (const QByteArray &name : Names) {
        m_pending.push_back({name, std::nullopt});
        if (m_pending.size() >= kBatchFiles && !WriteBatch())
            return false;
    }
    return true;
}

bool TScanIndex::Flush()
{
    if (!m_error.isEmpty())
        return false;
    return m_pending.empty() || WriteBatch();
}

bool TScanIndex::WriteBatch()
{
    std::vector<TPending> batch;
    batch.swap(m_pending);
    int rc = Exec(m_db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        TStatement put(m_db, "INSERT OR REPLACE INTO files(name, device, inode, size, mtime_ns, ctime_ns,"
                             " reports, key_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        TStatement drop(m_db, "DELETE FROM files WHERE name=?1 AND key_id=?8");
        TStatement updated(m_db, "INSERT OR REPLACE INTO meta(name, value) VALUES('updated', ?1)");
        rc = !put.ok() ? put.rc() : !drop.ok() ? drop.rc() : !updated.ok() ? updated.rc() : SQLITE_OK;
        for (size_t i = 0; rc == SQLITE_OK && i < batch.size(); ++i) {
            const TPending &p = batch[i];
            sqlite3_stmt *s = p.File ? put.get() : drop.get();
            sqlite3_reset(s);
            sqlite3_bind_blob(s, 1, p.Name.constData(), int(p.Name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 8, m_keyId);
            if (p.File) {
                const TIndexedStamp &t = p.File->Stamp;
                sqlite3_bind_int64(s, 2, t.Device);
                sqlite3_bind_int64(s, 3, t.Inode);
                sqlite3_bind_int64(s, 4, t.Size);
                sqlite3_bind_int64(s, 5, t.ModifiedNs);
                sqlite3_bind_int64(s, 6, t.ChangedNs);
                // An empty blob is bound as a zero-length one, never as NULL.
                sqlite3_bind_blob(s, 7, p.File->Reports.constData() ? p.File->Reports.constData() : "",
                                  int(p.File->Reports.size()), SQLITE_STATIC);
            }
            rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_db);
        }
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(updated.get(), 1, QDateTime::currentMSecsSinceEpoch());
            rc = sqlite3_step(updated.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_db);
        }
    }
    if (rc == SQLITE_OK)
        rc = Exec(m_db, "COMMIT");
    if (rc != SQLITE_OK) {
        m_error = QStringLiteral("The scan index could not be written (%1)").arg(SqliteError(m_db));
        Exec(m_db, "ROLLBACK");
        return false;
    }
    return true;
}

namespace {

int ReadKeys(sqlite3 *db, std::vector<TScanIndexKeyStatus> &keys)
{
    QByteArray salt;
    {
        TStatement st(db, "SELECT value FROM meta WHERE name='salt'");
        if (!st.ok())
            return st.rc();
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW)
            salt = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.get(), 0)),
                              sqlite3_column_bytes(st.get(), 0));
        else if (rc != SQLITE_DONE)
            return sqlite3_errcode(db);
    }
    TStatement st(db, "SELECT key, criteria, used_ms, (SELECT count(*) FROM files WHERE key_id=keys.id)"
                      " FROM keys ORDER BY turn DESC");
    if (!st.ok())
        return st.rc();
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = st.get();
        TScanIndexKeyStatus key;
        key.Digest = KeyDigest(salt, QByteArrayView(static_cast<const char *>(sqlite3_column_blob(s, 0)),
                                                    sqlite3_column_bytes(s, 0)));
        key.Criteria = sqlite3_column_int(s, 1);
        key.UsedMs = sqlite3_column_int64(s, 2);
        key.Files = sqlite3_column_int64(s, 3);
        keys.push_back(std::move(key));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
}

} // namespace

TScanIndexStatus TScanIndex::Status(const QString &Path)
{
    TScanIndexStatus status;
    const QByteArray name = EncodeFileName(Path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return status;
    status.Exists = true;
    status.Bytes = FileSize(Path) + FileSize(Path + QStringLiteral("-wal"));
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        qint64 appId = 0;
        rc = QueryInt(db, "PRAGMA application_id", appId);
        if (rc == SQLITE_OK && appId != kApplicationId) {
            status.Error = QStringLiteral("it is not a scan index of this program");
        } else if (rc == SQLITE_OK) {
            qint64 layout = 0;
            rc = QueryInt(db, "PRAGMA user_version", layout);
            if (rc == SQLITE_OK)
                rc = QueryInt(db, "SELECT count(*) FROM files", status.Files);
            if (rc == SQLITE_OK)
                rc = QueryInt(db, "SELECT coalesce(max(value), 0) FROM meta WHERE name='updated'",
                              status.UpdatedMs);
            // An index of an older layout has no keys to show (the next scan makes it anew).
            if (rc == SQLITE_OK && layout == kLayoutVersion)
                rc = ReadKeys(db, status.Keys);
        }
    }
    if (rc != SQLITE_OK && status.Error.isEmpty())
        status.Error = SqliteError(db);
    sqlite3_close_v2(db);
    return status;
}

bool TScanIndex::Clear(const QString &Path, QString &Error)
{
    Error.clear();
    if (!QFileInfo(QFileInfo(Path).absolutePath()).isDir())
        return true; // nothing was ever indexed
    bool busy = false;
    QString why;
    const int lock = TakeLock(Path, busy, why);
    if (lock < 0) {
        Error = busy ? QStringLiteral("A scan is using the scan index; clear it when the scan has ended")
                     : QStringLiteral("The scan index cannot be cleared (%1)").arg(why);
        return false;
    }
    bool ok = true;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral(".set-aside"), QStringLiteral(".set-aside-wal")}) {
        if (!RemoveIfThere(EncodeFileName(QString(Path + suffix)), why)) {
            Error = QStringLiteral("The scan index cannot be cleared (%1: %2)").arg(Path + suffix, why);
            ok = false;
            break;
        }
    }
    ::close(lock);
    return ok;
}

} // namespace qv
