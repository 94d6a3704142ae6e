/*
 * Hands out the password that the protected lists are opened with, and creates, checks and resets
 * it. GetMasterPassword drives the rest: it returns the cached password, takes the create path
 * while no hash is stored, or asks until CheckEntry accepts an entry or the user cancels.
 * m_password and m_hash carry the accepted password and the known hash from call to call.
 * Creation, reset and the replacement of an old digest write the hash under TStorageLock.
 */
#include "core/Protection/MasterPassword.h"

#include "core/Common/LangText.h"
#include "core/Common/Shredder.h"
#include "core/Protection/StorageLock.h"
#include "platform/ProcessGuard.h"
#include "core/Protection/KeyDerivation.h"
#include "core/Protection/SecretFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

namespace qv {

namespace {

QString SettingsFile()
{
    return UserDataFolder() + QStringLiteral("settings.ini");
}

// Both letter cases pass, so VerifyHash lowers the stored digest before comparing it with
// Md5Digest, whose hex digits are lower case.
bool IsMd5Digest(const QString &s)
{
    if (s.size() != 32)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

const QStringList &TMasterPassword::ResetFiles()
{
    // For a base name such as passwords.vlt, ProtectedList.cpp also looks for base + "2" and base
    // + "2.backup", so all three forms are listed: one left out would survive a reset, still
    // sealed under the old password.
    static const QStringList files{
        QStringLiteral("passwords.vlt"),         QStringLiteral("notes.vlt"),
        QStringLiteral("passwords.vlt2"),        QStringLiteral("notes.vlt2"),
        QStringLiteral("protected.ini"),         QStringLiteral("criterias.ini"),
        QStringLiteral("passwords.vlt2.backup"), QStringLiteral("notes.vlt2.backup"),
                                   QStringLiteral("protected.ini.backup")};
    return files;
}

QString TMasterPassword::IncorrectText()
{
    return ReadLangText("Password", "Incorrect", "The password entered is incorrect.  Please try again");
}

QString TMasterPassword::LengthText()
{
    return ReadLangText("Password", "Length", "Password length must be at least 4 symbols");
}

QString TMasterPassword::MustMatchText()
{
    return ReadLangText("Password", "MustMatch", "The passwords must match");
}

QString TMasterPassword::MadeMeanwhileText()
{
    return ReadLangText("Password", "MadeMeanwhile",
                        "Another program created the master password meanwhile: enter that password");
}

QString TMasterPassword::ResetWarningText()
{
    return ReadLangText("Password", "Desc24",
                        "IMPORTANT! Resetting your master password shreds your document vault list, secure "
                        "notes, saved passwords, their backups and the ID scan criteria.");
}

QString TMasterPassword::CreatedText()
{
    return ReadLangText("Password", "Created", "Password successfully created");
}

QString TMasterPassword::CheckNewPassword(QString &password, QString &confirmation)
{
    // Trimming comes before the length test: " abc " counts as 3 characters and gets LengthText.
    // The caller's strings are changed too, so what it goes on with is the text that was checked.
    password = password.trimmed();
    confirmation = confirmation.trimmed();
    if (password.size() < 4)
        return LengthText();
    if (password != confirmation)
        return MustMatchText();
    return QString();
}

QString TMasterPassword::Md5Digest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(EncodeAnsi(password), QCryptographicHash::Md5).toHex());
}

QString TMasterPassword::HashPassword(const QString &password)
{
    // The resulting string carries its own random salt and cost, so VerifyHash needs no
    // parameters, and two calls with the same password give different strings. The memory limit is
    // widened to size_t before the multiplication: 4194304 KiB times 1024 would wrap to 0 in 32
    // bits.
    const TKdfParams params = CurrentKdfParams();
    char out[crypto_pwhash_STRBYTES];
    QByteArray utf8 = password.toUtf8();
    const bool ok = sodium_init() >= 0 &&
                    crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), params.opsLimit,
                                          size_t(params.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok ? QString::fromLatin1(out) : QString();
}

bool TMasterPassword::VerifyHash(const QString &stored, const QString &password)
{
    if (stored.startsWith(QLatin1String("$argon2id$"))) {
        const QByteArray hash = stored.toLatin1();
        QByteArray utf8 = password.toUtf8();
        const bool ok = sodium_init() >= 0 &&
                        crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) == 0;
        sodium_memzero(utf8.data(), size_t(utf8.size()));
        return ok;
    }
    if (IsMd5Digest(stored))
        return SameBytes(stored.toLower().toLatin1(), Md5Digest(password).toLatin1());
    return false;
}

QString TMasterPassword::ReadStoredHash() const
{
    IniFile ini;
    if (!ini.load(SettingsFile()))
        return QString();
    return ini.readString(u"General", u"Hash");
}

bool TMasterPassword::WriteStoredHash(const QString &hash) const
{
    // The other keys of settings.ini stay as they are.
    IniFile ini;
    ini.load(SettingsFile());
    ini.writeString(u"General", u"Hash", hash);
    return WriteSecretFile(SettingsFile(), ini.toBytes(), true);
}

bool TMasterPassword::HasMasterPassword()
{
    // An empty result is not remembered, so a hash that another program stores later is still
    // found; once a hash is known, this does not read the file again.
    if (m_hash.isEmpty())
        m_hash = ReadStoredHash();
    return !m_hash.isEmpty();
}

bool TMasterPassword::StoreMasterPassword(const QString &Password)
{
    TStorageLock lock; // the holder of a reset or a creation holds it already
    if (!lock.Locked())
        return false; // another program is changing the storage: nothing is made here
    m_password = Password;
    m_wrongEntries = 0;
    const QString hash = HashPassword(Password);
    if (hash.isEmpty())
        return false;
    m_hash = hash;
    return WriteStoredHash(hash);
}

bool TMasterPassword::CheckEntry(QString &password)
{
    // Trimmed as it was when it was created; a password stored untrimmed by an earlier version
    // is still taken as typed.
    const QString trimmed = password.trimmed();
    // The trimmed form is tried first. For " pass " stored untrimmed, the first check fails and
    // the second accepts the text as typed; when trimming changed nothing, the second check is
    // skipped, as it would only repeat the same slow hash.
    if (VerifyHash(m_hash, trimmed))
        password = trimmed;
    else if (trimmed == password || !VerifyHash(m_hash, password))
        return false;
    if (!m_hash.startsWith(QLatin1String("$argon2id$"))) {
        // The digest of earlier versions gives way to a hash that cannot be reversed cheaply,
        // unless another program changed the stored hash meanwhile.
        const QString hash = HashPassword(password);
        // Taken only after the slow hash is made, so other programs do not wait for that. If any
        // condition below fails, the old digest stays in memory and in the file, and the entry
        // still counts as correct.
        TStorageLock lock;
        if (!hash.isEmpty() && lock.Locked() && ReadStoredHash() == m_hash && WriteStoredHash(hash))
            m_hash = hash;
    }
    return true;
}

QString TMasterPassword::GetMasterPassword(bool Force)
{
    // From the first question on, the process holds secrets: no core dump may write them out.
    KeepSecretsOutOfCoreDumps();
    for (;;) {
        if (!Force && !m_password.isEmpty())
            return m_password;
        if (m_hash.isEmpty())
            m_hash = ReadStoredHash();
        if (!m_prompts)
            return QString();
        if (m_hash.isEmpty()) {
            const QString created = m_prompts->AskNewPassword();
            if (created.isEmpty())
                return QString();
            // Made once: a program that created it meanwhile wins, and this one asks for it. The
            // lock is let go before anything is shown: nobody waits while a message does.
            QString busy;
            bool first = false;
            {
                TStorageLock lock;
                if (!lock.Locked()) {
                    busy = lock.Failure();
                } else {
                    // Read again under the lock, because the dialog may have been open for long. A
                    // hash found now also fills m_hash, so the next round of the loop asks for
                    // that password instead of creating one.
                    m_hash = ReadStoredHash();
                    first = m_hash.isEmpty();
                    if (first)
                        StoreMasterPassword(created);
                }
            }
            if (!busy.isEmpty()) {
                m_prompts->ShowMessage(busy);
                return QString();
            }
            if (!first) {
                m_prompts->ShowMessage(MadeMeanwhileText());
                continue;
            }
            m_prompts->ShowMessage(CreatedText());
            return created;
        }
        QString typed;
        switch (m_prompts->AskPassword(typed)) {
        case IMasterPasswordPrompts::TEntry::Cancelled:
            return QString();
        case IMasterPasswordPrompts::TEntry::Forgot:
            // The entry dialog stays: after a reset the new password is typed into it.
            ConfirmPasswordReset();
            // A reset caches the new password, and without Force the next round would return it at
            // once instead of having it typed.
            Force = true;
            continue;
        case IMasterPasswordPrompts::TEntry::Entered:
            break;
        }
        if (CheckEntry(typed)) {
            m_password = typed;
            return typed;
        }
        // After a wrong answer to a forced question, later calls must not get the earlier password
        // from the cache.
        m_password.clear();
        m_prompts->ShowMessage(IncorrectText());
        // The third wrong entry offers the reset, and so does each one after it until
        // StoreMasterPassword sets the count back to 0. When a reset is made here without Force,
        // the next round returns the new password from the cache.
        if (++m_wrongEntries > 2)
            ConfirmPasswordReset();
    }
}

void TMasterPassword::ConfirmPasswordReset()
{
    // Declining here or leaving the next dialog empty changes nothing. When the reset itself
    // returns false, ResetMasterPassword has already shown the reason, so no message follows.
    if (!m_prompts || !m_prompts->ConfirmReset())
        return;
    const QString password = m_prompts->AskResetPassword();
    if (password.isEmpty())
        return;
    if (ResetMasterPassword(password))
        m_prompts->ShowMessage(CreatedText());
}

bool TMasterPassword::ResetMasterPassword(const QString &NewPassword)
{
    TStorageLock lock;
    if (!lock.Locked()) {
        if (m_prompts)
            m_prompts->ShowMessage(lock.Failure());
        return false;
    }
    // The lists go before the new hash is stored: stopped in between, the old password is still
    // the valid one, while the other order could leave lists that the new password does not open.
    const QString folder = UserDataFolder();
    for (const QString &name : ResetFiles()) {
        // Shredded, so that the entries are gone from the disk and not only from the folder; a
        // file the shredder refuses is still removed.
        const QString path = folder + name;
        if (!ShredSingleFile(path))
            QFile::remove(path);
    }
    // TProtectedList compares this count with the one it noted when it loaded, and drops its
    // entries when they differ.
    ++m_resets;
    StoreMasterPassword(NewPassword);
    return true;
}

TMasterPassword &MasterPassword()
{
    // Built on the first call and without prompts: until SetPrompts is called, GetMasterPassword
    // can only return a cached password or an empty string.
    static TMasterPassword gate;
    return gate;
}

} // namespace qv
