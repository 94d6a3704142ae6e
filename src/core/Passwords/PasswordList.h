#pragma once
// The password manager's entries and their encrypted file (base name "passwords.vlt" in the data
// folder: one INI section per entry, keys Title, Username, Password, URL and Text).

#include "core/Protection/ProtectedList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

class TMasterPassword;

struct TPasswordItem {
    QString Title;
    QString Username;
    QString Password;
    QString URL;
    QStringList Text; // the note, one entry (that may hold line breaks)

    // Whether URL is a web address that can be opened (OpenableURL is not empty). The entry is
    // left as the user wrote it: a save after a mere look at it never rewrites the address.
    bool IsURLValid() const { return !OpenableURL().isEmpty(); }
    // The address to open: URL when it is one, a bare host name ("example.com") with "http://"
    // before it; empty when URL is no web address.
    QString OpenableURL() const;
};

class TPasswordList {
public:
    using TItems = QList<std::shared_ptr<TPasswordItem>>;

    static QString BaseName();

    explicit TPasswordList(TMasterPassword &gate);

    // The entries, loaded on first use; nullptr when the user cancelled the master password.
    TItems *GetPasswordList();
    // Writes every entry; false only when the master password was refused (error tells whether
    // the file could be written).
    bool SavePasswordList(QString *error = nullptr);
    // Appends the item unless it is listed already, then saves.
    bool StorePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error = nullptr);
    bool DeletePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error = nullptr);
    // Forgets the loaded entries (after a reset of the master password, say).
    void Forget() { m_items.Forget(); }
    // Why the list could not be had although the password was given (the file cannot be read,
    // is damaged, holds another list, or does not open); empty otherwise.
    const QString &Problem() const { return m_items.Problem(); }
    bool Damaged() const { return m_items.Damaged(); }
    // The backup of a damaged file: whether it opens, and putting it back in the file's place.
    bool BackupOpens() { return m_items.BackupOpens(); }
    bool RestoreFromBackup(QString *error = nullptr) { return m_items.RestoreFromBackup(error); }

private:
    TProtectedList<TPasswordItem> m_items;
};

// A new password in the manager's shape: 8 hexadecimal characters, each of the first seven in
// lower case with a chance of 3 in 5, the last one a digit or an upper-case letter A to F. From
// the system's cryptographic random source.
QString GeneratePassword();

// The password list of this process, behind the process's gate.
TPasswordList &PasswordList();

} // namespace qv
