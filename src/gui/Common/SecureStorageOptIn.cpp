/*
 * Answers from two sources in order: a given switch settles it without reading the settings, and
 * otherwise only a stored 1 counts.
 */
#include "gui/Common/SecureStorageOptIn.h"

#include "core/Shell/Settings.h"

namespace qv {

bool SecureStorageOffered(bool commandLineSwitch)
{
    return commandLineSwitch || RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(),
                                               QString::fromLatin1(kSecureStorageValue)) == 1;
}

} // namespace qv
