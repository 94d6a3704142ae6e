/*
 * Exercises the master password gate and the stores that depend on it (vault, password list,
 * notes) against real files in a temporary folder. The fixture points the data folder there and
 * hands the gate scripted prompts, so a test queues answers, calls the gate or a list, then checks
 * the result, the prompt log and the files on disk. A second gate or list object stands for a
 * later run or another program: it shares the files but not what the first one remembers. A
 * question without a queued answer counts as cancelled, so it ends the call instead of blocking
 * it.
 */
#include "core/Common/LangText.h"
#include "core/Notes/NoteList.h"
#include "core/Passwords/PasswordList.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/IdeaCipher.h"
#include "core/Protection/KeyDerivation.h"
#include "core/Protection/MasterPassword.h"
#include "core/Protection/SealedFormat.h"
#include "core/Protection/StorageLock.h"
#include "core/Vault/VaultList.h"
#include "platform/FileLock.h"
#include "platform/CodePage.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// The dialogs, scripted: each question takes the next answer of its queue and is recorded.
class ScriptedPrompts : public IMasterPasswordPrompts {
public:
    std::deque<std::pair<TEntry, QString>> entries;
    std::deque<QString> created, resets;
    std::deque<bool> confirms;
    QStringList log; // every question and message, in order

    TEntry AskPassword(QString &password) override
    {
        // Logged before the queue is looked at, so a cancelled question shows up in the log too.
        // On cancellation the caller's password variable is left untouched.
        log << "ask";
        if (entries.empty())
            return TEntry::Cancelled;
        auto [answer, text] = entries.front();
        entries.pop_front();
        password = text;
        return answer;
    }
    QString AskNewPassword() override { return Pop(created, "create"); }
    QString AskResetPassword() override { return Pop(resets, "reset"); }
    bool ConfirmReset() override
    {
        // With nothing queued the confirmation is declined, so a reset has to be scripted on
        // purpose.
        log << "confirm";
        if (confirms.empty())
            return false;
        const bool yes = confirms.front();
        confirms.pop_front();
        return yes;
    }
    void ShowMessage(const QString &text) override { log << "msg:" + text; }

    void Enter(const QString &p) { entries.push_back({TEntry::Entered, p}); }

private:
    // Serves both questions that return text. An empty queue gives a null string, which compares
    // equal to "" and which the gate takes as a cancelled question.
    QString Pop(std::deque<QString> &q, const char *what)
    {
        log << what;
        if (q.empty())
            return QString();
        const QString s = q.front();
        q.pop_front();
        return s;
    }
};

class SecureStorage : public testing::Test {
protected:
    void SetUp() override { SetUserDataFolder(dir.path() + "/"); }
    QString Data(const QString &name) const { return dir.filePath(name); }
    // Reads settings.ini afresh on each call, so a test sees what was really written and not what
    // a gate still holds in memory.
    QString StoredHash() const
    {
        IniFile ini;
        ini.load(Data("settings.ini"));
        return ini.readString(u"General", u"Hash");
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The parameters are in force before the gate exists, and the prompts outlive the
    // gate, which keeps a pointer to them. All of them are built before SetUp names the data
    // folder.
    TScopedKdfParams cheap{TKdfParams{1, 8}};
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TMasterPassword gate{&prompts};
};

// ---- the gate ----------------------------------------------------------------------------------

TEST_F(SecureStorage, CreatesAPasswordWhenThereIsNone)
{
    prompts.created.push_back("fish");
    EXPECT_EQ(gate.GetMasterPassword(false), "fish");
    EXPECT_EQ(prompts.log, QStringList({"create", "msg:" + TMasterPassword::CreatedText()}));
    EXPECT_TRUE(StoredHash().startsWith("$argon2id$"));
    EXPECT_FALSE(StoredHash().contains("fish"));
    // The mask picks out the read bits of group and others; the result is 0 only if both are
    // clear.
    EXPECT_EQ(QFileInfo(Data("settings.ini")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // Asked once per run.
    EXPECT_EQ(gate.GetMasterPassword(false), "fish");
    // Still the two lines of the creation: the second call was answered from the gate's memory
    // without a question.
    EXPECT_EQ(prompts.log.size(), 2);

    // A new gate has nothing remembered but finds the stored hash, so it asks for the entry and
    // not for a new password.
    TMasterPassword later(&prompts);
    prompts.Enter("fish");
    EXPECT_EQ(later.GetMasterPassword(false), "fish");
}

TEST_F(SecureStorage, CancellingAnyQuestionGivesNothing)
{
    // All queues are empty here, so whatever is asked is cancelled. The missing settings.ini then
    // shows that a cancelled creation leaves no trace.
    EXPECT_EQ(gate.GetMasterPassword(false), ""); // create cancelled
    EXPECT_FALSE(QFileInfo::exists(Data("settings.ini")));
    // A hash must be stored first; without one the next gate would ask for a new password again
    // instead of an entry.
    gate.StoreMasterPassword("fish");
    TMasterPassword locked(&prompts);
    EXPECT_EQ(locked.GetMasterPassword(false), ""); // entry cancelled
    // A gate without prompts cannot ask, and gives the same empty result as a cancelled question.
    TMasterPassword nobody(nullptr);
    EXPECT_EQ(nobody.GetMasterPassword(false), "");
}

TEST_F(SecureStorage, NewPasswordsAreTrimmedAndChecked)
{
    struct Row {
        QString p1, p2;
        QString error;
        QString stored;
    };
    // The length counts after trimming: "  abc   " has 8 characters as typed but 3 once trimmed,
    // and is refused like "abc", while "  abcd  " comes down to 4 and passes. The last row differs
    // in case alone, which is enough for a mismatch.
    for (const Row &r : {Row{"abcd", "abcd", "", "abcd"}, Row{"  abcd  ", "abcd", "", "abcd"},
                         Row{"abc", "abc", TMasterPassword::LengthText(), ""},
                         Row{"  abc   ", "  abc   ", TMasterPassword::LengthText(), ""},
                         Row{"abcd", "abcD", TMasterPassword::MustMatchText(), ""}}) {
        // Copies, because the check writes the trimmed password back into its arguments and the
        // rows are const.
        QString a = r.p1, b = r.p2;
        EXPECT_EQ(TMasterPassword::CheckNewPassword(a, b), r.error) << r.p1.toStdString();
        if (r.error.isEmpty()) {
            EXPECT_EQ(a, r.stored);
        }
    }
}

TEST_F(SecureStorage, WrongEntriesCountAcrossACorrectOneAndOfferTheReset)
{
    gate.StoreMasterPassword("right");
    TMasterPassword g(&prompts);
    prompts.Enter("w1");
    prompts.Enter("w2");
    prompts.Enter("right");
    EXPECT_EQ(g.GetMasterPassword(false), "right");
    // The correct entry does not set the count back: w1 and w2 still stand, one short of the third
    // that opens the confirmation.
    EXPECT_EQ(g.WrongEntries(), 2);
    EXPECT_EQ(prompts.log.count("confirm"), 0);

    // A forced ask later: one more wrong entry is the third and opens the confirmation;
    // declining it leads back to a fresh entry.
    prompts.log.clear();
    // The count goes from 2 to 3 with this entry, so the log below has the confirmation right
    // after the message. The declined answer changes nothing stored, and "right" is still
    // accepted.
    prompts.Enter("w3");
    prompts.confirms.push_back(false);
    prompts.Enter("right");
    EXPECT_EQ(g.GetMasterPassword(true), "right");
    EXPECT_EQ(prompts.log, QStringList({"ask", "msg:" + TMasterPassword::IncorrectText(), "confirm", "ask"}));
}

TEST_F(SecureStorage, ResetDeletesTheProtectedListsAndStoresTheNewPassword)
{
    gate.StoreMasterPassword("old");
    for (const QString &name : TMasterPassword::ResetFiles())
        if (name != "notes.vlt") // missing files are no obstacle
            qvtest::WriteFile(Data(name), "x");
    qvtest::WriteFile(Data("passwords.vlt2.backup"), "kept");
    TMasterPassword g(&prompts);
    // The Forgot answer goes straight to the confirmation, without three wrong entries before it.
    // It is not counted as a wrong entry either, as the count of 0 at the end shows.
    prompts.entries.push_back({IMasterPasswordPrompts::TEntry::Forgot, ""});
    prompts.confirms.push_back(true);
    prompts.resets.push_back("new1");
    prompts.Enter("new1");
    EXPECT_EQ(g.GetMasterPassword(false), "new1");
    for (const QString &name : TMasterPassword::ResetFiles())
        EXPECT_FALSE(QFileInfo::exists(Data(name))) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Data("passwords.vlt2.backup"))); // the backups are shredded too
    EXPECT_TRUE(TMasterPassword::VerifyHash(StoredHash(), "new1"));
    EXPECT_EQ(g.WrongEntries(), 0);
}

// Nobody waits on the storage lock while this program shows a message: every message of the
// gate (created, made meanwhile, a reset's) is shown with the lock free for another program.
class LockWatchingPrompts : public ScriptedPrompts {
public:
    QStringList heldDuring;            // messages shown while the lock was held
    std::function<void()> whileCreating; // runs while the new password is being typed
    QString AskNewPassword() override
    {
        // The function is taken out of the member before it is called, so it runs for the first
        // creation question and not again for later ones.
        if (whileCreating)
            std::exchange(whileCreating, nullptr)();
        return ScriptedPrompts::AskNewPassword();
    }
    void ShowMessage(const QString &text) override
    {
        ScriptedPrompts::ShowMessage(text);
        bool free = false;
        // The lock is tried from a second thread, so that it meets the lock as an outsider would.
        // The FileLock is a temporary and is released within the statement, so the probe does not
        // hold the lock itself. The join must come before the result is read, since the thread
        // writes it through a reference.
        std::thread other([&] { free = FileLock(UserDataFolder() + "secure-storage", 0).locked(); });
        other.join();
        if (!free)
            heldDuring << text;
    }
};

TEST_F(SecureStorage, NoMessageIsShownWhileTheStorageIsLocked)
{
    LockWatchingPrompts watching;
    {
        // Proves that the watch works. If it could not notice a held lock, the empty list expected
        // at the end of the test would mean nothing.
        TStorageLock held; // the watch sees a held lock
        watching.ShowMessage("probe");
    }
    ASSERT_EQ(watching.heldDuring, QStringList{"probe"});
    // The probe's traces are cleared, or they would count in the checks below.
    watching.heldDuring.clear();
    watching.log.clear();
    TMasterPassword first(&watching), second(&watching);
    // The second program types its new password while the first one makes its own.
    watching.created.push_back("second");
    // Runs inside the creation question of the second gate. That gate found no password and asked
    // for one; by the time "second" is returned, "first" is already stored. It must drop "second",
    // say that a password was made meanwhile and ask for the existing one, which the queued entry
    // answers.
    watching.whileCreating = [&] {
        // Prompts of its own, so that the inner creation's question and message stay out of the
        // watched log.
        ScriptedPrompts own;
        own.created.push_back("first");
        TMasterPassword other(&own);
        ASSERT_EQ(other.GetMasterPassword(false), "first");
    };
    watching.Enter("first");
    EXPECT_EQ(second.GetMasterPassword(false), "first");
    EXPECT_EQ(watching.log, QStringList({"create", "msg:" + TMasterPassword::MadeMeanwhileText(), "ask"}));
    EXPECT_TRUE(TMasterPassword::VerifyHash(StoredHash(), "first"));
    // A creation of its own, and a reset.
    QFile::remove(Data("settings.ini"));
    // With settings.ini removed there is no password again, so the other gate goes through an
    // ordinary creation.
    watching.created.push_back("own one");
    EXPECT_EQ(first.GetMasterPassword(false), "own one");
    watching.entries.push_back({IMasterPasswordPrompts::TEntry::Forgot, ""});
    watching.confirms.push_back(true);
    watching.resets.push_back("third");
    watching.Enter("third");
    EXPECT_EQ(first.GetMasterPassword(true), "third");
    // One message comes from the creation of "own one" and one from the reset to "third"; both use
    // the same text.
    EXPECT_EQ(watching.log.count("msg:" + TMasterPassword::CreatedText()), 2);
    EXPECT_TRUE(watching.heldDuring.isEmpty()) << watching.heldDuring.join("|").toStdString();
}

// From the first question for the master password on, no core dump can be written of the
// process: checked in a child process, so that the test program keeps its own settings.
TEST_F(SecureStorage, AskingForTheMasterPasswordTurnsCoreDumpsOff)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on every path. Returning would run the rest of the tests
    // a second time and destroy the child's copy of the fixture, deleting the temporary folder the
    // parent still uses.
    if (child == 0) {
        // From a process that may dump (an earlier test of this program may have asked already).
        const rlimit some{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_CORE, &some);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1)
            ::_exit(10); // the test could not tell anything
        TMasterPassword g(&prompts);
        prompts.Enter("pw");
        // The result does not matter: having asked is what must have turned the dumps off.
        g.GetMasterPassword(false);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        // The path is resolved for the process that opens it, so these are the child's limits and
        // not the test program's.
        QFile limits("/proc/self/limits");
        limits.open(QIODevice::ReadOnly);
        const QByteArray text = limits.readAll();
        // Matches the kernel's column layout, with the soft limit and then the hard limit at 0;
        // the spaces are part of the match.
        const bool listed = text.contains("Max core file size        0                    0");
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0 ? 11 : core.rlim_cur != 0 || core.rlim_max != 0 ? 12 : !listed ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: dumpable before; 11: still dumpable; 12: core limit; 13: /proc/self/limits";
}

TEST_F(SecureStorage, Md5DigestOfEarlierVersionsIsUpgraded)
{
    // The digest of "secret" in the ANSI code page, as earlier versions stored it.
    IniFile ini;
    ini.writeString(u"General", u"Hash", "5eb65d433a752f20d1da4eb86c784c8a");
    // An unrelated value in the same section, to show that the upgrade replaces the hash and
    // leaves the rest of the file alone.
    ini.writeString(u"General", u"Other", "kept");
    ini.save(Data("settings.ini"));
    EXPECT_EQ(TMasterPassword::Md5Digest("secret"), "5eb65d433a752f20d1da4eb86c784c8a");
    // Differs in case alone and is refused, so the old digest is compared with the password
    // exactly as typed. The second entry matches, and that success triggers the rewrite as
    // Argon2id.
    prompts.Enter("Secret");
    prompts.Enter("secret");
    EXPECT_EQ(gate.GetMasterPassword(false), "secret");
    EXPECT_TRUE(StoredHash().startsWith("$argon2id$"));
    EXPECT_TRUE(TMasterPassword::VerifyHash(StoredHash(), "secret"));
    IniFile after;
    after.load(Data("settings.ini"));
    EXPECT_EQ(after.readString(u"General", u"Other"), "kept");
}

// ---- the vault ---------------------------------------------------------------------------------

TEST_F(SecureStorage, VaultProtectsOpensAndRemoves)
{
    // Storing also leaves the password known to this gate, so the vault calls below need no queued
    // entry.
    gate.StoreMasterPassword("pw");
    TVaultList vault(gate);
    // No list file: an empty list, nobody asked.
    TMasterPassword fresh(&prompts);
    // Built on a gate that knows no password, so any need for one would show in the log. An empty
    // list is a valid pointer; null is kept for a list that could not be opened.
    TVaultList untouched(fresh);
    ASSERT_NE(untouched.GetVaultList(false), nullptr);
    EXPECT_TRUE(prompts.log.isEmpty());

    const QString doc = Data("tax.pdf");
    qvtest::WriteFile(doc, "numbers 4111111111111111");
    ASSERT_TRUE(vault.AddToVault(doc));
    EXPECT_FALSE(QFileInfo::exists(doc));
    EXPECT_TRUE(QFileInfo::exists(doc + ".protected"));
    EXPECT_EQ(QFileInfo(vault.ListFileName()).permissions() & QFile::ReadOther, 0);

    ASSERT_NE(vault.GetVaultList(true), nullptr);
    ASSERT_EQ(vault.GetVaultList(false)->size(), 1);
    auto item = vault.FindVaultItem(doc);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsProtected);
    // Paths are compared with their case: the same path in capitals is a different file.
    EXPECT_EQ(vault.FindVaultItem(doc.toUpper()), nullptr);

    ASSERT_TRUE(vault.UnprotectVaultItem(*item));
    EXPECT_FALSE(item->IsProtected);
    EXPECT_EQ(QFile(doc).exists(), true);
    EXPECT_FALSE(QFileInfo::exists(doc + ".protected"));
    // Protected again first, so that the removal below has something to decrypt.
    ASSERT_TRUE(vault.ProtectVaultItem(*item));
    ASSERT_TRUE(vault.RemoveFromVault(item, true)); // decrypted back, then off the list
    EXPECT_TRUE(QFileInfo::exists(doc));
    EXPECT_TRUE(vault.GetVaultList(true)->isEmpty());
}

TEST_F(SecureStorage, VaultListDropsVanishedFilesAndReadsOldEncodings)
{
    gate.StoreMasterPassword("pw");
    // The accented letter takes two bytes in UTF-8, so reading the old file in the wrong encoding
    // would give a name that does not exist, and the entry would be dropped like the vanished one.
    const QString plain = Data("caf\xC3\xA9.txt"), gone = Data("gone.txt");
    qvtest::WriteFile(plain, "x");
    // An older list file: the ANSI code page, no byte-order mark.
    qvtest::WriteFile(TVaultList::ListFileName(), EncodeAnsi(plain + "\r\n" + gone + "\r\n"));
    TVaultList vault(gate);
    auto *list = vault.GetVaultList(false);
    ASSERT_NE(list, nullptr);
    // Two names were listed but one file exists, so one entry is left.
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->front()->FileName, plain);
    ASSERT_TRUE(vault.SaveVaultList());
    // Written again, it is sealed as a vault list: the mode is not known for an entry of then.
    QByteArray text;
    ASSERT_EQ(OpenBlock(qvtest::ReadFile(TVaultList::ListFileName()), "pw", text, TSealKind::VaultList),
              TOpenResult::Opened);
    // The rewritten list starts with the UTF-8 byte-order mark, then has one line per entry: the
    // mode mark, a space, the path and CRLF. The vanished file is not written back.
    EXPECT_EQ(text, "\xEF\xBB\xBF- " + plain.toUtf8() + "\r\n");
}

TEST_F(SecureStorage, RemovingAProtectedEntryWhoseDecryptionFailsKeepsIt)
{
    gate.StoreMasterPassword("pw");
    TVaultList vault(gate);
    const QString doc = Data("a.txt");
    qvtest::WriteFile(doc, "content");
    ASSERT_TRUE(vault.AddToVault(doc));
    // The protected file is damaged.
    QFile f(doc + ".protected");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Overwrites the last three bytes and keeps the length, so the damage has to be noticed from
    // the content and not from a short file.
    f.seek(f.size() - 3);
    f.write("zzz");
    // Closed before the vault reads the file, since buffered bytes might not have reached it yet.
    f.close();
    auto item = vault.FindVaultItem(doc);
    EXPECT_FALSE(vault.RemoveFromVault(item, true));
    // The entry has to stay: it is the list's record of a protected file that still exists. No
    // partly decrypted document may be left under the original name either.
    EXPECT_EQ(vault.GetVaultList(false)->size(), 1);
    EXPECT_FALSE(QFileInfo::exists(doc));
}

TEST_F(SecureStorage, UnprotectAsksAgainWhileThePasswordDoesNotOpenTheFile)
{
    gate.StoreMasterPassword("pw");
    const QString doc = Data("b.txt");
    qvtest::WriteFile(doc, "content");
    ASSERT_TRUE(EncryptFile(doc, "other"));
    // Leaves the protected copy alone on disk, so a decrypted file could not be mistaken for the
    // original.
    QFile::remove(doc);
    TVaultList vault(gate);
    TVaultItem item{doc, true};
    prompts.Enter("pw");      // accepted by the gate, but not the file's password
    prompts.Enter("bad");     // refused by the gate
    // The gate's remembered "pw" is tried first and does not open the file. The forced question
    // then takes "pw", which fails on the file again, the next one gets "bad", and the empty queue
    // cancels. The item stays protected throughout.
    EXPECT_FALSE(vault.UnprotectVaultItem(item)); // then cancelled
    EXPECT_TRUE(item.IsProtected);
    EXPECT_TRUE(QFileInfo::exists(doc + ".protected"));
}

// ---- passwords and notes -----------------------------------------------------------------------

TEST_F(SecureStorage, PasswordEntriesRoundTripThroughTheirFile)
{
    gate.StoreMasterPassword("pw");
    TPasswordList list(gate);
    auto *items = list.GetPasswordList();
    ASSERT_NE(items, nullptr);
    auto e = std::make_shared<TPasswordItem>();
    e->Title = "Bank";
    e->Username = "ann";
    // Holds an equals sign and a space, which a careless split of a key=value line would cut.
    e->Password = "p=ss word";
    e->URL = "bank.example";
    // One element with a line break inside and one without. The file does not keep the borders
    // between elements: they come back as a single string, joined by CRLF.
    e->Text = {"line one\r\nline two", "third"};
    ASSERT_TRUE(list.StorePasswordItem(e));
    EXPECT_TRUE(QFileInfo::exists(Data("passwords.vlt2")));

    // A new list object has nothing in memory, so what it returns was read from the file.
    TPasswordList again(gate);
    auto *loaded = again.GetPasswordList();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->size(), 1);
    const TPasswordItem &l = *loaded->front();
    EXPECT_EQ(l.Title, "Bank");
    EXPECT_EQ(l.Password, "p=ss word");
    EXPECT_EQ(l.Text, QStringList{"line one\r\nline two\r\nthird"});
}

TEST_F(SecureStorage, PasswordFileOfAnotherProgramInTheIdeaFormat)
{
    gate.StoreMasterPassword("pw");
    // Three sections but two entries: SaveEncriptionTest is a marker and must not appear as a
    // password. The numbers need not be consecutive, as 0 and 7 show, and the section without a
    // Title is given "Unknown".
    QByteArray text = "\xEF\xBB\xBF[0]\r\nUsername=bob\r\nPassword=x\r\n\r\n[7]\r\nTitle=Mail\r\n\r\n"
                      "[SaveEncriptionTest]\r\nSuccess=True\r\n\r\n";
    QByteArray sealed;
    QBuffer src(&text), dst(&sealed);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    ASSERT_TRUE(EncryptStream(dst, src, "pw", text.size()));
    qvtest::WriteFile(Data("passwords.vlt2"), sealed);
    TPasswordList list(gate);
    auto *items = list.GetPasswordList();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(0)->Title, "Unknown");
    EXPECT_EQ(items->at(0)->Username, "bob");
    EXPECT_EQ(items->at(1)->Title, "Mail");
}

TEST_F(SecureStorage, WrongPasswordForTheListIsAskedAgainNotTakenForAnEmptyList)
{
    gate.StoreMasterPassword("pw");
    IniFile ini;
    ini.writeString(u"0", u"Title", "t");
    ASSERT_TRUE(SaveEncryptedIni(ini, Data("notes.vlt"), "other"));
    // The bytes before the attempt, to be compared afterwards: failing to open the list must not
    // rewrite its file.
    const QByteArray before = QFile(Data("notes.vlt2")).exists() ? qvtest::ReadFile(Data("notes.vlt2")) : QByteArray();
    TNoteList notes(gate);
    prompts.Enter("bad"); // the forced question after the first failure is refused, then cancelled
    // Null and not an empty list. A caller that took the failure for an empty list could save it
    // and overwrite the notes it was unable to read.
    EXPECT_EQ(notes.GetNoteList(), nullptr);
    EXPECT_EQ(qvtest::ReadFile(Data("notes.vlt2")), before);
}

// The reset deletes the lists' files: what was read from them before is neither shown after it
// nor written back into a new file under the new password.
TEST_F(SecureStorage, ListsReadBeforeAResetAreNotKeptAfterIt)
{
    gate.StoreMasterPassword("old");
    TPasswordList passwords(gate);
    TNoteList notes(gate);
    auto entry = std::make_shared<TPasswordItem>();
    entry->Title = "Bank";
    ASSERT_TRUE(passwords.StorePasswordItem(entry));
    auto note = std::make_shared<TNoteItem>();
    note->Changed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    note->Title = "Passport";
    ASSERT_TRUE(notes.StoreNoteItem(note));
    // Both lists now hold their entry in memory, which is the state the reset has to invalidate.
    ASSERT_EQ(passwords.GetPasswordList()->size(), 1);
    ASSERT_EQ(notes.GetNoteList()->size(), 1);

    gate.ResetMasterPassword("new1");

    ASSERT_NE(passwords.GetPasswordList(), nullptr);
    // The list object is the same as before the reset, so it must notice the change by itself and
    // drop its entry.
    EXPECT_TRUE(passwords.GetPasswordList()->isEmpty());
    ASSERT_NE(notes.GetNoteList(), nullptr);
    EXPECT_TRUE(notes.GetNoteList()->isEmpty());
    EXPECT_TRUE(prompts.log.isEmpty()) << "nothing to ask: the files are gone";

    auto fresh = std::make_shared<TPasswordItem>();
    fresh->Title = "Mail";
    ASSERT_TRUE(passwords.StorePasswordItem(fresh));
    auto freshNote = std::make_shared<TNoteItem>();
    freshNote->Changed = note->Changed;
    freshNote->Title = "Visa";
    ASSERT_TRUE(notes.StoreNoteItem(freshNote));
    // Read back by new objects: had the old entries survived in memory, storing "Mail" or "Visa"
    // would have written "Bank" or "Passport" along, and the counts would be 2.
    TPasswordList passwordsAgain(gate);
    ASSERT_NE(passwordsAgain.GetPasswordList(), nullptr);
    ASSERT_EQ(passwordsAgain.GetPasswordList()->size(), 1);
    EXPECT_EQ(passwordsAgain.GetPasswordList()->at(0)->Title, "Mail");
    TNoteList notesAgain(gate);
    ASSERT_NE(notesAgain.GetNoteList(), nullptr);
    ASSERT_EQ(notesAgain.GetNoteList()->size(), 1);
    EXPECT_EQ(notesAgain.GetNoteList()->at(0)->Title, "Visa");
}

TEST_F(SecureStorage, UrlsAndGeneratedPasswords)
{
    // The address opened; the entry keeps what the user wrote whatever is opened.
    struct Row {
        QString url;
        bool valid;
        QString opened;
    };
    for (const Row &r : {Row{"", false, ""}, Row{"https://bank.example/login", true, "https://bank.example/login"},
                         Row{"bank.example", true, "http://bank.example"},
                         Row{"http://bad host", false, ""}, Row{"not a url", false, ""}}) {
        TPasswordItem item;
        item.URL = r.url;
        EXPECT_EQ(item.IsURLValid(), r.valid) << r.url.toStdString();
        EXPECT_EQ(item.OpenableURL(), r.opened);
        EXPECT_EQ(item.URL, r.url);
    }
    // Repeated because the passwords vary: a single one could meet the rule on the last character
    // by chance.
    for (int i = 0; i < 200; ++i) {
        const QString p = GeneratePassword();
        ASSERT_EQ(p.size(), 8);
        // Index 7 is the last of the eight characters; it may be a digit or a capital, while the
        // others may be small letters too.
        EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(p[7])) << p.toStdString();
        for (QChar c : p)
            EXPECT_TRUE(QStringLiteral("0123456789abcdefABCDEF").contains(c));
    }
}

TEST_F(SecureStorage, NotesKeepTitleTextAndTheirTime)
{
    gate.StoreMasterPassword("pw");
    TNoteList notes(gate);
    ASSERT_NE(notes.GetNoteList(), nullptr);
    auto n = std::make_shared<TNoteItem>();
    n->Changed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    n->Title = "Passport";
    n->Text = {"  number X123\r\n\r\n"};
    ASSERT_TRUE(notes.StoreNoteItem(n));
    auto m = std::make_shared<TNoteItem>();
    // Midnight is the special case: the text shown for it has no time and so no colon, yet the
    // stored value must come back equal.
    m->Changed = QDateTime(QDate(2025, 1, 2), QTime(0, 0));
    m->Title = "Midnight";
    ASSERT_TRUE(notes.StoreNoteItem(m));

    TNoteList again(gate);
    auto *loaded = again.GetNoteList();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->size(), 2);
    // The first note is both the one stored first and the later in date, so this order fits either
    // rule.
    EXPECT_EQ(loaded->at(0)->Changed, n->Changed);
    EXPECT_EQ(loaded->at(0)->Text, QStringList{"number X123"}); // surrounding blanks and blank lines go
    EXPECT_EQ(loaded->at(1)->Changed, m->Changed);
    EXPECT_FALSE(TNoteList::ChangedText(m->Changed).contains(':'));
    ASSERT_TRUE(again.DeleteNoteItem(loaded->at(0)));
    // Read by another new list, so the deletion must have reached the file and not just the memory
    // of the list that made it.
    TNoteList third(gate);
    EXPECT_EQ(third.GetNoteList()->size(), 1);
}

} // namespace
