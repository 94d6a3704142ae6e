#pragma once
// Starting a program (the desktop's file opener) so that it, and whatever it starts in turn,
// lives on by itself after this program has ended, while its exit status still comes back.

#include <QString>
#include <QStringList>

namespace qv {

// The exit code a launch reports when the program could not be executed.
inline constexpr int kLaunchNotExecuted = 127;

// Starts the program at ProgramPath (an absolute path; no shell, no search of PATH) with the
// arguments, in a session of its own. Returns a descriptor (close-on-exec, non-blocking) that
// becomes readable when the program has ended: it then yields one byte, the program's exit code
// (kLaunchNotExecuted when it could not be executed), or end of file without a byte when the
// program was ended by a signal. The caller closes it. -1 when nothing could be started.
int LaunchDetachedWatched(const QString &ProgramPath, const QStringList &Arguments);

} // namespace qv
