#pragma once
// The install and uninstall notifications to the statistics service, and the web addresses of
// the maker's other pages. Every address is a value of the settings key with a built-in default.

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

// The install notification: nothing without a host or a connection; otherwise one GET request
// (its answer read and dropped, any failure ignored) and then InstallStat = true.
void SendInstallStat();
// The uninstall notification: the same request to the uninstall path; nothing is stored.
void SendUninstallStat();

} // namespace qv
