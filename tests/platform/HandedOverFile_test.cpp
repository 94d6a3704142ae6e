// A file handed over open: opening its name reads the descriptor from the start, through every
// way of opening, and never the name; its failure is the reason handed over with it.

#include "platform/SafeOpen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;

namespace {

TEST(HandedOverFileTest, OpeningItsNameReadsTheDescriptorFromTheStart)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString real = tmp.path() + QStringLiteral("/real.txt");
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("handed over");
    f.close();
    const int fd = ::open(real.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char skip[4];
    ASSERT_EQ(::read(fd, skip, 4), 4); // its position is not where a reader starts
    // A name that does not exist: only the descriptor can answer it.
    const QString name = tmp.path() + QStringLiteral("/not-there.txt");
    {
        const THandedOverFile handed(name, fd, QString());
        const std::unique_ptr<QIODevice> device = OpenRegularFileDevice(name);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->size(), 11);
        EXPECT_EQ(device->readAll(), "handed over");
        const std::unique_ptr<QFile> file = OpenRegularFileForReading(name);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->readAll(), "handed over");
        // Other names are opened as ever.
        QString error;
        EXPECT_FALSE(OpenRegularFileDevice(tmp.path() + QStringLiteral("/other.txt"), &error));
        EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    }
    // Gone with the hand-over.
    EXPECT_FALSE(OpenRegularFileDevice(name));
    ::close(fd);
}

TEST(HandedOverFileTest, WithoutADescriptorTheNameFailsWithTheReasonHandedOver)
{
    const QString name = QStringLiteral("/nowhere/locked.txt");
    const THandedOverFile handed(name, -1, QStringLiteral("Permission denied"));
    QString error;
    EXPECT_EQ(OpenRegularFileDescriptor(name, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Permission denied"));
}

TEST(HandedOverFileTest, ADescriptorOfAFolderIsNoRegularFile)
{
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QString name = QStringLiteral("/x.txt");
    const THandedOverFile handed(name, fd, QString());
    QString error;
    EXPECT_FALSE(OpenRegularFileDevice(name, &error));
    EXPECT_EQ(error, QStringLiteral("Not a regular file"));
    ::close(fd);
}

} // namespace
