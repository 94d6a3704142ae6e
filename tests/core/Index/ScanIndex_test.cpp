// The scan index's file: what it keeps, under which key, and what it does with a file that is
// not an index it can use.

#include "TestSupport.h"

#include "core/Index/ScanIndex.h"
#include "platform/FileNames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

using namespace qv;

namespace {

TPrivacySearchItem Item(TPrivacySearchItemType type, const QString &text)
{
    TPrivacySearchItem item;
    item.ItemType = type;
    item.setText(text);
    item.Enabled = true;
    return item;
}

const TIndexedFile kFile{{2049, 77, 120, 1'700'000'000'123'456'789, 1'700'000'001'987'654'321},
                         "\x01records"};

class ScanIndexTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        path = tmp.path() + "/cache/Quorvane/scan-index.sqlite";
        key = ScanIndexKey({Item(ptCreditCard, "1234")}, true);
    }

    std::unique_ptr<TScanIndex> Open(const QByteArray &k, QString *warningOut = nullptr)
    {
        QString warning;
        std::unique_ptr<TScanIndex> index = TScanIndex::Open(path, k, warning);
        if (warningOut)
            *warningOut = warning;
        else
            EXPECT_TRUE(warning.isEmpty()) << qPrintable(warning);
        return index;
    }

    // An index holding one file.
    void MakeIndex()
    {
        std::unique_ptr<TScanIndex> index = Open(key);
        ASSERT_TRUE(index);
        ASSERT_TRUE(index->Put("/home/u/a.txt", kFile));
    }

    QTemporaryDir tmp;
    QString path;
    QByteArray key;
};

mode_t ModeOf(const QString &p)
{
    struct stat st {};
    EXPECT_EQ(::stat(EncodeFileName(p).constData(), &st), 0) << qPrintable(p);
    return st.st_mode & 07777;
}

TEST_F(ScanIndexTest, KeepsEachFileWithItsStampAndReportsPrivately)
{
    MakeIndex();
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700u);
    for (const char *suffix : {"-wal", "-shm"}) {
        if (QFile::exists(path + suffix)) {
            EXPECT_EQ(ModeOf(path + suffix), 0600u) << suffix;
        }
    }

    std::unique_ptr<TScanIndex> index = Open(key);
    ASSERT_TRUE(index);
    const TIndexedFile *file = index->Find("/home/u/a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Stamp, kFile.Stamp);
    EXPECT_EQ(file->Reports, kFile.Reports);
    EXPECT_FALSE(index->Find("/home/u/b.txt"));

    // A name that is not UTF-8 is kept as its bytes; an empty record list is kept too.
    const QByteArray odd("/home/u/\xff\xfe.txt");
    ASSERT_TRUE(index->Put(odd, TIndexedFile{kFile.Stamp, QByteArray()}));
    ASSERT_TRUE(index->Remove({"/home/u/a.txt"}));
    index.reset();
    index = Open(key);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Names(), QList<QByteArray>{odd});
    ASSERT_TRUE(index->Find(odd));
    EXPECT_TRUE(index->Find(odd)->Reports.isEmpty());
}

TEST_F(ScanIndexTest, ManyFilesAreWrittenInBatchesAndAllKept)
{
    {
        std::unique_ptr<TScanIndex> index = Open(key);
        ASSERT_TRUE(index);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(index->Put("/f/" + QByteArray::number(i), kFile));
    }
    const TScanIndexStatus status = TScanIndex::Status(path);
    EXPECT_TRUE(status.Exists);
    EXPECT_EQ(status.Files, 1000);
    EXPECT_GT(status.Bytes, 0);
    EXPECT_GT(status.UpdatedMs, 0);
    EXPECT_TRUE(status.Error.isEmpty()) << qPrintable(status.Error);
}

TEST_F(ScanIndexTest, TheKeyFollowsTheCriteriaThePicturesAndTheReaders)
{
    const TSearchItems base{Item(ptCreditCard, "1234"), Item(ptSocialSecurity, "6789")};
    const QByteArray baseKey = ScanIndexKey(base, true);
    EXPECT_EQ(ScanIndexKey(base, true), baseKey);
    struct Case {
        const char *name;
        QByteArray key;
    };
    const std::vector<Case> others = {
        {"another text", ScanIndexKey({Item(ptCreditCard, "1235"), Item(ptSocialSecurity, "6789")}, true)},
        {"another type", ScanIndexKey({Item(ptBankAccount, "1234"), Item(ptSocialSecurity, "6789")}, true)},
        {"another order", ScanIndexKey({Item(ptSocialSecurity, "6789"), Item(ptCreditCard, "1234")}, true)},
        {"one criterion fewer", ScanIndexKey({Item(ptCreditCard, "1234")}, true)},
        {"texts run together", ScanIndexKey({Item(ptCreditCard, "12346789")}, true)},
        {"pictures not read", ScanIndexKey(base, false)},
        {"another reader version", ScanIndexKey(base, true, kScanReaderVersion + 1)},
    };
    for (const Case &c : others)
        EXPECT_NE(c.key, baseKey) << c.name;
}

TEST_F(ScanIndexTest, EachKeyKeepsItsOwnFiles)
{
    MakeIndex();
    const QByteArray other = ScanIndexKey({Item(ptCreditCard, "9999")}, true);
    std::unique_ptr<TScanIndex> index = Open(other);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->Find("/home/u/a.txt"));
    const TIndexedFile otherFile{kFile.Stamp, "\x02other"};
    ASSERT_TRUE(index->Put("/home/u/a.txt", otherFile));
    ASSERT_TRUE(index->Put("/home/u/b.txt", otherFile));
    index.reset();

    // The first key finds what it kept, not what the other kept under the same name or beside it.
    index = Open(key);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Names(), QList<QByteArray>{"/home/u/a.txt"});
    EXPECT_EQ(index->Find("/home/u/a.txt")->Reports, kFile.Reports);
    // Removing a name under one key leaves it under the other.
    ASSERT_TRUE(index->Remove({"/home/u/a.txt"}));
    index.reset();
    index = Open(other);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->Find("/home/u/a.txt"));
    EXPECT_EQ(index->Find("/home/u/a.txt")->Reports, otherFile.Reports);
    EXPECT_EQ(index->Size(), 2);
    index.reset();
    EXPECT_TRUE(Open(key)->Names().isEmpty());
    EXPECT_EQ(TScanIndex::Status(path).Files, 2);
}

TEST_F(ScanIndexTest, AKeyBeyondTheBoundDropsTheOneUsedLeastRecentlyWithItsFiles)
{
    std::vector<QByteArray> keys;
    for (int i = 0; i <= kScanIndexKeys + 1; ++i)
        keys.push_back(ScanIndexKey({Item(ptCreditCard, QString::number(1000 + i))}, true));
    // Key i keeps i + 1 files.
    const auto fill = [&](int i) {
        QString warning;
        std::unique_ptr<TScanIndex> index = TScanIndex::Open(path, keys[i], warning, i + 1);
        ASSERT_TRUE(index) << qPrintable(warning);
        EXPECT_TRUE(warning.isEmpty()) << qPrintable(warning);
        for (int f = 0; f <= i; ++f)
            ASSERT_TRUE(index->Put("/k/" + QByteArray::number(f), kFile));
    };
    for (int i = 0; i < kScanIndexKeys; ++i)
        fill(i);
    EXPECT_EQ(TScanIndex::Status(path).Keys.size(), size_t(kScanIndexKeys));
    // Key 0 is used again, so key 1 is now the least recently used.
    EXPECT_EQ(Open(keys[0])->Size(), 1);
    fill(kScanIndexKeys);

    TScanIndexStatus status = TScanIndex::Status(path);
    ASSERT_EQ(status.Keys.size(), size_t(kScanIndexKeys));
    // The most recent first: 4 (five files), 0, 3, 2; key 1 is gone with its two files.
    const std::vector<int> expected = {kScanIndexKeys, 0, 3, 2};
    qint64 files = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(status.Keys[k].Files, expected[k] + 1) << k;
        EXPECT_EQ(status.Keys[k].Criteria, expected[k] + 1) << k;
        files += status.Keys[k].Files;
    }
    EXPECT_EQ(status.Files, files);
    EXPECT_TRUE(Open(keys[1])->Names().isEmpty());
    // Key 1 came back, so key 2 went.
    status = TScanIndex::Status(path);
    ASSERT_EQ(status.Keys.size(), size_t(kScanIndexKeys));
    EXPECT_EQ(status.Files, 0 + 5 + 1 + 4);
    EXPECT_TRUE(Open(keys[2])->Names().isEmpty());

    // The bound holds however many keys come and go: six keys in turn, each dropped before it
    // comes round again, so each kept one holds only the file of the last round.
    for (int round = 0; round < 3; ++round)
        for (const QByteArray &k : keys) {
            std::unique_ptr<TScanIndex> index = Open(k);
            ASSERT_TRUE(index);
            if (round > 0) {
                EXPECT_EQ(index->Size(), 0) << round;
            }
            ASSERT_TRUE(index->Put("/k/" + QByteArray::number(round), kFile));
        }
    status = TScanIndex::Status(path);
    ASSERT_EQ(status.Keys.size(), size_t(kScanIndexKeys));
    for (const TScanIndexKeyStatus &kept : status.Keys)
        EXPECT_EQ(kept.Files, 1);
    EXPECT_EQ(status.Files, qint64(kScanIndexKeys));
}

TEST_F(ScanIndexTest, StatusShowsEachKeyByADigestThatDoesNotGiveItAway)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        QString warning;
        std::unique_ptr<TScanIndex> index = TScanIndex::Open(path, key, warning, 1);
        ASSERT_TRUE(index) << qPrintable(warning);
        ASSERT_TRUE(index->Put("/a", kFile));
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const TScanIndexStatus first = TScanIndex::Status(path);
    ASSERT_EQ(first.Keys.size(), 1u);
    const TScanIndexKeyStatus &k = first.Keys[0];
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(k.Digest).hasMatch()) << qPrintable(k.Digest);
    EXPECT_EQ(k.Criteria, 1);
    EXPECT_EQ(k.Files, 1);
    EXPECT_GE(k.UsedMs, before);
    EXPECT_LE(k.UsedMs, after);
    // Neither the key nor a plain digest of it: the same criteria in another index show another
    // digest, so a digest seen elsewhere cannot be matched against guesses.
    EXPECT_FALSE(key.toHex().contains(k.Digest.toLatin1()));
    EXPECT_FALSE(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().contains(k.Digest.toLatin1()));
    // Used again (still the most recent key), it shows the later use.
    QThread::msleep(20);
    const qint64 reopened = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(Open(key));
    EXPECT_GE(TScanIndex::Status(path).Keys.at(0).UsedMs, reopened);
    QString error;
    ASSERT_TRUE(TScanIndex::Clear(path, error)) << qPrintable(error);
    MakeIndex();
    const TScanIndexStatus second = TScanIndex::Status(path);
    ASSERT_EQ(second.Keys.size(), 1u);
    EXPECT_NE(second.Keys[0].Digest, k.Digest);
    // And within one index, it stays the same from one reading to the next.
    EXPECT_EQ(TScanIndex::Status(path).Keys[0].Digest, second.Keys[0].Digest);
}

// Makes an SQLite database at p with the statements given.
void MakeDatabase(const QString &p, const char *sql)
{
    QDir().mkpath(QFileInfo(p).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(qPrintable(p), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(ScanIndexTest, AFileThatIsNoUsableIndexIsSetAsideAndMadeAgainWithOneWarning)
{
    struct Case {
        const char *name;
        std::function<void(ScanIndexTest &)> make;
        const char *why;
    };
    const std::vector<Case> cases = {
        {"garbage", [](ScanIndexTest &t) { qvtest::WriteFile(t.path, QByteArray(5000, '\x5a')); },
         "file is not a database"},
        {"cut short",
         [](ScanIndexTest &t) {
             t.MakeIndex();
             QByteArray bytes = qvtest::ReadFile(t.path);
             // Everything past the header's first page is gone (and the log with it).
             QFile::remove(t.path + "-wal");
             qvtest::WriteFile(t.path, bytes.left(100) + QByteArray(4096, '\0'));
         },
         ""},
        {"another program's database",
         [](ScanIndexTest &t) {
             MakeDatabase(t.path, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('mine');");
         },
         "it is not a scan index of this program"},
        {"a newer version's index",
         [](ScanIndexTest &t) {
             MakeDatabase(t.path,
                          "PRAGMA application_id=1364609368; PRAGMA user_version=7; CREATE TABLE later(x);");
         },
         "it was made by a newer version of the program"},
        {"an index without its tables",
         [](ScanIndexTest &t) {
             MakeDatabase(t.path, "PRAGMA application_id=1364609368; PRAGMA user_version=2;");
         },
         "its tables are missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        ASSERT_TRUE(TScanIndex::Clear(path, error)) << qPrintable(error);
        c.make(*this);
        const QByteArray before = qvtest::ReadFile(path);
        QString warning;
        std::unique_ptr<TScanIndex> index = Open(key, &warning);
        ASSERT_TRUE(index) << qPrintable(warning);
        EXPECT_TRUE(warning.contains("could not be read")) << qPrintable(warning);
        EXPECT_TRUE(warning.contains(c.why)) << qPrintable(warning);
        EXPECT_TRUE(warning.contains(path + ".set-aside")) << qPrintable(warning);
        EXPECT_EQ(qvtest::ReadFile(path + ".set-aside"), before);
        // The new one works, and the next opening has nothing to say.
        EXPECT_TRUE(index->Names().isEmpty());
        ASSERT_TRUE(index->Put("/x", kFile));
        index.reset();
        index = Open(key);
        ASSERT_TRUE(index);
        EXPECT_TRUE(index->Find("/x"));
    }
}

TEST_F(ScanIndexTest, AnIndexOfTheEarlierLayoutIsMadeAnewQuietly)
{
    // The layout that kept the files of one key only.
    MakeDatabase(path, "PRAGMA application_id=1364609368; PRAGMA user_version=1;"
                       "CREATE TABLE meta(name TEXT PRIMARY KEY, value BLOB NOT NULL);"
                       "CREATE TABLE files(name BLOB PRIMARY KEY, device INTEGER NOT NULL,"
                       " inode INTEGER NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
                       " ctime_ns INTEGER NOT NULL, reports BLOB NOT NULL) WITHOUT ROWID;"
                       "INSERT INTO meta VALUES('key', x'00'), ('updated', 1);"
                       "INSERT INTO files VALUES(x'2f61', 1, 2, 3, 4, 5, x'');");
    // Its figures can be read; it shows no criteria sets.
    TScanIndexStatus status = TScanIndex::Status(path);
    EXPECT_TRUE(status.Error.isEmpty()) << qPrintable(status.Error);
    EXPECT_EQ(status.Files, 1);
    EXPECT_TRUE(status.Keys.empty());

    std::unique_ptr<TScanIndex> index = Open(key); // expects no warning
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->Names().isEmpty());
    EXPECT_FALSE(QFile::exists(path + ".set-aside"));
    ASSERT_TRUE(index->Put("/x", kFile));
    index.reset();
    index = Open(key);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Names(), QList<QByteArray>{"/x"});
    index.reset();
    status = TScanIndex::Status(path);
    EXPECT_EQ(status.Files, 1);
    EXPECT_EQ(status.Keys.size(), 1u);
}

TEST_F(ScanIndexTest, OneScanAtATimeHoldsTheIndex)
{
    std::unique_ptr<TScanIndex> first = Open(key);
    ASSERT_TRUE(first);
    QString warning;
    EXPECT_FALSE(TScanIndex::Open(path, key, warning));
    EXPECT_EQ(warning, "Another scan is using the scan index; this scan reads every file without it");
    // Its figures can be read meanwhile; it cannot be cleared.
    ASSERT_TRUE(first->Put("/a", kFile));
    ASSERT_TRUE(first->Flush());
    EXPECT_EQ(TScanIndex::Status(path).Files, 1);
    QString error;
    EXPECT_FALSE(TScanIndex::Clear(path, error));
    EXPECT_EQ(error, "A scan is using the scan index; clear it when the scan has ended");
    first.reset();
    EXPECT_TRUE(Open(key));
}

TEST_F(ScanIndexTest, ClearRemovesTheIndexAndStatusSaysThereIsNone)
{
    EXPECT_FALSE(TScanIndex::Status(path).Exists);
    QString error;
    EXPECT_TRUE(TScanIndex::Clear(path, error)) << qPrintable(error); // nothing to clear
    MakeIndex();
    EXPECT_TRUE(TScanIndex::Status(path).Exists);
    EXPECT_TRUE(TScanIndex::Clear(path, error)) << qPrintable(error);
    EXPECT_FALSE(TScanIndex::Status(path).Exists);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    std::unique_ptr<TScanIndex> index = Open(key);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->Names().isEmpty());
}

TEST(ScanIndexPath, LiesInTheCacheFolder)
{
    {
        qvtest::EnvGuard cache("XDG_CACHE_HOME", "/somewhere/cache");
        EXPECT_EQ(ScanIndexPath(), "/somewhere/cache/Quorvane/scan-index.sqlite");
    }
    {
        qvtest::EnvGuard cache("XDG_CACHE_HOME", "relative/cache");
        EXPECT_EQ(ScanIndexPath(), QDir::homePath() + "/.cache/Quorvane/scan-index.sqlite");
    }
}

// The sources of everything that decides what a file yields, at the reader version below. When
// this fails, a reader has changed: if what it extracts or reports changed, raise
// kScanReaderVersion (core/Index/ScanIndex.h) so that files indexed before are read again; then
// put the digest printed here and the version into this test.
TEST(ScanReaderVersion, FollowsTheReaders)
{
    const QString src = QStringLiteral(QV_FIXTURES_DIR "/../../src");
    QStringList files;
    for (const char *folder :
         {"core/Scan", "core/Pictures", "core/Documents", "core/Spreadsheet", "core/Formats"}) {
        QDirIterator it(src + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(src.size() + 1);
    }
    for (const char *file : {"platform/CodePage.cpp", "platform/RichEdit.cpp", "platform/TextCodec.cpp"})
        files << file;
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &file : files) {
        hash.addData(file.toUtf8() + '\0');
        hash.addData(qvtest::ReadFile(src + "/" + file) + '\0');
    }
    const QByteArray digest = hash.result().toHex();
    EXPECT_EQ(kScanReaderVersion, 2);
    EXPECT_EQ(digest, "711986e1880f2da6311363a73877d32bc4505c0111c87d4f875e5af3750c2a50")
        << "the readers' sources changed (" << files.size() << " files); digest " << digest.constData();
}

} // namespace
