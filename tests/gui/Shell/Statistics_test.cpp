// The install and uninstall notifications against a small HTTP server on 127.0.0.1, and the
// web addresses taken from the settings key.
#include "gui/Shell/Statistics.h"

#include "core/Shell/Settings.h"
#include "platform/KeyStore.h"

#include "HttpTestServer.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qv;

namespace {

// Drives the install and uninstall notifications from a settings key to a local server and checks
// both ends: what arrives as a request and what is written back as InstallStat. Each test that
// sends first stores a StatsHost value, then calls the sending functions, then looks at the server
// and the key. The settings folder and the connection check are replaced by the fixture for the
// length of a test. Further tables check which host values are refused or accepted, and how stored
// web addresses replace the built-in ones.
const QString kFullKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Quorvane");
// Written out in full and not put together from the program's own address functions, so a change
// of path, parameters or their order is noticed. The line break at the end fixes the HTTP version
// as well.
const QByteArray kInstallLine = "GET /rpc/sendkzminstall?partner=Quorvane&build=2.0 HTTP/1.1\r\n";
const QByteArray kUninstallLine = "GET /rpc/sendkzmuninstall?partner=Quorvane&build=2.0 HTTP/1.1\r\n";

bool Connected()
{
    return true;
}

bool NotConnected()
{
    return false;
}

// A throw-away settings store; the connection check answers "connected" unless a test says
// otherwise, so the tests do not depend on the network state of the machine they run on.
class StatsTest : public testing::Test {
protected:
    // Must stand before configHome, which reads its path. On the way out the environment is
    // restored first and the folder deleted after it.
    QTemporaryDir config;
    qvtest::EnvGuard configHome{"XDG_CONFIG_HOME", config.path().toUtf8()};

    StatsTest() { SetInternetConnectedCheck(Connected); }
    // The check is kept outside the fixture, so it is reset here and does not reach into the next
    // test.
    ~StatsTest() override { SetInternetConnectedCheck(nullptr); }

    // A failed ASSERT leaves just this helper: the test is marked as failed but goes on to its
    // next line.
    static void SetSetting(const QString &name, const RegValue &value)
    {
        ASSERT_TRUE(KeyStore::WriteValue(kFullKey, name, value));
    }
    // An empty result means the value is absent, which the tests take as "nothing recorded". It is
    // kept apart from a value that is present but different.
    static std::optional<RegValue> InstallStat() { return KeyStore::ReadValue(kFullKey, u"InstallStat"); }
};

// Splits a recorded request into its lines (without the empty line that ends the header).
QList<QByteArray> HeaderLines(const QByteArray &request)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimming removes.
    // "A\r\n\r\n" becomes "A" and two empty entries, and the loop below drops those.
    QList<QByteArray> lines = request.split('\n');
    for (QByteArray &l : lines)
        l = l.trimmed();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Header names do not depend on case, so both sides are lowered. The colon is part of the
// comparison, so a longer name that begins the same way does not match.
bool HasHeader(const QByteArray &request, const QByteArray &name)
{
    for (const QByteArray &line : HeaderLines(request)) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return true;
    }
    return false;
}

// ---- The two requests ---------------------------------------------------------------------

struct RequestCase {
    const char *name;
    // Both sending functions take nothing and return nothing, so their effect can be seen only at
    // the server and in the settings key.
    void (*send)();
    QByteArray requestLine;
    // Whether InstallStat must be 1 after sending; otherwise it must still be absent.
    bool recordsInstallStat;
};

// Found by GoogleTest when it prints a parameter. Without it a failure would show the raw bytes of
// the structure.
void PrintTo(const RequestCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatsRequest : public StatsTest, public testing::WithParamInterface<RequestCase> {};

// One body for both notifications, so they are held to the same form of request and differ in the
// request line and in what they record.
TEST_P(StatsRequest, OneBodylessGetWithTheExactRequestLine)
{
    qvtest::HttpTestServer server;
    SetSetting("StatsHost", RegValue::String(server.Host()));
    GetParam().send();

    // Waits for the connection and returns the recorded requests. The size is asserted before
    // front() is used, which must not be called on an empty list.
    const QList<QByteArray> got = server.WaitForConnections(1);
    ASSERT_EQ(got.size(), 1);
    const QByteArray &request = got.front();
    EXPECT_TRUE(request.startsWith(GetParam().requestLine)) << request.constData();
    // The header ends the request: nothing follows its empty line and nothing announces a body.
    EXPECT_EQ(request.indexOf("\r\n\r\n"), request.size() - 4) << request.constData();
    EXPECT_FALSE(HasHeader(request, "Content-Length"));
    EXPECT_FALSE(HasHeader(request, "Transfer-Encoding"));
    EXPECT_FALSE(HasHeader(request, "Content-Type"));
    // The Host header must repeat the configured value with its port.
    EXPECT_TRUE(HeaderLines(request).contains("Host: " + server.Host().toLatin1())) << request.constData();

    // The install notification marks itself as done with a DWORD of 1. The uninstall notification
    // must leave no such mark.
    if (GetParam().recordsInstallStat) {
        ASSERT_TRUE(InstallStat().has_value());
        EXPECT_EQ(*InstallStat(), RegValue::DWord(1));
    } else {
        EXPECT_FALSE(InstallStat().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatsRequest,
                         testing::Values(RequestCase{"Install", SendInstallStat, kInstallLine, true},
                                         RequestCase{"Uninstall", SendUninstallStat, kUninstallLine, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Whatever the answer, the install notification counts as done ---------------------------

struct OutcomeCase {
    const char *name;
    std::optional<QByteArray> answer; // none: nothing listens on the port
    // Whether exactly one connection is made. The HTTP client of Qt tries a connection again
    // (a few times) when the server closes it without a valid answer.
    bool oneConnection = true;
};

void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatsOutcome : public StatsTest, public testing::WithParamInterface<OutcomeCase> {};

// Runs the install notification against good, bad and missing answers. The mark records that an
// attempt was made, not that the server accepted it, so a failing server is not asked again at
// each start.
TEST_P(StatsOutcome, InstallStatIsSetAfterTheAttempt)
{
    // Declared outside the branch so that the server lives until the end of the test. It stays
    // empty in the case where the connection is to be refused.
    std::optional<qvtest::HttpTestServer> server;
    QString host;
    if (GetParam().answer) {
        server.emplace(*GetParam().answer);
        host = server->Host();
    } else {
        host = QStringLiteral("127.0.0.1:%1").arg(qvtest::ClosedPort());
    }
    SetSetting("StatsHost", RegValue::String(host));
    // Another value of the key must survive the write.
    SetSetting("Language", RegValue::DWord(3));

    // The call returns when the attempt is over, so the key can be read straight away without
    // waiting.
    SendInstallStat();

    ASSERT_TRUE(InstallStat().has_value());
    EXPECT_EQ(*InstallStat(), RegValue::DWord(1));
    EXPECT_EQ(KeyStore::ReadValue(kFullKey, u"Language"), RegValue::DWord(3));
    if (server) {
        // One request only: in particular a redirection is not followed.
        const int accepted = server->Accepted();
        // The answer that is not HTTP may lead to repeated connections, so their number is left
        // open for that case.
        if (GetParam().oneConnection) {
            EXPECT_EQ(accepted, 1);
        }
        // Asks for as many requests as were accepted, so that repeated attempts are checked too
        // and must carry the same request line.
        const QList<QByteArray> got = server->WaitForConnections(accepted);
        ASSERT_EQ(got.size(), accepted);
        for (const QByteArray &request : got)
            EXPECT_TRUE(request.startsWith(kInstallLine)) << request.constData();
    }
}

// The redirection points to the same host, so following it would appear as a second connection.
// The large answer really sends the 3000000 bytes it announces, to show that its size does not
// disturb the outcome.
INSTANTIATE_TEST_SUITE_P(
    Table, StatsOutcome,
    testing::Values(
        OutcomeCase{"ServerError500", QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n"
                                                 "Connection: close\r\n\r\nerror")},
        OutcomeCase{"NotFound404", QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                              "Connection: close\r\n\r\n")},
        OutcomeCase{"RedirectElsewhere",
                    QByteArray("HTTP/1.1 302 Found\r\nLocation: /rpc/other\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n")},
        OutcomeCase{"NotHttpAtAll", QByteArray("this is no HTTP answer\r\n\r\n"), false},
        OutcomeCase{"LargeAnswer", QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n"
                                              "Connection: close\r\n\r\n") +
                                       QByteArray(3000000, 'x')},
        OutcomeCase{"ConnectionRefused", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatsTest, ASilentServerIsGivenUpAfterTheTimeOut)
{
    // The server takes the connection and never answers: the request ends at the time-out
    // instead of holding the program for ever, and still counts as attempted.
    qvtest::HttpTestServer server{QByteArray()};
    SetSetting("StatsHost", RegValue::String(server.Host()));
    SendInstallStat();
    // The connection was made, so the mark checked below comes from an attempt that ran out of
    // time and not from one that never began.
    EXPECT_EQ(server.Accepted(), 1);
    ASSERT_TRUE(InstallStat().has_value());
    EXPECT_EQ(*InstallStat(), RegValue::DWord(1));
}

// ---- When nothing is attempted ----------------------------------------------------------------

struct NoHostCase {
    const char *name;
    // No value here means that StatsHost is not written at all, as opposed to being written with
    // unusable content.
    std::optional<RegValue> value;
};

void PrintTo(const NoHostCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatsNoHost : public StatsTest, public testing::WithParamInterface<NoHostCase> {};

// With no usable host there is no attempt, so InstallStat must stay absent. A host configured
// later can then still get the notification.
TEST_P(StatsNoHost, NothingIsSentAndInstallStatStaysAbsent)
{
    qvtest::HttpTestServer server;
    if (GetParam().value)
        SetSetting("StatsHost", *GetParam().value);
    SendInstallStat();
    SendUninstallStat();
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_FALSE(InstallStat().has_value());
}

// The DWORD case shows that a value of another kind is not turned into text and used as a host.
INSTANTIATE_TEST_SUITE_P(Table, StatsNoHost,
                         testing::Values(NoHostCase{"Absent", std::nullopt},
                                         NoHostCase{"EmptyText", RegValue::String("")},
                                         NoHostCase{"Dword", RegValue::DWord(1)}),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs the same call twice with the same host, first without and then with a connection. The
// second can send only because the first left InstallStat absent; recording it while offline would
// lose the notification for good.
TEST_F(StatsTest, WithoutAConnectionNothingIsSentAndTheNextConnectedStartSends)
{
    qvtest::HttpTestServer server;
    SetSetting("StatsHost", RegValue::String(server.Host()));
    // Replaces the check set by the fixture's constructor. The host is valid and the server is
    // listening, so the check alone holds the requests back.
    SetInternetConnectedCheck(NotConnected);
    SendInstallStat();
    SendUninstallStat();
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_FALSE(InstallStat().has_value());

    SetInternetConnectedCheck(Connected);
    SendInstallStat();
    EXPECT_EQ(server.WaitForConnections(1).size(), 1);
    EXPECT_EQ(InstallStat(), RegValue::DWord(1));
}

// ---- Host values --------------------------------------------------------------------------

// Each refused value is built around the test server's own address, so that a value that got
// through would show as a connection to it.
struct RefusedHostCase {
    const char *name;
    // A function and not a fixed text, because the server's address is known only once the test
    // has started it.
    std::function<QString(const QString &host)> value;
};

void PrintTo(const RefusedHostCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatsRefusedHost : public StatsTest, public testing::WithParamInterface<RefusedHostCase> {};

// Tests the refusal at three levels: the check itself, the two address builders, which return an
// empty text, and the sending functions, which read the value from the key. The last must neither
// connect nor record an attempt.
TEST_P(StatsRefusedHost, NothingIsSentAndNothingRecorded)
{
    qvtest::HttpTestServer server;
    const QString value = GetParam().value(server.Host());
    EXPECT_FALSE(IsValidStatsHost(value)) << value.toStdString();
    EXPECT_TRUE(InstallStatURL(value).isEmpty());
    EXPECT_TRUE(UninstallStatURL(value).isEmpty());
    SetSetting("StatsHost", RegValue::String(value));
    SendInstallStat();
    SendUninstallStat();
    EXPECT_EQ(server.Accepted(), 0) << value.toStdString();
    EXPECT_FALSE(InstallStat().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatsRefusedHost,
    testing::Values(
        RefusedHostCase{"PathAfterHost", [](const QString &h) { return h + "/other"; }},
        RefusedHostCase{"PathEndingInQuery", [](const QString &h) { return h + "/x?"; }},
        RefusedHostCase{"Query", [](const QString &h) { return h + "?a=b"; }},
        RefusedHostCase{"Fragment", [](const QString &h) { return h + "#f"; }},
        RefusedHostCase{"UserInfo", [](const QString &h) { return "user@" + h; }},
        RefusedHostCase{"UserAndPassword", [](const QString &h) { return "u:p@" + h; }},
        RefusedHostCase{"Scheme", [](const QString &h) { return "http://" + h; }},
        RefusedHostCase{"LeadingBlank", [](const QString &h) { return " " + h; }},
        RefusedHostCase{"TrailingBlank", [](const QString &h) { return h + " "; }},
        RefusedHostCase{"Tab", [](const QString &h) { return h + "\t"; }},
        RefusedHostCase{"LineBreak", [](const QString &h) { return h + "\r\nX-Injected: 1"; }},
        RefusedHostCase{"Backslash", [](const QString &h) { return h + "\\x"; }},
        RefusedHostCase{"PercentEscape", [](const QString &h) { return h + "%2Fx"; }},
        RefusedHostCase{"EmptyPort", [](const QString &) { return QStringLiteral("127.0.0.1:"); }},
        RefusedHostCase{"PortZero", [](const QString &) { return QStringLiteral("127.0.0.1:0"); }},
        RefusedHostCase{"PortTooLarge", [](const QString &) { return QStringLiteral("127.0.0.1:65536"); }},
        RefusedHostCase{"PortNotNumber", [](const QString &) { return QStringLiteral("127.0.0.1:http"); }},
        RefusedHostCase{"SignedPort",
                        [](const QString &h) { return h.section(':', 0, 0) + ":+" + h.section(':', 1); }},
        RefusedHostCase{"TwoPorts", [](const QString &h) { return h + ":80"; }},
        RefusedHostCase{"OnlyPort", [](const QString &h) { return ":" + h.section(':', 1); }},
        RefusedHostCase{"UnclosedIpv6", [](const QString &h) { return "[::1:" + h.section(':', 1); }},
        RefusedHostCase{"NonAsciiName",
                        [](const QString &) { return QStringLiteral(u"st\u00e4ts.example"); }}),
    [](const auto &info) { return std::string(info.param.name); });

struct AcceptedHostCase {
    const char *name;
    const char *host;
};

void PrintTo(const AcceptedHostCase &c, std::ostream *os)
{
    *os << c.name;
}

// Needs neither the settings store nor the connection check, since the functions it calls get the
// host as an argument. Hence no StatsTest as its base.
class StatsAcceptedHost : public testing::TestWithParam<AcceptedHostCase> {};

// The host goes into the address unchanged: "[2001:db8::1]:80" keeps its brackets and its port,
// although 80 is the default for HTTP.
TEST_P(StatsAcceptedHost, BuildsTheRequestsOnTheHostAsWritten)
{
    const QString host = QString::fromLatin1(GetParam().host);
    EXPECT_TRUE(IsValidStatsHost(host));
    EXPECT_EQ(InstallStatURL(host), "http://" + host + "/rpc/sendkzminstall?partner=Quorvane&build=2.0");
    EXPECT_EQ(UninstallStatURL(host), "http://" + host + "/rpc/sendkzmuninstall?partner=Quorvane&build=2.0");
}

// The counterpart of the refused values: port 65535 is the highest one allowed, an underscore and
// a name without dots are taken, and an IPv6 address is taken in brackets.
INSTANTIATE_TEST_SUITE_P(Table, StatsAcceptedHost,
                         testing::Values(AcceptedHostCase{"Name", "stats.quorvane.invalid"},
                                         AcceptedHostCase{"NameWithPort", "stats.quorvane.invalid:8080"},
                                         AcceptedHostCase{"SingleLabel", "statshost"},
                                         AcceptedHostCase{"Underscore", "stats_1.local"},
                                         AcceptedHostCase{"Ipv4WithPort", "127.0.0.1:65535"},
                                         AcceptedHostCase{"Ipv6", "[::1]"},
                                         AcceptedHostCase{"Ipv6WithPort", "[2001:db8::1]:80"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Web addresses ------------------------------------------------------------------------

struct AddressCase {
    const char *name;
    // The name under which the address is stored in the settings key.
    const char *valueName;
    // The function that returns the address in force. It is called several times in one test, so
    // it must look at the key each time and not keep an earlier answer.
    QString (*read)();
    const char *builtIn;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatsAddress : public StatsTest, public testing::WithParamInterface<AddressCase> {};

// Reads three times: with nothing stored, with a number stored and with a text stored. The text
// overwrites the number under the same name, so a wrong kind does no lasting harm.
TEST_P(StatsAddress, AStringValueReplacesTheBuiltInAddress)
{
    const AddressCase &c = GetParam();
    EXPECT_EQ(c.read(), QString::fromLatin1(c.builtIn));
    SetSetting(c.valueName, RegValue::DWord(7)); // another kind: the built-in address stays
    EXPECT_EQ(c.read(), QString::fromLatin1(c.builtIn));
    // The text is returned as stored. That holds for StatsHost too, although a scheme and a path
    // make it invalid as a host, so reading does not check it: IsValidStatsHost and the address
    // builders do.
    SetSetting(c.valueName, RegValue::String("https://example.org/page"));
    EXPECT_EQ(c.read(), QStringLiteral("https://example.org/page"));
}

// The four readers share one rule for stored values, so a new address setting can be covered by
// adding a line here.
INSTANTIATE_TEST_SUITE_P(Table, StatsAddress,
                         testing::Values(AddressCase{"Ostrela", "OstrelaURL", OstrelaPageURL,
                                                     "https://www.quorvane.invalid/ostrela/"},
                                         AddressCase{"Licence", "LicenceURL", LicenceURL,
                                                     "https://www.quorvane.invalid/licence/"},
                                         AddressCase{"PrivacyPolicy", "PrivacyPolicyURL", PrivacyPolicyURL,
                                                     "https://www.quorvane.invalid/privacy/"},
                                         AddressCase{"StatsHost", "StatsHost", StatsHost, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
