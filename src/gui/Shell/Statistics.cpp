#include "gui/Shell/Statistics.h"

#include "core/Common/LangText.h"
#include "core/Shell/Settings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace qv {

namespace {

bool (*g_connectedCheck)() = nullptr;

QString Setting(const char16_t *name, const QString &fallback = {})
{
    return RegReadString(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromUtf16(name), fallback);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHostNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsAsciiDigit(c) || c == u'-' ||
           c == u'.' || c == u'_';
}

bool IsIpv6Char(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

// "1" to "65535", without a sign or leading zeros beyond the digits themselves.
bool IsPort(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text) {
        if (!IsAsciiDigit(c))
            return false;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// The request for a path, or empty when the host is empty or refused.
QString RequestURL(const QString &host, QStringView rpc)
{
    if (!IsValidStatsHost(host))
        return {};
    QString partner = ProductName();
    partner.remove(u' ');
    return QStringLiteral("http://") + host + QStringLiteral("/rpc/") + rpc.toString() +
           QStringLiteral("?partner=") + partner + QStringLiteral("&build=2.0");
}

// One GET request, synchronous: the answer is read and dropped, every failure ignored. The
// local event loop leaves out user input, so the windows take no clicks while it runs (as a
// blocking request would); the time-out bounds the wait.
void SendRequest(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // One request per notification: a redirection is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kStatsRequestTimeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        deadline.start(kStatsRequestTimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    reply->readAll();
    delete reply;
}

} // namespace

QString StatsHost()
{
    return Setting(u"StatsHost");
}

QString OstrelaPageURL()
{
    return Setting(u"OstrelaURL", QStringLiteral("https://www.quorvane.invalid/ostrela/"));
}

QString LicenceURL()
{
    return Setting(u"LicenceURL", QStringLiteral("https://www.quorvane.invalid/licence/"));
}

QString PrivacyPolicyURL()
{
    return Setting(u"PrivacyPolicyURL", QStringLiteral("https://www.quorvane.invalid/privacy/"));
}

bool IsReachabilityConnected(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return true;
}

void SetInternetConnectedCheck(bool (*check)())
{
    g_connectedCheck = check;
}

bool IsInternetConnected()
{
    if (g_connectedCheck)
        return g_connectedCheck();
    // The backend stays loaded for the rest of the run once it is.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true;
    return IsReachabilityConnected(info->reachability());
}

bool IsValidStatsHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    qsizetype portStart = -1; // index of the ':' before the port
    if (host.front() == u'[') {
        const qsizetype close = host.indexOf(u']');
        if (close < 3) // at least "[::]"
            return false;
        for (qsizetype i = 1; i < close; ++i) {
            if (!IsIpv6Char(host[i]))
                return false;
        }
        if (close + 1 < host.size()) {
            if (host[close + 1] != u':')
                return false;
            portStart = close + 1;
        }
    } else {
        portStart = host.indexOf(u':');
        const qsizetype nameEnd = portStart < 0 ? host.size() : portStart;
        if (nameEnd == 0)
            return false;
        for (qsizetype i = 0; i < nameEnd; ++i) {
            if (!IsHostNameChar(host[i]))
                return false;
        }
    }
    if (portStart >= 0 && !IsPort(QStringView(host).mid(portStart + 1)))
        return false;
    // The address built on it must stand as it was written (no part of it taken for anything
    // but the host).
    const QUrl url(QStringLiteral("http://") + host + QStringLiteral("/"), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path() == QStringLiteral("/") && !url.hasQuery() &&
           !url.hasFragment() && url.userInfo().isEmpty();
}

QString InstallStatURL(const QString &host)
{
    return RequestURL(host, u"sendkzminstall");
}

QString UninstallStatURL(const QString &host)
{
    return RequestURL(host, u"sendkzmuninstall");
}

void SendInstallStat()
{
    // Without a (usable) host nothing is attempted, so nothing is recorded either.
    const QString url = InstallStatURL(StatsHost());
    if (url.isEmpty())
        return;
    if (!IsInternetConnected())
        return;
    SendRequest(url);
    RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("InstallStat"), true);
}

void SendUninstallStat()
{
    const QString url = UninstallStatURL(StatsHost());
    if (url.isEmpty())
        return;
    if (!IsInternetConnected())
        return;
    SendRequest(url);
}

} // namespace qv
