#pragma once
// What a process that holds secrets (the master password, the entries of the password list)
// does so that they do not leave it: no core dump is written of it, and other processes of the
// user may not read its memory through /proc or ptrace.

namespace qv {

// Turns core dumps off for the rest of the process (RLIMIT_CORE 0) and makes it not dumpable
// (PR_SET_DUMPABLE 0). Calling it again does nothing more. False when either could not be set.
bool KeepSecretsOutOfCoreDumps();

} // namespace qv
