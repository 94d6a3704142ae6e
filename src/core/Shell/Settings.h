#pragma once
// The program's lasting settings and counters: typed values under one key of the current user's
// key store (see platform/KeyStore.h). A failed read yields the fallback of its kind; a write
// says whether it reached the store, and SettingsWriteError why the last one did not. Every call reads or writes the store anew;
// nothing is cached except the two web addresses read once at program load.

#include "platform/DateTime.h"

#include <QString>

namespace qv {

// The root a key path is taken under. The program only uses the current user's.
enum class RegRoot { CurrentUser };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;

// The key under HKEY_CURRENT_USER that holds every value of the program (a registry key path,
// hence the backslash).
QString SettingsKeyPath();

// The key path as the store names it: the root's name, a backslash, the key.
QString RegFullKeyPath(RegRoot root, const QString &key);

// The value when it is a dword, else 0.
qint32 RegReadInteger(RegRoot root, const QString &key, const QString &name);
// True only for a non-zero dword; false when the value is zero, of another kind or absent.
bool RegReadBool(RegRoot root, const QString &key, const QString &name);
// The date-time of an 8-byte binary value; otherwise the current date and time, taken when the
// call begins.
DateTime RegReadDateTime(RegRoot root, const QString &key, const QString &name);
// The text of a string value; fallback when the value is absent or of another kind.
QString RegReadString(RegRoot root, const QString &key, const QString &name, const QString &fallback = {});

// Writes create a missing key; false when the value did not reach the store.
bool RegWriteInteger(RegRoot root, const QString &key, const QString &name, qint32 value);
bool RegWriteBool(RegRoot root, const QString &key, const QString &name, bool value); // dword 1 or 0
bool RegWriteDateTime(RegRoot root, const QString &key, const QString &name, DateTime value);
// Why the last failed write of this thread failed (the settings file, and what went wrong).
QString SettingsWriteError();

bool RegKeyExists(RegRoot root, const QString &key);
// Whether the value exists. A missing key is created on the way (and the answer is false);
// false too when the key can be neither found nor created.
bool RegValueExists(RegRoot root, const QString &key, const QString &name);

// The setting MaxFileSize of the settings key: files on disk larger than this many bytes are
// passed over by a scan (each reported as skipped). A dword (taken as unsigned) or a string of
// decimal digits (for sizes of 4 GiB and more); 0, the default, and anything else mean no limit.
qint64 ReadMaxFileSize();
// Stores MaxFileSize (0 or less: no limit): a dword below 4 GiB, else a string of digits.
bool WriteMaxFileSize(qint64 bytes);

// The product's web page and the support page, used while the settings key does not name others.
inline constexpr char16_t kDefaultHomePageURL[] = u"https://www.quorvane.invalid/";
inline constexpr char16_t kDefaultSupportURL[] = u"https://www.quorvane.invalid/support/";

struct WebAddresses {
    QString homePage = QString::fromUtf16(kDefaultHomePageURL);
    QString support = QString::fromUtf16(kDefaultSupportURL);
};

// Reads HomePageURL and SupportURL of the settings key without creating the key: a string value
// replaces its built-in address, a value of another kind or a missing value keeps it.
WebAddresses ReadWebAddresses();

// Reads the two addresses for the rest of the run; called once at program load, before the first
// window. Until then the accessors give the built-in addresses.
void LoadWebAddresses();
QString HomePageURL();
QString SupportURL();

} // namespace qv
