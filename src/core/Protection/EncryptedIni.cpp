#include "core/Protection/EncryptedIni.h"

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

int OpenEncryptedIniBytes(QByteArrayView file, const QString &Password, std::unique_ptr<IniFile> &Ini)
{
    Ini.reset();
    if (Password.isEmpty())
        return 1;
    TWiped plain;
    if (IsSealed(file)) {
        const TOpenResult opened = OpenBlock(file, Password, plain.bytes);
        if (opened != TOpenResult::Opened)
            return int(opened);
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
        // was not the file's, and the text is noise, not an empty list.
        if (!plain.bytes.startsWith(kUtf8Bom))
            return 2;
    }
    QByteArrayView text = plain.bytes;
    if (text.startsWith(kUtf8Bom))
        text = text.sliced(kUtf8Bom.size());
    Ini = ParseIni(QString::fromUtf8(text));
    return 0;
}

int LoadEncryptedIni(const QString &B, const QString &Password, std::unique_ptr<IniFile> &Ini)
{
    Ini.reset();
    const QString current = B + QLatin1Char('2');
    if (QFileInfo::exists(current)) {
        if (Password.isEmpty())
            return 1;
        TWiped file;
        if (!ReadSecretFile(current, kMaxIniFileBytes, file.bytes))
            return 1;
        return OpenEncryptedIniBytes(file.bytes, Password, Ini);
    }
    TWiped plain;
    const int code = LoadEncryptedFile(B, Password, plain.bytes, kMaxIniFileBytes);
    if (code != 0)
        return code;
    Ini = ParseIni(DecodeText(plain.bytes));
    return 0;
}

bool SaveEncryptedIni(IniFile &Ini, const QString &B, const QString &Password, QString *error)
{
    if (Password.isEmpty() || B.isEmpty())
        return false;
    Ini.writeString(QStringView(kSaveTestSection), u"Success", QStringLiteral("True"));
    IniWriteOptions options;
    options.byteOrderMark = true;
    options.crlf = true;
    options.blankLineAfterSection = true;
    TWiped plain{Ini.toBytes(options)};
    const QByteArray sealed = SealBlock(plain.bytes, Password);
    if (sealed.isEmpty()) {
        if (error)
            *error = QStringLiteral("The key cannot be made");
        return false;
    }
    const QString current = B + QLatin1Char('2');
    // The backup first, itself written aside and renamed: at every moment B + "2" holds the
    // old content or the new one, and B + "2.backup" the old one once the save succeeded.
    if (QFileInfo::exists(current)) {
        QByteArray old;
        if (!ReadSecretFile(current, kMaxIniFileBytes, old) ||
            !WriteSecretFile(current + QStringLiteral(".backup"), old, true, error))
            return false;
    }
    return WriteSecretFile(current, sealed, true, error);
}

} // namespace qv
