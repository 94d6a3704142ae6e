/*
 * Loads, rereads and writes the encrypted INI file of one list, so that the TProtectedList
 * template need not know the file functions. LoadProtectedIni is the one function here that asks
 * the user, through the gate; the others take a password already obtained, which lets
 * TProtectedList::Change call them while it holds the storage lock.
 */
#include "core/Protection/ProtectedList.h"

#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/SecretFile.h"

#include <QFileInfo>

#include <sodium.h>

namespace qv {

namespace {

bool HasFile(const TListFile &file)
{
    return QFileInfo::exists(file.base) || QFileInfo::exists(file.base + QLatin1Char('2'));
}

} // namespace

QString SectionText(const IniFile::Section &section)
{
    // The section's name is left out on purpose: Change numbers the sections anew on each write,
    // and an entry that moves from 3 to 2 must still give the same text to be recognised.
    QString text;
    for (const IniFile::Entry &entry : section.entries)
        text += entry.key + QLatin1Char('=') + entry.value + QLatin1Char('\n');
    return text;
}

QString StoredProblem(const TListFile &file, int code)
{
    const QString path =
        QFileInfo::exists(file.base + QLatin1Char('2')) ? file.base + QLatin1Char('2') : file.base;
    return EncryptedIniProblem(code, path, file.what);
}

TListLoad LoadProtectedIni(TMasterPassword &gate, const TListFile &file, std::unique_ptr<IniFile> &ini,
                           QString *problem, bool *damaged)
{
    ini.reset();
    if (!HasFile(file))
        return TListLoad::NoFile;
    QString password = gate.GetMasterPassword(false);
    if (password.isEmpty())
        return TListLoad::Cancelled;
    for (;;) {
        if (!HasFile(file))
            return TListLoad::NoFile; // a reset asked for on the way removed it
        const int code = LoadEncryptedIni(file.base, password, ini, file.kind);
        if (code == 0)
            return TListLoad::Loaded;
        // A key that does not open the file (2, or a key check that fails) cannot be told from a
        // file written under another password: asked again, as the user may reset it then.
        if (code != 2 && code != kIniKeyRefused) {
            if (problem)
                *problem = StoredProblem(file, code);
            if (damaged)
                *damaged = code == kIniDamaged;
            return TListLoad::Problem;
        }
        // Force is needed here: the cached password has just failed, and without it the gate would
        // return the same one and the loop would never end.
        password = gate.GetMasterPassword(true);
        if (password.isEmpty())
            return TListLoad::Cancelled;
    }
}

int ReadStoredIni(const TListFile &file, const QString &password, std::unique_ptr<IniFile> &ini)
{
    // A result of 0 with ini still null means there is no file, so callers test ini as well as the
    // code.
    ini.reset();
    if (!HasFile(file))
        return 0;
    return LoadEncryptedIni(file.base, password, ini, file.kind);
}

bool WriteStoredIni(const TListFile &file, IniFile &ini, const QString &password, QString *error)
{
    return SaveEncryptedIni(ini, file.base, password, error, file.kind);
}

int RestoreStoredBackup(const TListFile &file, const QString &password, QString *error)
{
    return RestoreEncryptedIniBackup(file.base, password, file.kind, error);
}

bool StoredBackupOpens(const TListFile &file, const QString &password)
{
    // Only tries the backup and writes nothing. The entries it decodes are dropped with ini, and a
    // backup that cannot be read counts as one that does not open.
    QByteArray bytes;
    std::unique_ptr<IniFile> ini;
    const bool opens = ReadSecretFile(file.base + QStringLiteral("2.backup"), 64 * 1024 * 1024, bytes) &&
                       OpenEncryptedIniBytes(bytes, password, ini, file.kind) == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return opens;
}

} // namespace qv
