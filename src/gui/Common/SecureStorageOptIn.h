#pragma once
// Whether the secure storage (document vault, password manager, secure notes) is offered. It is
// not by default: the ID Protection entry goes straight to the ID-scan criteria page and the
// results page keeps its vault button hidden. The program's --secure-storage switch or the
// settings value SecureStorage = 1 turns it on.

namespace qv {

// The settings value that turns the secure storage on (1 = on).
inline constexpr const char *kSecureStorageValue = "SecureStorage";

// Whether the secure storage is offered: the switch was given, or the settings value is 1.
bool SecureStorageOffered(bool commandLineSwitch);

} // namespace qv
