// The secure storage through quorvane-cli as separate programs: programs running at once keep
// each other's changes, a damaged file is said to be damaged and nothing is written over it,
// the vault never writes over or half-deletes a file, a deleted entry is gone from every file,
// and a password prompt never leaves the terminal without echo.

#include "core/Protection/SealedFormat.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs quorvane-cli against a temporary data folder and judges it by exit code, by what it prints
// and by the bytes and modes of the files it leaves. The fixture holds the folder, the path of the
// data folder and a default password file; Run starts one program and waits, while RunAtOnce
// overlaps several. The programs share nothing in memory, so what one step of a test leaves for
// the next travels through the disk. The first add in a fresh folder fixes the master password,
// and later steps must bring that password or expect exit code 2. Damage tests take a Snapshot
// after spoiling a file and compare it after the command.
constexpr char kPassword[] = "hunter22";

class SecureStorageSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Only the path is chosen here. The folder is left for the program to create, which is
        // what lets ADeletedEntryIsInNoFileOfTheDataFolder check the mode it gets.
        data = tmp.filePath("data");
        // The newline ends the line and is not part of the password: the same kPassword, without
        // it, opens the sealed files directly through qv::OpenBlock.
        passwordFile = PasswordFile("pw", QByteArray(kPassword) + "\n");
    }

    QString PasswordFile(const QString &name, const QByteArray &content)
    {
        const QString path = tmp.filePath(name);
        qvtest::WriteFile(path, content);
        return path;
    }
    QStringList Env() const { return {"QUORVANE_DATA_DIR=" + data, "QUORVANE_PASSWORD_FILE="}; }
    // The master password comes from a file and input goes to standard input, so the secret being
    // stored and the password that protects it cannot be mixed up. An empty pw means the fixture's
    // own password file.
    qvtest::ProcessResult Run(QStringList args, const QByteArray &input = {}, const QString &pw = {})
    {
        args << "--password-file" << (pw.isEmpty() ? passwordFile : pw);
        return qvtest::RunProgramWithInput(qvtest::BinPath("quorvane-cli"), args, Env(), input);
    }
    QString Doc(const QString &name, const QByteArray &content)
    {
        const QString path = tmp.filePath(name);
        qvtest::WriteFile(path, content);
        return path;
    }

    // Starts every command at once, each in a session of its own, and waits for all of them.
    QList<qvtest::ProcessResult> RunAtOnce(const QList<QStringList> &commands,
                                           const QList<QByteArray> &inputs)
    {
        // QProcess can be neither copied nor moved, so the vector holds pointers and may grow
        // while the programs run.
        std::vector<std::unique_ptr<QProcess>> processes;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The value is everything after the first '=', so a path such as /t/a=b arrives whole.
        // Inserting into the system environment replaces variables of the same name that the
        // caller's shell had set.
        for (const QString &kv : Env())
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        // This loop only starts the programs. Waiting here for one to finish would run them one
        // after another, and the tests built on overlap would prove nothing.
        for (qsizetype i = 0; i < commands.size(); ++i) {
            auto p = std::make_unique<QProcess>();
            // Runs in the child between fork and exec, where only async-signal-safe calls such as
            // setsid are allowed. The new session has no controlling terminal, so a program cannot
            // stop to ask at the terminal the tests were started from.
            p->setChildProcessModifier([] { ::setsid(); });
            p->setProcessEnvironment(env);
            p->start(qvtest::BinPath("quorvane-cli"), commands[i]);
            processes.push_back(std::move(p));
        }
        QList<qvtest::ProcessResult> results;
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess &p = *processes[i];
            EXPECT_TRUE(p.waitForStarted(30000));
            // value() gives empty bytes when there is no input for this index. Closing the channel
            // afterwards gives the program end of file instead of an endless wait for more.
            p.write(inputs.value(qsizetype(i)));
            p.closeWriteChannel();
        }
        // Results are gathered in the order of the commands, not in the order of finishing;
        // TwoFirstUsesCreateTheMasterPasswordOnce needs results[0] to belong to the first command.
        for (auto &p : processes) {
            EXPECT_TRUE(p->waitForFinished(120000));
            qvtest::ProcessResult r;
            // The exit code means nothing after a crash, so a crash becomes -1 and cannot pass for
            // success or for an expected refusal.
            r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = p->readAllStandardOutput();
            r.err = p->readAllStandardError();
            results.append(r);
        }
        return results;
    }

    // Counts the lines of the JSON output, one for an entry. Exit code 1 is accepted because an
    // empty list reports itself that way with nothing on standard output, which gives 0 here.
    int ListCount(const QString &command)
    {
        const qvtest::ProcessResult r = Run({command, "list", "--json"});
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();
        return int(r.out.count('\n'));
    }

    // Every file of the data folder with its bytes.
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        // Hidden files are included so that a leftover temporary file shows up too. Subfolders are
        // not entered. The map is keyed by bare name, so comparing two snapshots finds added and
        // missing files as well as changed bytes.
        QDirIterator it(data, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QFileInfo(path).fileName(), qvtest::ReadFile(path));
        }
        return files;
    }

    // gtest builds a new fixture object for each test, so no test sees another's lists, and the
    // folder is removed together with the object.
    QTemporaryDir tmp;
    QString data, passwordFile;
};

// ---- programs at once ---------------------------------------------------------------------------

TEST_F(SecureStorageSafety, ProgramsRunningAtOnceKeepEveryChange)
{
    // A case without a command function is the vault one: its programs need real documents, which
    // the loop below creates.
    struct Case {
        const char *name;
        int runs;
        std::function<QStringList(int i)> command; // the i-th program's arguments
        std::function<QByteArray(int i)> input;
        const char *listCommand;
        int expected; // entries listed afterwards (one was there before, for the lists)
    };
    // The lists start with one entry, so 20 more make 21; the vault starts empty, so 10 documents
    // make 10. If two programs read the same list and the later one wrote its version over the
    // other's, the count would fall short although both had exited with 0.
    const Case cases[] = {
        {"passwords add", 20,
         [](int i) {
             return QStringList{"passwords", "add", QString("site %1").arg(i)};
         },
         [](int i) { return QByteArray("secret ") + QByteArray::number(i) + "\n"; }, "passwords", 21},
        {"notes add", 20,
         [](int i) {
             return QStringList{"notes", "add", QString("note %1").arg(i)};
         },
         [](int i) { return QByteArray("text ") + QByteArray::number(i) + "\n"; }, "notes", 21},
        {"vault add", 10, nullptr, nullptr, "vault", 10},
    };
    // One entry in each list before the programs start.
    ASSERT_EQ(Run({"passwords", "add", "first"}, "pw0\n").exitCode, 0);
    // With the master password already created by these adds, the programs below compete only for
    // the lists. The race to create the password has a test of its own.
    ASSERT_EQ(Run({"notes", "add", "first"}, "text0\n").exitCode, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QStringList> commands;
        QList<QByteArray> inputs;
        QStringList docs;
        for (int i = 0; i < c.runs; ++i) {
            if (c.command) {
                commands.append(c.command(i) << "--password-file" << passwordFile);
                inputs.append(c.input(i));
            } else {
                // The names differ (doc 0.txt to doc 9.txt) because each program moves its
                // document to a .protected file beside it.
                docs.append(Doc(QString("doc %1.txt").arg(i), "document " + QByteArray::number(i)));
                commands.append({"vault", "add", docs.last(), "--password-file", passwordFile});
                inputs.append(QByteArray());
            }
        }
        const QList<qvtest::ProcessResult> results = RunAtOnce(commands, inputs);
        for (const qvtest::ProcessResult &r : results)
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(ListCount(c.listCommand), c.expected);
        // The list count alone would not notice a document that was listed but not sealed, or
        // sealed with its plain original left behind.
        for (const QString &doc : docs) {
            EXPECT_FALSE(QFileInfo::exists(doc));
            EXPECT_TRUE(QFileInfo::exists(doc + ".protected"));
        }
    }
}

TEST_F(SecureStorageSafety, TwoFirstUsesCreateTheMasterPasswordOnce)
{
    const QString other = PasswordFile("other", "another password\n");
    const QList<qvtest::ProcessResult> results =
        RunAtOnce({{"passwords", "add", "a", "--password-file", passwordFile},
                   {"passwords", "add", "b", "--password-file", other}},
                  {"one\n", "two\n"});
    // Exactly one made it; the other found it made (meanwhile, or before it asked), was asked for
    // it, and its file did not hold it.
    const int made = (results[0].exitCode == 0) + (results[1].exitCode == 0);
    // Either program may win, so the test does not say which; the two comparisons add up to 0, 1
    // or 2, and only 1 is right. Two successes would mean that one password had replaced the
    // other.
    EXPECT_EQ(made, 1) << results[0].err.toStdString() << "|" << results[1].err.toStdString();
    const qvtest::ProcessResult &loser = results[0].exitCode == 0 ? results[1] : results[0];
    EXPECT_EQ(loser.exitCode, 2);
    EXPECT_TRUE(loser.err.contains("incorrect")) << loser.err.toStdString();
    // The winner's password opens everything there is.
    const QString winner = results[0].exitCode == 0 ? passwordFile : other;
    const qvtest::ProcessResult list = Run({"passwords", "list"}, {}, winner);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    // A single line means the loser's entry was not stored along the way.
    EXPECT_EQ(list.out.count('\n'), 1);
}

TEST_F(SecureStorageSafety, TheMasterPasswordIsTrimmedWhenCheckedAsWhenCreated)
{
    const QString spaced = PasswordFile("spaced", "  abcd efgh  \n");
    ASSERT_EQ(Run({"passwords", "add", "bank"}, "s1\n", spaced).exitCode, 0);
    // Leading and trailing spaces are dropped both at creation and at checking, so all three
    // spellings become "abcd efgh". The space inside counts, which is why "abcdefgh" is refused
    // below.
    for (const QByteArray &typed :
         {QByteArray("  abcd efgh  "), QByteArray("abcd efgh"), QByteArray("abcd efgh ")}) {
        SCOPED_TRACE(typed.toStdString());
        const qvtest::ProcessResult r = Run({"passwords", "list"}, {}, PasswordFile("typed", typed + "\n"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("bank"));
    }
    EXPECT_EQ(Run({"passwords", "list"}, {}, PasswordFile("typed", "abcdefgh\n")).exitCode, 2);
}

// An empty list is said to be empty: with no list file yet nobody is asked for the password, so
// silence would look like a refused one.
TEST_F(SecureStorageSafety, AnEmptyListSaysSo)
{
    const QString wrong = PasswordFile("wrong", "not it\n");
    for (const char *command : {"vault", "passwords", "notes"}) {
        SCOPED_TRACE(command);
        const qvtest::ProcessResult r = Run({command, "list"}, {}, wrong);
        EXPECT_EQ(r.exitCode, 1);
        // The message belongs on standard error; on standard output it would be taken for an entry
        // by anything that counts lines, ListCount included.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("empty") || r.err.contains("are stored")) << r.err.toStdString();
    }
}

// ---- damage -------------------------------------------------------------------------------------

TEST_F(SecureStorageSafety, ADamagedListIsSaidToBeDamagedAndNothingIsWrittenOverIt)
{
    struct Damage {
        const char *name;
        std::function<QByteArray(QByteArray)> spoil;
        bool toldApart; // false: the format cannot tell it from another password
    };
    // Makes a function that flips one bit of one byte, so the result always differs from the
    // input. A negative position counts from the end: -1 in a file of 200 bytes is byte 199. The
    // position is captured by value because the returned function outlives this call.
    auto flip = [](int at) {
        return [at](QByteArray b) {
            const int i = at < 0 ? int(b.size()) + at : at;
            b[i] = char(b[i] ^ 0x20);
            return b;
        };
    };
    // One byte is hit in each part of the file, then the file is cut at several lengths. With a
    // changed salt or key check the password no longer matches what is stored, just as if another
    // one had been typed, so those two cases expect the wrong-password message.
    const Damage damages[] = {
        {"magic", flip(2), true},
        {"version", flip(6), true},
        {"kind", flip(7), true},
        {"salt", flip(20), false},
        {"key check", flip(60), false},
        {"ciphertext", flip(90), true},
        {"tag", flip(-1), true},
        {"cut to 0", [](QByteArray b) { return b.left(0); }, true},
        {"cut to 50", [](QByteArray b) { return b.left(50); }, true},
        {"cut to 72", [](QByteArray b) { return b.left(72); }, true},
        {"cut mid-way", [](QByteArray b) { return b.left(b.size() / 2 + 40); }, true},
    };
    struct List {
        const char *command;
        const char *file;
    };
    for (const List list : {List{"passwords", "passwords.vlt2"}, List{"notes", "notes.vlt2"}}) {
        SCOPED_TRACE(list.command);
        ASSERT_EQ(Run({list.command, "add", "one"}, "first secret\n").exitCode, 0);
        ASSERT_EQ(Run({list.command, "add", "two"}, "second secret\n").exitCode, 0);
        const QString path = data + "/" + list.file;
        const QByteArray good = qvtest::ReadFile(path);
        // Byte 90 must exist for the ciphertext case, and size / 2 + 40 must really shorten the
        // file: at 101 bytes it keeps 90, at 160 it keeps 120.
        ASSERT_GT(good.size(), 100);
        for (const Damage &d : damages) {
            SCOPED_TRACE(d.name);
            // Each case spoils the good bytes anew, so damage does not pile up from one case to
            // the next.
            qvtest::WriteFile(path, d.spoil(good));
            const QMap<QString, QByteArray> before = Snapshot();
            // Reading and adding are both tried, because an add that took the unreadable list for
            // an empty one would write a new list over it.
            for (const QStringList &command :
                 {QStringList{list.command, "list"}, QStringList{list.command, "add", "three"}}) {
                const qvtest::ProcessResult r = Run(command, "third secret\n");
                EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
                if (d.toldApart) {
                    EXPECT_TRUE(r.err.contains(("The file " + path + " is damaged").toUtf8()))
                        << r.err.toStdString();
                    // The backup opens: the way back is told, and nothing was done yet.
                    EXPECT_TRUE(r.err.contains(QByteArray("'quorvane-cli ") + list.command + " restore'"))
                        << r.err.toStdString();
                } else {
                    EXPECT_TRUE(r.err.contains("not the right one")) << r.err.toStdString();
                }
                EXPECT_EQ(Snapshot(), before) << "no byte of any file changed";
            }
        }
        // The user says what to do: the backup goes back in the file's place.
        const qvtest::ProcessResult restored = Run({list.command, "restore"});
        EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
        // The bytes equal the list after the second add, so the backup has kept up with the list
        // and is not one entry behind.
        EXPECT_EQ(qvtest::ReadFile(path), good);
        EXPECT_EQ(ListCount(list.command), 2);
    }
}

TEST_F(SecureStorageSafety, ADamagedVaultListIsSaidToBeDamagedAndCanBePutBack)
{
    ASSERT_EQ(Run({"vault", "add", Doc("a.txt", "a")}).exitCode, 0);
    ASSERT_EQ(Run({"vault", "add", Doc("b.txt", "b")}).exitCode, 0);
    const QString path = data + "/protected.ini";
    const QByteArray good = qvtest::ReadFile(path);
    EXPECT_EQ(qvtest::ReadFile(path + ".backup"), good);
    // The lambda is called on the spot and changes its own copy, so good stays intact for the
    // comparison after the restore.
    const QByteArray tag = [&] { QByteArray b = good; b[b.size() - 1] = char(b[b.size() - 1] ^ 1); return b; }();
    for (const QByteArray &damaged : {tag, good.left(50), good.left(72)}) {
        qvtest::WriteFile(path, damaged);
        const QMap<QString, QByteArray> before = Snapshot();
        // The document is written again for every add. A refused add must leave it in place, as
        // checked below: with the list unreadable, a document already moved would have no entry
        // leading back to it.
        for (const QStringList &command : {QStringList{"vault", "list"}, QStringList{"vault", "add", Doc("c.txt", "c")}}) {
            const qvtest::ProcessResult r = Run(command);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(("The file " + path + " is damaged").toUtf8())) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("'quorvane-cli vault restore'")) << r.err.toStdString();
            EXPECT_EQ(Snapshot(), before);
            EXPECT_TRUE(QFileInfo::exists(tmp.filePath("c.txt")));
        }
    }
    ASSERT_EQ(Run({"vault", "restore"}).exitCode, 0);
    EXPECT_EQ(qvtest::ReadFile(path), good);
    EXPECT_EQ(ListCount("vault"), 2);
}

// All three lists are sealed with the same password and the swapped file is undamaged, so neither
// the password nor a damage check can object. Only the kind recorded in the file tells the lists
// apart.
TEST_F(SecureStorageSafety, ASwappedListFileIsRefusedAsTheWrongKind)
{
    ASSERT_EQ(Run({"passwords", "add", "bank"}, "s1\n").exitCode, 0);
    ASSERT_EQ(Run({"notes", "add", "diary"}, "text\n").exitCode, 0);
    ASSERT_EQ(Run({"vault", "add", Doc("d.txt", "doc")}).exitCode, 0);
    const QByteArray passwords = qvtest::ReadFile(data + "/passwords.vlt2");
    const QByteArray notes = qvtest::ReadFile(data + "/notes.vlt2");
    struct Case {
        const char *command;
        const char *file;
        QByteArray content;
        const char *said;
    } cases[] = {
        {"notes", "notes.vlt2", passwords, "is not a note list"},
        {"passwords", "passwords.vlt2", notes, "is not a password list"},
        {"vault", "protected.ini", notes, "is not a vault list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const QString path = data + "/" + c.file;
        const QByteArray own = qvtest::ReadFile(path);
        qvtest::WriteFile(path, c.content);
        const QMap<QString, QByteArray> before = Snapshot();
        const qvtest::ProcessResult r = Run({c.command, "list"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_EQ(Snapshot(), before);
        // The file gets its own content back, so the next case starts with one misplaced file and
        // not two.
        qvtest::WriteFile(path, own);
    }
}

// ---- the vault never writes over or half-deletes ------------------------------------------------

mode_t ModeOf(const QString &path)
{
    // Zeroed first, so a failed stat yields mode 0, which matches none of the modes the tests
    // expect.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type and keeps the permission bits: a regular file with st_mode 0100600 gives
    // 0600.
    return st.st_mode & 07777;
}

TEST_F(SecureStorageSafety, VaultAddRefusesWhatItCouldNotMoveWhole)
{
    // The folder case runs as an ordinary user (a superuser may delete from any folder), so the
    // folders on the way and the password file are open to everyone.
    const QFileDevice::Permissions all =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), all));
    ASSERT_TRUE(QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // make sets up the obstacle around the finished document and reason is the text the refusal
    // must contain. In the last case anyone may write the file but nobody may delete from its
    // folder, so an add that started before checking would end with both copies or a spoiled
    // original.
    struct Case {
        const char *name;
        std::function<void(const QString &doc)> make;
        const char *reason;
        bool asUser;
    } cases[] = {
        {"another hard link",
         [](const QString &doc) {
             ASSERT_EQ(::link(QFile::encodeName(doc), QFile::encodeName(doc + ".link")), 0);
         },
         "hard links", false},
        {"an existing .protected",
         [](const QString &doc) { qvtest::WriteFile(doc + ".protected", "older document"); },
         "exists already", false},
        {"a folder it may not delete from",
         [](const QString &doc) {
             ::chmod(QFile::encodeName(doc), 0666);
             ::chmod(QFile::encodeName(QFileInfo(doc).path()), 0555);
         },
         "delete", true},
    };
    qvtest::OtherUserFolder userFolder;
    const QString userCli = userFolder.isValid() ? userFolder.copyProgram("quorvane-cli") : QString();
    bool userCaseNotRun = false;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder case lies where that user may reach it too, whatever the temporary folder is.
        const QString folder = c.asUser && userFolder.isValid() ? userFolder.filePath(QString("case%1").arg(n++))
                                                                : tmp.filePath(QString("case%1").arg(n++));
        QDir().mkpath(folder);
        const QString doc = folder + "/a.txt";
        qvtest::WriteFile(doc, "plain text");
        c.make(doc);
        // Empty stands for no .protected file beforehand; the case that makes one gives it
        // content, so the two cannot be confused at the end of the loop.
        const QByteArray protectedBefore =
            QFileInfo::exists(doc + ".protected") ? qvtest::ReadFile(doc + ".protected") : QByteArray();
        qvtest::ProcessResult r;
        if (c.asUser) {
            // The program runs from a folder that user may enter (the build folder may lie in a
            // home folder closed to others).
            if (!userFolder.isValid()) {
                // Only noted here, because GTEST_SKIP returns at once and would drop the final
                // vault check. The folder becomes writable again before moving on, so that the
                // temporary folder can be removed.
                userCaseNotRun = true;
                ::chmod(QFile::encodeName(folder), 0755);
                continue;
            }
            const QString userData = userFolder.filePath("data-user");
            const QString userPassword = userFolder.filePath("pw");
            QDir().mkpath(userData);
            // The data folder is made in advance and opened to everyone, since the program runs as
            // another user and must be able to write its files there.
            ASSERT_TRUE(QFile::setPermissions(userData, all));
            ASSERT_TRUE(QFile::copy(passwordFile, userPassword));
            ASSERT_TRUE(QFile::setPermissions(userPassword, QFileDevice::ReadOwner | QFileDevice::ReadOther));
            r = userFolder.runAsUser(userCli, {"vault", "add", doc, "--password-file", userPassword},
                                     {"QUORVANE_DATA_DIR=" + userData, "QUORVANE_PASSWORD_FILE="});
        } else {
            r = Run({"vault", "add", doc});
        }
        ::chmod(QFile::encodeName(folder), 0755);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("successfully moved"));
        EXPECT_EQ(qvtest::ReadFile(doc), "plain text");
        if (protectedBefore.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(doc + ".protected"));
        else
            EXPECT_EQ(qvtest::ReadFile(doc + ".protected"), protectedBefore);
    }
    // This looks at the fixture's vault alone; the run as another user had a data folder of its
    // own.
    EXPECT_EQ(ListCount("vault"), 0);
    if (userCaseNotRun)
        GTEST_SKIP() << "the folder case needs a folder the user nobody may enter: " << userFolder.whyNot().toStdString();
}

TEST_F(SecureStorageSafety, VaultShredTakesTheChecksOfShred)
{
    const QString doc = Doc("ro.txt", "read-only secret");
    ASSERT_EQ(Run({"vault", "add", doc}).exitCode, 0);
    // Decrypting puts the plain document back and keeps the entry, so number 1 is still there for
    // shred and there is a plain file for it to refuse.
    ASSERT_EQ(Run({"vault", "decrypt", "1"}).exitCode, 0);
    ::chmod(QFile::encodeName(doc), 0444);
    const qvtest::ProcessResult r = Run({"vault", "shred", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("not shredded")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("read-only")) << r.err.toStdString();
    EXPECT_EQ(qvtest::ReadFile(doc), "read-only secret");
    EXPECT_EQ(ListCount("vault"), 1);
}

TEST_F(SecureStorageSafety, ADecryptedDocumentGetsBackItsMode)
{
    for (const mode_t mode : {mode_t(0640), mode_t(0755), mode_t(0600)}) {
        SCOPED_TRACE(mode);
        // The mode is written in octal, so 0640 gives m640.txt and each round has its own
        // document.
        const QString doc = Doc(QString("m%1.txt").arg(mode, 0, 8), "content");
        ::chmod(QFile::encodeName(doc), mode);
        ASSERT_EQ(Run({"vault", "add", doc}).exitCode, 0);
        EXPECT_EQ(ModeOf(doc + ".protected"), mode_t(0600));
        // Removing takes the entry off the list, so the next round's document is number 1 again.
        ASSERT_EQ(Run({"vault", "remove", "1", "--decrypt"}).exitCode, 0);
        EXPECT_EQ(ModeOf(doc), mode);
        EXPECT_EQ(qvtest::ReadFile(doc), "content");
    }
}

TEST_F(SecureStorageSafety, ADamagedVaultDocumentIsSaidToBeDamagedAndNothingIsWritten)
{
    // 100000 bytes do not fit in one chunk of 65536; the second holds the remaining 34464. That
    // makes it possible below to lose a whole chunk and keep an intact one.
    const QString doc = Doc("scan.txt", QByteArray(100000, 'x'));
    ASSERT_EQ(Run({"vault", "add", doc}).exitCode, 0);
    const QByteArray sealed = qvtest::ReadFile(doc + ".protected");
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *said;
    } cases[] = {
        {"flipped byte", [&] { QByteArray b = sealed; b[b.size() / 2] = char(b[b.size() / 2] ^ 1); return b; }(),
         "The file is damaged"},
        {"cut short", sealed.left(sealed.size() - 100), "The file is damaged"},
        {"last chunk gone", sealed.left(72 + 65536 + 17), "The file is cut short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::WriteFile(doc + ".protected", c.bytes);
        const qvtest::ProcessResult r = Run({"vault", "decrypt", "1"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains((doc + ".protected: ").toUtf8() + c.said)) << r.err.toStdString();
        // Even when the first chunk opens correctly, no partial document may appear under the
        // original name.
        EXPECT_FALSE(QFileInfo::exists(doc));
        EXPECT_EQ(qvtest::ReadFile(doc + ".protected"), c.bytes);
    }
}

// ---- deleted means gone; what the data folder holds ---------------------------------------------

TEST_F(SecureStorageSafety, ADeletedEntryIsInNoFileOfTheDataFolder)
{
    const QByteArray secret = "zebra-quartz-4711";
    // The criteria file lives beside the lists, and is the user's alone as well.
    ASSERT_EQ(qvtest::RunProgramWithInput(qvtest::BinPath("quorvane-cli"), {"criteria", "add", "custom", "AB12"}, Env(), {})
                  .exitCode,
              0);
    ASSERT_TRUE(QFileInfo::exists(data + "/criterias.ini"));
    for (const char *command : {"passwords", "notes"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Run({command, "add", "kept"}, "kept text\n").exitCode, 0);
        ASSERT_EQ(Run({command, "add", "gone"}, secret + "\n").exitCode, 0);
        ASSERT_EQ(Run({command, "add", "kept too"}, "more text\n").exitCode, 0);
        // Entries are numbered in the order they were added, so 2 is "gone", between the two that
        // must survive.
        const qvtest::ProcessResult r = Run({command, "remove", "2"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    int opened = 0;
    const QMap<QString, QByteArray> files = Snapshot();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_FALSE(it.value().contains(secret));
        QByteArray plain;
        // The raw search above could not find the secret in a sealed file even if it were still
        // there, so sealed files are opened and searched again. The surviving title shows that a
        // real list was read.
        if (qv::IsSealed(it.value())) {
            ASSERT_EQ(qv::OpenBlock(it.value(), kPassword, plain), qv::TOpenResult::Opened);
            ++opened;
            EXPECT_FALSE(plain.contains(secret));
            EXPECT_FALSE(plain.contains("Title=gone"));
            EXPECT_TRUE(plain.contains("Title=kept too"));
        }
        // The folder and every file in it are the user's alone.
        EXPECT_EQ(ModeOf(data + "/" + it.key()), mode_t(0600));
    }
    // Without this count the checks inside the if would pass unnoticed should no file be
    // recognised as sealed.
    EXPECT_EQ(opened, 4); // both lists and both backups
    EXPECT_EQ(ModeOf(data), mode_t(0700));
}

// ---- the terminal -------------------------------------------------------------------------------

// Reads what the program writes to the terminal until text appears (or the time is up).
bool ReadUntil(int master, const QByteArray &text, QByteArray &seen, int timeoutMs = 30000)
{
    // The whole of seen is searched after every read, so a prompt split over two reads is still
    // found. The timeout applies to each wait for output, not to the total.
    while (!seen.contains(text)) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, n);
    }
    return true;
}

TEST_F(SecureStorageSafety, CtrlCAtAPasswordPromptLeavesTheTerminalWithEcho)
{
    // With no list file the program would not ask for a password at all, so there must be one
    // entry before the prompt can be tested.
    ASSERT_EQ(Run({"passwords", "add", "bank"}, "s1\n").exitCode, 0);
    // O_NOCTTY keeps the terminal from becoming that of the test program itself, which Ctrl-C
    // could then reach.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray slaveName = ::ptsname(master);
    // Held open here too, so that the terminal's settings outlive the program.
    const int held = ::open(slaveName.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    // Both strings are built before the fork, and the child uses its copy of them until exec
    // replaces it.
    const QByteArray program = QFile::encodeName(qvtest::BinPath("quorvane-cli"));
    const QByteArray dataEnv = "QUORVANE_DATA_DIR=" + QFile::encodeName(data);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program on the terminal, as a user would start it.
        ::setsid();
        // Opened without O_NOCTTY by the leader of a new session, this becomes the child's
        // controlling terminal. Without that, the Ctrl-C byte would send no signal. The child
        // leaves by _exit, so the copied test program runs none of its own cleanup, and 100 or 101
        // tells which step failed.
        const int slave = ::open(slaveName.constData(), O_RDWR);
        if (slave < 0)
            ::_exit(100);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::putenv(const_cast<char *>(dataEnv.constData()));
        ::unsetenv("QUORVANE_PASSWORD_FILE");
        ::execl(program.constData(), program.constData(), "passwords", "list", static_cast<char *>(nullptr));
        ::_exit(101);
    }
    // The terminal as the shell left it: echo on.
    QByteArray seen;
    const bool asked = ReadUntil(master, "Master password: ", seen);
    EXPECT_TRUE(asked) << seen.toStdString();
    termios during{};
    // Asking through the master side gives the settings of the terminal the program sees. Waiting
    // for the prompt first matters, since before it the echo may still be on.
    ASSERT_EQ(::tcgetattr(master, &during), 0);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "echo off while the password is typed";
    // The terminal turns this byte into SIGINT for the foreground program, as it does for a key
    // pressed by a user.
    ASSERT_EQ(::write(master, "\x03", 1), 1); // Ctrl-C
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program must die of the signal and not merely exit, so that a shell sees it as
    // interrupted. If it catches SIGINT to restore the echo, it has to let the signal end it
    // afterwards.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo back on after Ctrl-C";
    ::close(held);
    ::close(master);
}

} // namespace
