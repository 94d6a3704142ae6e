#include "core/Passwords/PasswordList.h"

#include "core/Common/LangText.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/ProtectedList.h"

#include <QUrl>

#include <sodium.h>

namespace qv {

namespace {

// A well-formed address with a scheme we know; the web and file-transfer ones need a host.
bool IsValidURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || text.contains(QLatin1Char(' ')))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

} // namespace

bool TPasswordItem::IsURLValid()
{
    if (URL.isEmpty())
        return false;
    if (IsValidURL(URL))
        return true;
    if (URL.toLower().contains(QLatin1String("http://")))
        return false;
    if (!IsValidURL(QStringLiteral("http://") + URL))
        return false;
    URL = QStringLiteral("http://") + URL;
    return true;
}

QString TPasswordList::BaseName()
{
    return UserDataFolder() + QStringLiteral("passwords.vlt");
}

TPasswordList::TItems *TPasswordList::GetPasswordList()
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
        auto item = std::make_shared<TPasswordItem>();
        item->Title = ini->readString(section.name, u"Title", QStringLiteral("Unknown"));
        item->Username = ini->readString(section.name, u"Username");
        item->Password = ini->readString(section.name, u"Password");
        item->URL = ini->readString(section.name, u"URL");
        item->Text = QStringList{UnescapeIniValue(ini->readString(section.name, u"Text"))};
        m_list->append(item);
    }
    return m_list.get();
}

bool TPasswordList::SavePasswordList(QString *error)
{
    IniFile ini;
    if (m_list) {
        int n = 0;
        for (const auto &item : *m_list) {
            const QString section = QString::number(n++);
            ini.writeString(section, u"Title", item->Title);
            ini.writeString(section, u"Username", item->Username);
            ini.writeString(section, u"Password", item->Password);
            ini.writeString(section, u"URL", item->URL);
            ini.writeString(section, u"Text", EscapeIniValue(JoinNote(item->Text)));
        }
    }
    return SaveProtectedIni(m_gate, ini, BaseName(), error);
}

bool TPasswordList::StorePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error)
{
    if (!GetPasswordList())
        return false;
    if (!m_list->contains(Item))
        m_list->append(Item);
    return SavePasswordList(error);
}

bool TPasswordList::DeletePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error)
{
    if (!GetPasswordList())
        return false;
    m_list->removeAll(Item);
    return SavePasswordList(error);
}

QString GeneratePassword()
{
    static const char kHex[] = "0123456789ABCDEF";
    if (sodium_init() < 0)
        return QString();
    QString out;
    for (int i = 0; i < 8; ++i) {
        QChar c = QLatin1Char(kHex[randombytes_uniform(16)]);
        if (i < 7 && randombytes_uniform(5) < 3)
            c = c.toLower();
        out += c;
    }
    return out;
}

TPasswordList &PasswordList()
{
    static TPasswordList list(MasterPassword());
    return list;
}

} // namespace qv
