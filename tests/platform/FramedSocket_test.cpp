// Frames between two processes: whole frames in order however the bytes arrive, a descriptor
// passed with a frame, and a side that does not trust the other one.

#include "platform/FramedSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// Each test gets its own connected pair of stream sockets. An entry of -1 means that end is
// already closed. A test that closes an end itself must store -1 there, or TearDown would close
// the number a second time, when it may already belong to another descriptor.
class FramedSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0); }
    void TearDown() override
    {
        for (int fd : pair)
            if (fd >= 0)
                ::close(fd);
    }
    int pair[2] = {-1, -1};
};

TEST_F(FramedSocketTest, FramesArriveWholeAndInOrder)
{
    // An empty frame, a small one and one larger than a single read.
    const QByteArray large(300 * 1024, 'x');
    ASSERT_TRUE(SendFrame(pair[0], QByteArray()));
    ASSERT_TRUE(SendFrame(pair[0], "abc"));
    // The large frame is 307200 bytes, which may be more than the socket buffers hold, so a
    // blocking send could wait for a reader. It therefore runs in a thread of its own while this
    // one receives.
    std::thread writer([&] { EXPECT_TRUE(SendFrame(pair[0], large)); });
    TFrameReceiver receiver(1 << 20, false);
    QByteArray frame;
    ASSERT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Received);
    EXPECT_TRUE(frame.isEmpty());
    ASSERT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Received);
    EXPECT_EQ(frame, "abc");
    ASSERT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Received);
    EXPECT_EQ(frame, large);
    writer.join();
    ::close(pair[0]);
    pair[0] = -1;
    // With no partial frame pending, the end of the stream is a plain close.
    EXPECT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Closed);
}

TEST_F(FramedSocketTest, FramesWrittenTogetherArriveOneByOne)
{
    QByteArray frames;
    AppendFrame(frames, "one");
    AppendFrame(frames, QByteArray());
    AppendFrame(frames, "three");
    // All three frames go out in one buffer, so a single read can bring in more than one. The
    // receiver has to keep what follows the first frame for the next calls, and an empty frame in
    // the middle must still count as one.
    ASSERT_TRUE(SendFramed(pair[0], frames));
    TFrameReceiver receiver(1024, false);
    QByteArray frame;
    for (const QByteArray &expected : {QByteArray("one"), QByteArray(), QByteArray("three")}) {
        ASSERT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Received);
        EXPECT_EQ(frame, expected);
    }
    EXPECT_FALSE(receiver.Unfinished());
}

TEST_F(FramedSocketTest, ADescriptorTravelsWithItsFrameOrIsClosedWhenNotAccepted)
{
    const int file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    struct stat sent {};
    ASSERT_EQ(::fstat(file, &sent), 0);
    ASSERT_TRUE(SendFrame(pair[0], "file", file));
    ASSERT_TRUE(SendFrame(pair[0], "again", file));
    ::close(file);

    TFrameReceiver accepting(1024, true);
    QByteArray frame;
    ASSERT_EQ(accepting.ReceiveFrame(pair[1], frame), TFrameReceiver::Received);
    EXPECT_EQ(frame, "file");
    const int got = accepting.TakeDescriptor();
    ASSERT_GE(got, 0);
    struct stat received {};
    ASSERT_EQ(::fstat(got, &received), 0);
    // The descriptor's number may differ after the passage, so the inode shows that it is the same
    // file.
    EXPECT_EQ(received.st_ino, sent.st_ino);
    EXPECT_NE(::fcntl(got, F_GETFD) & FD_CLOEXEC, 0)
        << "received descriptors do not leak into programs started";
    ::close(got);

    // The other direction: a receiver that takes no descriptors closes them on arrival.
    const int probe = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ASSERT_TRUE(SendFrame(pair[1], "unasked", probe));
    ::close(probe);
    TFrameReceiver refusing(1024, false);
    ASSERT_EQ(refusing.ReceiveFrame(pair[0], frame), TFrameReceiver::Received);
    EXPECT_EQ(frame, "unasked");
    EXPECT_EQ(refusing.TakeDescriptor(), -1);
    // The number the descriptor got is free again: the next open takes it (or a lower one).
    const int next = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    EXPECT_LE(next, probe);
    ::close(next);
}

TEST_F(FramedSocketTest, AFrameOverTheBoundBreaksTheConversationForGood)
{
    ASSERT_TRUE(SendFrame(pair[0], QByteArray(100, 'a')));
    ASSERT_TRUE(SendFrame(pair[0], "ok"));
    // The bound is one byte below the first frame's 100. The frame "ok" would fit, yet the second
    // receive must not reach it.
    TFrameReceiver receiver(99, false);
    QByteArray frame;
    EXPECT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Broken);
    EXPECT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Broken);
}

TEST_F(FramedSocketTest, ALengthWithoutItsBytesIsAnUnfinishedFrameWhenTheOtherSideGoes)
{
    // The length comes first as four bytes, lowest byte first: 10 bytes are announced and only two
    // follow.
    const char head[] = {10, 0, 0, 0, 'a', 'b'};
    ASSERT_EQ(::send(pair[0], head, sizeof(head), 0), ssize_t(sizeof(head)));
    ::close(pair[0]);
    pair[0] = -1;
    TFrameReceiver receiver(1024, false);
    QByteArray frame;
    EXPECT_EQ(receiver.ReceiveFrame(pair[1], frame), TFrameReceiver::Closed);
    // The result is Closed as for an orderly end, so only Unfinished tells the two apart.
    EXPECT_TRUE(receiver.Unfinished());
}

TEST_F(FramedSocketTest, ASendToAProcessThatTakesNothingGivesUpAfterItsTimeout)
{
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    // Nobody reads from the other end, so these 8 MiB fill the socket buffers and the send must
    // give up after 50 ms.
    const QByteArray big(8 * 1024 * 1024, 'z');
    EXPECT_FALSE(SendFrame(pair[0], big, -1, 50));
    EXPECT_EQ(errno, ETIMEDOUT);
}

} // namespace
