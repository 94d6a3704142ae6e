/*
 * Moves documents between their plain file and a ".protected" copy beside it, and keeps the list
 * of them. Whether an item is protected is never written down: GetVaultList works it out from
 * which file exists, and the protect and unprotect methods update the flag in memory once the
 * files have changed. Both methods take the password from m_gate and report failure by returning
 * false with the flag untouched. AddToVault and RemoveFromVault combine these steps with a rewrite
 * of the whole list file.
 */
#include "core/Vault/VaultList.h"

#include "core/Common/LangText.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/SecretFile.h"
#include "platform/FileNames.h"
#include "platform/SafeOpen.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace qv {

namespace {

constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any lstat error
// counts as absent.
bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(EncodeFileName(path).constData(), &st) == 0;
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

// The returned list belongs to this object, and a reload destroys it, so callers should not keep
// the pointer; the items are shared and can outlive it.
QList<std::shared_ptr<TVaultItem>> *TVaultList::GetVaultList(bool Reload)
{
    if (m_list && !Reload)
        return m_list.get();
    // Dropped before the password is asked for, so a cancelled reload leaves no list loaded and
    // the next call starts afresh.
    m_list.reset();
    auto list = std::make_unique<QList<std::shared_ptr<TVaultItem>>>();
    if (!QFileInfo::exists(ListFileName())) {
        m_list = std::move(list);
        return m_list.get();
    }
    // The password only guards access here: its value is not used to read the list file, which is
    // plain text.
    if (m_gate.GetMasterPassword(false).isEmpty())
        return nullptr;
    QByteArray bytes;
    ReadFileLimited(ListFileName(), kMaxListFileBytes, bytes);
    for (const QString &line : SplitLines(DecodeText(bytes))) {
        const QString path = line.trimmed();
        if (path.isEmpty())
            continue;
        // The plain file is looked for first, so a document with both files counts as unprotected.
        // A path with neither is left out, and the next save drops it from the file.
        if (Exists(path))
            list->append(std::make_shared<TVaultItem>(TVaultItem{path, false}));
        else if (Exists(path + QStringLiteral(".protected")))
            list->append(std::make_shared<TVaultItem>(TVaultItem{path, true}));
    }
    m_list = std::move(list);
    return m_list.get();
}

// The text comes from m_list alone; with none loaded only the byte-order mark is written, so the
// list has to be loaded first.
bool TVaultList::SaveVaultList()
{
    QString text;
    if (m_list)
        for (const auto &item : *m_list)
            text += item->FileName + QStringLiteral("\r\n");
    return WriteSecretFile(ListFileName(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), true);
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

bool TVaultList::ProtectVaultItem(TVaultItem &Item)
{
    const QString F = Item.FileName, sealed = F + QStringLiteral(".protected");
    if (Exists(sealed) && !QFile::remove(sealed))
        return false;
    const QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    if (!EncryptFile(F, password) || !Exists(sealed))
        return false;
    // The order of the tests matters: the plain file is removed only once the comparison has
    // succeeded. If either step fails the encrypted copy goes, leaving the document as its plain
    // file.
    if (!DecryptsToTheSame(F, password) || !QFile::remove(F)) {
        QFile::remove(sealed);
        return false;
    }
    Item.IsProtected = true;
    return true;
}

bool TVaultList::UnprotectVaultItem(TVaultItem &Item)
{
    const QString F = Item.FileName, sealed = F + QStringLiteral(".protected");
    // An existing plain file stops the work here, so decryption cannot write over it.
    if (!Exists(sealed) || Exists(F))
        return false;
    QString password = m_gate.GetMasterPassword(false);
    if (password.isEmpty())
        return false;
    int code = DecryptFile(F, password);
    // Only code 2 leads to another question, with true passed to the gate; any other non-zero code
    // gives up at once.
    while (code == 2) {
        password = m_gate.GetMasterPassword(true);
        if (password.isEmpty())
            return false;
        code = DecryptFile(F, password);
    }
    if (code != 0)
        return false;
    // The result is not needed for the state: should the encrypted copy remain, GetVaultList still
    // finds the plain file first.
    QFile::remove(sealed);
    Item.IsProtected = false;
    return true;
}

bool TVaultList::AddToVault(const QString &Path)
{
    auto item = std::make_shared<TVaultItem>(TVaultItem{Path, false});
    if (!ProtectVaultItem(*item))
        return false;
    // The password was given for the protection, so the list can be read; were it not, the
    // list file would be left alone rather than written without its other entries.
    if (auto *list = GetVaultList(false)) {
        list->append(item);
        SaveVaultList();
    }
    return true;
}

bool TVaultList::RemoveFromVault(const std::shared_ptr<TVaultItem> &Item, bool DecryptFirst)
{
    if (DecryptFirst && Item->IsProtected && !UnprotectVaultItem(*Item))
        return false;
    // removeAll compares the shared pointers, not the paths, so Item must be the very object held
    // in the list, such as one from FindVaultItem.
    if (m_list)
        m_list->removeAll(Item);
    SaveVaultList();
    return true;
}

TVaultList &VaultList()
{
    // Built on the first call and then kept; it holds the gate by reference.
    static TVaultList list(MasterPassword());
    return list;
}

} // namespace qv
