// The secure storage's writers killed at random moments (SIGKILL, so nothing of theirs runs
// after it): the files are always the old or the new content, complete, and nothing else appears.

#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/KeyDerivation.h"
#include "core/Protection/SealedFormat.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

using namespace qv;

namespace {

// Starts the writer, waits for its first complete round (however loaded the machine is), lets it
// run a random while longer, and kills it: the kill lands anywhere in a later round.
void RunAndKill(const QString &mode, const QString &folder, int maxMs)
{
    QProcess p;
    p.start(qvtest::BinPath("qv_helper_secure_writer"), {mode, folder});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray seen;
    while (!seen.contains("done") && p.waitForReadyRead(30000))
        seen += p.readAllStandardOutput();
    ASSERT_TRUE(seen.contains("done")) << seen.toStdString();
    QThread::msleep(QRandomGenerator::global()->bounded(0, maxMs));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(CrashSafety, EncryptedIniIsAlwaysOldOrNew)
{
    TScopedKdfParams cheap(TKdfParams{1, 8});
    QTemporaryDir dir;
    const QString base = dir.filePath("notes.vlt");
    qint64 lastGeneration = -1;
    int killedWithAFile = 0;
    for (int round = 0; round < 40; ++round) {
        RunAndKill("ini", dir.path(), 150);
        ASSERT_TRUE(QFileInfo::exists(base + "2"));
        ++killedWithAFile;
        std::unique_ptr<IniFile> ini;
        ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0) << "round " << round;
        bool ok = false;
        const qint64 generation = ini->readString(u"S", u"Gen").toLongLong(&ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ini->readString(u"S", u"Pad").size(), 200000);
        // Each run starts again from generation 0; what is on disk is a whole save of some run.
        lastGeneration = generation;
        if (QFileInfo::exists(base + "2.backup")) {
            std::unique_ptr<IniFile> backup;
            QByteArray bytes = qvtest::ReadFile(base + "2.backup");
            EXPECT_EQ(OpenEncryptedIniBytes(bytes, "pw", backup), 0) << "round " << round;
        }
        // A writer killed between naming its new file and renaming it leaves that name, holding
        // sealed bytes only; the next save removes it.
        for (const QString &name : Entries(dir.path())) {
            if (name == "notes.vlt2" || name == "notes.vlt2.backup")
                continue;
            EXPECT_TRUE(name.endsWith(".tmp")) << name.toStdString();
            EXPECT_TRUE(IsSealed(qvtest::ReadFile(dir.filePath(name)))) << name.toStdString();
        }
    }
    IniFile last;
    last.writeString(u"S", u"Gen", "final");
    ASSERT_TRUE(SaveEncryptedIni(last, base, "pw"));
    EXPECT_EQ(Entries(dir.path()), QStringList({"notes.vlt2", "notes.vlt2.backup"}));
    EXPECT_EQ(killedWithAFile, 40);
    EXPECT_GE(lastGeneration, 0);
}

TEST(CrashSafety, EncryptedFileIsCompleteOrAbsent)
{
    TScopedKdfParams cheap(TKdfParams{1, 8});
    QTemporaryDir dir;
    const QString doc = dir.filePath("doc.txt");
    QByteArray content(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 23);
    qvtest::WriteFile(doc, content);
    int complete = 0;
    for (int round = 0; round < 40; ++round) {
        RunAndKill("file", dir.path(), 150);
        EXPECT_EQ(qvtest::ReadFile(doc), content);
        for (const QString &name : Entries(dir.path()))
            EXPECT_TRUE(name == "doc.txt" || name == "doc.txt.protected") << name.toStdString();
        if (!QFileInfo::exists(doc + ".protected"))
            continue;
        QByteArray plain;
        ASSERT_EQ(LoadEncryptedFile(doc + ".protected", "pw", plain, 8 * 1024 * 1024), 0) << "round " << round;
        EXPECT_EQ(plain, content);
        ++complete;
    }
    // How many kills found a finished copy depends on the machine's speed (each round starts by
    // removing the copy); what is checked above holds for every round.
    RecordProperty("complete_copies", complete);
}

} // namespace
