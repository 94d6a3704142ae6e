#include "core/Privacy/CriteriaFile.h"

#include "core/Common/LangText.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv {

// ---- the criteria list and its file -----------------------------------------------------------

namespace {

struct CriteriaState {
    bool loaded = false;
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

void Load(TCriteriaList &list)
{
    list.clear();
    const QString path = CriteriaFileName();
    if (!QFileInfo::exists(path))
        return;
    IniFile ini;
    if (!ini.load(path))
        return;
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
        Load(state.list);
        state.loaded = true;
    }
    return state.list;
}

TPrivacySearchItem *AddCriterion(std::unique_ptr<TPrivacySearchItem> item)
{
    TCriteriaList &list = GetCriteriaList();
    TPrivacySearchItem *stored = item.get();
    if (!stored)
        return nullptr;
    list.push_back(std::move(item));
    SaveCriteria();
    return stored;
}

void RemoveCriterion(const TPrivacySearchItem *item)
{
    TCriteriaList &list = GetCriteriaList();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.get() == item; });
    if (it != list.end())
        list.erase(it);
    SaveCriteria();
}

bool SaveCriteria()
{
    const TCriteriaList &list = GetCriteriaList();
    const QString path = CriteriaFileName();
    if (list.empty()) {
        if (!QFileInfo::exists(path))
            return true;
        return QFile::remove(path);
    }
    // The file is replaced in one step rather than deleted first, so a failed write keeps the
    // previous criteria.
    IniFile ini;
    int index = 0;
    for (const auto &item : list) {
        const QString section = QString::number(index++);
        ini.writeInteger(section, kKeyType, item->ItemType);
        ini.writeString(section, kKeyText, item->text());
        ini.writeString(section, kKeyDescription, item->description());
        ini.writeString(section, kKeyEnabled, item->Enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    IniFile::WriteOptions options;
    options.byteOrderMark = true;
    options.crlf = true;
    options.blankLineAfterSection = false;
    return ini.save(path, options);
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
    state.loaded = false;
}

} // namespace qv
