// The archive handler over ZIP, 7z and RAR archives made in the tests: the member list and its
// size rule, the reports and their locations, nesting, cancelling, the failures and the bounds.

#include "ArchiveSamples.h"
#include "TestSupport.h"

#include "core/Formats/ArchiveHandler.h"
#include "core/Scan/Nesting.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lzma.h>

#include <functional>

using namespace qv;
using qvtest::Member;

namespace {

struct Report {
    TPrivacyScanStatus status;
    QString path;
    IPrivacyItemPtr item;
    QString reason;
};

// "S path", "F path" (with " (listing)" when the archive could not be listed) and "found location|real location|archive name" lines, in report order.
QStringList Describe(const std::vector<Report> &reports)
{
    QStringList out;
    for (const Report &r : reports) {
        switch (r.status) {
        case drScanning:
            out << "S " + r.path;
            break;
        case drFailed:
            out << "F " + r.path + (r.reason.startsWith("GetListOfFiles: ") ? " (listing)" : "");
            break;
        case drFound:
            out << "found " + r.item->Location() + "|" + r.item->LocationReal() + "|" + r.path;
            break;
        default:
            out << QString("? %1 %2").arg(int(r.status)).arg(r.path);
        }
    }
    return out;
}

// Report lists compare as text, one report a line, so a failure shows them readably.
std::string Lines(const QStringList &l)
{
    return l.join("\n").toStdString();
}
#define EXPECT_REPORTS(got, expected) EXPECT_EQ(Lines(got), Lines(expected))

const QByteArray kCard = "card 4111 1111 1111 1234\r\n";

class ArchivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path();
        Register({});
    }

    // The archive handler (with these limits) and the plain-text handler, in the table's order.
    void Register(const TArchiveLimits &limits)
    {
        table.reset();
        table.emplace();
        archives = MakeArchiveHandler(limits);
        RegisterExtensions({".zip", ".7z", ".rar"}, archives);
        RegisterExtensions({".txt", ".log", ".ini"}, std::make_shared<TPlainTextHandler>());
    }

    // Writes the archive as dir/name and scans it as the queue would.
    QStringList Scan(const QString &name, const QByteArray &bytes,
                     std::function<bool(const Report &)> cancelAt = {})
    {
        const QString path = dir + "/" + name;
        qvtest::WriteFile(path, bytes);
        return ScanPath(path, cancelAt);
    }
    QStringList ScanPath(const QString &path, std::function<bool(const Report &)> cancelAt = {})
    {
        reports.clear();
        TSearchItems items;
        TPrivacySearchItem card;
        card.ItemType = ptCreditCard;
        card.setText("1234");
        items.append(card);
        QString ext;
        IExtensionHandlerPtr handler = GetExtensionHandler(path, &ext);
        EXPECT_EQ(handler, archives);
        if (!handler)
            return {};
        handler->CheckFile(
            ext, path, QString(), nullptr, items,
            [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &cancel, int,
                const QString &reason) {
                reports.push_back({s, p, item, reason});
                if (s == drFound)
                    reports.back().path = item->ArchiveName();
                if (cancelAt && cancelAt(reports.back()))
                    cancel = true;
            });
        return Describe(reports);
    }

    QTemporaryDir tmp;
    QString dir;
    std::optional<TScopedHandlerTable> table;
    IExtensionHandlerPtr archives;
    std::vector<Report> reports;
};

// ---- the member list and the member loop, the same for every format ---------------------------

struct FormatCase {
    const char *name;
    const char *fileName;
    std::function<QByteArray(const std::vector<Member> &)> make;
};

class ArchiveFormatTest : public ArchivesTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ArchiveFormatTest, ScansMembersWithHandlersInArchiveOrder)
{
    const FormatCase &c = GetParam();
    const QByteArray big = QByteArray(2 * 1024 * 1024 - kCard.size(), 'x') + kCard;
    const QString a = dir + "/" + c.fileName;
    const QStringList got = Scan(c.fileName, c.make({{"a.txt", kCard},
                                                     {"big.txt", big},
                                                     {"photo.png", kCard},
                                                     {"docs/b.LOG", "x\r\n" + kCard},
                                                     {"empty.ini", ""}}));
    EXPECT_REPORTS(got,
                   QStringList({"S " + a,                                 // the archive
                                "S " + a + "/a.txt", "S " + a + "/a.txt", // the loop, the member's handler
                                "found " + a + "/a.txt|" + a + "|a.txt",  //
                                "S " + a + "/big.txt", "S " + a + "/big.txt", // 2 MiB: read too
                                "found " + a + "/big.txt|" + a + "|big.txt",  //
                                "S " + a + "/docs/b.LOG", "S " + a + "/docs/b.LOG",
                                "found " + a + "/docs/b.LOG|" + a + "|docs/b.LOG", //
                                "S " + a + "/empty.ini", "S " + a + "/empty.ini"}));
    // Findings of members are never the archive handler's own.
    ASSERT_FALSE(reports.empty());
}

TEST_P(ArchiveFormatTest, MembersOfAnySizeAreRead)
{
    // Members once left out for their size (1 MiB and more) are read like the others, the
    // number at their very end included.
    const FormatCase &c = GetParam();
    const QByteArray below = QByteArray(1048575 - kCard.size(), 'y') + kCard;
    const QByteArray large = QByteArray(3 * 1048576 + 17, 'y') + "\n" + kCard;
    const QString a = dir + "/" + c.fileName;
    EXPECT_REPORTS(Scan(c.fileName, c.make({{"large.txt", large}, {"below.txt", below}})),
                   QStringList({"S " + a, "S " + a + "/large.txt", "S " + a + "/large.txt",
                                "found " + a + "/large.txt|" + a + "|large.txt", "S " + a + "/below.txt",
                                "S " + a + "/below.txt", "found " + a + "/below.txt|" + a + "|below.txt"}));
}

TEST_P(ArchiveFormatTest, MembersWithoutHandlersGiveOneReport)
{
    const FormatCase &c = GetParam();
    const QString a = dir + "/" + c.fileName;
    EXPECT_REPORTS(Scan(c.fileName, c.make({{"a.png", kCard}, {"b.jpg", kCard}, {"noext", kCard}})),
                   QStringList({"S " + a}));
}

TEST_P(ArchiveFormatTest, CancelStopsBeforeTheNextMember)
{
    const FormatCase &c = GetParam();
    const QString a = dir + "/" + c.fileName;
    const QStringList got =
        Scan(c.fileName, c.make({{"1.txt", kCard}, {"2.txt", kCard}, {"3.txt", kCard}}),
             [&](const Report &r) { return r.status == drScanning && r.path == a + "/2.txt"; });
    EXPECT_REPORTS(got, QStringList({"S " + a, "S " + a + "/1.txt", "S " + a + "/1.txt",
                                     "found " + a + "/1.txt|" + a + "|1.txt", "S " + a + "/2.txt"}));
}

TEST_P(ArchiveFormatTest, CancelAtTheArchiveReadsNothing)
{
    const FormatCase &c = GetParam();
    const QString a = dir + "/" + c.fileName;
    EXPECT_REPORTS(Scan(c.fileName, c.make({{"1.txt", kCard}}), [](const Report &) { return true; }),
                   QStringList({"S " + a}));
}

TEST_P(ArchiveFormatTest, NamesAreOnlyNames)
{
    // Nothing is ever written to disk: a member named like a path outside is just a name.
    const FormatCase &c = GetParam();
    const QString a = dir + "/" + c.fileName;
    const QStringList got = Scan(c.fileName, c.make({{"../../up.txt", kCard}, {"/abs/root.txt", kCard}}));
    EXPECT_TRUE(got.contains("found " + a + "/../../up.txt|" + a + "|../../up.txt"))
        << got.join("\n").toStdString();
    EXPECT_TRUE(got.contains("found " + a + "//abs/root.txt|" + a + "|/abs/root.txt") ||
                got.contains("found " + a + "/abs/root.txt|" + a + "|abs/root.txt"))
        << got.join("\n").toStdString();
    EXPECT_REPORTS(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({c.fileName}));
    EXPECT_FALSE(QFile::exists(QDir(dir).absoluteFilePath("../../up.txt")));
}

const FormatCase kFormats[] = {
    {"ZipDeflate", "w.zip", [](const std::vector<Member> &m) { return qvtest::Zip(m); }},
    {"ZipStored", "s.zip",
     [](const std::vector<Member> &m) { return qvtest::WriteArchive("zip", m, "zip:compression=store"); }},
    {"ZipByHand", "h.zip",
     [](const std::vector<Member> &m) {
         std::vector<qvtest::HandZipEntry> e;
         for (const Member &x : m)
             e.push_back({x.name, x.data});
         return qvtest::HandZip(e);
     }},
    {"SevenZipLzma2", "l.7z", [](const std::vector<Member> &m) { return qvtest::SevenZip(m); }},
    {"SevenZipStored", "c.7z",
     [](const std::vector<Member> &m) { return qvtest::WriteArchive("7zip", m, "7zip:compression=store"); }},
    {"Rar4", "r4.rar",
     [](const std::vector<Member> &m) {
         std::vector<qvtest::RarEntry> e;
         for (const Member &x : m)
             e.push_back({x.name, x.data});
         return qvtest::Rar4(e);
     }},
    {"Rar5", "r5.rar", [](const std::vector<Member> &m) { return qvtest::Rar5(m); }},
};

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the wrong format for the extension, damaged and hostile archives -------------------------

struct BadCase {
    const char *name;
    const char *fileName;
    std::function<QByteArray()> make;
    const char *expected; // "list": the path, as a listing failure; "fail": the path; "none": no failure
};

class BadArchiveTest : public ArchivesTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadArchiveTest, EndsAsExpected)
{
    const BadCase &c = GetParam();
    const QString a = dir + "/" + c.fileName;
    const QStringList got = Scan(c.fileName, c.make());
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.first(), "S " + a);
    const QStringList failed = got.filter(QRegularExpression("^F "));
    const std::string all = got.join("\n").toStdString();
    if (QByteArray(c.expected) == "list") {
        EXPECT_REPORTS(got, QStringList({"S " + a, "F " + a + " (listing)"})) << all;
    } else if (QByteArray(c.expected) == "fail") {
        EXPECT_REPORTS(failed, QStringList({"F " + a})) << all;
        EXPECT_EQ(got.last(), "F " + a) << all;
    } else {
        EXPECT_TRUE(failed.isEmpty()) << all;
    }
}

QByteArray Truncated(QByteArray b, double part)
{
    b.truncate(static_cast<qsizetype>(b.size() * part));
    return b;
}

const QByteArray kSmallZip = qvtest::HandZip({{"a.txt", kCard}, {"b.txt", kCard}});

const BadCase kBad[] = {
    {"ZipNamedRar", "z.rar",
     [] {
         return qvtest::Zip({{"a.txt", kCard}});
     },
     "list"},
    {"ZipNamed7z", "z.7z",
     [] {
         return qvtest::Zip({{"a.txt", kCard}});
     },
     "list"},
    {"SevenZipNamedZip", "s.zip",
     [] {
         return qvtest::SevenZip({{"a.txt", kCard}});
     },
     "list"},
    {"RarNamedZip", "r.zip",
     [] {
         return qvtest::Rar5({{"a.txt", kCard}});
     },
     "list"},
    {"TextNamedZip", "t.zip", [] { return kCard; }, "list"},
    {"EmptyFile", "e.zip", [] { return QByteArray(); }, "list"},
    {"ZipTruncatedHalf", "t.zip", [] { return Truncated(kSmallZip, 0.5); }, "list"},
    {"ZipWithoutEndRecord", "t.zip", [] { return kSmallZip.left(kSmallZip.size() - 10); }, "list"},
    {"ZipDirectoryOutsideFile", "o.zip",
     [] {
         return qvtest::HandZip({{"a.txt", kCard}}, 0x7fff0000u);
     },
     "list"},
    {"SevenZipTruncated", "t.7z",
     [] {
         return Truncated(qvtest::SevenZip({{"a.txt", kCard}}), 0.8);
     },
     "list"},
    // Cut inside the last member's data: the next header is missing.
    {"Rar5Truncated", "t.rar",
     [] {
         return qvtest::Rar5({{"a.txt", kCard}, {"b.txt", kCard}}).chopped(12);
     },
     "list"},
    {"Rar4Truncated", "t.rar",
     [] {
         return Truncated(qvtest::Rar4({{"a.txt", kCard}, {"b.txt", kCard}}), 0.7);
     },
     "list"},
    // A stated size of 4 GiB - 16 for a member that holds a few bytes: read, and found short.
    {"AbsurdStatedSize", "big.zip",
     [] {
         return qvtest::HandZip({{"a.txt", kCard, 0, 0xfffffff0u}});
     },
     "fail"},
    // A member that states a few bytes but holds more.
    {"MemberLargerThanStated", "lie.zip",
     [] {
         return qvtest::HandZip({{"a.txt", QByteArray(1100000, 'a'), 0, 5}});
     },
     "fail"},
    {"ZipPassword", "p.zip",
     [] {
         return qvtest::WriteArchive("zip", {{"secret.txt", kCard}}, "zip:encryption=zipcrypt", "pw");
     },
     "fail"},
    {"ZipAesPassword", "p.zip",
     [] {
         return qvtest::WriteArchive("zip", {{"secret.txt", kCard}}, "zip:encryption=aes256", "pw");
     },
     "fail"},
    // An encrypted member without a handler is never decompressed, so nothing fails.
    {"ZipPasswordOnlyPictures", "p.zip",
     [] {
         return qvtest::WriteArchive("zip", {{"secret.png", kCard}}, "zip:encryption=zipcrypt", "pw");
     },
     "none"},
    {"ZipEncryptedFlag", "f.zip",
     [] {
         return qvtest::HandZip({{"a.txt", kCard, 1}});
     },
     "fail"},
    {"SevenZipPassword", "p.7z", [] { return qvtest::EncryptedSevenZip("secret.txt"); }, "fail"},
    {"SevenZipPasswordOnlyPictures", "p.7z", [] { return qvtest::EncryptedSevenZip("secret.png"); }, "none"},
    // The first part of a multi-volume RAR, its member continuing in a part that is not there.
    {"Rar4VolumeWithoutSiblings", "v.part1.rar",
     [] {
         return qvtest::Rar4({{"a.txt", kCard.left(10), 0x02, quint32(kCard.size())}},
                             qvtest::kRar4Volume | qvtest::kRar4FirstVolume, false);
     },
     "fail"},
    {"Rar5VolumeWithoutSiblings", "v.part1.rar",
     [] {
         return qvtest::Rar5({{"a.txt", kCard}}, qvtest::kRar5Volume, 10);
     },
     "fail"},
};

INSTANTIATE_TEST_SUITE_P(Bad, BadArchiveTest, ::testing::ValuesIn(kBad),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArchivesTest, CorruptMemberEndsTheArchiveAfterTheMembersBefore)
{
    QByteArray zip =
        qvtest::Zip({{"a.txt", kCard}, {"b.txt", QByteArray(5000, 'q') + kCard}, {"c.txt", kCard}});
    // Damage the deflated data of b.txt: it starts behind its local header's name and extra field.
    const qsizetype b = zip.indexOf("b.txt") - 30;
    ASSERT_GT(b, 0);
    const auto u16 = [&](qsizetype at) { return quint8(zip[at]) | (quint8(zip[at + 1]) << 8); };
    const qsizetype data = b + 30 + u16(b + 26) + u16(b + 28);
    for (qsizetype i = data + 2; i < data + 12; ++i)
        zip[i] = static_cast<char>(zip[i] ^ 0x5a);
    const QString a = dir + "/c.zip";
    const QStringList got = Scan("c.zip", zip);
    EXPECT_REPORTS(got, QStringList({"S " + a, "S " + a + "/a.txt", "S " + a + "/a.txt",
                                     "found " + a + "/a.txt|" + a + "|a.txt", "S " + a + "/b.txt",
                                     "S " + a + "/b.txt", "F " + a}));
}

TEST_F(ArchivesTest, NameThatIsNotUtf8IsStillScanned)
{
    const QString a = dir + "/n.zip";
    const QStringList got = Scan("n.zip", qvtest::HandZip({{"caf\xe9\xff.txt", kCard}}));
    ASSERT_EQ(got.size(), 4) << got.join("\n").toStdString();
    EXPECT_TRUE(got[1].startsWith("S " + a + "/caf")) << got[1].toStdString();
    EXPECT_TRUE(got[1].endsWith(".txt"));
    EXPECT_TRUE(got[3].startsWith("found " + a + "/caf"));
}

TEST_F(ArchivesTest, HundredThousandEmptyMembers)
{
    std::vector<Member> members;
    // Every hundredth has a handler (each one handled costs the text handler's buffers).
    for (int i = 0; i < 100000; ++i)
        members.push_back({"e" + QByteArray::number(i) + (i % 100 == 99 ? ".txt" : ".dat"), QByteArray()});
    const QString a = dir + "/many.7z";
    const QStringList got = Scan("many.7z", qvtest::WriteArchive("7zip", members, "7zip:compression=store"));
    ASSERT_EQ(got.size(), 1 + 2 * 1000);
    EXPECT_EQ(got[1], "S " + a + "/e99.txt");
    EXPECT_EQ(got.last(), "S " + a + "/e99999.txt");
    EXPECT_TRUE(got.filter(QRegularExpression("^F ")).isEmpty());
}

TEST_F(ArchivesTest, FileThatCannotBeOpenedFails)
{
    const QString a = dir + "/missing.zip";
    EXPECT_REPORTS(ScanPath(a), QStringList({"S " + a, "F " + a}));
}

TEST_F(ArchivesTest, UnknownExtensionFailsWithThePath)
{
    // Only reachable when the handler is called directly with an extension it does not serve.
    const QString path = dir + "/a.tar";
    qvtest::WriteFile(path, qvtest::Zip({{"a.txt", kCard}}));
    std::vector<Report> got;
    archives->CheckFile(".tar", path, QString(), nullptr, {},
                        [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &i, bool &, int, const QString &) {
                            got.push_back({s, p, i, QString()});
                        });
    EXPECT_REPORTS(Describe(got), QStringList({"S " + path, "F " + path}));
}

// ---- archives inside archives ----------------------------------------------------------------

// Every report and every finding of a member names the whole chain of archives it is nested in.
TEST_F(ArchivesTest, NestedArchiveLocations)
{
    const QByteArray inner = qvtest::SevenZip({{"x.txt", kCard}});
    const QByteArray middle = qvtest::Rar5({{"in.7z", inner}});
    const QString a = dir + "/outer.zip";
    const QStringList got = Scan("outer.zip", qvtest::Zip({{"sub/mid.rar", middle}, {"y.txt", kCard}}));
    EXPECT_REPORTS(got, QStringList({"S " + a, "S " + a + "/sub/mid.rar",     //
                                     "S " + a,                                // mid.rar: the path alone
                                     "S " + a + "/sub/mid.rar/in.7z",         // its member in the loop
                                     "S " + a,                                // in.7z
                                     "S " + a + "/sub/mid.rar/in.7z/x.txt",   // in.7z's member
                                     "S " + a + "/sub/mid.rar/in.7z/x.txt",   // the text handler
                                     "found " + a + "/sub/mid.rar/in.7z/x.txt|" + a + "|sub/mid.rar/in.7z/x.txt",
                                     "S " + a + "/y.txt", "S " + a + "/y.txt",
                                     "found " + a + "/y.txt|" + a + "|y.txt"}));
}

// Level 1 is the file on disk; level `levels` holds the text.
QByteArray ZipChain(int levels)
{
    QByteArray bytes = qvtest::HandZip({{"x.txt", kCard}});
    for (int level = levels - 1; level >= 1; --level)
        bytes = qvtest::HandZip({{"n.zip", bytes}});
    return bytes;
}

TEST_F(ArchivesTest, EightLevelsAreReadTheNinthFails)
{
    const QString a = dir + "/deep.zip";
    QStringList got = Scan("deep.zip", ZipChain(kMaxNestingDepth));
    const QString chain = QString("n.zip/").repeated(kMaxNestingDepth - 1) + "x.txt";
    EXPECT_TRUE(got.contains("found " + a + "/" + chain + "|" + a + "|" + chain)) << got.join("\n").toStdString();
    EXPECT_TRUE(got.filter(QRegularExpression("^F ")).isEmpty());

    got = Scan("deep.zip", ZipChain(kMaxNestingDepth + 1));
    EXPECT_TRUE(got.filter(QRegularExpression("^found ")).isEmpty());
    // The refused archive fails at its own location, once.
    const QString ninth = "F " + a + "/" + QString("n.zip/").repeated(kMaxNestingDepth).chopped(1);
    EXPECT_REPORTS(got.filter(QRegularExpression("^F ")), QStringList({ninth}));
    // Nine archive reports, eight member reports: the ninth archive is refused before it is read.
    EXPECT_EQ(got.count("S " + a), kMaxNestingDepth + 1);
    EXPECT_EQ(got.last(), ninth);
}

TEST_F(ArchivesTest, TenThousandLevelsEndWithAFailure)
{
    // RAR 5 has the smallest headers, so 10,000 levels still fit in a small fixture.
    const QByteArray bytes = qvtest::Rar5Nest(10000, {"x.txt", kCard});
    ASSERT_LT(bytes.size(), 1 << 20);
    // The nesting is sound: a few levels of it are read to the end.
    const QString a = dir + "/deep.rar";
    const QStringList found =
        Scan("deep.rar", qvtest::Rar5Nest(kMaxNestingDepth, {"x.txt", kCard})).filter(QRegularExpression("^found "));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().endsWith("/x.txt|" + a + "|" + found.first().section('|', 2))) << found.first().toStdString();
    EXPECT_EQ(found.first().section('|', 2).count('/'), kMaxNestingDepth - 1);

    const QStringList got = Scan("deep.rar", bytes);
    const QStringList failed = got.filter(QRegularExpression("^F "));
    ASSERT_EQ(failed.size(), 1);
    // At the refused archive's own location: eight archive names below the file on disk.
    EXPECT_TRUE(failed.first().startsWith("F " + a + "/")) << failed.first().toStdString();
    EXPECT_EQ(failed.first().section(a, 1).count('/'), kMaxNestingDepth);
    // Each of the levels read reports itself and its member; the ninth is refused.
    EXPECT_EQ(got.size(), 2 * kMaxNestingDepth + 2);
}

TEST_F(ArchivesTest, NestingDepthIsLeftAsItWas)
{
    // A failure deep down must not leave the thread's depth raised for the next file.
    Scan("deep.zip", ZipChain(kMaxNestingDepth + 3));
    TNestingGuard probe;
    EXPECT_EQ(probe.depth(), 1);
}

// ---- the bounds of one archive ----------------------------------------------------------------

TEST_F(ArchivesTest, DecompressionBoundFailsTheArchiveAfterWhatFitted)
{
    TArchiveLimits limits;
    limits.MaxInflatedBytes = 1500;
    Register(limits);
    const QByteArray member = QByteArray(1000 - kCard.size(), 'z') + kCard;
    const QString a = dir + "/b.zip";
    EXPECT_REPORTS(Scan("b.zip", qvtest::Zip({{"1.txt", member}, {"2.txt", member}})),
                   QStringList({"S " + a, "S " + a + "/1.txt", "S " + a + "/1.txt",
                                "found " + a + "/1.txt|" + a + "|1.txt", "S " + a + "/2.txt",
                                "S " + a + "/2.txt", "F " + a}));
    // The next archive has its own budget.
    EXPECT_EQ(Scan("c.zip", qvtest::Zip({{"1.txt", member}})).last(),
              "found " + dir + "/c.zip/1.txt|" + dir + "/c.zip|1.txt");
}

TEST_F(ArchivesTest, NestedArchivesShareTheBound)
{
    TArchiveLimits limits;
    limits.MaxInflatedBytes = 5000;
    Register(limits);
    const QByteArray member = QByteArray(1500, 'z') + kCard;
    const QByteArray inner = qvtest::HandZip({{"1.txt", member}, {"2.txt", member}});
    // inner.zip itself (about 3 kB) and its first member fit; its second member does not.
    const QString a = dir + "/n.zip";
    const QStringList got = Scan("n.zip", qvtest::HandZip({{"inner.zip", inner}}));
    EXPECT_REPORTS(got.filter(QRegularExpression("^found ")),
                   QStringList({"found " + a + "/inner.zip/1.txt|" + a + "|inner.zip/1.txt"}));
    EXPECT_EQ(got.last(), "F " + a);
}

// A 7z start header and a packed header whose one LZMA stream declares `unpacked` bytes: what
// libarchive would unpack whole before the first entry.
QByteArray SevenZipWithPackedHeader(quint64 unpacked, bool digests = false)
{
    const auto number = [](quint64 v) {
        // The longest form: 0xFF and eight little-endian bytes.
        QByteArray b(1, char(0xFF));
        for (int i = 0; i < 8; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    QByteArray header;
    header += char(0x17);                              // packed header
    header += char(0x06) + number(0) + number(1);      // pack info: position, one stream
    header += char(0x09) + number(16);                 // its size
    if (digests) // a checksum for some streams: a bit field, then the checksums it marks
        header += QByteArray("\x0A\x00\x80", 3) + QByteArray(4, '\x11');
    header += char(0x00);
    header += QByteArray("\x07\x0B", 2) + number(1) + char(0x00); // unpack info: one folder
    header += number(1) + char(0x23) + QByteArray("\x03\x01\x01", 3) + number(5) + QByteArray(5, '\x5d');
    header += char(0x0C) + number(unpacked) + char(0x00);
    QByteArray start("7z\xbc\xaf\x27\x1c\x00\x04", 8);
    start += QByteArray(4, '\0');                      // start header checksum (not looked at)
    const QByteArray packed(16, 'p');
    for (quint64 v : {quint64(packed.size()), quint64(header.size())})
        for (int i = 0; i < 8; ++i)
            start.append(char((v >> (8 * i)) & 0xFF));
    start += QByteArray(4, '\0');
    return start + packed + header;
}

TEST_F(ArchivesTest, ASevenZipHeaderThatUnpacksTooLargeFailsBeforeItIsUnpacked)
{
    struct Case {
        quint64 unpacked;
        bool digests;
        bool refused;
    };
    for (const Case &c : {Case{quint64(1) << 31, false, true}, Case{(quint64(128) << 20) + 1, false, true},
                          Case{quint64(1) << 40, false, true}, Case{quint64(1) << 31, true, true},
                          Case{4096, false, false}}) {
        const QStringList got = Scan("h.7z", SevenZipWithPackedHeader(c.unpacked, c.digests));
        ASSERT_EQ(got.filter(QRegularExpression("^F ")).size(), 1) << c.unpacked;
        const QString reason = reports.back().reason;
        EXPECT_EQ(reason.contains("Archive header unpacks to"), c.refused) << c.unpacked << " " << reason.toStdString();
    }
    // A real one still reads.
    EXPECT_EQ(Scan("ok.7z", qvtest::SevenZip({{"a.txt", kCard}})).filter(QRegularExpression("^found ")).size(), 1);
}

// A 7z number in its longest form: 0xFF and eight little-endian bytes.
QByteArray SevenZipNumber(quint64 v)
{
    QByteArray b(1, char(0xFF));
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// A 7z archive whose header is `header`, stored plain or, with `method` (and its properties),
// packed into one stream of `packed` bytes that unpacks to `header`.
QByteArray SevenZipWithHeader(const QByteArray &header, const QByteArray &method = {},
                              const QByteArray &packed = {}, const QByteArray &props = {})
{
    QByteArray data, next = header;
    if (!method.isEmpty()) {
        data = packed;
        next = char(0x17) + (char(0x06) + SevenZipNumber(0) + SevenZipNumber(1)) + (char(0x09) +
               SevenZipNumber(quint64(packed.size()))) + char(0x00);
        next += QByteArray("\x07\x0B", 2) + SevenZipNumber(1) + char(0x00);
        next += SevenZipNumber(1) + char((props.isEmpty() ? 0x00 : 0x20) | method.size()) + method;
        if (!props.isEmpty())
            next += SevenZipNumber(quint64(props.size())) + props;
        next += char(0x0C) + SevenZipNumber(quint64(header.size())) + char(0x00) + char(0x00);
    }
    QByteArray start("7z\xbc\xaf\x27\x1c\x00\x04", 8);
    start += QByteArray(4, '\0');
    for (quint64 v : {quint64(data.size()), quint64(next.size())})
        for (int i = 0; i < 8; ++i)
            start.append(char((v >> (8 * i)) & 0xFF));
    start += QByteArray(4, '\0');
    return start + data + next;
}

// Raw LZMA (as a 7z coder) of data, with its five property bytes.
std::pair<QByteArray, QByteArray> Lzma(const QByteArray &data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = 1 << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream strm = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&strm, filters), LZMA_OK);
    QByteArray out(data.size() + 4096, '\0');
    strm.next_in = reinterpret_cast<const uint8_t *>(data.constData());
    strm.avail_in = size_t(data.size());
    strm.next_out = reinterpret_cast<uint8_t *>(out.data());
    strm.avail_out = size_t(out.size());
    EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - qsizetype(strm.avail_out));
    lzma_end(&strm);
    uint8_t props[5];
    EXPECT_EQ(lzma_properties_encode(&filters[0], props), LZMA_OK);
    return {out, QByteArray(reinterpret_cast<const char *>(props), 5)};
}

TEST_F(ArchivesTest, SevenZipCountsAboveTheEntryBoundAreRefusedBeforeTheHeaderIsRead)
{
    TArchiveLimits limits;
    limits.MaxEntries = 1000;
    Register(limits);
    // Headers that declare many entries in a few bytes; after the count nothing else is there.
    const QByteArray files = QByteArray("\x01\x05", 2) + SevenZipNumber(100000000);
    const QByteArray folders = QByteArray("\x01\x04\x07\x0B", 4) + SevenZipNumber(2000000) + char(0x00);
    const QByteArray streams = QByteArray("\x01\x04\x07\x0B", 4) + SevenZipNumber(2) + char(0x00) +
                               QByteArray("\x01\x01\x00", 3) + QByteArray("\x01\x01\x00", 3) + char(0x0C) +
                               SevenZipNumber(1) + SevenZipNumber(1) + char(0x00) + char(0x08) + char(0x0D) +
                               SevenZipNumber(600) + SevenZipNumber(600);
    const auto [lzmaFiles, lzmaProps] = Lzma(files + QByteArray(100000, '\0'));
    struct Case {
        const char *name;
        QByteArray archive;
        const char *reason; // how the failure's reason begins
    } const cases[] = {
        {"plain header of a hundred million files", SevenZipWithHeader(files), "File holds too many entries"},
        {"stored packed header", SevenZipWithHeader(files, QByteArray(1, '\0'), files), "File holds too many entries"},
        {"LZMA packed header", SevenZipWithHeader(files, "\x03\x01\x01", lzmaFiles, lzmaProps),
         "File holds too many entries"},
        {"two million blocks", SevenZipWithHeader(folders), "File holds too many entries"},
        {"1,200 streams in two blocks", SevenZipWithHeader(streams), "File holds too many entries"},
        {"encrypted packed header", SevenZipWithHeader(files, "\x06\xF1\x07\x01", files),
         "Archive header cannot be read: the header is packed by method 06f10701"},
        {"header cut short", SevenZipWithHeader(folders.left(6)), "Archive header cannot be read: the header ends"},
        {"unknown header kind", SevenZipWithHeader("\x33\x00"), "Archive header cannot be read: unknown header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList got = Scan("h.7z", c.archive);
        ASSERT_EQ(got.filter(QRegularExpression("^F ")).size(), 1) << got.join('\n').toStdString();
        EXPECT_TRUE(reports.back().reason.startsWith(c.reason)) << reports.back().reason.toStdString();
    }
    // Counts within the bound go on to libarchive: a real archive still reads.
    EXPECT_EQ(Scan("ok.7z", qvtest::SevenZip({{"a.txt", kCard}})).filter(QRegularExpression("^found ")).size(), 1);
}

TEST_F(ArchivesTest, ZipEntryCountsAboveTheBoundAreRefusedBeforeTheDirectoryIsRead)
{
    TArchiveLimits limits;
    limits.MaxEntries = 1000;
    Register(limits);
    const QByteArray zip = qvtest::Zip({{"a.txt", kCard}});
    const qsizetype eocd = zip.lastIndexOf("PK\x05\x06");
    ASSERT_GE(eocd, 0);
    auto declaring = [&](quint16 entries) {
        QByteArray z = zip;
        z[eocd + 8] = z[eocd + 10] = char(entries & 0xFF);
        z[eocd + 9] = z[eocd + 11] = char(entries >> 8);
        return z;
    };
    // A ZIP64 end record in front of the end record, declaring five million entries.
    QByteArray zip64 = zip.left(eocd);
    const qsizetype recordAt = zip64.size();
    zip64 += QByteArray("PK\x06\x06", 4) + QByteArray(20, '\0');
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i)
            zip64 += char((quint64(5000000) >> (8 * i)) & 0xFF);
    zip64 += QByteArray(16, '\0');
    zip64 += QByteArray("PK\x06\x07", 4) + QByteArray(4, '\0');
    for (int i = 0; i < 8; ++i)
        zip64 += char((quint64(recordAt) >> (8 * i)) & 0xFF);
    zip64 += QByteArray("\x01\x00\x00\x00", 4) + zip.mid(eocd);
    for (const QByteArray &z : {declaring(5000), declaring(0xFFFF), zip64}) {
        const QStringList got = Scan("n.zip", z);
        ASSERT_EQ(got.filter(QRegularExpression("^F ")).size(), 1) << got.join('\n').toStdString();
        EXPECT_EQ(reports.back().reason, "File holds too many entries");
    }
    EXPECT_EQ(Scan("ok.zip", declaring(1)).filter(QRegularExpression("^found ")).size(), 1);
}

TEST_F(ArchivesTest, EntryBoundCountsHeaders)
{
    TArchiveLimits limits;
    limits.MaxEntries = 10;
    Register(limits);
    std::vector<Member> members;
    for (int i = 0; i < 11; ++i)
        members.push_back({QByteArray::number(i) + ".png", "x"});
    const QString a = dir + "/m.zip";
    EXPECT_REPORTS(Scan("m.zip", qvtest::Zip(members)), QStringList({"S " + a, "F " + a}));
    members.pop_back();
    EXPECT_REPORTS(Scan("m.zip", qvtest::Zip(members)), QStringList({"S " + a}));
}

TEST_F(ArchivesTest, SolidRarChargesTheMembersItPasses)
{
    // In a solid archive a member must be decompressed to get past it; in any other it is not.
    TArchiveLimits limits;
    limits.MaxInflatedBytes = 1024 * 1024;
    Register(limits);
    const std::vector<Member> members = {{"big.bin", QByteArray(2 * 1024 * 1024, 'b')}, {"a.txt", kCard}};
    const QString plain = dir + "/plain.rar", solid = dir + "/solid.rar";
    EXPECT_EQ(Scan("plain.rar", qvtest::Rar5(members)).last(),
              "found " + plain + "/a.txt|" + plain + "|a.txt");
    EXPECT_REPORTS(Scan("solid.rar", qvtest::Rar5(members, qvtest::kRar5Solid)),
                   QStringList({"S " + solid, "F " + solid}));
}

} // namespace
