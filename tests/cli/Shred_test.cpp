#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {


TEST(CliShred, ExitCodesFollowTheOutcome)
{
    QTemporaryDir dir;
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

    r = qvtest::RunProgram(cli, {QStringLiteral("shred"), dir.filePath(QStringLiteral("nope"))});
    EXPECT_EQ(r.exitCode, 1);

    r = qvtest::RunProgram(cli, {QStringLiteral("shred")});
    EXPECT_EQ(r.exitCode, 2);
    r = qvtest::RunProgram(cli, {QStringLiteral("shred"), file, file});
    EXPECT_EQ(r.exitCode, 2);
    r = qvtest::RunProgram(cli, {QStringLiteral("frobnicate")});
    EXPECT_EQ(r.exitCode, 2);
    r = qvtest::RunProgram(cli, {});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(CliShred, HelpAndVersion)
{
    const QString cli = qvtest::BinPath(QStringLiteral("quorvane-cli"));
    auto r = qvtest::RunProgram(cli, {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Usage: quorvane-cli")) << r.out.toStdString();
    r = qvtest::RunProgram(cli, {QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("quorvane-cli ")) << r.out.toStdString();
}

} // namespace
