#pragma once
// The install and uninstall notifications to the statistics service, and the web addresses of
// the maker's other pages. Every address is a value of the settings key with a built-in default.

#include <QNetworkInformation>
#include <QString>

namespace qv {

// The statistics host (value "StatsHost" of the settings key). Empty by default, which means no
// request is ever sent.
QString StatsHost();

// The web page of the Ostrela product ("OstrelaURL"), of the licence agreement ("LicenceURL")
// and of the privacy policy ("PrivacyPolicyURL"): a string value of that name replaces the
// built-in address.
QString OstrelaPageURL();
QString LicenceURL();
QString PrivacyPolicyURL();

// Whether the machine has a connection, as far as the system can tell (true where it cannot).
bool IsInternetConnected();

// What a reachability level reported by the system means for IsInternetConnected: true for
// Online and Site (a route leaves the local networks) and for Unknown, false for Disconnected
// and Local.
bool IsReachabilityConnected(QNetworkInformation::Reachability reachability);

// Replaces the system's answer of IsInternetConnected (tests); null restores the system's.
void SetInternetConnectedCheck(bool (*check)());

// Whether a StatsHost value is a plain host name or address with an optional ":port" (1 to
// 65535): ASCII letters, digits, '-', '.' and '_', or an IPv6 address in brackets. Anything
// else ('/', '?', '#', '@', blanks, ...) would let the value change the request itself and is
// refused: no request is sent to it.
bool IsValidStatsHost(const QString &host);

// The two requests, "http://" + host + "/rpc/sendkzminstall?partner=Quorvane&build=2.0" and the
// same with "sendkzmuninstall"; empty when the host is empty or refused.
QString InstallStatURL(const QString &host);
QString UninstallStatURL(const QString &host);

// How long one request may take in all before it is given up.
inline constexpr int kStatsRequestTimeoutMs = 15000;

// The install notification: nothing without a host or a connection; otherwise one GET request
// (its answer read and dropped, any failure ignored) and then InstallStat = true.
void SendInstallStat();
// The uninstall notification: the same request to the uninstall path; nothing is stored.
void SendUninstallStat();

} // namespace qv
