// The desktop program itself, started as a separate process on the offscreen platform with a
// settings store, data folder and runtime folder of its own.
#include "gui/Shell/SingleInstance.h"
#include "gui/Shell/Statistics.h"

#include "GuiTestSupport.h"
#include "HttpTestServer.h"
#include "TestSupport.h"
#include "platform/KeyStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

const QString kFullKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Quorvane");

class ProgramTest : public testing::Test {
protected:
    QTemporaryDir config;
    QTemporaryDir data;
    QTemporaryDir runtime;
    // The same folders for this process, so it reads the program's settings and reaches its
    // socket.
    qvtest::EnvGuard configHome{"XDG_CONFIG_HOME", config.path().toUtf8()};
    qvtest::EnvGuard dataDir{"QUORVANE_DATA_DIR", data.path().toUtf8()};
    qvtest::EnvGuard runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    std::unique_ptr<QProcess> first;

    ~ProgramTest() override
    {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished();
        }
    }

    QStringList Env() const
    {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path(),
                "QUORVANE_DATA_DIR=" + data.path(), "XDG_RUNTIME_DIR=" + runtime.path()};
    }

    static QString Program() { return qvtest::BinPath("quorvane"); }

    // Starts the program and waits until it listens for a later start.
    void StartFirst(const QStringList &args = {})
    {
        first = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &kv : Env())
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        first->setProcessEnvironment(env);
        first->start(Program(), args);
        ASSERT_TRUE(first->waitForStarted());
        const QString socket = TSingleInstance::SocketPath(TSingleInstance::DefaultName());
        ASSERT_TRUE(qvtest::WaitFor(
            [&] { return QFileInfo::exists(socket) || first->state() != QProcess::Running; }));
        ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().constData();
    }

    // Closes the first instance from outside, as an uninstaller would, and waits for its end.
    void CloseFirst()
    {
        ASSERT_TRUE(TSingleInstance::SendMessage(TSingleInstance::DefaultName(), kUninstallMessage, 5000));
        ASSERT_TRUE(qvtest::WaitFor([&] { return first->state() == QProcess::NotRunning; }));
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().constData();
    }

    static std::optional<RegValue> InstallStat() { return KeyStore::ReadValue(kFullKey, u"InstallStat"); }
};

TEST_F(ProgramTest, ASecondStartEndsAndLeavesTheFirstRunning)
{
    StartFirst();
    QElapsedTimer clock;
    clock.start();
    const qvtest::ProcessResult second = qvtest::RunProgram(Program(), {}, Env(), 20000);
    const qint64 ms = clock.elapsed();
    // Measured, not asserted: how long the second start took to hand over and end.
    RecordProperty("second_start_ms", int(ms));
    std::printf("second start ended after %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(first->state(), QProcess::Running);
    CloseFirst();
}

TEST_F(ProgramTest, UninstallSwitchSendsOnlyTheUninstallRequestEvenWhileRunning)
{
    if (!IsInternetConnected())
        GTEST_SKIP() << "the system reports no network connection, and then no notification is sent";
    qvtest::HttpTestServer server;
    ASSERT_TRUE(KeyStore::WriteValue(kFullKey, "StatsHost", RegValue::String(server.Host())));
    StartFirst();

    const qvtest::ProcessResult r = qvtest::RunProgram(Program(), {"  /uninstall  "}, Env(), 30000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> got = server.WaitForConnections(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got.front().startsWith("GET /rpc/sendkzmuninstall?partner=Quorvane&build=2.0 HTTP/1.1\r\n"));
    EXPECT_FALSE(InstallStat().has_value());
    // The running instance was not asked to do anything.
    EXPECT_EQ(first->state(), QProcess::Running);
    CloseFirst();
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(ProgramTest, StartSwitchSendsTheInstallRequestOnceTheWindowIsShown)
{
    if (!IsInternetConnected())
        GTEST_SKIP() << "the system reports no network connection, and then no notification is sent";
    qvtest::HttpTestServer server;
    ASSERT_TRUE(KeyStore::WriteValue(kFullKey, "StatsHost", RegValue::String(server.Host())));
    StartFirst({" /start"});
    const QList<QByteArray> got = server.WaitForConnections(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got.front().startsWith("GET /rpc/sendkzminstall?partner=Quorvane&build=2.0 HTTP/1.1\r\n"));
    CloseFirst();
    EXPECT_EQ(InstallStat(), RegValue::DWord(1));

    // Once recorded, a later "/START" sends nothing more.
    StartFirst({"/START"});
    CloseFirst();
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(ProgramTest, WithoutTheStartSwitchNoInstallRequestIsSent)
{
    qvtest::HttpTestServer server;
    ASSERT_TRUE(KeyStore::WriteValue(kFullKey, "StatsHost", RegValue::String(server.Host())));
    StartFirst({"/STARTUP"});
    // The start-up step runs right after the first showing, before the program takes the
    // message that closes it.
    CloseFirst();
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_FALSE(InstallStat().has_value());
    // The program wrote its language number on the way, so the store was in use.
    EXPECT_EQ(KeyStore::ReadValue(kFullKey, u"Language"), RegValue::DWord(1));
}

struct NoDisplayCase {
    const char *name;
    QStringList args;
    int exitCode;
    QByteArray outStart;
};

void PrintTo(const NoDisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProgramWithoutDisplay : public ProgramTest, public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(ProgramWithoutDisplay, AnswersFromATerminal)
{
    // A platform that cannot start here: a program that made its windows' application object
    // would abort.
    QStringList env = Env();
    env.removeFirst();
    env << "QT_QPA_PLATFORM=xcb"
        << "DISPLAY="
        << "WAYLAND_DISPLAY=";
    const qvtest::ProcessResult r = qvtest::RunProgram(Program(), GetParam().args, env, 30000);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith(GetParam().outStart)) << r.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramWithoutDisplay,
                         testing::Values(NoDisplayCase{"Version", {"--version"}, 0, "quorvane "},
                                         NoDisplayCase{"Help", {"--help"}, 0, "Usage: quorvane"},
                                         NoDisplayCase{"Uninstall", {"/UNINSTALL"}, 0, ""},
                                         NoDisplayCase{"MissingDataDir", {"--data-dir"}, 2, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
