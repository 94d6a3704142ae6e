#pragma once
// The secure notes and their encrypted file (base name "notes.vlt" in the data folder: one INI
// section per note, keys Changed, Title and Text).

#include "core/Protection/ProtectedList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

class TMasterPassword;

struct TNoteItem {
    QDateTime Changed;
    QString Title;
    QStringList Text; // one entry that may hold line breaks
};

class TNoteList {
public:
    using TItems = QList<std::shared_ptr<TNoteItem>>;

    static QString BaseName();
    // The time of a change as the file keeps it: the user's short date and long time (without the
    // time-zone name, so that it reads back), the time left out at exactly midnight.
    static QString ChangedText(const QDateTime &changed);
    // The reverse; a null date-time when the text is not such a time.
    static QDateTime ParseChanged(const QString &text);

    explicit TNoteList(TMasterPassword &gate);

    TItems *GetNoteList();
    bool SaveNoteList(QString *error = nullptr);
    bool StoreNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error = nullptr);
    bool DeleteNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error = nullptr);
    void Forget() { m_items.Forget(); }
    // Why the list could not be had although the password was given (the file cannot be read,
    // is damaged, holds another list, or does not open); empty otherwise.
    const QString &Problem() const { return m_items.Problem(); }
    bool Damaged() const { return m_items.Damaged(); }
    // The backup of a damaged file: whether it opens, and putting it back in the file's place.
    bool BackupOpens() { return m_items.BackupOpens(); }
    bool RestoreFromBackup(QString *error = nullptr) { return m_items.RestoreFromBackup(error); }

private:
    TProtectedList<TNoteItem> m_items;
};

TNoteList &NoteList();

} // namespace qv
