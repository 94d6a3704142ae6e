#pragma once
// The document vault's list: the documents the user put into the vault, each either in the clear
// (FileName exists) or protected (only FileName + ".protected" exists, encrypted with the master
// password). The list file "protected.ini" of the data folder is sealed like the password and
// note lists (the vault-list kind, under the master password): one entry a line, the mode the
// document had in the clear (octal, "-" when not known) and its path; whether a document is
// protected is found again on disk when the list is read. A list file of earlier versions (plain
// text, one path a line) is still read, and sealed at the next change.
//
// Every change of the list is read, changed and written under the storage lock, so that two
// programs adding at once both keep their documents.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace qv {

class TMasterPassword;

struct TVaultItem {
    QString FileName;
    bool IsProtected = false;
    int Mode = -1; // the permission bits of the plain file when it was encrypted; -1: not known
};

class TVaultList {
public:
    static QString ListFileName();

    explicit TVaultList(TMasterPassword &gate) : m_gate(gate) {}

    // The list, read on first use (again with Reload). Nothing (nullptr) when the user cancelled
    // the master password or the list file cannot be used (Problem() says why); without a list
    // file, an empty list and no question.
    QList<std::shared_ptr<TVaultItem>> *GetVaultList(bool Reload);
    // Writes the list as it is in memory, under the lock, merged with what the file holds now
    // (entries another program added stay); false when it cannot be written.
    bool SaveVaultList();
    // Why the list or the last change could not be had, in words for the user; empty when it could.
    const QString &Problem() const { return m_problem; }
    // Whether that was damage to the list file; its backup (rewritten to the same content after
    // every change): whether it opens, and putting it back in the file's place.
    bool Damaged() const { return m_damaged; }
    bool BackupOpens();
    bool RestoreFromBackup(QString *error = nullptr);
    // Forgets the list read: the next use reads the file again.
    void Forget() { m_list.reset(); }
    // Whether a document may go into the vault: a regular file with no other name (hard link),
    // that may be deleted from its folder, whose FileName + ".protected" does not exist. The
    // reason when not.
    static bool CanProtect(const QString &Path, QString &why);
    // The first item whose FileName is Path (exactly: Linux names are case-sensitive).
    std::shared_ptr<TVaultItem> FindVaultItem(const QString &Path);
    // Encrypts the file at Path into the vault and lists it (false: nothing was added).
    bool AddToVault(const QString &Path);
    // Takes the item off the list; with DecryptFirst a protected document is decrypted first
    // (and stays listed when that fails).
    bool RemoveFromVault(const std::shared_ptr<TVaultItem> &Item, bool DecryptFirst);
    // Encrypts the document: the plain file is deleted only after the encrypted copy has been
    // written, flushed and checked to decrypt to the same bytes.
    bool ProtectVaultItem(TVaultItem &Item);
    // Decrypts the document back to its path, asking again while the password does not open it.
    bool UnprotectVaultItem(TVaultItem &Item);

private:
    // Under the lock: reads the stored list again, lets change alter it (a list of items by
    // path), writes it, and takes it as the list in memory (keeping the items memory holds).
    bool ChangeStored(const std::function<void(QList<std::shared_ptr<TVaultItem>> &)> &change);
    // The stored list (0) or the code that says why not; an absent file is an empty list.
    // file: the list file (empty) or another copy of it (its backup), which must exist.
    int ReadStored(const QString &password, QList<std::shared_ptr<TVaultItem>> &items,
                   const QString &file = QString());
    void SetProblem(int code);

    TMasterPassword &m_gate;
    QString m_problem;
    bool m_damaged = false;
    std::unique_ptr<QList<std::shared_ptr<TVaultItem>>> m_list;
};

// The vault list of this process, behind the process's gate.
TVaultList &VaultList();

} // namespace qv
