// One instance per user: the lock, the socket and the two messages, within this process and
// between processes (qv_helper_single_instance).
#include "gui/Shell/SingleInstance.h"

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

// Every test has a runtime folder of its own, so tests running side by side (and a real
// instance of the program) never meet.
class SingleInstanceTest : public testing::Test {
protected:
    // Declared before runtimeDir, whose initialiser asks it for its path. Members are destroyed in
    // reverse order, so the folder is the last of the three to go.
    QTemporaryDir runtime;
    // Helpers are started without an environment of their own, so they inherit this one and meet
    // the test's own instances in the same folder.
    qvtest::EnvGuard runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    std::vector<std::unique_ptr<QProcess>> processes;

    // The body runs before the members are destroyed, so helpers are ended while their runtime
    // folder still exists. It also covers a test that a failed ASSERT left early.
    ~SingleInstanceTest() override
    {
        for (auto &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // Put together here rather than asked of SocketPath, so that the checks on the file do not
    // lean on the function under test.
    QString SocketFile() const { return runtime.path() + u'/' + TSingleInstance::DefaultName(); }

    // Starts the helper program without waiting for it.
    QProcess *Start(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProgram(qvtest::BinPath("qv_helper_single_instance"));
        p->setArguments(args);
        p->start();
        // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
        // returns a pointer.
        EXPECT_TRUE(p->waitForStarted());
        processes.push_back(std::move(p));
        // The move has emptied p, so the pointer is taken from the vector. It stays valid when
        // more helpers are added: a growing vector moves the owners, not the processes.
        return processes.back().get();
    }

    // Starts the helper with "run" and waits until it tells its role.
    QProcess *StartFirst(const QStringList &extra = {})
    {
        QProcess *p = Start(QStringList{"run"} + extra);
        // The text includes the line feed, so a half-read line does not count. A helper that never
        // reports fails the test here but is still returned.
        EXPECT_TRUE(WaitForOutput(p, "first listening=1\n")) << p->readAllStandardError().constData();
        return p;
    }

    // Collected standard output of a helper, read as it comes.
    static QByteArray Output(QProcess *p)
    {
        // Reading empties the process's buffer, so the text so far is kept in a property of the
        // process itself. A later search still finds lines that an earlier wait has already read.
        QByteArray all = p->property("qvOut").toByteArray() + p->readAllStandardOutput();
        p->setProperty("qvOut", all);
        return all;
    }
    static bool WaitForOutput(QProcess *p, const QByteArray &text)
    {
        // Searches everything collected since the start, so text that came before the call makes
        // it true at once; it does not tell new output from old.
        return qvtest::WaitFor([&] { return Output(p).contains(text); });
    }
    static bool WaitForEnd(QProcess *p)
    {
        return qvtest::WaitFor([&] { return p->state() == QProcess::NotRunning; });
    }
};

TEST_F(SingleInstanceTest, NamesCarryTheProductAndTheUser)
{
    EXPECT_EQ(TSingleInstance::NameForUser(1000), QStringLiteral("Quorvane-1000"));
    EXPECT_EQ(TSingleInstance::DefaultName(), QStringLiteral("Quorvane-%1").arg(::getuid()));
    EXPECT_NE(TSingleInstance::NameForUser(1000), TSingleInstance::NameForUser(1001));
    // A relative name is resolved against the runtime folder, which shows that the guard's
    // variable is the one in use.
    EXPECT_EQ(TSingleInstance::SocketPath(QStringLiteral("Quorvane-7")), runtime.path() + "/Quorvane-7");
}

TEST_F(SingleInstanceTest, SecondStartRestoresTheMinimisedFirstAndEnds)
{
    QProcess *first = StartFirst();
    ASSERT_TRUE(WaitForOutput(first, "first"));

    const qvtest::ProcessResult second =
        qvtest::RunProgram(qvtest::BinPath("qv_helper_single_instance"), {"run"}, {}, 10000);
    // Exit code 3 is how the helper reports that it was second; the race test below counts on the
    // same code.
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_EQ(second.out, "second sent=1\n");

    // Both lines are searched as one text, so the state must be reported directly after the
    // message, with the window no longer minimised.
    ASSERT_TRUE(WaitForOutput(first, "received QvnRestore\nstate minimized=0 visible=1\n"))
        << Output(first).constData();
    EXPECT_EQ(first->state(), QProcess::Running);

    // "QvnUninstall" closes the window, which ends the first instance normally.
    EXPECT_TRUE(TSingleInstance::SendMessage(TSingleInstance::DefaultName(), kUninstallMessage, 5000));
    // The exit status and code mean something only once the process has ended, so this wait comes
    // before them.
    ASSERT_TRUE(WaitForEnd(first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(Output(first).contains("received QvnUninstall\n"));
    // A normal end removes the socket.
    EXPECT_FALSE(QFileInfo::exists(SocketFile()));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceDoesNotBlockTheStart)
{
    QProcess *crashed = StartFirst();
    crashed->kill(); // SIGKILL: nothing is cleaned up
    // Until the killed process is really gone it could still count as the running instance, and
    // the next start would rightly be second.
    ASSERT_TRUE(WaitForEnd(crashed));
    ASSERT_TRUE(QFileInfo::exists(SocketFile())); // the stale socket is still there

    QProcess *next = StartFirst();
    EXPECT_TRUE(Output(next).contains("first listening=1")) << Output(next).constData();
    // ... and it is reachable through the fresh socket.
    EXPECT_TRUE(TSingleInstance::SendMessage(TSingleInstance::DefaultName(), kRestoreMessage, 5000));
    EXPECT_TRUE(WaitForOutput(next, "received QvnRestore\n"));
}

TEST_F(SingleInstanceTest, AStaleSocketFileWithoutLockIsReplaced)
{
    // A socket file nobody listens on (as left by an instance that crashed without a lock file).
    const QByteArray path = QFile::encodeName(SocketFile());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte from the cleared struct remains after the path and ends
    // it.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Binding creates the file and closing the descriptor does not remove it. As listen is never
    // called, the file stays behind with nobody to answer.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(SocketFile()));

    TSingleInstance instance;
    ASSERT_TRUE(instance.Claim());
    EXPECT_TRUE(instance.IsListening());
    QByteArrayList received;
    QObject::connect(&instance, &TSingleInstance::MessageReceived,
                     [&](const QByteArray &m) { received.append(m); });
    EXPECT_TRUE(TSingleInstance::SendMessage(instance.Name(), "Hello", 5000));
    // A successful send only speaks for the sender's side; what counts here is the signal, so the
    // test waits for it.
    EXPECT_TRUE(qvtest::WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QByteArrayList{"Hello"});
}

TEST_F(SingleInstanceTest, AnotherUsersInstanceDoesNotCount)
{
    // An instance claimed under another user's name does not keep this user's from starting.
    QProcess *other = StartFirst({"--uid", QString::number(::getuid() + 1)});
    // Would fail by itself if the other name counted, since StartFirst insists on the first role.
    QProcess *mine = StartFirst();
    EXPECT_TRUE(Output(mine).contains("first listening=1"));
    // A message to this user's instance reaches only it.
    EXPECT_TRUE(TSingleInstance::SendMessage(TSingleInstance::DefaultName(), kRestoreMessage, 5000));
    // Waiting for the arrival here comes first; checking the other helper straight after the send
    // would prove nothing.
    EXPECT_TRUE(WaitForOutput(mine, "received QvnRestore\n"));
    EXPECT_FALSE(Output(other).contains("received"));
}

TEST_F(SingleInstanceTest, OfStartsAtTheSameTimeExactlyOneIsFirst)
{
    constexpr int kStarts = 5;
    std::vector<QProcess *> starts;
    // Start returns without waiting for a role, so the helpers overlap and compete for the claim.
    for (int i = 0; i < kStarts; ++i)
        starts.push_back(Start({"run"}));
    int firsts = 0;
    int seconds = 0;
    ASSERT_TRUE(qvtest::WaitFor([&] {
        // The condition is evaluated many times, so each pass counts afresh; otherwise one helper
        // would be added again and again.
        firsts = seconds = 0;
        for (QProcess *p : starts) {
            const QByteArray out = Output(p);
            firsts += out.contains("first listening=1");
            // The exit code is read only after the process has ended. With one first and two ended
            // helpers the sum is 3, not 5, and the wait goes on.
            seconds += p->state() == QProcess::NotRunning && p->exitCode() == 3;
        }
        return firsts + seconds == kStarts;
    }));
    // The wait alone would also accept two firsts and three seconds, so the split is checked
    // separately.
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(seconds, kStarts - 1);
}

TEST_F(SingleInstanceTest, TheSocketIsTheUsersAlone)
{
    TSingleInstance instance;
    ASSERT_TRUE(instance.Claim());
    ASSERT_TRUE(instance.IsListening());
    const QFileInfo socket(SocketFile());
    ASSERT_TRUE(socket.exists());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Masks out the owner's bits: mode 0600 leaves nothing, while 0644 would leave ReadGroup and
    // ReadOther and fail.
    EXPECT_EQ(socket.permissions() & others, QFile::Permissions());
    const QFileInfo lock(SocketFile() + ".lock");
    ASSERT_TRUE(lock.exists());
    EXPECT_EQ(lock.permissions() & others, QFile::Permissions());
}

TEST_F(SingleInstanceTest, WithinOneProcessASecondClaimFailsUntilTheFirstEnds)
{
    // Held by pointer so that it can be ended in the middle of the test, while the refused second
    // object lives on.
    auto first = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(first->Claim());
    EXPECT_TRUE(first->IsFirst());
    TSingleInstance second;
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.IsListening());
    first.reset();
    // A new object claims here, so the second one's failed attempt, still alive, must not hold
    // anything back.
    TSingleInstance third;
    EXPECT_TRUE(third.Claim());
}

TEST_F(SingleInstanceTest, SendingWithoutARunningInstanceFails)
{
    // The runtime folder is new and empty, so there is no socket to connect to; the short limit
    // bounds the wait.
    EXPECT_FALSE(TSingleInstance::SendMessage(TSingleInstance::DefaultName(), kRestoreMessage, 500));
}

// ---- Messages -------------------------------------------------------------------------------

struct MessageCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    QByteArray sent; // as written to the socket
    bool restores;
    // With both flags false the window must stay as it was, minimised but not hidden.
    bool closes;
};

// WithParamInterface instead of TestWithParam, because the fixture already derives from
// testing::Test.
class SingleInstanceMessage : public SingleInstanceTest, public testing::WithParamInterface<MessageCase> {};

TEST_P(SingleInstanceMessage, OnlyTheTwoMessagesAct)
{
    const MessageCase &c = GetParam();
    TSingleInstance instance;
    ASSERT_TRUE(instance.Claim());
    QWidget window;
    instance.SetWindow(&window);
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    // Counts messages of every kind. Unknown texts are announced too, which gives the rows where
    // nothing happens something to wait for.
    int received = 0;
    QObject::connect(&instance, &TSingleInstance::MessageReceived, [&](const QByteArray &) { ++received; });

    // A plain socket rather than SendMessage, so that the bytes arrive exactly as the table has
    // them, line ends and zero byte included.
    QLocalSocket socket;
    socket.connectToServer(TSingleInstance::SocketPath(instance.Name()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(c.sent);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.disconnectFromServer();
    // The message is acted on as it is received.
    ASSERT_TRUE(qvtest::WaitFor([&] { return received > 0; }));

    // For QvnUninstall restores is false and closes is true: the window is hidden yet still counts
    // as minimised.
    EXPECT_EQ(window.isMinimized(), !c.restores);
    EXPECT_EQ(window.isVisible(), !c.closes);
}

// Three texts act: QvnRestore and QvnResults restore, QvnUninstall closes. A line end is cut off,
// but case, extra letters and a trailing zero byte all prevent a match. That row gives its length,
// 10 letters and the zero, because a plain literal would stop before it.
INSTANTIATE_TEST_SUITE_P(Table, SingleInstanceMessage,
                         testing::Values(MessageCase{"Restore", "QvnRestore", true, false},
                                         MessageCase{"RestoreWithLineFeed", "QvnRestore\n", true, false},
                                         MessageCase{"RestoreWithCrLf", "QvnRestore\r\n", true, false},
                                         MessageCase{"Uninstall", "QvnUninstall", false, true},
                                         MessageCase{"Results", "QvnResults", true, false},
                                         MessageCase{"ResultsLonger", "QvnResultsX", false, false},
                                         MessageCase{"LowerCase", "qvnrestore", false, false},
                                         MessageCase{"Longer", "QvnRestoreX", false, false},
                                         MessageCase{"Prefix", "QvnRest", false, false},
                                         MessageCase{"Other", "Hello", false, false},
                                         MessageCase{"WithNul", QByteArray("QvnRestore\0", 11), false,
                                                     false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SingleInstanceTest, SeveralLinesAreSeveralMessages)
{
    TSingleInstance instance;
    ASSERT_TRUE(instance.Claim());
    QByteArrayList received;
    QObject::connect(&instance, &TSingleInstance::MessageReceived,
                     [&](const QByteArray &m) { received.append(m); });
    ASSERT_TRUE(TSingleInstance::SendMessage(instance.Name(), "one\ntwo\n\nthree", 5000));
    EXPECT_TRUE(qvtest::WaitFor([&] { return received.size() >= 3; }));
    // The empty line between "two" and "three" gives no message, and the last piece counts without
    // a line feed.
    EXPECT_EQ(received, (QByteArrayList{"one", "two", "three"}));
}

TEST_F(SingleInstanceTest, AnOverlongMessageIsDroppedAndTheNextIsStillTaken)
{
    TSingleInstance instance;
    ASSERT_TRUE(instance.Claim());
    QByteArrayList received;
    QObject::connect(&instance, &TSingleInstance::MessageReceived,
                     [&](const QByteArray &m) { received.append(m); });
    QLocalSocket flood;
    flood.connectToServer(TSingleInstance::SocketPath(instance.Name()));
    ASSERT_TRUE(flood.waitForConnected(5000));
    // 100 bytes over the limit and without a line feed, so no complete message is in it.
    flood.write(QByteArray(TSingleInstance::kMaxMessageBytes + 100, 'Q'));
    // The result is ignored, as the server may close the connection before everything is written.
    flood.waitForBytesWritten(5000);
    // The server drops the connection without taking anything from it.
    EXPECT_TRUE(qvtest::WaitFor([&] {
        // Gives the socket a chance to notice that the other end has closed, without blocking.
        flood.waitForReadyRead(0);
        return flood.state() == QLocalSocket::UnconnectedState;
    }));
    ASSERT_TRUE(TSingleInstance::SendMessage(instance.Name(), "after", 5000));
    EXPECT_TRUE(qvtest::WaitFor([&] { return !received.isEmpty(); }));
    // Exact equality also shows that no part of the flood was announced.
    EXPECT_EQ(received, QByteArrayList{"after"});
}

} // namespace
