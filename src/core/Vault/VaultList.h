#pragma once
// The document vault's list: the documents the user put into the vault, each either in the clear
// (FileName exists) or protected (only FileName + ".protected" exists, encrypted with the master
// password). The list file "protected.ini" of the data folder holds one path a line; whether a
// document is protected is found again on disk when the list is read.

#include <QList>
#include <QString>

#include <memory>

namespace qv {

class TMasterPassword;

struct TVaultItem {
    QString FileName;
    bool IsProtected = false;
};

class TVaultList {
public:
    // The list file: UTF-8 with a byte-order mark, one path a line, CR LF; read with
    // byte-order-mark detection (files of earlier versions are in the ANSI code page).
    static QString ListFileName();

    explicit TVaultList(TMasterPassword &gate) : m_gate(gate) {}

    // The list, read on first use (again with Reload). Nothing (nullptr) when the user cancelled
    // the master password; without a list file, an empty list and no question.
    QList<std::shared_ptr<TVaultItem>> *GetVaultList(bool Reload);
    // Writes the list file; false when it cannot be written.
    bool SaveVaultList();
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
    TMasterPassword &m_gate;
    std::unique_ptr<QList<std::shared_ptr<TVaultItem>>> m_list;
};

// The vault list of this process, behind the process's gate.
TVaultList &VaultList();

} // namespace qv
