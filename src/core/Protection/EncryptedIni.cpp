#include "core/Protection/EncryptedIni.h"

#include "core/Common/LangText.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/IdeaCipher.h"
#include "core/Protection/SealedFormat.h"
#include "core/Protection/SecretFile.h"
#include "platform/TextCodec.h"

#include <QBuffer>
#include <QFileInfo>

#include <sodium.h>

namespace qv {

namespace {

constexpr qint64 kMaxIniFileBytes = 64 * 1024 * 1024;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Wipes a buffer of plain text when it goes.
struct TWiped {
    QByteArray bytes;
    ~TWiped()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

std::unique_ptr<IniFile> ParseIni(const QString &text)
{
    auto ini = std::make_unique<IniFile>();
    ini->parse(text);
    ini->eraseSection(QStringView(kSaveTestSection));
    return ini;
}

} // namespace

QString EscapeIniValue(const QString &value)
{
    QString s = value;
    s.replace(QLatin1Char('\n'), QLatin1String("#10#"));
    s.replace(QLatin1Char('\r'), QLatin1String("#13#"));
    s.replace(QLatin1Char('='), QLatin1String("#EQUAL#"));
    return s;
}

QString UnescapeIniValue(const QString &value)
{
    QString s = value;
    s.replace(QLatin1String("#10#"), QLatin1String("\n"));
    s.replace(QLatin1String("#13#"), QLatin1String("\r"));
    s.replace(QLatin1String("#EQUAL#"), QLatin1String("="));
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 32)
        --end;
    s.truncate(end);
    return s;
}

QString JoinNote(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

int IniCodeOfOpenResult(TOpenResult result)
{
    switch (result) {
    case TOpenResult::Opened:
        return 0;
    case TOpenResult::WrongPassword:
        return kIniKeyRefused;
    case TOpenResult::Damaged:
        return kIniDamaged;
    case TOpenResult::WrongKind:
        return kIniWrongKind;
    case TOpenResult::Failed:
        break;
    }
    return 1;
}

int OpenEncryptedIniBytes(QByteArrayView file, const QString &Password, std::unique_ptr<IniFile> &Ini,
                          TSealKind kind)
{
    Ini.reset();
    if (Password.isEmpty())
        return 1;
    // No version wrote an empty file: even an empty list holds the save-test section.
    if (file.isEmpty())
        return kIniDamaged;
    TWiped plain;
    if (IsSealed(file)) {
        if (const int code = IniCodeOfOpenResult(OpenBlock(file, Password, plain.bytes, kind)))
            return code;
    } else {
        // The IDEA format of earlier versions: no header, blocks enciphered one by one.
        QByteArray copy = file.toByteArray();
        QBuffer source(&copy), dest(&plain.bytes);
        source.open(QIODevice::ReadOnly);
        dest.open(QIODevice::WriteOnly);
        const bool ok = DecryptStream(dest, source, Password, copy.size());
        sodium_memzero(copy.data(), size_t(copy.size()));
        if (!ok)
            return 1;
        // Such a file was always written with a byte-order mark first: without it, the key
        // was not the file's, and the text is noise, not an empty list. A file of ours whose
        // magic alone was damaged comes here too, and is told by its key check.
        if (!plain.bytes.startsWith(kUtf8Bom))
            return IsSealedWithDamagedMagic(file, Password) ? kIniDamaged : 2;
    }
    QByteArrayView text = plain.bytes;
    if (text.startsWith(kUtf8Bom))
        text = text.sliced(kUtf8Bom.size());
    Ini = ParseIni(QString::fromUtf8(text));
    return 0;
}

int LoadEncryptedIni(const QString &B, const QString &Password, std::unique_ptr<IniFile> &Ini, TSealKind kind)
{
    Ini.reset();
    const QString current = B + QLatin1Char('2');
    if (QFileInfo::exists(current)) {
        if (Password.isEmpty())
            return 1;
        TWiped file;
        if (!ReadSecretFile(current, kMaxIniFileBytes, file.bytes))
            return 1;
        return OpenEncryptedIniBytes(file.bytes, Password, Ini, kind);
    }
    TWiped plain;
    const int code = LoadEncryptedFile(B, Password, plain.bytes, kMaxIniFileBytes);
    if (code != 0)
        return code;
    Ini = ParseIni(DecodeText(plain.bytes));
    return 0;
}

bool SaveEncryptedIni(IniFile &Ini, const QString &B, const QString &Password, QString *error, TSealKind kind)
{
    if (Password.isEmpty() || B.isEmpty())
        return false;
    Ini.writeString(QStringView(kSaveTestSection), u"Success", QStringLiteral("True"));
    IniWriteOptions options;
    options.byteOrderMark = true;
    options.crlf = true;
    options.blankLineAfterSection = true;
    TWiped plain{Ini.toBytes(options)};
    Ini.eraseSection(QStringView(kSaveTestSection));
    const QByteArray sealed = SealBlock(plain.bytes, Password, kind);
    if (sealed.isEmpty()) {
        if (error)
            *error = QStringLiteral("The key cannot be made");
        return false;
    }
    const QString current = B + QLatin1Char('2');
    // At every moment B + "2" holds the old content or the new one, whole.
    if (!WriteSecretFile(current, sealed, true, error))
        return false;
    // The backup follows only once the new file reads back as it was sealed: it then holds
    // the same, and nothing the change took out stays behind in it.
    QByteArray back;
    if (!ReadSecretFile(current, kMaxIniFileBytes, back, error) || back != sealed) {
        if (error && error->isEmpty())
            *error = QStringLiteral("%1 does not read back as it was written").arg(current);
        return false;
    }
    return WriteSecretFile(current + QStringLiteral(".backup"), sealed, true, error);
}

int RestoreEncryptedIniBackup(const QString &B, const QString &Password, TSealKind kind, QString *error)
{
    const QString current = B + QLatin1Char('2'), backup = current + QStringLiteral(".backup");
    TWiped bytes;
    if (!ReadSecretFile(backup, kMaxIniFileBytes, bytes.bytes, error))
        return 1;
    std::unique_ptr<IniFile> ini;
    const int code = OpenEncryptedIniBytes(bytes.bytes, Password, ini, kind);
    if (code != 0) {
        if (error)
            *error = EncryptedIniProblem(code, backup, QString());
        return code;
    }
    return WriteSecretFile(current, bytes.bytes, true, error) ? 0 : 1;
}

QString EncryptedIniProblem(int code, const QString &path, const QString &what)
{
    switch (code) {
    case 2:
    case kIniKeyRefused:
        return ReadLangText("Password", "NotOpened",
                            "The file %s does not open with the master password: it is damaged, or it was "
                            "written under another master password")
            .replace(QLatin1String("%s"), path);
    case kIniDamaged:
        return ReadLangText("Password", "Damaged", "The file %s is damaged")
            .replace(QLatin1String("%s"), path);
    case kIniWrongKind:
        return ReadLangText("Password", "WrongKind", "The file %s is not a %k")
            .replace(QLatin1String("%s"), path)
            .replace(QLatin1String("%k"), what);
    default:
        return ReadLangText("Password", "Unreadable", "The file %s cannot be read")
            .replace(QLatin1String("%s"), path);
    }
}

} // namespace qv
