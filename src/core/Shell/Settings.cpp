/*
 * Reads and writes typed settings by root, key and name, through KeyStore and the full path that
 * RegFullKeyPath builds. A reader gives a default when the value is absent or of another kind;
 * ReadMaxFileSize alone takes two kinds, a dword or text. The web addresses are held in memory
 * instead: HomePageURL and SupportURL return what LoadWebAddresses last read, so a later change in
 * the store shows only after another load.
 */
#include "core/Shell/Settings.h"

#include "platform/KeyStore.h"

namespace qv {

namespace {

WebAddresses &LoadedAddresses()
{
    // Made on first use, so it does not depend on the order in which static objects of the program
    // are built.
    static WebAddresses addresses;
    return addresses;
}

std::optional<RegValue> Read(RegRoot root, const QString &key, const QString &name)
{
    return KeyStore::ReadValue(RegFullKeyPath(root, key), name);
}

} // namespace

QString SettingsKeyPath()
{
    return QStringLiteral("SOFTWARE\\Quorvane");
}

QString RegFullKeyPath(RegRoot root, const QString &key)
{
    QString rootName;
    switch (root) {
    case RegRoot::CurrentUser:
        rootName = QStringLiteral("HKEY_CURRENT_USER");
        break;
    }
    if (key.isEmpty())
        return rootName;
    return rootName + u'\\' + key;
}

qint32 RegReadInteger(RegRoot root, const QString &key, const QString &name)
{
    const std::optional<RegValue> v = Read(root, key, name);
    // A 0 may be stored or may mean that no dword is there. A caller that must tell them apart
    // asks RegValueExists first, as ReadFileTimeLimitSeconds does.
    if (!v || v->kind != RegValueKind::DWord)
        return 0;
    return static_cast<qint32>(v->dword);
}

bool RegReadBool(RegRoot root, const QString &key, const QString &name)
{
    const std::optional<RegValue> v = Read(root, key, name);
    return v && v->kind == RegValueKind::DWord && v->dword != 0;
}

qint64 ReadMaxFileSize()
{
    const std::optional<RegValue> v =
        Read(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("MaxFileSize"));
    if (!v)
        return 0;
    if (v->kind == RegValueKind::DWord)
        return qint64(v->dword);
    // The text form carries sizes too large for a dword. "5000000000" is read as that number,
    // while "-5", "abc" or a number beyond 64 bits gives 0.
    if (v->kind == RegValueKind::String) {
        bool ok = false;
        const qint64 n = v->text.trimmed().toLongLong(&ok);
        return ok && n > 0 ? n : 0;
    }
    return 0;
}

bool WriteMaxFileSize(qint64 bytes)
{
    const QString path = RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath());
    if (bytes <= 0)
        return KeyStore::WriteValue(path, QStringLiteral("MaxFileSize"), RegValue::DWord(0));
    // 4294967295 is the last size that fits a dword; 4294967296 is written as text.
    // ReadMaxFileSize must go on accepting both forms.
    if (bytes <= qint64(0xFFFFFFFFu))
        return KeyStore::WriteValue(path, QStringLiteral("MaxFileSize"), RegValue::DWord(quint32(bytes)));
    return KeyStore::WriteValue(path, QStringLiteral("MaxFileSize"), RegValue::String(QString::number(bytes)));
}

DateTime RegReadDateTime(RegRoot root, const QString &key, const QString &name)
{
    // Taken once and used for every failure: no value, another kind, or bytes that are no date.
    // The caller cannot tell this from a stored date.
    const DateTime now = DateTime::Now();
    const std::optional<RegValue> v = Read(root, key, name);
    if (!v || v->kind != RegValueKind::Binary)
        return now;
    return DateTime::FromBytes(v->bytes).value_or(now);
}

QString RegReadString(RegRoot root, const QString &key, const QString &name, const QString &fallback)
{
    const std::optional<RegValue> v = Read(root, key, name);
    if (!v || v->kind != RegValueKind::String)
        return fallback;
    return v->text;
}

bool RegWriteInteger(RegRoot root, const QString &key, const QString &name, qint32 value)
{
    // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF, and RegReadInteger turns it
    // back into -1.
    return KeyStore::WriteValue(RegFullKeyPath(root, key), name, RegValue::DWord(static_cast<quint32>(value)));
}

bool RegWriteBool(RegRoot root, const QString &key, const QString &name, bool value)
{
    return KeyStore::WriteValue(RegFullKeyPath(root, key), name, RegValue::DWord(value ? 1 : 0));
}

bool RegWriteDateTime(RegRoot root, const QString &key, const QString &name, DateTime value)
{
    return KeyStore::WriteValue(RegFullKeyPath(root, key), name, RegValue::Binary(value.ToBytes()));
}

QString SettingsWriteError()
{
    return KeyStore::LastWriteError();
}

bool RegKeyExists(RegRoot root, const QString &key)
{
    return KeyStore::KeyExists(RegFullKeyPath(root, key));
}

bool RegValueExists(RegRoot root, const QString &key, const QString &name)
{
    const QString path = RegFullKeyPath(root, key);
    if (!KeyStore::KeyExists(path)) {
        // Opening the key for full access creates it; the new key holds no value yet.
        KeyStore::CreateKey(path);
        return false;
    }
    return KeyStore::ReadValue(path, name).has_value();
}

WebAddresses ReadWebAddresses()
{
    WebAddresses out;
    const QString path = RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath());
    RegDocument doc;
    // One load serves both addresses, so they come from the same state of the store.
    KeyStore::Load(KeyStore::FilePath(), doc);
    // A value of another kind is passed over and leaves the field as WebAddresses initialised it.
    if (const RegValue *v = doc.Value(path, u"HomePageURL"); v && v->kind == RegValueKind::String)
        out.homePage = v->text;
    if (const RegValue *v = doc.Value(path, u"SupportURL"); v && v->kind == RegValueKind::String)
        out.support = v->text;
    return out;
}

void LoadWebAddresses()
{
    LoadedAddresses() = ReadWebAddresses();
}

QString HomePageURL()
{
    return LoadedAddresses().homePage;
}

QString SupportURL()
{
    return LoadedAddresses().support;
}

} // namespace qv
