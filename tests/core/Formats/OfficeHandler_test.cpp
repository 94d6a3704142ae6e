#include "core/Documents/ZipContainer.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/ScanBudget.h"

#include "CfbWriter.h"
#include "PdfWriter.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(QV_FIXTURES_DIR "/office/") + QLatin1String(name);
}

// Gives the extension with its dot and in lower case, as the handler is given it: "/d/A.DOCX"
// becomes ".docx". The search runs over the whole path, so a file name without a dot would yield a
// piece starting in a folder name.
QString ExtOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.'))).toLower();
}

QStringList Extract(const QString &path)
{
    // ExtractLines is reached through the text-based base class, hence the cast. The null stream
    // makes the handler open the path itself.
    auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(std::make_shared<TOfficeHandler>());
    return handler->ExtractLines(ExtOf(path), path, nullptr);
}

// One callback of CheckFile. The value stays empty for reports that carry no item, such as the
// scanning and failed ones.
struct Report {
    TPrivacyScanStatus status;
    QString path;
    QString value;
};

// Searches for card numbers by their last four digits, one search item for each entry of lastFour.
// Without a stream the file at path is read; ext is needed only when the path does not end in the
// document's own extension, as for a member of an archive. The cancel flag is left alone, so a
// scan runs to its end.
std::vector<Report> Scan(const QString &path, const QStringList &lastFour, QIODevice *stream = nullptr,
                         const QString &ext = QString())
{
    TSearchItems items;
    for (const QString &t : lastFour) {
        TPrivacySearchItem item;
        item.ItemType = ptCreditCard;
        item.setText(t);
        items.push_back(item);
    }
    std::vector<Report> reports;
    auto handler = std::make_shared<TOfficeHandler>();
    handler->CheckFile(ext.isEmpty() ? ExtOf(path) : ext, path, QString(), stream, items,
                       [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int, const QString &) {
                           reports.push_back({s, p, item ? item->Value() : QString()});
                       });
    return reports;
}

// Keeps the order of the reports and any duplicates, so a comparison also checks how often and in
// what order values were found. A value is the four digits searched for, not the whole card
// number.
QStringList FoundValues(const std::vector<Report> &reports)
{
    QStringList out;
    for (const Report &r : reports) {
        if (r.status == drFound)
            out << r.value;
    }
    return out;
}

int Count(const std::vector<Report> &reports, TPrivacyScanStatus status)
{
    return int(
        std::count_if(reports.begin(), reports.end(), [&](const Report &r) { return r.status == status; }));
}

// ---- real documents --------------------------------------------------------------------------

struct FixtureCase {
    const char *file;
    QStringList lines;
};

class OfficeFixtureTest : public testing::TestWithParam<FixtureCase> {};

// The whole list is compared, empty lines included, because they show where the handler breaks
// lines. In the expected lists the ".docx" text keeps entities such as "&amp;" as written, while
// the ".odt" text has them decoded.
TEST_P(OfficeFixtureTest, ExtractsTheBodyText)
{
    EXPECT_EQ(Extract(Fixture(GetParam().file)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OfficeFixtureTest,
    testing::Values(
        FixtureCase{"body.docx",
                    {"Quarterly report", "Customer card 4111 1111 1111 1234 on file.",
                     "Plain second paragraph with bold and  and tail text.", "A1 cell", "B1 cell", "A2 cell",
                     "B2 cell", "Last line &amp; symbols &lt;ok&gt;"}},
        FixtureCase{"body.odt",
                    {"", "Quarterly report", "Customer card 4111 1111 1111 1234 on file.",
                     "Plain second paragraph with ", "bold", "a link 5555", "A1 cell", "", "B1 cell", "", "",
                     "A2 cell", "", "B2 cell", "", "", "Last line & symbols <ok>", ""}},
        FixtureCase{"pydocx.docx",
                    {"First paragraph with card 4111111111111234.", "Visible  shown again", "Left\tRight",
                     "R1C1", "R1C2", "R2C1", "R2C2", "Ampersand &amp; less &lt; greater &gt;"}},
        FixtureCase{
            "notes.docx",
            {"Body card 4111111111111234 is here.", "Text with a note after the note.", "Tab\tseparated"}},
        FixtureCase{"notes.odt",
                    {"", "Body card 4111111111111234 is here.", "Text with a note",
                     "Footnote card 4111111111117777", "Tab", ""}},
        // Word 97 files written by LibreOffice: the body, then each story of the piece table
        // (footnotes, headers, footers) after it, fields showing their results.
        FixtureCase{"body.doc",
                    {"", "Quarterly report", "Customer card 4111 1111 1111 1234 on file.",
                     "Plain second paragraph with bold and a link 5555 and tail text.", "A1 cell B1 cell",
                     "A2 cell B2 cell", "Last line & symbols <ok>", "", ""}},
        FixtureCase{"notes.doc",
                    {"", "Body card 4111111111111234 is here.", "Text with a note after the note.", "Tab\tseparated",
                     "", "", "\tFootnote card 4111111111117777", "", "", "Header card 4111111111119999", "", "",
                     "Footer card 4111111111118888", "", ""}},
        FixtureCase{"fields.doc",
                    {"", "Dear customer, your card 4111 1111 1111 1111 is on file.", "Visit our site today, 5/6/24.",
                     "Footnoted text.", "R0C0 R0C1", "R1C0 R1C1", "R2C0 R2C1", "After table, page 1.", "", "",
                     "\tFootnote SSN 078-05-1120", "", "", "Header page 1 of 1", "", ""}},
        FixtureCase{"nonlatin.doc",
                    {"", "Русский текст: номер карты 4111111111111111.", "Ελληνικά κείμενο εδώ.",
                     "日本語のテキストです。カード番号。", "Mixed Latin and кириллица.", "", "", "Header page 1 of 1",
                     "", ""}},
        FixtureCase{"sheet.ods",
                    [] {
                        // One line per cell, an empty line after each cell and each row.
                        QStringList lines{""};
                        for (const QStringList &row : {QStringList{"Name", "Card", "Amount"},
                                                       QStringList{"Alice", "4111111111111234", "12.5"},
                                                       QStringList{"Bob", "text here", "7"}}) {
                            for (const QString &cell : row)
                                lines << cell << "";
                            lines << "";
                        }
                        return lines << "";
                    }()}),
    [](const auto &info) {
        std::string n = info.param.file;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

struct ScanCase {
    const char *file;
    QStringList found;
};

class OfficeScanTest : public testing::TestWithParam<ScanCase> {};

// Body text is scanned; numbers only in headers, footers, Word notes, hidden runs or hyperlinks
// are not found, except in Word 97 files, whose text holds every story and every field result.
TEST_P(OfficeScanTest, FindsOnlyBodyNumbers)
{
    const QString path = Fixture(GetParam().file);
    // All five endings are searched in every file, so an unexpected one shows up as an extra
    // value. The findings follow the order of this list, not of the text: in notes.doc the
    // footnote's 7777 comes before the header's 9999, yet is reported last. No case expects 5555,
    // since in the extracted lines these digits stand alone, without the rest of a card number.
    const auto reports = Scan(path, {"1234", "9999", "8888", "7777", "5555"});
    EXPECT_EQ(FoundValues(reports), GetParam().found);
    EXPECT_EQ(Count(reports, drScanning), 1);
    EXPECT_EQ(Count(reports, drFailed), 0);
    EXPECT_EQ(reports.front().path, path);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OfficeScanTest,
                         testing::Values(ScanCase{"body.docx", {"1234"}}, ScanCase{"body.odt", {"1234"}},
                                         ScanCase{"pydocx.docx", {"1234"}}, ScanCase{"notes.docx", {"1234"}},
                                         ScanCase{"notes.odt", {"1234", "7777"}},
                                         ScanCase{"sheet.ods", {"1234"}}, ScanCase{"body.doc", {"1234"}},
                                         ScanCase{"notes.doc", {"1234", "9999", "8888", "7777"}}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// ---- what is not read ---------------------------------------------------------------------------

QByteArray DocxWithCard()
{
    // The smallest package the handler reads: the document part alone, without a content types
    // part or a namespace declaration.
    return qvtest::BuildZip({ZipEntry("word/document.xml",
                                      "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>card "
                                      "4111111111111234</w:t></w:r></w:p></w:body></w:document>")})
        .bytes;
}

TEST(OfficeHandler, DocxThatIsACompoundFileIsNotRead)
{
    QTemporaryDir dir;
    // A compound file holding the very package as its "Package" stream.
    const QString path = dir.filePath("really.docx");
    qvtest::WriteFile(path, qvtest::BuildCfb({{"Package", false, DocxWithCard(), -1}}).bytes);
    const auto reports = Scan(path, {"1234"});
    // A file whose container does not match its extension is passed over: it is announced, but
    // neither a finding nor a failure follows. The size is asserted first because the next line
    // indexes the list.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, drScanning);
    EXPECT_TRUE(Extract(path).isEmpty());

    // The package itself is read.
    const QString good = dir.filePath("good.docx");
    qvtest::WriteFile(good, DocxWithCard());
    EXPECT_EQ(FoundValues(Scan(good, {"1234"})), QStringList{"1234"});
}

TEST(OfficeHandler, DocIsReadOnlyWhenItIsACompoundFile)
{
    QTemporaryDir dir;
    // The sample's bytes are read once and written under two names, so that only the extension
    // differs between the two scans.
    const QByteArray word97 = [] {
        QFile f(Fixture("body.doc"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A Word 97 file named ".docx" is not read; named ".doc", it is.
    const QString asDocx = dir.filePath("word97.docx"), asDoc = dir.filePath("word97.doc");
    qvtest::WriteFile(asDocx, word97);
    qvtest::WriteFile(asDoc, word97);
    const auto notRead = Scan(asDocx, {"1234"});
    ASSERT_EQ(notRead.size(), 1u);
    EXPECT_EQ(notRead[0].status, drScanning);
    EXPECT_EQ(FoundValues(Scan(asDoc, {"1234"})), QStringList{"1234"});

    // A Word XML package, or plain text, named ".doc" is not read either.
    for (const QByteArray &bytes : {DocxWithCard(), QByteArray("card 4111111111111234")}) {
        const QString path = dir.filePath("other.doc");
        qvtest::WriteFile(path, bytes);
        const auto reports = Scan(path, {"1234"});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, drScanning);
    }
}

TEST(OfficeHandler, DamagedDocIsOneFailedReport)
{
    QTemporaryDir dir;
    QFile f(Fixture("body.doc"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Cut inside the directory: the compound file cannot be walked.
    const QString cut = dir.filePath("cut.doc");
    // The first 2000 bytes still begin with the compound file signature, so the file is taken for
    // a Word document and fails, instead of being passed over like the plain text in the test
    // above.
    qvtest::WriteFile(cut, bytes.left(2000));
    const auto reports = Scan(cut, {"1234"});
    EXPECT_EQ(Count(reports, drFailed), 1);
    EXPECT_EQ(Count(reports, drFound), 0);
}

TEST(OfficeHandler, MemberStreamThatCannotSeek)
{
    // Archive members reach the handler as streams; one that cannot seek is read just the same.
    class Sequential : public QIODevice {
    public:
        explicit Sequential(QByteArray data) : m_data(std::move(data)) {}
        // This makes QIODevice refuse to seek; the handler has to get by with reading the bytes
        // once, in order, although a ZIP directory sits at the end of the data.
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char *out, qint64 max) override
        {
            // Hands out no more than what is left, so the count drops to 0 once the data is used
            // up.
            const qint64 n = std::min<qint64>(max, m_data.size() - m_at);
            memcpy(out, m_data.constData() + m_at, size_t(n));
            m_at += n;
            return n;
        }
        // QIODevice requires this override; -1 refuses every write.
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        QByteArray m_data;
        qint64 m_at = 0;
    };
    Sequential stream(DocxWithCard());
    stream.open(QIODevice::ReadOnly);
    // The path names the archive, so the extension of the member must be passed along; taken from
    // the path it would be ".zip". The finding can only come from the stream, as the path is just
    // a label.
    const auto reports = Scan("/x/a.zip", {"1234"}, &stream, ".docx");
    EXPECT_EQ(FoundValues(reports), QStringList{"1234"});
}

struct FailCase {
    const char *name;
    const char *ext;
    // A function rather than the bytes, so that the file is built when its test runs and not while
    // the table is being registered.
    std::function<QByteArray()> make;
};

class OfficeFailTest : public testing::TestWithParam<FailCase> {};

TEST_P(OfficeFailTest, DamagedFileIsOneFailedReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad") + QLatin1String(GetParam().ext));
    qvtest::WriteFile(path, GetParam().make());
    const auto reports = Scan(path, {"1234"});
    // Exactly two reports, in this order: a damaged file is announced and then fails once at its
    // own path. This differs from a mismatched container, which gives the first report only.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].status, drScanning);
    EXPECT_EQ(reports[1].status, drFailed);
    EXPECT_EQ(reports[1].path, path);
}

QByteArray WithWrongCrc(const char *member)
{
    ZipEntry e(member, "<text:p>x</text:p>");
    // Replaces the checksum of the content, so the member can be located and unpacked but does not
    // pass the check.
    e.crc = 7;
    return qvtest::BuildZip({e}).bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OfficeFailTest,
    testing::Values(FailCase{"DocxWrongCrc", ".docx", [] { return WithWrongCrc("word/document.xml"); }},
                    FailCase{"OdtWrongCrc", ".odt", [] { return WithWrongCrc("content.xml"); }},
                    FailCase{"OdsWrongCrc", ".ods", [] { return WithWrongCrc("content.xml"); }},
                    FailCase{"DocxDirectoryPastTheEnd", ".docx",
                             [] {
                                 qvtest::ZipLayout z =
                                     qvtest::BuildZip({ZipEntry("word/document.xml", "<w:p/>")});
                                 // In the ZIP end record, the four bytes at offset 16 give the
                                 // start of the central directory. The new value is close to 2
                                 // GiB, far past the end of this small file, so the directory
                                 // cannot be reached.
                                 qvtest::SetU32(z.bytes, z.endOffset + 16, 0x7FFFFFF0u);
                                 return z.bytes;
                             }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OfficeHandler, NonPackagesGiveNoText)
{
    // Without a ZIP directory there are no members: an OpenDocument file yields only its empty
    // first and last lines, a ".docx" without "PK" is not read at all.
    QTemporaryDir dir;
    const QString odt = dir.filePath("plain.odt"), docx = dir.filePath("plain.docx");
    qvtest::WriteFile(odt, "just text 4111111111111234");
    qvtest::WriteFile(docx, "just text 4111111111111234");
    // The two empty lines are what the handler puts around the content of an OpenDocument file;
    // the card number in the raw bytes must not leak into them.
    EXPECT_EQ(Extract(odt), (QStringList{"", ""}));
    EXPECT_TRUE(Extract(docx).isEmpty());
    EXPECT_TRUE(FoundValues(Scan(odt, {"1234"})).isEmpty());
}

} // namespace

TEST(OfficeHandler, PdfDocumentsAreScanned)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("statement.pdf");
    qvtest::WriteFile(path, qvtest::SimplePdf({"BT /F1 12 Tf 72 712 Td (Card 4111111111111111) Tj ET"},
                                              qvtest::PdfWriter::ObjectStreams, true));
    EXPECT_EQ(FoundValues(Scan(path, {"1111"})), QStringList{"1111"});
    EXPECT_EQ(Extract(path), QStringList({"", "Card 4111111111111111", ""}));

    // A content stream that inflates beyond the part limit: read up to the limit, the card in
    // that part found, and the file then failed once, with the reason.
    {
        TScanLimits limits;
        limits.MaxPartBytes = 64 * 1024;
        const TScopedScanLimits scoped(limits);
        const QString big = dir.filePath("big.pdf");
        qvtest::WriteFile(big, qvtest::SimplePdf({"BT /F1 12 Tf 72 712 Td (Card 4111111111111111) Tj ET\n" +
                                                  QByteArray("BT (x) Tj ET\n").repeated(20000)},
                                                 qvtest::PdfWriter::Table, true));
        const auto reports = Scan(big, {"1111"});
        EXPECT_EQ(FoundValues(reports), QStringList{"1111"});
        EXPECT_EQ(Count(reports, drFailed), 1);
        EXPECT_EQ(reports.back().status, drFailed);
    }

    // Not a PDF document: one failed report with the reader's reason.
    const QString fake = dir.filePath("fake.pdf");
    qvtest::WriteFile(fake, "Card 4111111111111111");
    const auto reports = Scan(fake, {"1111"});
    EXPECT_EQ(Count(reports, drFailed), 1);
    EXPECT_EQ(Count(reports, drFound), 0);
}

namespace {

// A package cut anywhere has lost its central directory: what its local headers reach is read,
// so the text part is found while it is whole, and the file is one failed report either way.
TEST(OfficeHandler, CutPackagesAreReadAsFarAsTheyReachAndFailOnce)
{
    struct Case {
        const char *fixture;
        const char *textPart;
    } const cases[] = {
        {"office/body.docx", "word/document.xml"},
        {"office/body.odt", "content.xml"},
        {"linux/talk.odp", "content.xml"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        QFile f(QStringLiteral(QV_FIXTURES_DIR "/") + QLatin1String(c.fixture));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        TZipArchive zip;
        zip.LoadFromBuffer(whole);
        const int text = zip.GetIndexByFileName(QString::fromLatin1(c.textPart));
        ASSERT_GE(text, 0);
        const qsizetype textEnd = zip.File(text).DataOffset() + zip.File(text).CompressedData().size();
        ASSERT_LT(textEnd, whole.size() * 24 / 25); // so that some cuts leave it whole
        const QString path = dir.filePath(QStringLiteral("cut") + ExtOf(QString::fromLatin1(c.fixture)));
        const QStringList criteria{"1234", "9999", "8888", "7777", "5555"};
        qvtest::WriteFile(path, whole);
        const QStringList expected = FoundValues(Scan(path, criteria));
        ASSERT_FALSE(expected.isEmpty());
        for (int k = 1; k <= 24; ++k) {
            const qsizetype cut = whole.size() * k / 25;
            SCOPED_TRACE(cut);
            qvtest::WriteFile(path, whole.left(cut));
            const auto reports = Scan(path, criteria);
            EXPECT_EQ(Count(reports, drFailed), 1);
            EXPECT_EQ(reports.back().status, drFailed);
            if (cut >= textEnd) {
                EXPECT_EQ(FoundValues(reports), expected);
            } else {
                EXPECT_TRUE(FoundValues(reports).isEmpty());
            }
        }
    }
    // An e-book cut anywhere is one failed report too (its chapters come last in the container).
    QFile book(QStringLiteral(QV_FIXTURES_DIR "/linux/book.epub"));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QByteArray whole = book.readAll();
    const QString path = dir.filePath(QStringLiteral("cut.epub"));
    for (int k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        qvtest::WriteFile(path, whole.left(whole.size() * k / 25));
        EXPECT_EQ(Count(Scan(path, {"1234"}), drFailed), 1);
    }
}

} // namespace
