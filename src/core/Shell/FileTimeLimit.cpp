/*
 * Keeps the limit as a dword under the settings key, with the range guarded on reading and on
 * writing.
 */
#include "core/Shell/FileTimeLimit.h"

#include "core/Shell/Settings.h"

namespace qv {

qint64 ReadFileTimeLimitSeconds()
{
    const QString name = QString::fromLatin1(kFileTimeLimitValue);
    if (!RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), name))
        return kDefaultFileTimeLimitSeconds;
    // Taken as quint32, a stored 0xFFFFFFFF is 4294967295 and not -1, so it fails the range test
    // and gives 120.
    const qint64 seconds = quint32(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), name));
    return seconds <= kMaxFileTimeLimitSeconds ? seconds : kDefaultFileTimeLimitSeconds;
}

bool WriteFileTimeLimitSeconds(qint64 Seconds)
{
    return RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kFileTimeLimitValue),
                           qint32(qBound<qint64>(0, Seconds, kMaxFileTimeLimitSeconds)));
}

} // namespace qv
