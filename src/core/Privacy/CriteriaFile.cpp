#include "core/Privacy/CriteriaFile.h"

#include "core/Common/LangText.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv {

// ---- the criteria list and its file -----------------------------------------------------------

namespace {

struct CriteriaState {
    bool loaded = false;
    QString loadError; // the file is there but could not be read: never written over
    TCriteriaList list;
};

CriteriaState &State()
{
    static CriteriaState state;
    return state;
}

const QString kKeyType = QStringLiteral("Type");
const QString kKeyText = QStringLiteral("Text");
const QString kKeyDescription = QStringLiteral("Description");
const QString kKeyEnabled = QStringLiteral("Enabled");

// A section name counts when it reads as an integer other than -1 (decimal with an optional
// sign, or hexadecimal with "$" or "0x", as integers are read everywhere in our INI files).
// Text that is no number reads as -1 too.
bool IsCriterionSection(const QString &name)
{
    IniFile probe;
    probe.writeString(u"s", u"n", name);
    return probe.readInteger(u"s", u"n", -1) != -1;
}

void Load(TCriteriaList &list, QString &error)
{
    list.clear();
    error.clear();
    const QString path = CriteriaFileName();
    if (!QFileInfo::exists(path))
        return;
    IniFile ini;
    if (!ini.load(path)) {
        QFile probe(path);
        error = probe.open(QIODevice::ReadOnly) ? QStringLiteral("cannot read %1").arg(path)
                                                 : QStringLiteral("cannot read %1: %2").arg(path, probe.errorString());
        return;
    }
    for (const IniFile::Section &section : ini.sections()) {
        if (!IsCriterionSection(section.name))
            continue;
        auto item = std::make_unique<TPrivacySearchItem>();
        item->ItemType =
            static_cast<TPrivacySearchItemType>(ini.readInteger(section.name, kKeyType, 0) & 0xFF);
        item->setText(ini.readString(section.name, kKeyText));
        item->setDescription(ini.readString(section.name, kKeyDescription));
        item->Enabled = ini.readInteger(section.name, kKeyEnabled, 1) != 0;
        if (!item->text().isEmpty())
            list.push_back(std::move(item));
    }
}

} // namespace

QString CriteriaFileName()
{
    return UserDataFolder() + QLatin1String("criterias.ini");
}

TCriteriaList &GetCriteriaList()
{
    CriteriaState &state = State();
    if (!state.loaded) {
        Load(state.list, state.loadError);
        state.loaded = true;
    }
    return state.list;
}

QString CriteriaLoadError()
{
    GetCriteriaList();
    return State().loadError;
}

QString WithoutControlCharacters(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

TPrivacySearchItem *AddCriterion(std::unique_ptr<TPrivacySearchItem> item, QString *error)
{
    TCriteriaList &list = GetCriteriaList();
    TPrivacySearchItem *stored = item.get();
    if (!stored)
        return nullptr;
    list.push_back(std::move(item));
    if (SaveCriteria(error))
        return stored;
    // Not in the file, so not in the list either.
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.get() == stored; });
    if (it != list.end())
        list.erase(it);
    return nullptr;
}

bool RemoveCriterion(const TPrivacySearchItem *item, QString *error)
{
    TCriteriaList &list = GetCriteriaList();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.get() == item; });
    std::unique_ptr<TPrivacySearchItem> taken;
    std::ptrdiff_t position = 0;
    if (it != list.end()) {
        position = it - list.begin();
        taken = std::move(*it);
        list.erase(it);
    }
    if (SaveCriteria(error))
        return true; // taken goes now
    // Still in the file, so back in the list at its place.
    if (taken)
        list.insert(list.begin() + position, std::move(taken));
    return false;
}

namespace {

bool SaveLocked(QString *error)
{
    const TCriteriaList &list = GetCriteriaList();
    const QString path = CriteriaFileName();
    if (!State().loadError.isEmpty()) {
        // What could not be read is not replaced by what little is known of it.
        if (error)
            *error = State().loadError;
        return false;
    }
    if (list.empty()) {
        if (!QFileInfo::exists(path))
            return true;
        QFile file(path);
        if (file.remove())
            return true;
        if (error)
            *error = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
        return false;
    }
    // The file is replaced in one step rather than deleted first, so a failed write keeps the
    // previous criteria.
    IniFile ini;
    int index = 0;
    for (const auto &item : list) {
        const QString section = QString::number(index++);
        ini.writeInteger(section, kKeyType, item->ItemType);
        // A line break in a value would start a line of its own in the file: a criterion that
        // was never added.
        ini.writeString(section, kKeyText, WithoutControlCharacters(item->text()));
        ini.writeString(section, kKeyDescription, WithoutControlCharacters(item->description()));
        ini.writeString(section, kKeyEnabled, item->Enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    IniFile::WriteOptions options;
    options.byteOrderMark = true;
    options.crlf = true;
    options.blankLineAfterSection = false;
    QString reason;
    if (ini.save(path, options, &reason))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return false;
}

} // namespace

bool SaveCriteria(QString *error)
{
    FileLock lock(CriteriaFileName());
    if (!lock.locked()) {
        if (error)
            *error = QStringLiteral("cannot lock %1: %2").arg(CriteriaFileName(), lock.failure());
        return false;
    }
    return SaveLocked(error);
}

bool UpdateCriteria(const std::function<bool(TCriteriaList &)> &change, QString *error)
{
    FileLock lock(CriteriaFileName());
    if (!lock.locked()) {
        if (error)
            *error = QStringLiteral("cannot lock %1: %2").arg(CriteriaFileName(), lock.failure());
        return false;
    }
    // What another program saved meanwhile is read first, so that nothing it wrote is lost.
    ForgetCriteriaList();
    GetCriteriaList();
    if (!State().loadError.isEmpty()) {
        if (error)
            *error = State().loadError;
        return false;
    }
    if (!change(State().list))
        return false;
    return SaveLocked(error);
}

TSearchItems BuildSearchItems()
{
    TSearchItems items;
    for (const auto &record : GetCriteriaList()) {
        if (!record->Enabled)
            continue;
        TPrivacySearchItem copy;
        copy.ItemType = record->ItemType;
        copy.Text = record->Text;
        items.append(copy);
    }
    return items;
}

void ForgetCriteriaList()
{
    CriteriaState &state = State();
    state.list.clear();
    state.loadError.clear();
    state.loaded = false;
}

bool HoldsCriterion(const TCriteriaList &list, TPrivacySearchItemType type, const QString &text,
                    const TPrivacySearchItem *except)
{
    for (const auto &other : list)
        if (other.get() != except && other->ItemType == type && other->text() == text)
            return true;
    return false;
}

} // namespace qv
