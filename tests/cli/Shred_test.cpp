#include "TestSupport.h"
#include "QuorvaneVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {


TEST(CliShred, ExitCodesFollowTheOutcome)
{
    QTemporaryDir dir;
    // Goes after the command in the first run and before it in the second, so both orders have to
    // be accepted.
    const QString data = QStringLiteral("--data-dir=") + dir.filePath(QStringLiteral("data"));
    const QString file = dir.filePath(QStringLiteral("statement.txt"));
    qvtest::WriteFile(file, "4111 1111 1111 1234\r\n");
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    const QString cli = qvtest::BinPath(QStringLiteral("quorvane-cli"));
    auto r = qvtest::RunProgram(cli, {QStringLiteral("shred"), file, data});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));

    // a FIFO is refused at once, never opened (opening it would block)
    r = qvtest::RunProgram(cli, {data, QStringLiteral("shred"), fifo}, {}, 20000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();

    // A missing file is a failed shred (1), not a mistake in the command line (2).
    r = qvtest::RunProgram(cli, {QStringLiteral("shred"), dir.filePath(QStringLiteral("nope"))});
    EXPECT_EQ(r.exitCode, 1);

    r = qvtest::RunProgram(cli, {QStringLiteral("shred")});
    EXPECT_EQ(r.exitCode, 2);
    // The file was shredded above, so looking at the disk would give 1 as for "nope". Getting 2
    // shows that the arguments are counted first.
    r = qvtest::RunProgram(cli, {QStringLiteral("shred"), file, file});
    EXPECT_EQ(r.exitCode, 2);
    r = qvtest::RunProgram(cli, {QStringLiteral("frobnicate")});
    EXPECT_EQ(r.exitCode, 2);
    r = qvtest::RunProgram(cli, {});
    EXPECT_EQ(r.exitCode, 2);
}

// Run as an ordinary user: a file that could be overwritten but not deleted is left untouched,
// never overwritten and then reported as not shredded.
TEST(CliShred, AFileThatCannotBeDeletedIsNeverWritten)
{
    // The program and the files sit where the ordinary user may reach them, wherever the build is.
    qvtest::OtherUserFolder dir;
    if (!dir.isValid())
        GTEST_SKIP() << "cannot run a program as another user here: " << dir.whyNot().toStdString();
    const QString cli = dir.copyProgram(QStringLiteral("quorvane-cli"));
    ASSERT_FALSE(cli.isEmpty());
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Nobody may write the locked folder, its owner included: run as an ordinary user, the
    // program is that owner.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all));
    struct Case {
        const char *name;
        bool sticky; // a folder everyone may write, with the sticky bit (like /tmp)
    };
    for (const Case &c : {Case{"locked-folder", false}, Case{"sticky-folder", true}}) {
        if (c.sticky && ::geteuid() != 0) {
            // The file would have to belong to someone else, which only root can arrange here.
            std::printf("skipping the sticky-folder case: needs root to give the file to another user\n");
            continue;
        }
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/statement.txt";
        const QByteArray content = "4111 1111 1111 1234\r\n";
        qvtest::WriteFile(file, content);
        ASSERT_TRUE(QFile::setPermissions(file, all)); // anyone may write the file itself
        if (c.sticky)
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        else
            ASSERT_TRUE(QFile::setPermissions(folder, readable));
        const auto r = dir.runAsUser(
            cli, {"shred", file, "--data-dir=" + dir.filePath("data-" + QString::fromLatin1(c.name))});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("left as it is")) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(qvtest::ReadFile(file), content) << c.name;
        ASSERT_TRUE(QFile::setPermissions(folder, all));
    }
}

TEST(CliShred, OtherNamesOfTheFileAreNamedInTheOutput)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt"), other = dir.filePath("b.txt");
    qvtest::WriteFile(file, "4111 1111 1111 1234\r\n");
    // A hard link gives one file two names. Overwriting through a.txt therefore changes what b.txt
    // reads, while deleting a.txt removes only that name. Of the two names one was given, which
    // leaves the "1 other name" expected below.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    const auto r = qvtest::RunProgram(qvtest::BinPath("quorvane-cli"),
                                      {"shred", file, "--data-dir=" + dir.filePath("data")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(r.out.contains("1 other name")) << r.out.toStdString();
    // The other name holds the overwritten bytes, not the number.
    EXPECT_FALSE(qvtest::ReadFile(other).contains("1234"));
}

TEST(CliShred, HelpAndVersion)
{
    const QString cli = qvtest::BinPath(QStringLiteral("quorvane-cli"));
    auto r = qvtest::RunProgram(cli, {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Usage: quorvane-cli")) << r.out.toStdString();
    r = qvtest::RunProgram(cli, {QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("quorvane-cli " QV_VERSION "\n"));
}

} // namespace
