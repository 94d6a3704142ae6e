/*
 * Applies two process-wide kernel settings, the second even when the first fails.
 */
#include "platform/ProcessGuard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace qv {

bool KeepSecretsOutOfCoreDumps()
{
    // The hard limit is zero too, so an unprivileged process cannot raise it again.
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool hidden = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && hidden;
}

} // namespace qv
