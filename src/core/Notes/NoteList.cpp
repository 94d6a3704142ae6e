#include "core/Notes/NoteList.h"

#include "core/Common/LangText.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/ProtectedList.h"

#include <QLocale>
#include <QRegularExpression>

namespace qv {

namespace {

QString TimeFormat()
{
    // The long time format without its time-zone name, which does not read back.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return format.trimmed();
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

TNoteList::TItems *TNoteList::GetNoteList()
{
    if (m_list)
        return m_list.get();
    std::unique_ptr<IniFile> ini;
    const TListLoad load = LoadProtectedIni(m_gate, BaseName(), ini);
    if (load == TListLoad::Cancelled)
        return nullptr;
    m_list = std::make_unique<TItems>();
    if (load != TListLoad::Loaded)
        return m_list.get();
    for (const IniFile::Section &section : ini->sections()) {
        auto note = std::make_shared<TNoteItem>();
        note->Changed = ParseChanged(ini->readString(section.name, u"Changed"));
        if (!note->Changed.isValid())
            note->Changed = QDateTime::currentDateTime();
        note->Title = ini->readString(section.name, u"Title", QStringLiteral("Unknown"));
        note->Text = QStringList{UnescapeIniValue(ini->readString(section.name, u"Text"))};
        m_list->append(note);
    }
    return m_list.get();
}

bool TNoteList::SaveNoteList(QString *error)
{
    IniFile ini;
    if (m_list) {
        int n = 0;
        for (const auto &note : *m_list) {
            const QString section = QString::number(n++);
            ini.writeString(section, u"Changed", ChangedText(note->Changed));
            ini.writeString(section, u"Title", note->Title);
            ini.writeString(section, u"Text", EscapeIniValue(JoinNote(note->Text)));
        }
    }
    return SaveProtectedIni(m_gate, ini, BaseName(), error);
}

bool TNoteList::StoreNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error)
{
    if (!GetNoteList())
        return false;
    if (!m_list->contains(Item))
        m_list->append(Item);
    return SaveNoteList(error);
}

bool TNoteList::DeleteNoteItem(const std::shared_ptr<TNoteItem> &Item, QString *error)
{
    if (!GetNoteList())
        return false;
    m_list->removeAll(Item);
    return SaveNoteList(error);
}

TNoteList &NoteList()
{
    static TNoteList list(MasterPassword());
    return list;
}

} // namespace qv
