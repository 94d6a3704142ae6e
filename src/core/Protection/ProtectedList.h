#pragma once
// How the password manager and the secure notes load and save their encrypted INI file: no file
// means an empty list without a question; a password whose key does not open the file is asked
// for again until it does or the user cancels (that cannot be told from a file written under
// another password). A file that cannot be read, is damaged or holds another list gives no list at all,
// with the reason: nothing is ever written over it, nor over its backup, until the user says
// what to do (RestoreFromBackup).
//
// Every change is read, changed and written under the storage lock (StorageLock.h): the file is
// read again, the change is made to what it holds now, and the result written, so that two
// programs changing the list at once keep both their changes.

#include "core/Protection/MasterPassword.h"
#include "core/Protection/SealedFormat.h"
#include "core/Protection/StorageLock.h"
#include "platform/IniFile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace qv {

enum class TListLoad {
    Loaded,    // ini holds the file's sections
    NoFile,    // neither B nor B + "2" exists: an empty list, nobody was asked
    Problem,   // the file cannot be used (unreadable, damaged, another list): no list
    Cancelled, // the user cancelled the master password: no list
};

// What a list file is: its base name, the kind sealed into it, and its name for the user.
struct TListFile {
    QString base;
    TSealKind kind = TSealKind::Block;
    QString what; // "password list"
};

// Loads the file, asking for the master password. On Problem, problem says what is wrong and
// damaged whether it is damage (the case a backup may mend).
TListLoad LoadProtectedIni(TMasterPassword &gate, const TListFile &file, std::unique_ptr<IniFile> &ini,
                           QString *problem = nullptr, bool *damaged = nullptr);

// The raw text of one section's entries: what tells an entry read earlier from the same entry
// read again now.
QString SectionText(const IniFile::Section &section);

template <typename Item> class TProtectedList {
public:
    using TItems = QList<std::shared_ptr<Item>>;
    using TReadItem = std::shared_ptr<Item> (*)(const IniFile &ini, const QString &section);
    using TWriteItem = void (*)(IniFile &ini, const QString &section, const Item &item);

    TProtectedList(TMasterPassword &gate, TListFile (*file)(), TReadItem read, TWriteItem write)
        : m_gate(gate), m_file(file), m_read(read), m_write(write)
    {
    }

    // The entries, loaded on first use; nullptr when the user cancelled the master password or
    // the file cannot be used (Problem() then says why).
    TItems *Get()
    {
        DropIfReset();
        if (m_list)
            return m_list.get();
        m_problem.clear();
        m_damaged = false;
        std::unique_ptr<IniFile> ini;
        const TListLoad load = LoadProtectedIni(m_gate, m_file(), ini, &m_problem, &m_damaged);
        if (load == TListLoad::Cancelled || load == TListLoad::Problem)
            return nullptr;
        m_readAfterResets = m_gate.Resets(); // a reset asked for while loading came before the reading
        m_list = std::make_unique<TItems>();
        m_read_text.clear();
        if (load == TListLoad::Loaded)
            *m_list = ItemsOf(*ini);
        return m_list.get();
    }

    // Why the last Get gave no list although the password was given; empty otherwise.
    const QString &Problem() const { return m_problem; }
    // Whether that was damage to the file.
    bool Damaged() const { return m_damaged; }

    // Writes the entries in memory, with those another program stored meanwhile (under the lock,
    // and never over a file that cannot be used); false only when the master password was
    // refused (error tells whether the file could be written).
    bool Save(QString *error) { return Change(nullptr, false, error); }

    // Appends the item unless it is listed already, then saves.
    bool Store(const std::shared_ptr<Item> &item, QString *error) { return Change(item, false, error); }

    bool Delete(const std::shared_ptr<Item> &item, QString *error) { return Change(item, true, error); }

    // Puts the backup back over a damaged file; true when done (error says why not).
    bool RestoreFromBackup(QString *error);
    // Whether the backup opens under the master password (asked for when needed).
    bool BackupOpens();

    // Forgets the loaded entries: the next use reads the file again.
    void Forget()
    {
        m_list.reset();
        m_read_text.clear();
    }

private:
    void DropIfReset()
    {
        if (m_list && m_readAfterResets != m_gate.Resets())
            Forget();
    }

    TItems ItemsOf(const IniFile &ini)
    {
        TItems items;
        for (const IniFile::Section &section : ini.sections()) {
            std::shared_ptr<Item> item = m_read(ini, section.name);
            m_read_text.insert(item.get(), SectionText(section));
            items.append(item);
        }
        return items;
    }

    QString TextOf(const Item &item) const
    {
        IniFile ini;
        m_write(ini, QStringLiteral("0"), item);
        return ini.sections().isEmpty() ? QString() : SectionText(ini.sections().first());
    }

    // Under the lock: reads the file again, puts the entries of memory in the places of the
    // entries they were read as, stores or deletes item there, and writes the result.
    bool Change(const std::shared_ptr<Item> &item, bool remove, QString *error);

    TMasterPassword &m_gate;
    TListFile (*m_file)();
    TReadItem m_read;
    TWriteItem m_write;
    std::unique_ptr<TItems> m_list;
    // The text each entry in memory had in the file when it was last read or written.
    QHash<const Item *, QString> m_read_text;
    QString m_problem;
    bool m_damaged = false;
    int m_readAfterResets = 0; // the gate's Resets() when m_list was read
};

// What the template's changes need from the file, without the template: the stored INI under
// the lock (0, or the code of LoadEncryptedIni; NoFile as 0 with no ini) and the write.
int ReadStoredIni(const TListFile &file, const QString &password, std::unique_ptr<IniFile> &ini);
bool WriteStoredIni(const TListFile &file, IniFile &ini, const QString &password, QString *error);
int RestoreStoredBackup(const TListFile &file, const QString &password, QString *error);
bool StoredBackupOpens(const TListFile &file, const QString &password);
QString StoredProblem(const TListFile &file, int code);

template <typename Item>
bool TProtectedList<Item>::Change(const std::shared_ptr<Item> &item, bool remove, QString *error)
{
    if (error)
        error->clear();
    if (!Get()) {
        if (error)
            *error = m_problem;
        return !m_problem.isEmpty(); // the password was given; the file is what cannot be used
    }
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    const TListFile file = m_file();
    QString why;
    TStorageLock lock;
    if (!lock.Locked()) {
        why = lock.Failure();
    } else {
        std::unique_ptr<IniFile> stored;
        const int code = ReadStoredIni(file, password, stored);
        if (code != 0) {
            why = StoredProblem(file, code);
        } else {
            // What the file holds now, each entry that memory holds as well taken from memory
            // (with the changes made to it there).
            TItems now, mine = *m_list;
            if (stored)
                for (const IniFile::Section &section : stored->sections()) {
                    std::shared_ptr<Item> entry = m_read(*stored, section.name);
                    const QString text = SectionText(section);
                    for (qsizetype i = 0; i < mine.size(); ++i)
                        if (mine[i] && m_read_text.value(mine[i].get()) == text) {
                            entry = mine[i];
                            mine[i].reset();
                            break;
                        }
                    now.append(entry);
                }
            if (!item) {
                for (const auto &entry : mine)
                    if (entry && !m_read_text.contains(entry.get()))
                        now.append(entry); // in memory only, never written yet
            } else if (remove) {
                now.removeAll(item);
            } else if (!now.contains(item)) {
                now.append(item);
            }
            IniFile ini;
            int n = 0;
            for (const auto &entry : now)
                m_write(ini, QString::number(n++), *entry);
            if (WriteStoredIni(file, ini, password, &why)) {
                *m_list = now;
                m_read_text.clear();
                for (const auto &entry : now)
                    m_read_text.insert(entry.get(), TextOf(*entry));
            } else if (why.isEmpty()) {
                why = QStringLiteral("The file cannot be written");
            }
        }
    }
    if (error)
        *error = why;
    return true;
}

template <typename Item> bool TProtectedList<Item>::RestoreFromBackup(QString *error)
{
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    TStorageLock lock;
    if (!lock.Locked()) {
        if (error)
            *error = lock.Failure();
        return false;
    }
    const int code = RestoreStoredBackup(m_file(), password, error);
    Forget();
    return code == 0;
}

template <typename Item> bool TProtectedList<Item>::BackupOpens()
{
    const QString password = m_gate.GetMasterPassword(false);
    return !password.isEmpty() && StoredBackupOpens(m_file(), password);
}

} // namespace qv
