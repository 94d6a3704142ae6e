/*
 * Checks password protection from the bottom up: the IDEA cipher and its key derivation, value
 * escaping, the sealed block, encrypted INI files and finally whole encrypted files. The file
 * tests run real saves, loads, encryptions and decryptions in a temporary folder, then look at the
 * result codes, the bytes on disk, the file modes and any leftover ".tmp" names. In the whole-file
 * tests 0 means success, 2 a wrong password and 1 every other refusal exercised here, such as
 * damage, a missing file or a target that already exists. Several tests depend on removing the
 * plain file between encrypting and decrypting, because decryption refuses to replace it.
 */
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/IdeaCipher.h"
#include "core/Protection/SealedFormat.h"
#include "core/Protection/SecretFile.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

// Key derivation at its cheapest: the tests derive many keys.
class CheapKdf : public testing::Test {
protected:
    // Being a member, it is constructed before a test's body and destroyed after it, so every key
    // derived in the body falls within its lifetime.
    TScopedKdfParams cheap{TKdfParams{1, 8}};
    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder, and
    // a ".tmp" file found there can only come from that test.
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
};

// A file that cannot be opened gives an empty array, the same as an empty file; tests that care
// about the difference check existence separately.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

int ModeOf(const QString &path)
{
    // The mask drops the file type bits and keeps the nine permission bits, so a regular file open
    // to its owner alone gives 0600. A failed stat gives -1, which no mode can equal.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs the stream functions over memory buffers. A failure comes back as the text "<failed>", so a
// test can expect it like any other value; whatever had reached the output by then is dropped.
QByteArray Idea(bool encrypt, const QByteArray &in, const QString &password)
{
    QByteArray source = in, out;
    QBuffer src(&source), dst(&out);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    const bool ok = encrypt ? EncryptStream(dst, src, password, source.size())
                            : DecryptStream(dst, src, password, source.size());
    return ok ? out : QByteArray("<failed>");
}

// ---- IDEA and its key --------------------------------------------------------------------------

TEST(IdeaCipher, PublishedTestVector)
{
    const TIdeaCipher cipher({1, 2, 3, 4, 5, 6, 7, 8});
    using W = std::array<uint16_t, 4>;
    // The parentheses around the expected value are needed: the preprocessor does not treat braces
    // as grouping and would split the macro's arguments at the commas.
    EXPECT_EQ(cipher.EncryptWords(W{0, 1, 2, 3}), (W{0x11FB, 0xED2B, 0x0198, 0x6DE5}));
    EXPECT_EQ(cipher.DecryptWords(W{0x11FB, 0xED2B, 0x0198, 0x6DE5}), (W{0, 1, 2, 3}));
    // The files' byte order: every word low byte first.
    unsigned char block[8] = {0, 0, 1, 0, 2, 0, 3, 0};
    // Works in place, so the same eight bytes go on to decryption below. The first result word
    // 0x11FB is stored as fb 11.
    cipher.EncryptBlock(block);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(block), 8), QByteArray::fromHex("fb112bed9801e56d"));
    cipher.DecryptBlock(block);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(block), 8), QByteArray::fromHex("0000010002000300"));
}

TEST(IdeaCipher, EveryKeyInvertsOverManyBlocks)
{
    // The third password has 40 units, beyond the 32 at which derivation starts to extend, and
    // lies outside Latin-1.
    for (const QString &password : {QString("a"), QString("correct horse"), QString(40, QChar(0x263A))}) {
        const TIdeaCipher cipher(DeriveKey(password));
        for (uint32_t i = 0; i < 2000; ++i) {
            // The casts wrap at 65536: i = 9 gives 71271 - 65536 = 5735 as the first word. i = 0
            // gives {0, 0, 65535, 1}, which covers the zero word that IDEA's multiplication treats
            // as 65536.
            const std::array<uint16_t, 4> x{uint16_t(i * 7919), uint16_t(i), uint16_t(~i), uint16_t(i * 31 + 1)};
            ASSERT_EQ(cipher.DecryptWords(cipher.EncryptWords(x)), x) << i;
        }
    }
}

// Each folded 32-bit word fills two key words, low half first: A goes to words 0 and 1, B to words
// 4 and 5, and the rest stay zero. For "abcdefgh", A is 0x00620061, giving 0x61 and 0x62.
TEST(IdeaCipher, KeyFromPositionsOneTwoFiveSix)
{
    // "a" repeated: both folded words are 'a' + 65536 * 'a'.
    EXPECT_EQ(DeriveKey(u"a"), (TIdeaKey{0x61, 0x61, 0, 0, 0x61, 0x61, 0, 0}));
    // "ab??" + "ef": A = rotl(0, 'a' % 32) ^ ('a' | 'b' << 16); B likewise with 'e', 'f'.
    EXPECT_EQ(DeriveKey(u"abcdefgh"), (TIdeaKey{0x61, 0x62, 0, 0, 0x65, 0x66, 0, 0}));
    // Up to 32 units only positions 1, 2, 5 and 6 count.
    EXPECT_EQ(DeriveKey(u"abcdefgh"), DeriveKey(u"abXYefZZ"));
    // The X stands at position 6, one of the four that count, so this key must differ.
    EXPECT_NE(DeriveKey(u"abcdefgh"), DeriveKey(u"abcdeXgh"));
    // 32 units are not extended; a 33rd makes 64, and positions 33 and 34 fold into A again.
    const QString p32 = "0123456789abcdefghijklmnopqrstuv";
    // 6 kept units and 26 of filler make 32 again, so the length stays at the limit and only
    // ignored positions change.
    EXPECT_EQ(DeriveKey(p32), DeriveKey(p32.left(6) + QString(26, 'z')));
    const TIdeaKey k33 = DeriveKey(p32 + "W"), k32 = DeriveKey(p32);
    // Only the first pair is compared, because that is where A lands.
    EXPECT_NE(std::make_pair(k33[0], k33[1]), std::make_pair(k32[0], k32[1]));
}

TEST(IdeaCipher, StreamsBlocksAndLeavesTheTailInClear)
{
    // 16 bytes are exactly two cipher blocks; 21 are the same two blocks and a tail of five, too
    // short for a third.
    const QByteArray plain16 = "0123456789ABCDEF", plain21 = plain16 + "vwxyz";
    const QByteArray c16 = Idea(true, plain16, "pw"), c21 = Idea(true, plain21, "pw");
    ASSERT_EQ(c16.size(), 16);
    EXPECT_FALSE(c16.contains("0123") || c16.contains("89AB"));
    EXPECT_EQ(c21.left(16), c16); // electronic codebook: block by block
    EXPECT_EQ(c21.right(5), QByteArray("vwxyz"));
    EXPECT_EQ(Idea(false, c21, "pw"), plain21);
    EXPECT_NE(Idea(false, c21, "other"), plain21);
    // An empty password makes the stream function report failure rather than encrypt under some
    // default key.
    EXPECT_EQ(Idea(true, plain16, ""), QByteArray("<failed>"));
}

// ---- escaping ----------------------------------------------------------------------------------

TEST(EncryptedIni, EscapingValues)
{
    // Line breaks and "=" have a meaning in an INI file, so they are replaced by marks that keep
    // the value on one line.
    EXPECT_EQ(EscapeIniValue("a\r\nb=c"), "a#13##10#b#EQUAL#c");
    EXPECT_EQ(UnescapeIniValue("a#13##10#b#EQUAL#c"), "a\r\nb=c");
    // A note that holds "#10#" comes back with a line break; trailing blanks and breaks go.
    EXPECT_EQ(UnescapeIniValue(EscapeIniValue("see #10# here")), "see \n here");
    EXPECT_EQ(UnescapeIniValue(EscapeIniValue("text  \r\n\r\n")), "text");
}

// ---- the block format and the encrypted INI files ----------------------------------------------

TEST_F(CheapKdf, SealedBlockOpensOnlyWithItsPassword)
{
    const QByteArray sealed = SealBlock("secret text", "pw");
    ASSERT_TRUE(IsSealed(sealed));
    QByteArray plain;
    EXPECT_EQ(OpenBlock(sealed, "pw", plain), TOpenResult::Opened);
    EXPECT_EQ(plain, "secret text");
    EXPECT_EQ(OpenBlock(sealed, "PW", plain), TOpenResult::WrongPassword);
    // The earlier successful call left "secret text" in this variable, so finding it empty shows
    // that a refused open clears the output.
    EXPECT_TRUE(plain.isEmpty());
    // One flipped bit near the end leaves the header as it was. The password can therefore still
    // be recognised as right, which is what separates Damaged from WrongPassword.
    QByteArray altered = sealed;
    altered[altered.size() - 3] = char(altered[altered.size() - 3] ^ 1);
    EXPECT_EQ(OpenBlock(altered, "pw", plain), TOpenResult::Damaged); // the key is right: never garbage
    EXPECT_TRUE(plain.isEmpty());
    QByteArray costly = sealed;
    costly[15] = char(0x7F); // a memory cost of gigabytes in the header
    EXPECT_EQ(OpenBlock(costly, "pw", plain), TOpenResult::Failed);
    EXPECT_EQ(OpenBlock(sealed.left(40), "pw", plain), TOpenResult::Damaged); // ours, cut short
    EXPECT_EQ(OpenBlock("not ours at all", "pw", plain), TOpenResult::Failed);
}

// The note is escaped here by hand, so a test that reads it back has to unescape it; the title
// goes in as it is.
IniFile Sample(const QString &title)
{
    IniFile ini;
    ini.writeString(u"Entry1", u"Title", title);
    ini.writeString(u"Entry1", u"Note", EscapeIniValue("line 1\r\nline 2"));
    return ini;
}

TEST_F(CheapKdf, SaveRewritesTheBackupToTheNewContentAndLoadsWithoutTheTestSection)
{
    const QString base = Path("passwords.vlt");
    IniFile first = Sample("first"), second = Sample("second");
    ASSERT_TRUE(SaveEncryptedIni(first, base, "pw"));
    // The second save matters: only now is there an earlier file whose content could linger in the
    // backup.
    ASSERT_TRUE(SaveEncryptedIni(second, base, "pw"));
    EXPECT_EQ(ModeOf(base + "2"), 0600);
    EXPECT_EQ(ModeOf(base + "2.backup"), 0600);

    std::unique_ptr<IniFile> ini;
    ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0);
    EXPECT_EQ(ini->readString(u"Entry1", u"Title"), "second");
    EXPECT_EQ(UnescapeIniValue(ini->readString(u"Entry1", u"Note")), "line 1\r\nline 2");
    EXPECT_FALSE(ini->hasSection(QStringView(kSaveTestSection)));

    QByteArray backup;
    // Opened as a raw block rather than loaded as an INI file, because loading strips the test
    // section that is checked below.
    ASSERT_EQ(OpenBlock(ReadAll(base + "2.backup"), "pw", backup), TOpenResult::Opened);
    // Once the new file reads back, the backup holds the same: nothing the save took out stays.
    EXPECT_TRUE(backup.startsWith("\xEF\xBB\xBF[Entry1]\r\nTitle=second\r\n"));
    EXPECT_TRUE(backup.endsWith("[SaveEncriptionTest]\r\nSuccess=True\r\n\r\n"));
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

TEST_F(CheapKdf, WrongPasswordNeverChangesAFile)
{
    const QString base = Path("notes.vlt");
    IniFile ini = Sample("kept");
    ASSERT_TRUE(SaveEncryptedIni(ini, base, "pw"));
    // The sealed bytes are kept, not the decoded text, so even a rewrite with the same content
    // under another encryption would show.
    const QByteArray before = ReadAll(base + "2");
    std::unique_ptr<IniFile> loaded;
    EXPECT_EQ(LoadEncryptedIni(base, "wrong", loaded), kIniKeyRefused);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(LoadEncryptedIni(base, "", loaded), 1);
    IniFile other = Sample("other");
    // An empty password and an empty path are both refused before anything on disk changes.
    EXPECT_FALSE(SaveEncryptedIni(other, base, ""));
    EXPECT_FALSE(SaveEncryptedIni(other, "", "pw"));
    EXPECT_EQ(ReadAll(base + "2"), before);
    EXPECT_EQ(LoadEncryptedIni(Path("missing.vlt"), "pw", loaded), 1);
}

// A file in the IDEA format, as earlier versions (or another program) wrote it.
QByteArray IdeaFile(const QByteArray &text, const QString &password)
{
    // The byte-order mark goes inside the encrypted text: after decryption, it is what tells the
    // loader that the key was right, as this format has no other check.
    return Idea(true, "\xEF\xBB\xBF" + text, password);
}

TEST_F(CheapKdf, IdeaFilesOfEarlierVersionsAreRead)
{
    const QString base = Path("passwords.vlt");
    const QByteArray text = "[Mail]\r\nUser=ann\r\nNote=a#10#b\r\n\r\n[SaveEncriptionTest]\r\nSuccess=True\r\n\r\n";
    qvtest::WriteFile(base + "2", IdeaFile(text, "pw"));
    qvtest::WriteFile(base, "an older file, never read while the other exists");
    std::unique_ptr<IniFile> ini;
    ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0);
    EXPECT_EQ(ini->sectionNames(), QStringList{"Mail"});
    EXPECT_EQ(ini->readString(u"Mail", u"User"), "ann");
    // Without the byte-order mark the key was not the file's: a wrong password, not an empty list.
    EXPECT_EQ(LoadEncryptedIni(base, "other", ini), 2);

    // Saving writes the authenticated format, and the backup holds the same once it reads back.
    ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0);
    ASSERT_TRUE(SaveEncryptedIni(*ini, base, "pw"));
    EXPECT_TRUE(IsSealed(ReadAll(base + "2")));
    EXPECT_EQ(ReadAll(base + "2.backup"), ReadAll(base + "2"));
    ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0);
    // Loading and saving leave the escape mark alone; unescaping here would have turned it into a
    // line break.
    EXPECT_EQ(ini->readString(u"Mail", u"Note"), "a#10#b");
}

TEST_F(CheapKdf, OlderFileInTheStreamFormatIsReadWhenThereIsNoNewOne)
{
    const QString base = Path("notes.vlt");
    // One text in UTF-8 and one in UTF-16, low byte first. The second needs its length spelled
    // out, 15 units of 2 bytes, because its zero bytes would end a C string early.
    for (const QByteArray &text : {QByteArray("\xEF\xBB\xBF[N1]\r\nTitle=utf8 \xC3\xA9\r\n"),
                                   QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"[N1]\r\nTitle=u16"), 15 * 2)}) {
        QByteArray plain = text, sealed;
        QBuffer in(&plain), out(&sealed);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        // The input comes first here, the reverse of EncryptStream. The result is written under
        // the base name without the "2", which is where the loader falls back to.
        ASSERT_TRUE(EncryptStreamTo(in, out, "pw"));
        qvtest::WriteFile(base, sealed);
        std::unique_ptr<IniFile> ini;
        ASSERT_EQ(LoadEncryptedIni(base, "pw", ini), 0);
        EXPECT_TRUE(ini->readString(u"N1", u"Title").startsWith(text.startsWith("\xFF") ? "u16" : "utf8 \xC3\xA9"));
        EXPECT_EQ(LoadEncryptedIni(base, "bad", ini), 2);
    }
}

// ---- whole files ------------------------------------------------------------------------------

QByteArray Pattern(qsizetype n)
{
    // 131 is odd, so the product alone repeats every 256 bytes; adding i / 977 shifts the sequence
    // by one every 977 bytes. Byte 1 is 131, and byte 977 is 244 instead of 243. Data put back in
    // the wrong place therefore shows up in a comparison.
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131 + i / 977) & 0xFF);
    return b;
}

class FileSizes : public CheapKdf, public testing::WithParamInterface<qsizetype> {};

TEST_P(FileSizes, EncryptAndDecryptRoundTrip)
{
    const QString f = Path("doc.pdf");
    const QByteArray content = Pattern(GetParam());
    qvtest::WriteFile(f, content);
    ASSERT_TRUE(EncryptFile(f, "pw"));
    EXPECT_EQ(ReadAll(f), content); // the plain file stays; the caller deletes it
    EXPECT_EQ(ModeOf(f + ".protected"), 0600);
    const QByteArray sealed = ReadAll(f + ".protected");
    // Shorter content proves nothing: an empty array is contained in everything, and a single byte
    // may well occur in the sealed data by chance.
    if (GetParam() >= 16) {
        EXPECT_FALSE(sealed.contains(content.left(16)));
    }
    // Decryption refuses to replace an existing file, so the plain one has to go first.
    ASSERT_TRUE(QFile::remove(f));
    ASSERT_EQ(DecryptFile(f, "pw"), 0);
    EXPECT_EQ(ReadAll(f), content);
    EXPECT_EQ(ModeOf(f), 0600);
    QByteArray loaded;
    // The protected copy is still there after DecryptFile, so the same file can also be decrypted
    // into memory.
    EXPECT_EQ(LoadEncryptedFile(f + ".protected", "pw", loaded), 0);
    EXPECT_EQ(loaded, content);
}

// The sizes sit around the chunk boundary: no data, one byte, one short of a chunk, exactly one,
// one over, and several chunks with a short last one.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSizes,
                         testing::Values(0, 1, kChunkBytes - 1, kChunkBytes, kChunkBytes + 1, 3 * kChunkBytes + 17));

// One way to spoil a protected file: the function edits the sealed bytes in place, and the code is
// what DecryptFile must then return. Code 2 also makes the test decrypt with the wrong password.
struct FileDamage {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    std::function<void(QByteArray &)> damage;
    int code;
};

class FileDamageTest : public CheapKdf, public testing::WithParamInterface<FileDamage> {};

// Three full chunks and a short one: what each damage does to the stream.
TEST_P(FileDamageTest, NeverYieldsWrongOrPartialText)
{
    const QString f = Path("letter.txt");
    qvtest::WriteFile(f, Pattern(3 * kChunkBytes + 100));
    ASSERT_TRUE(EncryptFile(f, "pw"));
    // Without this, decryption would return 1 merely because the plain file exists, and the damage
    // cases would pass without testing anything.
    ASSERT_TRUE(QFile::remove(f));
    QByteArray sealed = ReadAll(f + ".protected");
    GetParam().damage(sealed);
    QFile::remove(f + ".protected");
    qvtest::WriteFile(f + ".protected", sealed);
    EXPECT_EQ(DecryptFile(f, GetParam().code == 2 ? "wrong" : "pw"), GetParam().code);
    EXPECT_FALSE(QFileInfo::exists(f)); // nothing partial appears
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

// Sealing adds 17 bytes to each chunk. Counting from 0, full chunk n starts at kSealHeaderBytes +
// n * kCipherChunk.
constexpr qsizetype kCipherChunk = kChunkBytes + 17;

// The cut at a boundary removes exactly the short last chunk, so those that remain are intact and
// only the missing end gives it away. The cut inside takes 40 of the last chunk's 117 bytes. The
// altered byte lies in the third chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDamageTest,
    testing::Values(
        FileDamage{"WrongPassword", [](QByteArray &) {}, 2},
        FileDamage{"CutAtAChunkBoundary", [](QByteArray &b) { b.truncate(kSealHeaderBytes + 3 * kCipherChunk); }, 1},
        FileDamage{"CutInsideAChunk", [](QByteArray &b) { b.truncate(b.size() - 40); }, 1},
        FileDamage{"CutInsideTheHeader", [](QByteArray &b) { b.truncate(50); }, 1},
        FileDamage{"ChunksSwapped",
                   [](QByteArray &b) {
                       // Both chunks are copied before either is overwritten. They have equal
                       // lengths, so nothing else moves: each chunk is whole and only the order is
                       // wrong.
                       const QByteArray one = b.mid(kSealHeaderBytes, kCipherChunk);
                       const QByteArray two = b.mid(kSealHeaderBytes + kCipherChunk, kCipherChunk);
                       b.replace(kSealHeaderBytes, kCipherChunk, two);
                       b.replace(kSealHeaderBytes + kCipherChunk, kCipherChunk, one);
                   },
                   1},
        FileDamage{"ByteAltered", [](QByteArray &b) { b[kSealHeaderBytes + 2 * kCipherChunk + 5] ^= 0x20; }, 1},
        FileDamage{"BytesAfterTheEnd", [](QByteArray &b) { b += "more"; }, 1},
        FileDamage{"NotOurs", [](QByteArray &b) { b.replace(0, 6, "QVSEAX"); }, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CheapKdf, ExistingFilesAreNeverWrittenOver)
{
    const QString f = Path("a.txt");
    qvtest::WriteFile(f, "plain");
    qvtest::WriteFile(f + ".protected", "an older protected copy");
    EXPECT_FALSE(EncryptFile(f, "pw"));
    EXPECT_EQ(ReadAll(f + ".protected"), "an older protected copy");

    QFile::remove(f + ".protected");
    // Succeeds once the old copy is gone, which shows that the copy was the reason for the first
    // refusal.
    ASSERT_TRUE(EncryptFile(f, "pw"));
    qvtest::WriteFile(f, "a newer plain file");
    EXPECT_EQ(DecryptFile(f, "pw"), 1);
    EXPECT_EQ(ReadAll(f), "a newer plain file");
    EXPECT_FALSE(EncryptFile(Path("missing.txt"), "pw"));
    EXPECT_EQ(DecryptFile(Path("missing.txt"), "pw"), 1);
}

TEST_F(CheapKdf, SymbolicLinksAreNotFollowed)
{
    // The target exists and is readable, so the refusal comes from the link itself and not from a
    // missing file.
    const QString real = Path("real.txt"), link = Path("link.txt");
    qvtest::WriteFile(real, "content");
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_FALSE(EncryptFile(link, "pw"));
    EXPECT_FALSE(QFileInfo::exists(link + ".protected"));
}

TEST_F(CheapKdf, LoadingStopsAtItsLimit)
{
    const QString f = Path("big.txt");
    qvtest::WriteFile(f, Pattern(200000));
    ASSERT_TRUE(EncryptFile(f, "pw"));
    QByteArray out;
    // The content is twice the limit. The load fails as a whole and hands back nothing, not the
    // first 100000 bytes.
    EXPECT_EQ(LoadEncryptedFile(f + ".protected", "pw", out, 100000), 1);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
