#pragma once
// How the password manager and the secure notes load and save their encrypted INI file: no file
// means an empty list without a question; a password that does not open the file is asked for
// again until it does, the file fails, or the user cancels.

#include "platform/IniFile.h"

#include <QString>

#include <memory>

namespace qv {

class TMasterPassword;

enum class TListLoad {
    Loaded,    // ini holds the file's sections
    NoFile,    // neither B nor B + "2" exists: an empty list, nobody was asked
    Failed,    // the file could not be read: an empty list
    Cancelled, // the user cancelled the master password: no list
};

TListLoad LoadProtectedIni(TMasterPassword &gate, const QString &base, std::unique_ptr<IniFile> &ini);

// Saves ini under the master password. False only when the password was refused; whether the
// file could be written is told through error (empty when it was).
bool SaveProtectedIni(TMasterPassword &gate, IniFile &ini, const QString &base, QString *error = nullptr);

} // namespace qv
