#pragma once
// Shared pieces of the command-line program: output streams and the command signature.

#include <QStringList>
#include <QTextStream>

namespace qv::cli {

// Exit codes, as grep has them.
constexpr int kExitFound = 0;     // something found / the action was done
constexpr int kExitNothing = 1;   // nothing found / the action was refused
constexpr int kExitError = 2;     // usage error or failure

QTextStream &Out();
QTextStream &Err();

// Prints "quorvane-cli: message" and the usage hint to stderr; returns kExitError.
int UsageError(const QString &message);

// Each command gets the arguments after its own name, with the global options removed.
int RunShred(const QStringList &args);

} // namespace qv::cli
