/*
 * Loads and saves an encrypted INI file with the password the gate hands out, asking the gate
 * again for as long as the file answers that the password is wrong.
 */
#include "core/Protection/ProtectedList.h"

#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"

#include <QFileInfo>

namespace qv {

TListLoad LoadProtectedIni(TMasterPassword &gate, const QString &base, std::unique_ptr<IniFile> &ini)
{
    ini.reset();
    // Tested before the gate is asked, so a missing list brings up no prompt.
    if (!QFileInfo::exists(base) && !QFileInfo::exists(base + QLatin1Char('2')))
        return TListLoad::NoFile;
    QString password = gate.GetMasterPassword(false);
    if (password.isEmpty())
        return TListLoad::Cancelled;
    for (;;) {
        const int code = LoadEncryptedIni(base, password, ini);
        if (code == 0)
            return TListLoad::Loaded;
        if (code != 2)
            return TListLoad::Failed;
        // Forced, because the gate would otherwise return the cached password that just failed,
        // and the loop would not end.
        password = gate.GetMasterPassword(true);
        if (password.isEmpty())
            return TListLoad::Cancelled;
    }
}

bool SaveProtectedIni(TMasterPassword &gate, IniFile &ini, const QString &base, QString *error)
{
    const QString password = gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    QString why;
    // An empty error text means success to the caller, so a failure without a reason is given one.
    if (!SaveEncryptedIni(ini, base, password, &why) && why.isEmpty())
        why = QStringLiteral("The file cannot be written");
    if (error)
        *error = why;
    return true;
}

} // namespace qv
