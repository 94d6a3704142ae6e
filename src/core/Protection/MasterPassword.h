#pragma once
// The master password that opens the vault, the password manager and the secure notes: asked
// once per run, created when there is none yet, and reset (throwing the protected lists away)
// when it is forgotten. Only a hash of it is stored, in settings.ini of the data folder
// (section General, key Hash): an Argon2id hash string; a 32-digit MD5 digest written by
// earlier versions is still accepted and replaced by an Argon2id hash at the first correct entry.
//
// The gate asks through an interface: the desktop program's dialogs, the command line's
// terminal prompts, or a test's stand-in.

#include <QString>
#include <QStringList>

namespace qv {

class IMasterPasswordPrompts {
public:
    enum class TEntry { Entered, Cancelled, Forgot };

    virtual ~IMasterPasswordPrompts() = default;
    // The entry dialog: the password as typed (Entered), Cancelled, or Forgot when the user asks
    // for the reset (the gate then asks again after it).
    virtual TEntry AskPassword(QString &password) = 0;
    // The create dialog: a new password that passed CheckNewPassword, or empty when cancelled.
    virtual QString AskNewPassword() = 0;
    // The reset confirmation: true to go on to the reset dialog.
    virtual bool ConfirmReset() = 0;
    // The reset dialog: a new password that passed CheckNewPassword, or empty when cancelled.
    virtual QString AskResetPassword() = 0;
    // An information box.
    virtual void ShowMessage(const QString &text) = 0;
};

class TMasterPassword {
public:
    // Files the reset deletes from the data folder, in this order.
    static const QStringList &ResetFiles();

    // The texts of the gate and its dialogs (language file, English defaults).
    static QString IncorrectText();
    static QString LengthText();
    static QString MustMatchText();
    static QString CreatedText();
    // Said to a program whose new password came second: it asks for the one made first.
    static QString MadeMeanwhileText();
    // The reset confirmation's warning: everything the reset removes.
    static QString ResetWarningText();

    explicit TMasterPassword(IMasterPasswordPrompts *prompts = nullptr) : m_prompts(prompts) {}
    void SetPrompts(IMasterPasswordPrompts *prompts) { m_prompts = prompts; }

    // The verified master password; empty when the user cancelled (or nobody can be asked).
    // Without Force a password entered earlier in the run is returned at once.
    QString GetMasterPassword(bool Force);
    // Makes Password the master password: cached, its hash stored, the wrong-entry count cleared.
    // False when settings.ini cannot be written (the password is cached all the same), or, with
    // nothing changed, when the storage lock cannot be had.
    bool StoreMasterPassword(const QString &Password);
    // The confirmation, then the reset dialog, then the reset.
    void ConfirmPasswordReset();
    // Shreds the protected lists and their backups (ResetFiles) and stores the new password,
    // under the storage lock; false (nothing done, the reason shown) when the lock was not had.
    bool ResetMasterPassword(const QString &NewPassword);
    // How many resets this gate has made: a list read before the latest one is not what is
    // stored any more.
    int Resets() const { return m_resets; }

    // Whether a master password exists (a hash is stored).
    bool HasMasterPassword();
    int WrongEntries() const { return m_wrongEntries; }

    // The create and reset dialogs' check: both texts are trimmed in place; the Length or
    // MustMatch text when they are not acceptable, else empty.
    static QString CheckNewPassword(QString &password, QString &confirmation);
    // The digest earlier versions stored: MD5 of the password in the ANSI code page, lower-case hex.
    static QString Md5Digest(const QString &password);
    // Whether a stored hash (Argon2id string or MD5 digest) is that of the password.
    static bool VerifyHash(const QString &stored, const QString &password);
    // A new Argon2id hash string of a password (the current key cost); empty on failure.
    static QString HashPassword(const QString &password);

private:
    QString ReadStoredHash() const;
    bool WriteStoredHash(const QString &hash) const;
    // Whether the typed password is the master password; it is set to the form that is (trimmed,
    // or as typed for a hash an earlier version made of it untrimmed).
    bool CheckEntry(QString &password);

    IMasterPasswordPrompts *m_prompts = nullptr;
    QString m_password;
    QString m_hash;
    int m_wrongEntries = 0;
    int m_resets = 0;
};

// The gate of this process.
TMasterPassword &MasterPassword();

} // namespace qv
