/*
 * Maps password entries to INI sections and back, works out which address of an entry can be
 * opened, and generates new passwords. Loading, saving, storing and deleting go through a
 * TProtectedList, which calls ListFile, ReadEntry and WriteEntry given to it at construction.
 * ReadEntry and WriteEntry must use the same keys, or a field is lost on the next load.
 */
#include "core/Passwords/PasswordList.h"

#include "core/Common/LangText.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"

#include <QUrl>

#include <sodium.h>

namespace qv {

namespace {

// A well-formed address with a scheme we know; the web and file-transfer ones need a host.
bool IsValidURL(const QString &text)
{
    // Strict mode reports a malformed address as invalid, where the default mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || text.contains(QLatin1Char(' ')))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return !url.host().isEmpty();
    // These two have no host as a rule, so none is asked for.
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

std::shared_ptr<TPasswordItem> ReadEntry(const IniFile &ini, const QString &section)
{
    auto item = std::make_shared<TPasswordItem>();
    item->Title = ini.readString(section, u"Title", QStringLiteral("Unknown"));
    item->Username = ini.readString(section, u"Username");
    item->Password = ini.readString(section, u"Password");
    item->URL = ini.readString(section, u"URL");
    item->Text = QStringList{UnescapeIniValue(ini.readString(section, u"Text"))};
    return item;
}

void WriteEntry(IniFile &ini, const QString &section, const TPasswordItem &item)
{
    ini.writeString(section, u"Title", item.Title);
    ini.writeString(section, u"Username", item.Username);
    ini.writeString(section, u"Password", item.Password);
    ini.writeString(section, u"URL", item.URL);
    // The note may hold line breaks, so it is escaped to fit one INI value; ReadEntry reverses
    // this.
    ini.writeString(section, u"Text", EscapeIniValue(JoinNote(item.Text)));
}

} // namespace

QString TPasswordItem::OpenableURL() const
{
    if (URL.isEmpty())
        return {};
    if (IsValidURL(URL))
        return URL;
    // An address that already has the scheme and still failed is malformed, and a second prefix
    // would not mend it.
    if (URL.toLower().contains(QLatin1String("http://")))
        return {};
    // "example.com:8080" fails the first check because "example.com" is taken for its scheme; with
    // the prefix it passes. The result is checked again, so "my bank" still gives an empty string.
    const QString withScheme = QStringLiteral("http://") + URL;
    return IsValidURL(withScheme) ? withScheme : QString();
}

QString TPasswordList::BaseName()
{
    return UserDataFolder() + QStringLiteral("passwords.vlt");
}

namespace {

TListFile ListFile()
{
    return TListFile{TPasswordList::BaseName(), TSealKind::PasswordList,
                     ReadLangText("Password", "PasswordListKind", "password list")};
}

} // namespace

TPasswordList::TPasswordList(TMasterPassword &gate) : m_items(gate, &ListFile, &ReadEntry, &WriteEntry) {}

TPasswordList::TItems *TPasswordList::GetPasswordList()
{
    return m_items.Get();
}

bool TPasswordList::SavePasswordList(QString *error)
{
    return m_items.Save(error);
}

bool TPasswordList::StorePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error)
{
    return m_items.Store(Item, error);
}

bool TPasswordList::DeletePasswordItem(const std::shared_ptr<TPasswordItem> &Item, QString *error)
{
    return m_items.Delete(Item, error);
}

QString GeneratePassword()
{
    static const char kHex[] = "0123456789ABCDEF";
    // A negative result means failure; 1 only says that the library was initialised before, so
    // repeated calls are fine. The caller gets an empty string on failure.
    if (sodium_init() < 0)
        return QString();
    QString out;
    for (int i = 0; i < 8; ++i) {
        QChar c = QLatin1Char(kHex[randombytes_uniform(16)]);
        // A draw of 0, 1 or 2 out of 0 to 4 lowers the letter: "A" becomes "a" on 2 and stays on
        // 3. Digits are unchanged either way, and the last character skips the draw.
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
