#pragma once
// How the password manager and the secure notes load and save their encrypted INI file: no file
// means an empty list without a question; a password that does not open the file is asked for
// again until it does, the file fails, or the user cancels.

#include "core/Protection/MasterPassword.h"
#include "platform/IniFile.h"

#include <QList>
#include <QString>

#include <memory>

namespace qv {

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

// The entries of one such file, one INI section each (named 0, 1, 2, ... when written): read on
// first use, written whole after every change. Entries read before a reset of the master password
// (which deletes the file) are dropped, never shown or written back under the new password. The
// owner names the file (its base name B, asked at each use: the data folder may change) and says
// how one entry is read and written.
template <typename Item> class TProtectedList {
public:
    using TItems = QList<std::shared_ptr<Item>>;
    using TReadItem = std::shared_ptr<Item> (*)(const IniFile &ini, const QString &section);
    using TWriteItem = void (*)(IniFile &ini, const QString &section, const Item &item);

    TProtectedList(TMasterPassword &gate, QString (*base)(), TReadItem read, TWriteItem write)
        : m_gate(gate), m_base(base), m_read(read), m_write(write)
    {
    }

    // The entries, loaded on first use; nullptr when the user cancelled the master password.
    TItems *Get()
    {
        DropIfReset();
        if (m_list)
            return m_list.get();
        std::unique_ptr<IniFile> ini;
        const TListLoad load = LoadProtectedIni(m_gate, m_base(), ini);
        if (load == TListLoad::Cancelled)
            return nullptr;
        m_list = std::make_unique<TItems>();
        m_readAfterResets = m_gate.Resets(); // a reset asked for while loading came before the reading
        if (load != TListLoad::Loaded)
            return m_list.get();
        for (const IniFile::Section &section : ini->sections())
            m_list->append(m_read(*ini, section.name));
        return m_list.get();
    }

    // Writes every entry; false only when the master password was refused (error tells whether
    // the file could be written).
    bool Save(QString *error)
    {
        DropIfReset();
        IniFile ini;
        if (m_list) {
            int n = 0;
            for (const auto &item : *m_list)
                m_write(ini, QString::number(n++), *item);
        }
        return SaveProtectedIni(m_gate, ini, m_base(), error);
    }

    // Appends the item unless it is listed already, then saves.
    bool Store(const std::shared_ptr<Item> &item, QString *error)
    {
        if (!Get())
            return false;
        if (!m_list->contains(item))
            m_list->append(item);
        return Save(error);
    }

    bool Delete(const std::shared_ptr<Item> &item, QString *error)
    {
        if (!Get())
            return false;
        m_list->removeAll(item);
        return Save(error);
    }

    // Forgets the loaded entries: the next use reads the file again.
    void Forget() { m_list.reset(); }

private:
    void DropIfReset()
    {
        if (m_list && m_readAfterResets != m_gate.Resets())
            m_list.reset();
    }

    TMasterPassword &m_gate;
    QString (*m_base)();
    TReadItem m_read;
    TWriteItem m_write;
    std::unique_ptr<TItems> m_list;
    int m_readAfterResets = 0; // the gate's Resets() when m_list was read
};

} // namespace qv
