#pragma once
// The setting FileTimeLimit: how long a scan may take to read one file on disk, with everything
// in it, before that file fails (the desktop program's scans, and the command line's unless
// --time-limit is given).

#include <QtGlobal>

namespace qv {

inline constexpr char kFileTimeLimitValue[] = "FileTimeLimit";
inline constexpr qint64 kDefaultFileTimeLimitSeconds = 120;
inline constexpr qint64 kMaxFileTimeLimitSeconds = 86400;

// In seconds: a dword from 0 (no limit) to a day; 120 when it is not set or out of range.
qint64 ReadFileTimeLimitSeconds();
bool WriteFileTimeLimitSeconds(qint64 Seconds);

} // namespace qv
