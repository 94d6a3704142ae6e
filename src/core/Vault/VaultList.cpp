#include "core/Vault/VaultList.h"

#include "core/Common/LangText.h"
#include "core/Common/Shredder.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/SealedFormat.h"
#include "core/Protection/SecretFile.h"
#include "core/Protection/StorageLock.h"
#include "platform/FileNames.h"
#include "platform/SafeOpen.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace qv {

namespace {

constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(EncodeFileName(path).constData(), &st) == 0;
}
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString ListKindText()
{
    return ReadLangText("Password", "VaultListKind", "vault list");
}

// The sealed list's text: a line per entry, the plain file's mode in octal ("-" when not known),
// a space, the path.
QByteArray ListText(const QList<std::shared_ptr<TVaultItem>> &items)
{
    QString text;
    for (const auto &item : items)
        text += (item->Mode >= 0 ? QString::number(item->Mode, 8) : QStringLiteral("-")) + QLatin1Char(' ') +
                item->FileName + QStringLiteral("\r\n");
    return kUtf8Bom + text.toUtf8();
}

// An entry as it stands on disk now; nothing when neither the file nor its encrypted copy exists.
std::shared_ptr<TVaultItem> ItemOnDisk(const QString &path, int mode)
{
    if (path.isEmpty())
        return nullptr;
    if (Exists(path))
        return std::make_shared<TVaultItem>(TVaultItem{path, false, mode});
    if (Exists(path + QStringLiteral(".protected")))
        return std::make_shared<TVaultItem>(TVaultItem{path, true, mode});
    return nullptr;
}

// A device that compares what is written to it with a file, byte by byte: the check that an
// encrypted copy gives back exactly the plain file.
class TCompareDevice : public QIODevice {
public:
    explicit TCompareDevice(QIODevice &original) : m_original(original) { open(QIODevice::WriteOnly); }
    bool Same() const { return m_same; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Reports len as written even after a difference, so the decryption runs to its end and the
    // verdict is read from Same(). The loop allows for short reads. If 8 bytes arrive and the
    // original has only 5 left, done stops at 5 and the files count as different.
    qint64 writeData(const char *data, qint64 len) override
    {
        QByteArray expected(len, '\0');
        qint64 done = 0;
        while (done < len) {
            const qint64 got = m_original.read(expected.data() + done, len - done);
            if (got <= 0)
                break;
            done += got;
        }
        if (done != len || memcmp(expected.constData(), data, size_t(len)) != 0)
            m_same = false;
        return len;
    }

private:
    QIODevice &m_original;
    bool m_same = true;
};

// Whether F + ".protected" decrypts with the password to exactly the bytes of F.
bool DecryptsToTheSame(const QString &F, const QString &password)
{
    std::unique_ptr<QFile> plain = OpenRegularFileForReading(F);
    std::unique_ptr<QFile> sealed = OpenRegularFileForReading(F + QStringLiteral(".protected"));
    if (!plain || !sealed)
        return false;
    TCompareDevice compare(*plain);
    if (DecryptStreamTo(*sealed, compare, password, std::numeric_limits<qint64>::max()) != 0 || !compare.Same())
        return false;
    // The compare device only notices an original that is too short or differs; this read finds
    // one that is longer. A read error gives -1 and so counts as a difference too.
    char extra;
    return plain->read(&extra, 1) == 0; // nothing of the plain file left over
}

} // namespace

QString TVaultList::ListFileName()
{
    return UserDataFolder() + QStringLiteral("protected.ini");
}

int TVaultList::ReadStored(const QString &password, QList<std::shared_ptr<TVaultItem>> &items, const QString &file)
{
    items.clear();
    const QString path = file.isEmpty() ? ListFileName() : file;
    if (!QFileInfo::exists(path))
        return file.isEmpty() ? 0 : 1;
    QByteArray bytes;
    if (!ReadFileLimited(path, kMaxListFileBytes, bytes))
        return 1;
    if (IsSealed(bytes)) {
        QByteArray plain;
        if (const int code = IniCodeOfOpenResult(OpenBlock(bytes, password, plain, TSealKind::VaultList)))
            return code;
        QByteArrayView text = plain;
        if (text.startsWith(kUtf8Bom))
            text = text.sliced(kUtf8Bom.size());
        for (const QString &line : SplitLines(QString::fromUtf8(text))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            if (space <= 0)
                continue;
            bool known = false;
            const int mode = line.left(space).toInt(&known, 8);
            if (auto item = ItemOnDisk(line.mid(space + 1), known && mode >= 0 && mode <= 07777 ? mode : -1))
                items.append(item);
        }
        return 0;
    }
    if (IsSealedWithDamagedMagic(bytes, password))
        return kIniDamaged;
    // A plain list of earlier versions: one path a line.
    for (const QString &line : SplitLines(DecodeText(bytes)))
        if (auto item = ItemOnDisk(line.trimmed(), -1))
            items.append(item);
    return 0;
}

QList<std::shared_ptr<TVaultItem>> *TVaultList::GetVaultList(bool Reload)
{
    if (m_list && !Reload)
        return m_list.get();
    m_list.reset();
    m_problem.clear();
    m_damaged = false;
    auto list = std::make_unique<QList<std::shared_ptr<TVaultItem>>>();
    if (!QFileInfo::exists(ListFileName())) {
        m_list = std::move(list);
        return m_list.get();
    }
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return nullptr;
    const int code = ReadStored(password, *list);
    if (code != 0) {
        SetProblem(code);
        return nullptr;
    }
    m_list = std::move(list);
    return m_list.get();
}

bool TVaultList::ChangeStored(const std::function<void(QList<std::shared_ptr<TVaultItem>> &)> &change)
{
    m_problem.clear();
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    TStorageLock lock;
    if (!lock.Locked()) {
        m_problem = lock.Failure();
        return false;
    }
    QList<std::shared_ptr<TVaultItem>> items;
    const int code = ReadStored(password, items);
    if (code != 0) {
        SetProblem(code);
        return false;
    }
    // The items memory holds stay the same objects (the pages refer to them), with what the
    // file and the disk say now.
    if (m_list) {
        QList<std::shared_ptr<TVaultItem>> mine = *m_list;
        for (auto &item : items)
            for (auto &own : mine)
                if (own && own->FileName == item->FileName) {
                    own->IsProtected = item->IsProtected;
                    if (own->Mode < 0) // a mode memory knows is the newer one (it was just encrypted)
                        own->Mode = item->Mode;
                    item = own;
                    own.reset();
                    break;
                }
    }
    change(items);
    const QByteArray sealed = SealBlock(ListText(items), password, TSealKind::VaultList);
    QString why;
    if (sealed.isEmpty() || !WriteSecretFile(ListFileName(), sealed, true, &why)) {
        m_problem = why.isEmpty() ? QStringLiteral("The key cannot be made") : why;
        return false;
    }
    // As for the other lists: once the new file reads back as written, the backup holds the same.
    QByteArray back;
    if (!ReadFileLimited(ListFileName(), kMaxListFileBytes, back) || back != sealed ||
        !WriteSecretFile(ListFileName() + QStringLiteral(".backup"), sealed, true, &why))
        m_problem = why.isEmpty() ? QStringLiteral("%1 does not read back as it was written").arg(ListFileName()) : why;
    if (!m_list)
        m_list = std::make_unique<QList<std::shared_ptr<TVaultItem>>>();
    *m_list = items;
    return true;
}

void TVaultList::SetProblem(int code)
{
    m_problem = EncryptedIniProblem(code, ListFileName(), ListKindText());
    m_damaged = code == kIniDamaged;
}

bool TVaultList::BackupOpens()
{
    const QString password = m_gate.GetMasterPassword(false);
    QList<std::shared_ptr<TVaultItem>> items;
    return !password.isEmpty() && ReadStored(password, items, ListFileName() + QStringLiteral(".backup")) == 0;
}

bool TVaultList::RestoreFromBackup(QString *error)
{
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    TStorageLock lock;
    QByteArray bytes;
    QList<std::shared_ptr<TVaultItem>> items;
    QString why = lock.Failure();
    const QString backup = ListFileName() + QStringLiteral(".backup");
    const bool done = lock.Locked() && ReadStored(password, items, backup) == 0 &&
                      ReadFileLimited(backup, kMaxListFileBytes, bytes) &&
                      WriteSecretFile(ListFileName(), bytes, true, &why);
    if (!done && error)
        *error = why.isEmpty() ? QStringLiteral("the backup does not open") : why;
    m_list.reset();
    return done;
}

bool TVaultList::SaveVaultList()
{
    return ChangeStored([](QList<std::shared_ptr<TVaultItem>> &) {});
}

std::shared_ptr<TVaultItem> TVaultList::FindVaultItem(const QString &Path)
{
    if (!m_list)
        return nullptr;
    for (const auto &item : *m_list)
        if (item->FileName == Path)
            return item;
    return nullptr;
}

bool TVaultList::CanProtect(const QString &Path, QString &why)
{
    struct stat st;
    if (Exists(Path + QStringLiteral(".protected"))) {
        why = QStringLiteral("%1.protected exists already, and is never written over").arg(Path);
        return false;
    }
    if (!CanRemoveFile(Path, why))
        return false;
    if (::lstat(EncodeFileName(Path).constData(), &st) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (st.st_nlink > 1) {
        why =
            QStringLiteral("the file has %1 other names (hard links), which would still hold it in the clear")
                .arg(qulonglong(st.st_nlink - 1));
        return false;
    }
    return true;
}

bool TVaultList::ProtectVaultItem(TVaultItem &Item)
{
    m_problem.clear();
    const QString F = Item.FileName, sealed = F + QStringLiteral(".protected");
    QString why;
    if (!CanProtect(F, why)) {
        m_problem = why;
        return false;
    }
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    struct stat st;
    if (::lstat(EncodeFileName(F).constData(), &st) != 0)
        return false;
    // Written beside its place and linked in only where nothing is: never over another file.
    if (!EncryptFile(F, password) || !Exists(sealed))
        return false;
    if (!DecryptsToTheSame(F, password) || !QFile::remove(F)) {
        QFile::remove(sealed);
        return false;
    }
    Item.IsProtected = true;
    Item.Mode = int(st.st_mode & 07777);
    // A listed entry keeps its mode in the list, for the day it is decrypted.
    if (m_list &&
        std::any_of(m_list->cbegin(), m_list->cend(), [&](const auto &i) { return i.get() == &Item; }))
        SaveVaultList();
    return true;
}

bool TVaultList::UnprotectVaultItem(TVaultItem &Item)
{
    m_problem.clear();
    const QString F = Item.FileName, sealed = F + QStringLiteral(".protected");
    if (!Exists(sealed) || Exists(F))
        return false;
    QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    QString why;
    int code = DecryptFile(F, password, &why);
    while (code == 2) {
        password = m_gate.GetMasterPassword(true);
        if (password.isEmpty())
            return false;
        code = DecryptFile(F, password, &why);
    }
    if (code != 0) {
        m_problem = why; // "….protected: The file is damaged", say: nothing was written
        return false;
    }
    // Back with the mode it had in the clear (the decrypted file is made readable by its owner
    // only until then).
    if (Item.Mode >= 0)
        ::chmod(EncodeFileName(F).constData(), mode_t(Item.Mode));
    QFile::remove(sealed);
    Item.IsProtected = false;
    return true;
}

bool TVaultList::AddToVault(const QString &Path)
{
    m_problem.clear();
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    // The list must take the document before the plain file goes: a list that cannot be read is
    // said before anything is encrypted.
    {
        QList<std::shared_ptr<TVaultItem>> stored;
        const int code = ReadStored(password, stored);
        if (code != 0) {
            SetProblem(code);
            return false;
        }
    }
    auto item = std::make_shared<TVaultItem>(TVaultItem{Path, false, -1});
    if (!ProtectVaultItem(*item))
        return false;
    if (!m_list)
        GetVaultList(false);
    if (ChangeStored([&](QList<std::shared_ptr<TVaultItem>> &items) { items.append(item); }))
        return true;
    // Not listed, the document could not be reached: it is put back in the clear.
    const QString why = m_problem;
    UnprotectVaultItem(*item);
    m_problem = why;
    return false;
}

bool TVaultList::RemoveFromVault(const std::shared_ptr<TVaultItem> &Item, bool DecryptFirst)
{
    if (DecryptFirst && Item->IsProtected && !UnprotectVaultItem(*Item))
        return false;
    const QString path = Item->FileName;
    const bool saved = ChangeStored([&](QList<std::shared_ptr<TVaultItem>> &items) {
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i] == Item || items[i]->FileName == path) {
                items.removeAt(i);
                break;
            }
    });
    if (m_list)
        m_list->removeAll(Item);
    return saved;
}

TVaultList &VaultList()
{
    // Built on the first call and then kept; it holds the gate by reference.
    static TVaultList list(MasterPassword());
    return list;
}

} // namespace qv
