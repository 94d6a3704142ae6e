#pragma once
// The ignore list: findings the user told the system never to report again, and the keys that
// tell findings and result rows apart.

#include "core/Scan/ScanTypes.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qv {

// Keys of findings never to report again: Location (with the member name) + Value + ItemType
// in decimal, compared without regard to case. Kept in UserDataFolder + "ignorelist.txt", one
// key per line. All operations are safe from any thread.

// The ignore list file's full path.
QString IgnoreListFileName();

// The key of a finding.
QString IgnoreKey(const IPrivacyItem &Item);

// The key of a finding's row in a list of results: one row per type (by its short label),
// location and value, however often the finding was reported.
QString ResultRowKey(const IPrivacyItem &Item);

// Loads the list the first time in a run (a missing file gives an empty list); later calls do
// nothing.
void LoadIgnoreList();

bool IsIgnored(const IPrivacyItem &Item);

// Appends the finding's key unless it is there already and rewrites the whole file (UTF-8 with
// a byte-order mark, CR LF, replaced atomically). Returns false when the file could not be
// written, or was too long (over 16 MiB) to be read whole and so is left alone (error, when
// given, says why); the key is kept in memory all the same.
bool AddToIgnoreList(const IPrivacyItem &Item, QString *error = nullptr);

// Takes the key (as IgnoreListKeys gives it, compared exactly) off the list and rewrites the file
// as AddToIgnoreList does, under the same lock. Returns false (error, when given, saying why)
// when the key is not on the list, or when the file could not be written or was too long to be
// read whole; the list in memory then keeps the key, as the file does.
bool RemoveFromIgnoreList(const QString &key, QString *error = nullptr);

// What is wrong with the ignore list file, for the user: empty when nothing is (the file too
// long to be read whole says so).
QString IgnoreListProblem();

// The keys in their order (loading the list first when needed).
QStringList IgnoreListKeys();

// An entry of the ignore list as the user reads it. Its key does not say where the location ends
// and the value begins: the criteria tell, by the value and type a key ends in (the longest such
// ending wins, case ignored). A key no criterion explains is shown whole as its location, with
// no value and the type ptCustom and Known false.
struct TIgnoredFinding {
    QString Key;
    QString Location;
    QString Value;
    TPrivacySearchItemType Type = ptCustom;
    bool Known = false;
};
TIgnoredFinding DescribeIgnoreKey(const QString &Key, const std::vector<std::pair<TPrivacySearchItemType, QString>> &Criteria);

// Forgets the loaded list, so the next use loads the file again (tests; a new data folder).
void ForgetIgnoreList();

} // namespace qv
