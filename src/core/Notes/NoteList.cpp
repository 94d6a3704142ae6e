/*
 * Turns secure notes into INI sections and back, and hands loading, saving, storing and deleting
 * to a TProtectedList. That list is given ListFile, ReadNote and WriteNote as callbacks, so the
 * code here settles only the file's name and layout. Change times are stored as text in the user's
 * locale, which makes ChangedText and ParseChanged a pair: a change to one format needs the same
 * change in the other.
 */
#include "core/Notes/NoteList.h"

#include "core/Common/LangText.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"

#include <QLocale>
#include <QRegularExpression>

namespace qv {

namespace {

QString TimeFormat()
{
    // The long time format without its time-zone name, which does not read back.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Takes the spaces around the zone letters too: "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return format.trimmed();
}

std::shared_ptr<TNoteItem> ReadNote(const IniFile &ini, const QString &section)
{
    auto note = std::make_shared<TNoteItem>();
    note->Changed = TNoteList::ParseChanged(ini.readString(section, u"Changed"));
    // A time that does not parse, such as one written under another locale, becomes the present,
    // so a loaded note has a valid date and the next save writes that one.
    if (!note->Changed.isValid())
        note->Changed = QDateTime::currentDateTime();
    note->Title = ini.readString(section, u"Title", QStringLiteral("Unknown"));
    note->Text = QStringList{UnescapeIniValue(ini.readString(section, u"Text"))};
    return note;
}

void WriteNote(IniFile &ini, const QString &section, const TNoteItem &note)
{
    ini.writeString(section, u"Changed", TNoteList::ChangedText(note.Changed));
    ini.writeString(section, u"Title", note.Title);
    // Escaped because a note may hold line breaks, while an INI value is one line; ReadNote undoes
    // it.
    ini.writeString(section, u"Text", EscapeIniValue(JoinNote(note.Text)));
}

} // namespace

QString TNoteList::BaseName()
{
    return UserDataFolder() + QStringLiteral("notes.vlt");
}

QString TNoteList::ChangedText(const QDateTime &changed)
{
    const QLocale locale;
    QString text = locale.toString(changed.date(), QLocale::ShortFormat);
    if (changed.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(changed.time(), TimeFormat());
    return text;
}

// Tries date with time first, then the date alone, which stands for midnight. With the short
// format dd.MM.yy, "05.03.24" fails the first attempt, is read as 5 March 1924 at 0:00, and ends
// as 2024.
QDateTime TNoteList::ParseChanged(const QString &text)
{
    const QLocale locale;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    QDateTime parsed = locale.toDateTime(text.trimmed(), dateFormat + QLatin1Char(' ') + TimeFormat());
    if (!parsed.isValid()) {
        const QDate date = locale.toDate(text.trimmed(), dateFormat);
        if (date.isValid())
            parsed = QDateTime(date, QTime(0, 0));
    }
    // Two-digit years read as 1900s; the notes are of this century.
    if (parsed.isValid() && parsed.date().year() < 1950 && !dateFormat.contains(QLatin1String("yyyy")))
        parsed = parsed.addYears(100);
    return parsed;
}

namespace {

// Passed as a function, so the path and the translated name are looked up at each call.
TListFile ListFile()
{
    return TListFile{TNoteList::BaseName(), TSealKind::NoteList,
                     ReadLangText("Password", "NoteListKind", "note list")};
}

} // namespace

TNoteList::TNoteList(TMasterPassword &gate) : m_items(gate, &ListFile, &ReadNote, &WriteNote) {}

TNoteList::TItems *TNoteList::GetNoteList()
{
    return m_items.Get();
}

bool TNoteList::SaveNoteList(QString *error)
{
    return m_items.Save(error);
}

bool TNoteList::StoreNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error)
{
    return m_items.Store(Item, error);
}

bool TNoteList::DeleteNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error)
{
    return m_items.Delete(Item, error);
}

TNoteList &NoteList()
{
    // Built on the first call, over the process's own gate.
    static TNoteList list(MasterPassword());
    return list;
}

} // namespace qv
