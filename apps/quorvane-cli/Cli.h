#pragma once
// Shared pieces of the command-line program: output streams and the command signature.

#include "core/Privacy/CriteriaFile.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace qv::cli {

// Exit codes, as grep has them.
constexpr int kExitFound = 0;   // something found / the action was done
constexpr int kExitNothing = 1; // nothing found / the action was refused
constexpr int kExitError = 2;   // usage error or failure
constexpr int kExitInterrupted = 130; // the scan was stopped by Ctrl-C (128 + SIGINT)

QTextStream &Out();
QTextStream &Err();

// Prints "quorvane-cli: message" and the usage hint to stderr; returns kExitError.
int UsageError(const QString &message);

// Each command gets the arguments after its own name, with the global options removed.
int RunShred(const QStringList &args);
int RunScan(const QStringList &args);
int RunCriteria(const QStringList &args);
int RunExtract(const QStringList &args);
int RunIgnore(const QStringList &args);
int RunSearchForms(const QStringList &args); // hidden: the literal forms a scan searches for
int RunVault(const QStringList &args);
int RunPasswords(const QStringList &args);
int RunNotes(const QStringList &args);
int RunIndex(const QStringList &args);
int RunSchedule(const QStringList &args);

// A criterion's text as the ID editor accepts it: spaces and control characters trimmed from
// both ends, upper-cased, exactly four characters for a built-in type, at least four for a
// custom one, cut to the criterion's 51 characters. Nothing (and message set to the editor's
// text) when the length rule is not met.
std::optional<QString> AcceptCriterionText(TPrivacySearchItemType type, const QString &text,
                                           QString &message);

} // namespace qv::cli
