/*
 * Exercises the ZIP reader against archives assembled in memory, from well-formed ones to ones
 * with single fields overwritten. A test describes its members to BuildZip, which returns the
 * bytes with the offsets of the headers, directory and end record, so a test can patch one field
 * at a known place. The bytes then go through a load call, which reads the directory and may raise
 * a read error, and later through a read of a single member, where size, CRC and inflate errors
 * appear. Which of the two calls throws is part of what is tested. Reads are charged to a scan
 * budget only while a budget scope is open.
 */
#include "core/Documents/ZipContainer.h"
#include "core/Scan/ScanBudget.h"

#include "TestSupport.h"
#include "ZipWriter.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::BuildZip;
using qvtest::ZipEntry;

namespace {

// The bytes depend on n alone, so a test can call this again for the expected value instead of
// keeping the first copy. A shorter text is also a prefix of a longer one: Text(10) equals
// Text(100000).left(10).
QByteArray Text(int n)
{
    QByteArray out;
    for (int i = 0; out.size() < n; ++i)
        out += "line " + QByteArray::number(i) + " of the member text\n";
    out.resize(n);
    return out;
}

// Catches E and the types derived from it; an exception of another type passes through and fails
// the test. Checking the text as well as the type ties the failure to one particular cause.
template <typename E> QString MessageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const E &e) {
        return e.message();
    }
    // Differs from every message the tests expect, so a call that wrongly succeeds fails the
    // comparison and shows why.
    return QStringLiteral("<no error>");
}

TEST(ZipArchive, ListsAndReadsStoredAndDeflatedMembers)
{
    const QByteArray big = Text(200000);
    // One deflated, one stored and one empty member, in this order: the indexes and the name list
    // below follow it.
    const auto z = BuildZip(
        {{"word/document.xml", big, true}, {"mimetype", "application/x", false}, {"empty.txt", "", true}});
    TZipArchive zip;
    zip.LoadFromBuffer(z.bytes);
    ASSERT_EQ(zip.Count(), 3);
    QStringList names;
    zip.GetFileNames(names);
    EXPECT_EQ(names, QStringList({"word/document.xml", "mimetype", "empty.txt"}));
    // Lookup by name ignores case, and an unknown name gives -1 rather than an exception.
    EXPECT_EQ(zip.GetIndexByFileName(QStringLiteral("WORD/Document.XML")), 0);
    EXPECT_EQ(zip.GetIndexByFileName(QStringLiteral("nothing")), -1);
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("word/document.xml")), big);
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("MIMETYPE")), QByteArray("application/x"));
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("empty.txt")), QByteArray());
    // A missing member reads as empty bytes, just like the empty member above. Callers that must
    // tell the two apart have to ask for the index first.
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("missing.xml")), QByteArray());
    EXPECT_TRUE(zip.File(0).LocalHeaderRead);
    // Method 8 is deflate in the ZIP format; a stored member has method 0.
    EXPECT_EQ(zip.File(0).CentralCommonFileHeader.CompressionMethod, 8);
    EXPECT_EQ(zip.EndOfCentralDirectory().TotalNumberOfEntries, 3);
}

TEST(ZipArchive, BadIndexIsOutOfRange)
{
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({{"a", "b", false}}).bytes);
    // With one member only index 0 is valid, so 1 is the first index past the end.
    for (int i : {-1, 1, 1000})
        EXPECT_EQ(MessageOf<EZipFileError>([&] { zip.GetUncompressed(i); }),
                  QStringLiteral("Index out of range."));
}

TEST(ZipArchive, CommentAfterEndRecordStillListsMembers)
{
    // The comment length is a 16-bit field, so 65535 is the longest comment and puts the end
    // record as far from the end of the file as it can be.
    for (qsizetype commentSize : {1, 100, 65535}) {
        const auto z = BuildZip({{"content.xml", "<a>1</a>", true}}, QByteArray(commentSize, 'c'));
        TZipArchive zip;
        zip.LoadFromBuffer(z.bytes);
        ASSERT_EQ(zip.Count(), 1) << commentSize;
        EXPECT_EQ(zip.DecompressFileName(QStringLiteral("content.xml")), QByteArray("<a>1</a>"));
        EXPECT_EQ(zip.ZipFileComment().size(), commentSize);
    }
}

TEST(ZipArchive, CommentHoldingAnEndSignatureIsNoEndRecord)
{
    // the comment looks like an end record pointing nowhere; the real one names the member
    QByteArray comment("PK\x05\x06");
    // Signature and filler make 4 + 18 = 22 bytes, the full fixed size of an end record. As the
    // comment follows the real record, a search backwards from the end of the file meets this one
    // first and has to reject it.
    comment += QByteArray(18, '\xEE');
    comment += "tail";
    const auto z = BuildZip({{"a.txt", "alpha", true}}, comment);
    TZipArchive zip;
    zip.LoadFromBuffer(z.bytes);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.GetUncompressed(0), QByteArray("alpha"));
    EXPECT_EQ(zip.ZipFileComment(), comment);
}

TEST(ZipArchive, WithoutAnEndRecordMembersAreReadFromTheirLocalHeaders)
{
    auto z = BuildZip({{"a.txt", "hello", true}, {"b.txt", QByteArray(3000, 'b'), true}});
    // Starts at 4 to step over the first member's signature at offset 0 and find the second local
    // header.
    const qsizetype second = z.bytes.indexOf("PK\x03\x04", 4);
    ASSERT_GT(second, 0);
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList members;
        const char *truncated; // how the reason begins; "" for a whole archive
    } const cases[] = {
        {"empty", QByteArray(), {}, ""},
        {"two bytes", QByteArray("PK"), {}, ""},
        {"not a ZIP", QByteArray(100, 'x'), {}, ""},
        {"whole", z.bytes, {"a.txt", "b.txt"}, ""},
        {"no end record", z.bytes.left(z.endOffset), {"a.txt", "b.txt"}, "The package has no central directory"},
        {"end record beyond the search", z.bytes + QByteArray(65536, 'x'), {"a.txt", "b.txt"},
         "The package has no central directory"},
        {"second member cut", z.bytes.left(second + 40), {"a.txt"}, "Member \"b.txt\" is cut short"},
        {"second header cut", z.bytes.left(second + 10), {"a.txt"}, "The package has no central directory"},
    };
    // The two cut points differ in what is left of b.txt. Its header takes 30 bytes and its name
    // 5, so 40 bytes keep the name but at most 5 bytes of data, and the reason can name the
    // member. After 10 bytes the name is gone and only the general reason remains. The 65536
    // trailing bytes are one more than the longest comment, which puts the end record out of reach
    // of the search.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TZipArchive zip;
        zip.LoadFromBuffer(c.bytes);
        QStringList names;
        zip.GetFileNames(names);
        EXPECT_EQ(names, c.members);
        // Checks both directions: damage has to be reported, and whole archives, empty input and
        // files that are no ZIP must not be reported as truncated.
        EXPECT_EQ(zip.Truncated().isEmpty(), QByteArray(c.truncated).isEmpty()) << zip.Truncated().toStdString();
        if (!zip.Truncated().isEmpty()) {
            EXPECT_TRUE(zip.Truncated().startsWith(QString::fromLatin1(c.truncated))) << zip.Truncated().toStdString();
        }
        // Recovery has to give back the contents of a member in front of the cut, not just its
        // name.
        if (c.members.contains("a.txt")) {
            EXPECT_EQ(zip.DecompressFileName(QStringLiteral("a.txt")), QByteArray("hello"));
        }
    }
}

TEST(ZipArchive, CrcIsCheckedForInflatedMembersOnly)
{
    ZipEntry deflated{"doc.xml", Text(5000), true};
    // The same wrong CRC is given to both members, so the storage method alone decides the
    // outcome.
    deflated.crc = 0x12345678;
    ZipEntry stored{"raw.bin", "stored bytes", false};
    stored.crc = 0x12345678;
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({deflated, stored}).bytes);
    EXPECT_EQ(MessageOf<EZipFileCRCError>([&] { zip.DecompressFileName(QStringLiteral("doc.xml")); }),
              QStringLiteral("CRC Error in \"doc.xml\"."));
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("raw.bin")), QByteArray("stored bytes"));
}

TEST(ZipArchive, EitherRecordedCrcIsAccepted)
{
    auto z = BuildZip({{"a.xml", Text(3000), true}});
    // The CRC sits 14 bytes into a local header. A member fails only when its data matches neither
    // the local nor the central value.
    qvtest::SetU32(z.bytes, z.localOffsets[0] + 14, 0xDEADBEEF); // local CRC wrong, central right
    TZipArchive zip;
    zip.LoadFromBuffer(z.bytes);
    EXPECT_EQ(zip.GetUncompressed(0), Text(3000));
}

TEST(ZipArchive, StreamedMembersTakeTheirSizesFromTheCentralRecord)
{
    ZipEntry e{"word/document.xml", Text(10000), true};
    // The local header then states zero sizes, so a reader relying on it would find no data. The
    // second member shows that the one behind is still located.
    e.localSizesZero = true;
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({e, {"next", "n", false}}).bytes);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.GetUncompressed(0), Text(10000));
    EXPECT_EQ(zip.GetUncompressed(1), QByteArray("n"));
}

TEST(ZipArchive, HugeDeclaredSizeIsRefusedBeforeInflating)
{
    // The first value is the smallest size that is refused, the second the largest a 32-bit field
    // holds. Loading succeeds in both cases; the error comes when the member is read, although it
    // really holds just 100 bytes.
    for (uint32_t size : {kMaxMemberSize + 1, 0xFFFFFFFFu}) {
        ZipEntry e{"big.bin", Text(100), true};
        e.uncompressedSize = size;
        TZipArchive zip;
        zip.LoadFromBuffer(BuildZip({e}).bytes);
        EXPECT_EQ(MessageOf<EZipFileSizeError>([&] { zip.GetUncompressed(0); }),
                  QStringLiteral("Member \"big.bin\" is too large."));
    }
}

TEST(ZipArchive, InflationStopsAtTheDeclaredSize)
{
    const QByteArray data = Text(100000);
    ZipEntry e{"a.txt", data, true};
    e.uncompressedSize = 10;
    // The CRC has to cover the 10 bytes that are returned. With the CRC of the full text the read
    // would end in a CRC error and say nothing about where inflation stops.
    e.crc = qvtest::Crc32Of(data.left(10));
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({e}).bytes);
    EXPECT_EQ(zip.GetUncompressed(0), data.left(10));
}

// The stored bytes replace the compressed data while the declared size stays that of a 50000-byte
// text, so data and header disagree on purpose.
struct BrokenStreamCase {
    const char *what;
    QByteArray stored;
    uint32_t crc;
    int outcome; // 0: empty bytes, 1: CRC error, 2: inflate error
};

class ZipBrokenStreamTest : public testing::TestWithParam<BrokenStreamCase> {};

TEST_P(ZipBrokenStreamTest, EndsWithoutOverrun)
{
    const BrokenStreamCase &c = GetParam();
    ZipEntry e{"m.xml", Text(50000), true};
    e.storedBytes = c.stored;
    e.crc = c.crc;
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({e}).bytes);
    switch (c.outcome) {
    case 0:
        EXPECT_EQ(zip.GetUncompressed(0), QByteArray());
        break;
    case 1:
        EXPECT_THROW(zip.GetUncompressed(0), EZipFileCRCError);
        break;
    // Bytes that are not valid deflate data raise their own error type, unlike data that merely
    // ends early.
    default:
        EXPECT_THROW(zip.GetUncompressed(0), EZipFileInflateError);
        break;
    }
}

// In the garbage case the low three bits of the first 0xFF byte mark a final block of type 3,
// which deflate reserves, so decoding fails at once.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipBrokenStreamTest,
    testing::Values(
        // data that runs out before the declared size: fewer bytes mean an empty result,
        // whose CRC then fails unless it is recorded as that of nothing (0)
        BrokenStreamCase{"cut", qvtest::RawDeflate(Text(50000)).left(200), qvtest::Crc32Of(Text(50000)), 1},
        BrokenStreamCase{"cut, crc of nothing", qvtest::RawDeflate(Text(50000)).left(200), 0, 0},
        // a complete stream of less data than declared
        BrokenStreamCase{"short", qvtest::RawDeflate(Text(100)), qvtest::Crc32Of(Text(50000)), 1},
        BrokenStreamCase{"nothing", QByteArray(), 0, 0},
        // a block type that does not exist
        BrokenStreamCase{"garbage", QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0, 2}),
    [](const auto &info) {
        QString n = QString::fromLatin1(info.param.what);
        // Test names may not hold spaces or commas, so "cut, crc of nothing" becomes
        // "cut__crc_of_nothing". The results must stay distinct, since duplicate names are
        // rejected.
        n.replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QStringLiteral("_"));
        return n.toStdString();
    });

// Each function changes a sound two-member archive in place, so a failure to load comes from that
// one change.
struct DamageCase {
    const char *what;
    std::function<void(qvtest::ZipLayout &)> damage;
};

class ZipDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(ZipDamageTest, RaisesReadError)
{
    auto z = BuildZip({{"a.xml", Text(4000), true}, {"b.xml", Text(100), false}});
    GetParam().damage(z);
    TZipArchive zip;
    EXPECT_THROW(zip.LoadFromBuffer(z.bytes), EZipFileReadError);
    // the archive stays usable and empty
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("a.xml")), QByteArray());
}

// The offsets are those of the ZIP records: 16 and 10 in the end record are the directory offset
// and the total entry count, 28 in a central record is the name length, and 18 in a local header
// is the compressed size.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipDamageTest,
    testing::Values(
        DamageCase{"CentralDirectoryOutsideFile",
                   [](qvtest::ZipLayout &z) { qvtest::SetU32(z.bytes, z.endOffset + 16, 0x7FFFFFF0); }},
        DamageCase{"CountLargerThanDirectory",
                   [](qvtest::ZipLayout &z) { qvtest::SetU16(z.bytes, z.endOffset + 10, 0xFFFF); }},
        DamageCase{"NameLengthPastTheEnd",
                   [](qvtest::ZipLayout &z) { qvtest::SetU16(z.bytes, z.centralOffset + 28, 0xFFFF); }},
        DamageCase{"LocalDataPastTheEnd",
                   [](qvtest::ZipLayout &z) { qvtest::SetU32(z.bytes, z.localOffsets[1] + 18, 0xFFFFFFFF); }},
        DamageCase{"LocalHeaderCut",
                   [](qvtest::ZipLayout &z) {
                       // the second local header is only its signature, at the very end
                       z.bytes += "PK\3\4";
                       // The first central record takes 46 fixed bytes plus 5 for "a.xml"; 42
                       // bytes into the second is its local header offset. It is pointed at the
                       // four bytes just appended.
                       qvtest::SetU32(z.bytes, z.centralOffset + 46 + 5 + 42, uint32_t(z.bytes.size() - 4));
                   }}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(ZipArchive, LocalHeaderOutsideTheFileLeavesTheMemberWithoutData)
{
    auto z = BuildZip({{"a.xml", "abc", false}});
    // An offset wholly outside the file is tolerated, while a header that starts inside the file
    // and is cut fails the load.
    qvtest::SetU32(z.bytes, z.centralOffset + 42, 0xFFFFFF00);
    TZipArchive zip;
    zip.LoadFromBuffer(z.bytes);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_FALSE(zip.File(0).LocalHeaderRead);
    // no data: nothing inflates, and the CRC of nothing matches the unread local CRC (0)
    EXPECT_EQ(zip.GetUncompressed(0), QByteArray());
}

TEST(ZipArchive, MembersSharingOneLocalHeaderShareItsData)
{
    // 2000 directory records all naming one 1 MB member
    const QByteArray data = Text(1 << 20);
    auto one = BuildZip({{"same", data, false}});
    QByteArray bytes = one.bytes.left(one.centralOffset);
    // With a single member, everything between the directory and the end record is exactly one
    // central record, which can be repeated as it is.
    const QByteArray record = one.bytes.mid(one.centralOffset, one.endOffset - one.centralOffset);
    const qsizetype central = bytes.size();
    for (int i = 0; i < 2000; ++i)
        bytes += record;
    QByteArray end = one.bytes.mid(one.endOffset);
    // Both entry counts, at 8 and 10, and the directory offset at 16 must agree with the rebuilt
    // directory.
    qvtest::SetU16(end, 8, 2000);
    qvtest::SetU16(end, 10, 2000);
    qvtest::SetU32(end, 16, uint32_t(central));
    bytes += end;
    TZipArchive zip;
    zip.LoadFromBuffer(bytes);
    ASSERT_EQ(zip.Count(), 2000);
    EXPECT_EQ(zip.GetUncompressed(1999), data);
    // Compares addresses, not contents: separate copies for 2000 records would take about 2 GB.
    EXPECT_EQ(zip.File(0).CompressedData().data(), zip.File(1999).CompressedData().data());
}

TEST(ZipArchive, NamesAreWidenedInTheAnsiCodePage)
{
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({{"caf\xE9.txt", "x", false}}).bytes);
    QStringList names;
    zip.GetFileNames(names);
    EXPECT_EQ(names, QStringList(DecodeAnsi("caf\xE9.txt")));
    // The upper-case lookup is used only where the code page makes these two bytes a case pair, as
    // Windows-1252 does. Elsewhere the exact name is looked up, so the test does not depend on the
    // system's code page.
    EXPECT_EQ(zip.DecompressFileName(DecodeAnsi("CAF\xC9.TXT").toLower() == DecodeAnsi("caf\xE9.txt")
                                         ? DecodeAnsi("CAF\xC9.TXT")
                                         : DecodeAnsi("caf\xE9.txt")),
              QByteArray("x"));
}

TEST(ZipArchive, StreamOffsetsCountFromTheStartAndPositionIsKept)
{
    const auto z = BuildZip({{"a.txt", "alpha", true}});
    QByteArray data = z.bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A position other than 0 shows two things: offsets are not taken relative to it, and loading
    // puts it back.
    buffer.seek(7);
    TZipArchive zip;
    zip.LoadFromStream(buffer);
    EXPECT_EQ(buffer.pos(), 7);
    EXPECT_EQ(zip.DecompressFileName(QStringLiteral("a.txt")), QByteArray("alpha"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    qvtest::WriteFile(path, z.bytes);
    TZipArchive fromFile;
    fromFile.LoadFromFile(path);
    EXPECT_EQ(fromFile.DecompressFileName(QStringLiteral("a.txt")), QByteArray("alpha"));
    EXPECT_THROW(fromFile.LoadFromFile(dir.filePath(QStringLiteral("none.zip"))), EZipFileError);
}

// ---- ZIP64 extended information ----------------------------------------------------------------

struct Zip64Case {
    const char *name;
    // The first two choose which header carries the ZIP64 field; the third chooses deflated or
    // stored data.
    bool local, central, deflate;
};

class ZipZip64Test : public testing::TestWithParam<Zip64Case> {};

// Sizes of 0xFFFFFFFF in a header are taken from its ZIP64 field, as zip tools write it for
// members of unknown size when streaming.
TEST_P(ZipZip64Test, SizesComeFromTheExtendedInformation)
{
    const QByteArray text = Text(70000);
    ZipEntry e("word/document.xml", text, GetParam().deflate);
    e.zip64Local = GetParam().local;
    e.zip64Central = GetParam().central;
    TZipArchive zip;
    // The member under test sits between two plain ones, so a wrongly read size would also upset
    // the one behind it.
    zip.LoadFromBuffer(BuildZip({ZipEntry("a.txt", "first"), e, ZipEntry("z.txt", "last")}).bytes);
    ASSERT_EQ(zip.Count(), 3);
    EXPECT_EQ(zip.File(1).UncompressedSize(), uint64_t(text.size()));
    EXPECT_EQ(zip.DecompressFileName("word/document.xml"), text);
    EXPECT_EQ(zip.GetUncompressed(2), "last"); // the member behind it is still found
}

INSTANTIATE_TEST_SUITE_P(Headers, ZipZip64Test,
                         testing::Values(Zip64Case{"LocalDeflated", true, false, true},
                                         Zip64Case{"LocalStored", true, false, false},
                                         Zip64Case{"CentralDeflated", false, true, true},
                                         Zip64Case{"BothDeflated", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ZipArchive, ShortZip64FieldLeavesTheSizesUnread)
{
    // The field ends before the compressed size: 0xFFFFFFFF stays, which runs past the data.
    ZipEntry e("a.txt", Text(1000));
    e.zip64Local = true;
    e.zip64Short = true;
    TZipArchive zip;
    // The error comes from loading, before any member is asked for.
    EXPECT_EQ(MessageOf<EZipFileReadError>([&] { zip.LoadFromBuffer(BuildZip({e}).bytes); }),
              "Stream read error");
}

// ---- the scan budget ---------------------------------------------------------------------------

struct BudgetCase {
    const char *name;
    TScanLimits limits;
    const char *error; // "" when the member is read
};

class ZipBudgetTest : public testing::TestWithParam<BudgetCase> {};

TEST_P(ZipBudgetTest, InflationIsChargedToTheOpenBudget)
{
    const QByteArray text = Text(100000);
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({ZipEntry("part.xml", text), ZipEntry("raw.bin", text, false)}).bytes);
    // Opened after loading, so the balance checked below reflects the two reads alone.
    const TScanBudgetScope budget(GetParam().limits);
    QString error;
    try {
        EXPECT_EQ(zip.GetUncompressed(0), text);
        EXPECT_EQ(zip.GetUncompressed(1), text); // a stored member is charged as well
    } catch (const EBudgetExceeded &e) {
        // The prefix records which exception type arrived, so a budget failure cannot pass for a
        // size failure.
        error = "budget: " + e.message();
    } catch (const EZipFileSizeError &e) {
        error = "size: " + e.message();
    }
    EXPECT_EQ(error, QString::fromLatin1(GetParam().error));
    if (error.isEmpty()) {
        // In the case where both fit, 200000 - 2 * 100000 leaves 0: a budget may be used up to its
        // last byte.
        EXPECT_EQ(TScanBudgetScope::BytesLeft(), GetParam().limits.MaxInflatedBytes - 2 * text.size());
    }
}

TScanLimits Limits(qint64 bytes, qint64 part = 64 * 1024 * 1024)
{
    TScanLimits l;
    l.MaxInflatedBytes = bytes;
    l.MaxPartBytes = part;
    return l;
}

// With 150000 bytes the first read leaves 50000, too few for the second 100000. In the last case
// the budget is ample, but the limit for one part is a byte short, which gives a size error
// instead.
INSTANTIATE_TEST_SUITE_P(
    Budgets, ZipBudgetTest,
    testing::Values(BudgetCase{"BothFit", Limits(200000), ""},
                    BudgetCase{"FirstPastTheBudget", Limits(99999),
                               "budget: File expands beyond the decompression bound"},
                    BudgetCase{"SecondPastTheBudget", Limits(150000),
                               "budget: File expands beyond the decompression bound"},
                    BudgetCase{"PartLargerThanAPartMayBe", Limits(1 << 30, 99999),
                               "size: Member \"part.xml\" is too large."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZipArchive, WithoutABudgetNothingIsCharged)
{
    TZipArchive zip;
    zip.LoadFromBuffer(BuildZip({ZipEntry("part.xml", Text(1000))}).bytes);
    EXPECT_EQ(zip.GetUncompressed(0).size(), 1000);
    // Opened afterwards, a budget starts full.
    const TScanBudgetScope budget(Limits(5000));
    // The 1000 bytes read before the scope existed are not deducted.
    EXPECT_EQ(TScanBudgetScope::BytesLeft(), 5000);
}

} // namespace
