/*
 * Checks that shredding overwrites a file with the pattern and then deletes it, and that whatever
 * must be refused is left as it was. The pattern is examined on its own, then files with sizes
 * around the block boundary are shredded in temporary folders, and a second hard link shows what
 * was written. The refused cases share one test: a Make function builds the object, its state is
 * recorded, and that state is compared again after ShredSingleFile returns false.
 */
#include "core/Common/Shredder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;

namespace {

TEST(ShredPattern, EvenBytesBelow255OddBytesZero)
{
    const QByteArray block = MakeShredPattern();
    ASSERT_EQ(block.size(), kShredBlockSize);
    // Holds flags, not counts: a value sets its entry to 1 however often it occurs, so the sum
    // below is the number of different values.
    int distinct[256] = {};
    for (int i = 0; i < block.size(); ++i) {
        const auto b = static_cast<unsigned char>(block[i]);
        if (i % 2) {
            ASSERT_EQ(b, 0) << "odd offset " << i;
        } else {
            ASSERT_LE(b, 254) << "even offset " << i;
            distinct[b] = 1;
        }
    }
    // 32769 draws from 255 values: a working generator covers nearly all of them
    int seen = 0;
    for (int v : distinct)
        seen += v;
    // The gap between 250 and 255 leaves room for chance, while a generator stuck on a few values
    // still fails.
    EXPECT_GT(seen, 250);
}

class ShredSizeTest : public testing::TestWithParam<qint64> {};

TEST_P(ShredSizeTest, RegularFileIsDeleted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.txt"));
    qvtest::WriteFile(path, QByteArray(GetParam(), 'S'));
    EXPECT_TRUE(ShredSingleFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// one byte, just under, exactly and just over one pattern block, and several blocks
INSTANTIATE_TEST_SUITE_P(Sizes, ShredSizeTest,
                         testing::Values(1, kShredBlockSize - 1, kShredBlockSize, kShredBlockSize + 1,
                                         3 * kShredBlockSize + 17));

// Overwriting happens in place: a second hard link to the file sees the pattern, with the
// file's size unchanged, after the name given to the shredder is gone.
TEST(Shred, OverwritesInPlaceKeepingTheSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.txt"));
    const QString witness = dir.filePath(QStringLiteral("witness"));
    const qint64 size = kShredBlockSize + 5;
    // 0xFF cannot occur in the pattern, where odd offsets are 0 and even ones at most 254, so a
    // byte left unwritten fails the loop below at any offset.
    qvtest::WriteFile(path, QByteArray(size, '\xFF'));
    // Both names refer to the same data, which stays readable through witness once path is
    // removed. Writing a new file and swapping it in would leave the old bytes here.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);

    ASSERT_TRUE(ShredSingleFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QByteArray after = qvtest::ReadFile(witness);
    ASSERT_EQ(after.size(), size);
    for (qint64 i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(after[i]);
        // Testing the parity of the file offset works past the first block only while
        // kShredBlockSize is even, since the remainder starts again at offset 0 of the block.
        ASSERT_TRUE(i % 2 ? b == 0 : b <= 254) << "offset " << i;
    }
    // the remainder repeats the start of the block
    EXPECT_EQ(after.mid(kShredBlockSize, 5), after.left(5));
}

struct RefusedCase {
    const char *name;
    // Makes the thing to shred in dir; returns its path.
    QString (*make)(const QString &dir);
};

QString MakeEmpty(const QString &dir)
{
    const QString p = dir + QStringLiteral("/empty.txt");
    qvtest::WriteFile(p, {});
    return p;
}

QString MakeMissing(const QString &dir)
{
    return dir + QStringLiteral("/missing.txt");
}

QString MakeFolder(const QString &dir)
{
    const QString p = dir + QStringLiteral("/folder.txt");
    QDir().mkpath(p);
    return p;
}

QString MakeSymlink(const QString &dir)
{
    const QString target = dir + QStringLiteral("/target.txt");
    qvtest::WriteFile(target, "precious");
    const QString p = dir + QStringLiteral("/link.txt");
    QFile::link(target, p);
    return p;
}

QString MakeFifo(const QString &dir)
{
    // Opening a FIFO for writing normally blocks until a reader appears, so a shredder that opened
    // it before looking at its type could hang this test.
    const QString p = dir + QStringLiteral("/pipe.txt");
    ::mkfifo(QFile::encodeName(p).constData(), 0644);
    return p;
}

QString MakeSocket(const QString &dir)
{
    const QString p = dir + QStringLiteral("/sock.txt");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first and filled to one byte less than its size, so the path stays terminated.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray enc = QFile::encodeName(p);
    ::strncpy(addr.sun_path, enc.constData(), sizeof(addr.sun_path) - 1);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::close(fd);
    // The bind call creates the name in the folder and closing the descriptor does not remove it,
    // so the socket is still there for the test.
    return p;
}

QString MakeReadOnly(const QString &dir)
{
    const QString p = dir + QStringLiteral("/readonly.txt");
    qvtest::WriteFile(p, "keep me");
    // Deleting a file depends on the rights of its folder, not on its own, so a shredder that
    // skipped the overwrite could still remove this one.
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    return p;
}

QString MakeDevice(const QString &)
{
    return QStringLiteral("/dev/null");
}

class ShredRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(ShredRefusedTest, NothingIsWrittenOrDeleted)
{
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    struct stat before {};
    // Looks at a symlink itself rather than its target, so a link that was replaced or removed is
    // noticed.
    const bool existed = ::lstat(QFile::encodeName(path).constData(), &before) == 0;
    // Unlike lstat, isFile follows links, so the symlink case records the target's content. It is
    // false for the FIFO, the socket and the device, which are therefore never read.
    const QByteArray content = QFileInfo(path).isFile() ? qvtest::ReadFile(path) : QByteArray();

    EXPECT_FALSE(ShredSingleFile(path));

    struct stat after {};
    // Covers the missing file too: it must be absent before and after.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &after) == 0, existed);
    if (existed) {
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(qvtest::ReadFile(path), content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShredRefusedTest,
    testing::Values(RefusedCase{"empty", MakeEmpty}, RefusedCase{"missing", MakeMissing},
                    RefusedCase{"folder", MakeFolder}, RefusedCase{"symlink", MakeSymlink},
                    RefusedCase{"fifo", MakeFifo}, RefusedCase{"socket", MakeSocket},
                    RefusedCase{"readonly", MakeReadOnly}, RefusedCase{"device", MakeDevice}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST(Shred, SymlinkTargetSurvives)
{
    QTemporaryDir dir;
    const QString link = MakeSymlink(dir.path());
    EXPECT_FALSE(ShredSingleFile(link));
    EXPECT_EQ(qvtest::ReadFile(dir.filePath(QStringLiteral("target.txt"))), QByteArray("precious"));
}

} // namespace
