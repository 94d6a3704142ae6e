#pragma once
// The user's saved criteria: the process-wide list and its file "criterias.ini" in the data
// folder, and the private copy of the enabled ones that a scan works on.

#include "core/Scan/IdTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv {

// The process-wide criteria list. It owns its records; a record is identified by its address.
using TCriteriaList = std::vector<std::unique_ptr<TPrivacySearchItem>>;

// "<UserDataFolder>criterias.ini"
QString CriteriaFileName();

// The list, loaded from the criteria file on the first call of the run (or after
// ForgetCriteriaList). From then on the memory copy is authoritative. Used on one thread only
// (the user-interface thread, or the command line's only thread).
TCriteriaList &GetCriteriaList();

// Makes sure the list is loaded, appends the record, saves. Returns the record as stored; null
// when the save failed (error, when given, saying why): the record is then taken off the list
// again and destroyed, so the list holds what the file holds.
TPrivacySearchItem *AddCriterion(std::unique_ptr<TPrivacySearchItem> item, QString *error = nullptr);

// Makes sure the list is loaded, removes the first entry that is this very record (which is
// destroyed), saves. A record not in the list leaves the list as it is (the file is still
// rewritten). When the save fails (false, error saying why) the record is put back where it was,
// undestroyed.
bool RemoveCriterion(const TPrivacySearchItem *item, QString *error = nullptr);

// Rewrites the criteria file from the list, under the file's lock: sections "0", "1", ... in
// list order with Type, Text, Description and Enabled (control characters in the texts written
// as spaces). An empty list leaves no file. Returns false (error, when given, saying why) when
// the file could not be written or removed, or when it exists but could not be read (it is
// then never written over); a failed write leaves the previous file intact.
bool SaveCriteria(QString *error = nullptr);

// One change of the saved criteria by a program that may run beside others (the command line):
// under the file's lock, the file is read again, change() alters the list (returning false
// leaves the file as it is) and the list is saved. Records handed out before are destroyed.
bool UpdateCriteria(const std::function<bool(TCriteriaList &)> &change, QString *error = nullptr);

// Whether a record of the list other than except holds this type and text (the same criterion
// twice would only report every finding twice).
bool HoldsCriterion(const TCriteriaList &list, TPrivacySearchItemType type, const QString &text,
                    const TPrivacySearchItem *except = nullptr);

// Why the criteria file could not be read; empty when it was read or is not there.
QString CriteriaLoadError();

// The text with every control character (and line or paragraph separator) as a space.
QString WithoutControlCharacters(const QString &text);

// A new array with ItemType and Text of every enabled criterion, in list order.
TSearchItems BuildSearchItems();

// Drops the loaded list so that the next GetCriteriaList reads the file again. For tests and
// for a switch of the data folder; records handed out before are destroyed.
void ForgetCriteriaList();

} // namespace qv
