// quorvane-cli vault, passwords and notes, run as a separate program (without a terminal) over a
// temporary data folder, the master password given in a file.

#include "core/Protection/IdeaCipher.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so no vault, password list or digest carries over
// from one test to the next. Within a test, each Run is a separate process, so whatever one
// command leaves for the next has to pass through files on disk.
class SecureCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command runs against
        // a path built from an invalid folder.
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath("data");
        QDir().mkpath(data);
        passwordFile = tmp.filePath("pw");
        // The line end is not part of the password: the test with older data uses a digest and key
        // made from the bare "hunter22", and this same file must open them.
        qvtest::WriteFile(passwordFile, "hunter22\n");
    }

    // args is taken by value because the password option is appended to it. Pass withPassword as
    // false to see what a command does when it has no way to get the master password.
    qvtest::ProcessResult Run(QStringList args, const QByteArray &input = {}, bool withPassword = true)
    {
        if (withPassword)
            args << "--password-file" << passwordFile;
        return qvtest::RunProgramWithInput(qvtest::BinPath("quorvane-cli"), args,
                                           {"QUORVANE_DATA_DIR=" + data, "QUORVANE_PASSWORD_FILE="}, input);
    }
    QString Doc(const QString &name, const QByteArray &content)
    {
        const QString path = tmp.filePath(name);
        qvtest::WriteFile(path, content);
        return path;
    }
    // Fits output that is exactly one JSON object. Anything else parses to an empty object, whose
    // lookups give empty strings and zeros, so a malformed reply shows up as a failed comparison
    // and not as a crash.
    static QJsonObject Json(const QByteArray &line)
    {
        return QJsonDocument::fromJson(line.trimmed()).object();
    }

    // Deletes the folder with everything in it when the fixture is destroyed, so tests need no
    // cleanup of their own.
    QTemporaryDir tmp;
    QString data, passwordFile;
};

TEST_F(SecureCliTest, WithoutTerminalOrPasswordFileItSaysHow)
{
    const QString doc = Doc("a.txt", "x");
    auto r = Run({"vault", "add", doc}, {}, false);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--password-file")) << r.err.toStdString();
    // The refusal has to come before the document is touched: the plain file is still there and no
    // encrypted twin was begun.
    EXPECT_TRUE(QFileInfo::exists(doc));
    EXPECT_FALSE(QFileInfo::exists(doc + ".protected"));
    // Nothing stored yet: the lists are empty, and nobody is asked.
    r = Run({"passwords", "list"}, {}, false);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(SecureCliTest, VaultRoundTrip)
{
    const QString doc = Doc("tax.txt", "card 4111111111111111\n");
    auto r = Run({"vault", "add", doc});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(doc));
    EXPECT_TRUE(QFileInfo::exists(doc + ".protected"));
    // Looks for the first digits of the card number in the raw bytes, to show that the content was
    // encrypted and not just renamed.
    EXPECT_FALSE(qvtest::ReadFile(doc + ".protected").contains("4111"));

    r = Run({"vault", "add", doc + ".protected"});
    EXPECT_EQ(r.exitCode, 1); // already in the vault

    r = Run({"vault", "list", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    const QJsonObject item = Json(r.out);
    // Numbering starts at 1, and the recorded path is the one of the original document, without
    // the ".protected" ending.
    EXPECT_EQ(item["n"].toInt(), 1);
    EXPECT_EQ(item["path"].toString(), doc);
    EXPECT_EQ(item["status"].toString(), "encrypted");

    r = Run({"vault", "decrypt", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(qvtest::ReadFile(doc), "card 4111111111111111\n");
    EXPECT_FALSE(QFileInfo::exists(doc + ".protected"));

    // Decrypting kept the entry in the list, so number 1 still names it. Encrypting again makes
    // the ".protected" file the one that shred has to remove.
    r = Run({"vault", "encrypt", "1"});
    ASSERT_EQ(r.exitCode, 0);
    r = Run({"vault", "shred", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(doc + ".protected")); // the encrypted file is what goes
    r = Run({"vault", "list"});
    // Shredding also drops the entry, and an empty list gives exit code 1. A number that is not in
    // the list gives 2, as the next command shows.
    EXPECT_EQ(r.exitCode, 1);
    r = Run({"vault", "decrypt", "3"});
    EXPECT_EQ(r.exitCode, 2);
}

// The program's own files are never taken for documents: through the data folder's own path and
// through a link to it alike.
TEST_F(SecureCliTest, VaultAddRefusesFilesOfTheDataFolder)
{
    // Creates the password file that the test then tries to add; with --generate nothing is needed
    // on standard input.
    auto r = Run({"passwords", "add", "bank", "--generate"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString own = data + "/passwords.vlt2";
    ASSERT_TRUE(QFileInfo::exists(own));
    const QByteArray before = qvtest::ReadFile(own);
    // The linked path differs as text but leads to the same file, so comparing path strings alone
    // would let it through.
    ASSERT_TRUE(QFile::link(data, tmp.filePath("link-to-data")));
    for (const QString &path : {own, tmp.filePath("link-to-data/passwords.vlt2")}) {
        r = Run({"vault", "add", path});
        EXPECT_EQ(r.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(r.err.contains("own data folder")) << r.err.toStdString();
    }
    EXPECT_EQ(qvtest::ReadFile(own), before);
    EXPECT_FALSE(QFileInfo::exists(own + ".protected"));
    r = Run({"passwords", "list"});
    EXPECT_EQ(r.exitCode, 0) << "the password list still opens";
}

TEST_F(SecureCliTest, WrongMasterPasswordChangesNothing)
{
    // In an empty data folder the first password given becomes the master password, which is what
    // makes the next one wrong.
    ASSERT_EQ(Run({"notes", "add", "Passport"}, "X123 expires 2030\n").exitCode, 0);
    const QByteArray before = qvtest::ReadFile(data + "/notes.vlt2");
    // Run passes only the file's path, so rewriting the file changes the password for every later
    // command in this test.
    qvtest::WriteFile(passwordFile, "wrong one\n");
    // Covers reading, removing and adding. No password list exists yet, so the refusal of the last
    // command cannot come from failing to decrypt that list.
    for (const QStringList &args : {QStringList{"notes", "list"}, QStringList{"notes", "remove", "1"},
                                    QStringList{"passwords", "add", "Bank"}}) {
        const auto r = Run(args, "secret\n");
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("incorrect")) << r.err.toStdString();
    }
    EXPECT_EQ(qvtest::ReadFile(data + "/notes.vlt2"), before);
    EXPECT_FALSE(QFileInfo::exists(data + "/passwords.vlt2"));
}

TEST_F(SecureCliTest, PasswordsAreShownOnlyWhenAskedFor)
{
    auto r = Run({"passwords", "add", " Bank ", "--user", "ann", "--url", "bank.example"}, "s3cret pass\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({"passwords", "add", "Mail", "--generate"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = Run({"passwords", "list"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains("s3cret"));
    EXPECT_TRUE(r.out.startsWith("1  Bank  ann  bank.example\n")) << r.out.toStdString();
    r = Run({"passwords", "list", "--json"});
    // Searches for the field name, not the secret, so even an empty or masked password field would
    // fail here.
    EXPECT_FALSE(r.out.contains("password"));

    r = Run({"passwords", "show", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(Json(r.out)["password"].toString(), "s3cret pass");
    r = Run({"passwords", "show", "2", "--json"});
    EXPECT_EQ(Json(r.out)["password"].toString().size(), 8);

    // --note takes no value on the command line: the text comes from standard input, and --title
    // after it is still read as an option. The inner line break is kept and the last one dropped.
    r = Run({"passwords", "edit", "1", "--note", "--title", "Savings"}, "line one\nline two\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({"passwords", "show", "1", "--json"});
    EXPECT_EQ(Json(r.out)["title"].toString(), "Savings");
    EXPECT_EQ(Json(r.out)["note"].toString(), "line one\nline two");
    EXPECT_EQ(Json(r.out)["password"].toString(), "s3cret pass"); // untouched without --password

    r = Run({"passwords", "add", "   "}, "x\n");
    EXPECT_EQ(r.exitCode, 2); // a title of spaces is refused
    r = Run({"passwords", "remove", "1"});
    ASSERT_EQ(r.exitCode, 0);
    r = Run({"passwords", "list"});
    // Numbers are positions, not fixed ids: once entry 1 is removed, Mail moves from 2 to 1.
    EXPECT_TRUE(r.out.startsWith("1  Mail")) << r.out.toStdString();
}

TEST_F(SecureCliTest, NotesFromStandardInput)
{
    auto r = Run({"notes", "add", "Passport"}, "X123\nexpires 2030\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Text made only of white space counts as empty and is refused with exit code 2.
    r = Run({"notes", "add", "Empty"}, "  \n");
    EXPECT_EQ(r.exitCode, 2);
    r = Run({"notes", "show", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(Json(r.out)["text"].toString(), "X123\nexpires 2030");
    // A new title alone keeps the text; --text (or no option) reads a new one.
    r = Run({"notes", "edit", "1", "--title", "ID card"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({"notes", "show", "1", "--json"});
    EXPECT_EQ(Json(r.out)["title"].toString(), "ID card");
    EXPECT_EQ(Json(r.out)["text"].toString(), "X123\nexpires 2030");
    r = Run({"notes", "edit", "1", "--text"});
    EXPECT_EQ(r.exitCode, 2); // an empty text is refused
    r = Run({"notes", "edit", "1"}, "new text\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({"notes", "show", "1", "--json"});
    EXPECT_EQ(Json(r.out)["text"].toString(), "new text");
}

TEST_F(SecureCliTest, DataOfEarlierVersionsIsReadAndTheDigestUpgraded)
{
    // settings.ini with the MD5 digest of "hunter22", and a password file in the IDEA format.
    qvtest::WriteFile(data + "/settings.ini", "[General]\r\nHash=" +
                                                  QCryptographicHash::hash("hunter22", QCryptographicHash::Md5).toHex() +
                                                  "\r\n");
    // Encrypts text under the bare master password. It is taken by value because QBuffer needs a
    // modifiable array to point to.
    auto idea = [](QByteArray text) {
        QByteArray sealed;
        QBuffer src(&text), dst(&sealed);
        src.open(QIODevice::ReadOnly);
        dst.open(QIODevice::WriteOnly);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and would not
        // compile in a lambda that returns one.
        EXPECT_TRUE(qv::EncryptStream(dst, src, "hunter22", text.size()));
        return sealed;
    };
    qvtest::WriteFile(data + "/passwords.vlt2",
                      idea("\xEF\xBB\xBF[0]\r\nTitle=Old bank\r\nUsername=bob\r\nPassword=olds3cret\r\n\r\n"
                           "[SaveEncriptionTest]\r\nSuccess=True\r\n\r\n"));
    // The unreadable date must not stop the note from loading. Line breaks are stored as character
    // codes between # signs, so "first#13##10#second" has to come back as "first\r\nsecond".
    qvtest::WriteFile(data + "/notes.vlt2", idea("\xEF\xBB\xBF[0]\r\nChanged=not a date\r\nTitle=Old note\r\n"
                                                 "Text=first#13##10#second\r\n\r\n"));

    auto r = Run({"passwords", "show", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Json(r.out)["password"].toString(), "olds3cret");
    r = Run({"notes", "show", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Json(r.out)["title"].toString(), "Old note");
    EXPECT_EQ(Json(r.out)["text"].toString(), "first\r\nsecond");
    EXPECT_TRUE(qvtest::ReadFile(data + "/settings.ini").contains("$argon2id$"));
    // The new digest must replace the old one: leaving the MD5 value beside it would keep the
    // weaker form on disk.
    EXPECT_FALSE(qvtest::ReadFile(data + "/settings.ini").contains(
        QCryptographicHash::hash("hunter22", QCryptographicHash::Md5).toHex()));
}

} // namespace
