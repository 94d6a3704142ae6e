/*
 * Checks how text-based handlers turn a file or stream into lines and report what they find. Line
 * splitting is tested first by itself on TTextLines; then FakeFormat replaces only the loading
 * step, so that the shared CheckFile and ExtractLines can be driven through success, exceptions,
 * cancelling and re-entry. Recorder keeps the callbacks in order, and the tests compare that
 * sequence: a scanning report first, then findings or one failure. The last part runs the real
 * plain-text handler over encoded bytes and then the handlers registered for several text-like
 * extensions.
 */
#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Formats/TextHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <QDir>

#include <sys/stat.h>

using namespace qv;

namespace {

// The item is null in scanning and failed reports, so a test must check the status before it
// follows the pointer.
struct Report {
    TPrivacyScanStatus status;
    QString path;
    IPrivacyItemPtr item;
};

// Collects reports across several CheckFile calls without ever clearing them, so a test that scans
// files in turn compares one running sequence.
class Recorder {
public:
    TPrivacyScanCallback callback()
    {
        // The lambda holds this, so the recorder must stay in place and outlive each scan that
        // uses the callback.
        return
            [this](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &cancel, int, const QString &) {
                // The report is stored before the cancel flag is set, which is why a cancelled
                // scan still shows its one drScanning.
                reports.push_back({s, p, item});
                if (s == drScanning && cancelAtScanning)
                    cancel = true;
            };
    }
    std::vector<TPrivacyScanStatus> statuses() const
    {
        std::vector<TPrivacyScanStatus> out;
        for (const Report &r : reports)
            out.push_back(r.status);
        return out;
    }
    std::vector<Report> reports;
    bool cancelAtScanning = false;
};

// A single criterion: a credit card number given by its last digits. Texts with 4111 1111 1111
// 1234, in any of the spacings used below, are meant to match it once per number.
TSearchItems Card1234()
{
    TPrivacySearchItem item;
    item.ItemType = ptCreditCard;
    item.setText("1234");
    return {item};
}

// ---- the text a handler builds ----------------------------------------------------------------

struct LinesCase {
    const char *name;
    // A u16string can hold a NUL in the middle, which a plain pointer to characters could not
    // carry past the first zero.
    std::u16string text;
    std::vector<std::u16string> lines;
};

class TextLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(TextLinesTest, SplitsAndJoins)
{
    const LinesCase &c = GetParam();
    QStringList expected;
    QString joined;
    for (const auto &l : c.lines) {
        // Every line is closed by CR LF in the joined text, the last one too, whatever break it
        // had in the source: "a\nb" is expected as "a\r\nb\r\n".
        expected << QString::fromStdU16String(l);
        joined += QString::fromStdU16String(l) + "\r\n";
    }
    // Both ways of adding a text give the same result.
    TTextLines byView, byValue;
    // The string behind this view is a temporary that ends with the statement, so the checks below
    // also need the text to have been copied and not just pointed at.
    byView.addText(QStringView(QString::fromStdU16String(c.text)));
    byValue.addText(QString::fromStdU16String(c.text));
    for (const TTextLines *t : {&byView, &byValue}) {
        EXPECT_EQ(t->lines(), expected);
        EXPECT_EQ(t->joined(), joined);
        EXPECT_EQ(t->count(), expected.size());
    }
}

// A break ends a line and does not open a new one, so "\r\n" is one empty line and "b\r\n" has
// nothing after b. In "b\r\r\n" the first CR ends b and the CR LF ends an empty line; in "a\n\rb"
// the LF and CR are two breaks. Texts with a NUL state their length, 17 being 3 + 2 + 7 + 2 + 3.
INSTANTIATE_TEST_SUITE_P(
    Table, TextLinesTest,
    testing::Values(LinesCase{"Empty", u"", {}}, LinesCase{"OneLine", u"abc", {u"abc"}},
                    LinesCase{"CrLfEnds", u"a\r\nb\r\n", {u"a", u"b"}},
                    LinesCase{"MixedBreaks", u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
                    LinesCase{"EmptyLines", u"a\n\nb\r\r\n", {u"a", u"", u"b", u""}},
                    LinesCase{"OnlyABreak", u"\r\n", {u""}}, LinesCase{"LfCr", u"a\n\rb", {u"a", u"", u"b"}},
                    LinesCase{
                        "NulIsKept", std::u16string(u"abc\r\ndef\0ghi\r\njkl", 17),
                        {u"abc", std::u16string(u"def\0ghi", 7), u"jkl"}},
                    LinesCase{"NulFirst", std::u16string(u"\0abc", 4), {std::u16string(u"\0abc", 4)}}),
    [](const testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

TEST(TextLines, EntriesMayHoldBreaksOfTheirOwn)
{
    TTextLines t;
    // add() keeps its argument as one entry, breaks included, while addText() splits. That makes
    // three entries here, although the joined text reads as four lines.
    t.add(u"a\r\nb");
    t.addText(QString("c\nd"));
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.joined(), QString("a\r\nb\r\nc\r\nd\r\n"));
    EXPECT_EQ(t.lines(), QStringList({"a\r\nb", "c", "d"}));
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.joined(), QString());
}

TEST(TextLines, StoriesAreHeadedOnlyWhereExtractShowsThem)
{
    // Headings are kept apart from the lines: lines() and joined() give only document text, so a
    // word such as "comments" can never be searched as if the document held it, and shownLines()
    // alone puts the headings in.
    TTextLines t;
    t.addText(QString("body 1\nbody 2"));
    t.beginStory("footers");
    t.beginStory("comments"); // a story without lines gives way to the next
    t.addText(QString("a comment"));
    t.beginStory("properties");
    t.addText(QString("Title 123-45-6789"));
    t.beginStory("notes"); // nothing follows: no heading
    EXPECT_EQ(t.lines(), QStringList({"body 1", "body 2", "a comment", "Title 123-45-6789"}));
    EXPECT_EQ(t.joined(), QString("body 1\r\nbody 2\r\na comment\r\nTitle 123-45-6789\r\n"));
    EXPECT_EQ(t.shownLines(), QStringList({"body 1", "body 2", "==> comments <==", "a comment",
                                           "==> properties <==", "Title 123-45-6789"}));
    // Clearing must drop the story marks with the lines, or a reused object would put old headings
    // into the next text.
    t.clear();
    EXPECT_TRUE(t.stories().empty());
}

// ---- the handler base -------------------------------------------------------------------------

// A format whose text is given by the test, or that fails the way the test says.
class FakeFormat : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    // Differs from the two answers above on purpose of comparison: a test can then tell that a
    // found item asks its own handler and does not return one fixed value.
    bool AllowOpen() override { return false; }

    enum class Mode { Text, DocumentError, StdError, ReadStream, Nested };
    Mode mode = Mode::Text;
    QString text;
    // -1 is no stream position, so seeing 0 later proves both that LoadText ran and that the
    // stream stood at its start.
    qint64 positionSeen = -1;
    QString pathSeen, extensionSeen;

protected:
    void LoadText(TFileInProgress &file, QIODevice &stream) override
    {
        // The position is taken before any mode reads from the stream, since reading would move
        // it.
        positionSeen = stream.pos();
        pathSeen = file.Path;
        extensionSeen = file.Extension;
        switch (mode) {
        case Mode::Text:
            file.Text.addText(QStringView(text));
            break;
        case Mode::DocumentError:
            throw EDocumentError("Broken document");
        case Mode::StdError:
            // An exception that is not an EDocumentError, to check that the base class also turns
            // a general one into a failed report.
            throw std::runtime_error("anything");
        case Mode::ReadStream:
            file.Text.addText(QString::fromLatin1(stream.readAll()));
            break;
        case Mode::Nested: {
            // Like a mail with a mail attached: this very handler scans the attachment meanwhile.
            file.Text.add(u"outer 4111111111111234");
            // The mode has to change before the inner CheckFile, which calls LoadText on this same
            // object: left at Nested it would call itself without end. It is set back afterwards
            // so that the object is as the test left it.
            mode = Mode::Text;
            text = "inner 4111 1111 1111 1234 4111-1111-1111-1234";
            QBuffer attachment;
            attachment.setData("x");
            attachment.open(QIODevice::ReadOnly);
            // The buffer is a local and stays alive because the call returns only when the
            // attachment is done. The attachment gets the same path on disk, a member path built
            // from the outer file, and the same callback, so its reports fall between those of the
            // outer file.
            CheckFile(".eml", file.Path, file.MemberPath("inner.eml"), &attachment, file.SearchItems, file.Callback);
            mode = Mode::Nested;
            file.Text.add(u"outer again");
            break;
        }
        }
    }
};

class TextHandlerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only builds a name inside the temporary folder. Nothing is created, so a test can use it for
    // a file that does not exist.
    QString path(const QString &name) const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
    Recorder rec;
};

TEST_F(TextHandlerTest, ScanningComesFirstThenTheFindings)
{
    const QString file = path("a.txt");
    qvtest::WriteFile(file, "x");
    FakeFormat h;
    // Two numbers in two spellings give two findings. The file's own content, "x", plays no part,
    // as FakeFormat supplies the text.
    h.text = "card 4111111111111234\r\nagain 4111 1111 1111 1234";
    h.CheckFile(".txt", file, {}, nullptr, Card1234(), rec.callback());
    ASSERT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound, drFound}));
    EXPECT_EQ(rec.reports[0].path, file);
    EXPECT_EQ(rec.reports[0].item, nullptr);
    EXPECT_EQ(rec.reports[1].path, file);
    EXPECT_EQ(rec.reports[1].item->Location(), file);
    // The value is the ending that was searched for, not the whole number from the text.
    EXPECT_EQ(rec.reports[1].item->Value(), "1234");
    EXPECT_FALSE(rec.reports[1].item->AllowOpen()); // the handler's own answers
    EXPECT_TRUE(rec.reports[1].item->AllowShred());
    EXPECT_EQ(h.pathSeen, file);
    EXPECT_EQ(h.extensionSeen, ".txt");
}

TEST_F(TextHandlerTest, AMemberIsLocatedInsideItsArchive)
{
    FakeFormat h;
    h.text = "4111111111111234";
    QBuffer member;
    member.setData("whatever");
    member.open(QIODevice::ReadOnly);
    // The stream is handed over in the middle, at position 5, so that the rewind checked at the
    // end has something to do.
    member.seek(5);
    h.CheckFile(".txt", "/x/b.zip", "docs/a.txt", &member, Card1234(), rec.callback());
    ASSERT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound}));
    EXPECT_EQ(rec.reports[0].path, "/x/b.zip/docs/a.txt");
    // The reports differ in their path: scanning names the member inside the archive, a finding
    // names the archive on disk. The full place of a finding is in its item, with LocationReal
    // giving the file that can be opened or removed.
    EXPECT_EQ(rec.reports[1].path, "/x/b.zip");
    EXPECT_EQ(rec.reports[1].item->Location(), "/x/b.zip/docs/a.txt");
    EXPECT_EQ(rec.reports[1].item->LocationReal(), "/x/b.zip");
    EXPECT_EQ(h.positionSeen, 0); // the stream is rewound first
}

TEST_F(TextHandlerTest, AnEmptyTextGivesOnlyTheScanningReport)
{
    const QString file = path("empty.txt");
    qvtest::WriteFile(file, "");
    FakeFormat h;
    // Reading the real stream, not the text member, makes the empty file itself the thing under
    // test.
    h.mode = FakeFormat::Mode::ReadStream;
    h.CheckFile(".txt", file, {}, nullptr, Card1234(), rec.callback());
    EXPECT_EQ(rec.statuses(), std::vector<TPrivacyScanStatus>{drScanning});
}

TEST_F(TextHandlerTest, AFileThatCannotBeOpenedFails)
{
    FakeFormat h;
    const QString file = path("missing.txt");
    h.CheckFile(".txt", file, {}, nullptr, Card1234(), rec.callback());
    // Scanning is reported before the file is opened, so even a file that cannot be opened has a
    // drScanning ahead of its single drFailed.
    ASSERT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFailed}));
    EXPECT_EQ(rec.reports[0].path, file);
    EXPECT_EQ(rec.reports[1].path, file);
    EXPECT_EQ(rec.reports[1].item, nullptr);
}

// The walk queues regular files only, but by the time the handler opens the name it may be a
// FIFO (opening one for reading would wait for a writer forever) or a folder: both fail at once.
TEST_F(TextHandlerTest, ANameThatIsNoLongerARegularFileFailsWithoutBlocking)
{
    const QString fifo = path("swapped.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = path("folder.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Nothing ever writes to the FIFO, so a handler that opened it in the ordinary blocking way
    // would hang the test run here instead of failing a check.
    for (const QString &file : {fifo, folder}) {
        Recorder r;
        FakeFormat h;
        h.mode = FakeFormat::Mode::ReadStream;
        h.CheckFile(".txt", file, {}, nullptr, Card1234(), r.callback());
        EXPECT_EQ(r.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFailed})) << file.toStdString();
        // ExtractLines has no callback to report through, so the same failure reaches the caller
        // as an exception.
        EXPECT_THROW(h.ExtractLines(".txt", file, nullptr), EDocumentError) << file.toStdString();
    }
}

TEST_F(TextHandlerTest, FailuresWhileLoadingBecomeOneFailedReport)
{
    for (FakeFormat::Mode mode : {FakeFormat::Mode::DocumentError, FakeFormat::Mode::StdError}) {
        Recorder r;
        FakeFormat h;
        h.mode = mode;
        QBuffer data;
        data.setData("x");
        data.open(QIODevice::ReadOnly);
        h.CheckFile(".doc", "/m.zip", "a.doc", &data, Card1234(), r.callback());
        ASSERT_EQ(r.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFailed}));
        // A failure names the member inside the archive in its path, unlike a finding, because it
        // has no item to carry the location.
        EXPECT_EQ(r.reports[1].path, "/m.zip/a.doc");
        // The same handler goes on with the next file.
        h.mode = FakeFormat::Mode::Text;
        h.text = "4111111111111234";
        // The buffer is still open after the failed file and is handed over again, which shows
        // that an exception leaves neither the handler nor the caller's stream unusable.
        h.CheckFile(".doc", "/m.zip", "b.doc", &data, Card1234(), r.callback());
        EXPECT_EQ(r.statuses().back(), drFound);
    }
}

TEST_F(TextHandlerTest, AStreamThatIsNotOpenFails)
{
    FakeFormat h;
    // FakeFormat would load its empty text without complaint, so the failure has to come from the
    // base class noticing that the stream was never opened.
    QBuffer closed;
    h.CheckFile(".txt", "/a.zip", "x.txt", &closed, Card1234(), rec.callback());
    EXPECT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFailed}));
}

TEST_F(TextHandlerTest, CancelAtScanningSkipsTheFile)
{
    FakeFormat h;
    h.text = "4111111111111234";
    rec.cancelAtScanning = true;
    // The file does not exist, so an attempt to open it would add a drFailed. That the list ends
    // at drScanning shows the cancel flag is obeyed before the open.
    h.CheckFile(".txt", path("missing.txt"), {}, nullptr, Card1234(), rec.callback());
    EXPECT_EQ(rec.statuses(), std::vector<TPrivacyScanStatus>{drScanning});
}

struct SkipCase {
    const char *path;
    const char *extension;
    bool skipped;
};

class SystemLogSkipTest : public testing::TestWithParam<SkipCase> {};

TEST_P(SystemLogSkipTest, SkipsOnlyTheSystemLogs)
{
    FakeFormat h;
    h.text = "nothing";
    Recorder r;
    QBuffer data;
    data.setData("x");
    data.open(QIODevice::ReadOnly);
    h.CheckFile(GetParam().extension, GetParam().path, {}, &data, Card1234(), r.callback());
    // A skipped log gives no report at all, not even scanning; a file that is not skipped gives at
    // least that one, though its text holds no number.
    EXPECT_EQ(r.reports.empty(), GetParam().skipped);
}

// Both folder rules respect case, as the lower-case paths show. Under Microsoft/Windows the ".txt"
// file is still read, but "edb.log.txt" under Applications/Windows is skipped though its extension
// is ".txt", so the second rule does not rest on the extension alone.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLogSkipTest,
    testing::Values(SkipCase{"/home/u/.local/share/Microsoft/Windows/x.log", ".log", true},
                    SkipCase{"/home/u/.local/share/Microsoft/Windows/x.txt", ".txt", false},
                    SkipCase{"/home/u/.local/share/microsoft/windows/x.log", ".log", false},
                    SkipCase{"/home/u/logs/x.log", ".log", false},
                    SkipCase{"/data/Applications/Windows/edb.log", ".log", true},
                    SkipCase{"/data/Applications/Windows/edb.log.txt", ".txt", true},
                    SkipCase{"/data/applications/windows/edb.log", ".log", false}));

TEST_F(TextHandlerTest, OneInstanceServesFilesInTurn)
{
    // The three scans check that nothing carries over: a failure must not spoil the next file, and
    // a finding must not appear again when the next text has none.
    FakeFormat h;
    h.text = "4111111111111234";
    h.CheckFile(".txt", path("1.txt"), {}, nullptr, Card1234(), rec.callback()); // missing: fails
    qvtest::WriteFile(path("2.txt"), "x");
    h.CheckFile(".txt", path("2.txt"), {}, nullptr, Card1234(), rec.callback());
    h.text = "nothing here";
    h.CheckFile(".txt", path("2.txt"), {}, nullptr, Card1234(), rec.callback());
    EXPECT_EQ(rec.statuses(),
              (std::vector<TPrivacyScanStatus>{drScanning, drFailed, drScanning, drFound, drScanning}));
}

TEST_F(TextHandlerTest, TheSameHandlerMayBeReachedAgainFromInsideAFile)
{
    const QString file = path("m.eml");
    qvtest::WriteFile(file, "x");
    FakeFormat h;
    h.mode = FakeFormat::Mode::Nested;
    h.CheckFile(".eml", file, {}, nullptr, Card1234(), rec.callback());
    // The attachment is scanned and reported first, then the outer text, whose first line
    // survived the inner scan.
    ASSERT_EQ(rec.statuses(),
              (std::vector<TPrivacyScanStatus>{drScanning, drScanning, drFound, drFound, drFound}));
    // In the sequence, 0 is the outer scanning report and 1 the inner one; 2 and 3 are the
    // attachment's two numbers, and 4 is the number in the outer text. The outer text is searched
    // only after LoadText has returned.
    EXPECT_EQ(rec.reports[1].path, file + "/inner.eml");
    EXPECT_EQ(rec.reports[2].item->Location(), file + "/inner.eml");
    EXPECT_EQ(rec.reports[4].item->Location(), file);
    EXPECT_EQ(h.pathSeen, file);
}

TEST_F(TextHandlerTest, ExtractLinesGivesWhatWouldBeScanned)
{
    FakeFormat h;
    h.text = "one\rtwo\n\nthree";
    qvtest::WriteFile(path("e.txt"), "x");
    // A lone CR counts as a break and the empty line between the two LFs is kept, so the positions
    // of lines match the text.
    EXPECT_EQ(h.ExtractLines(".txt", path("e.txt"), nullptr), QStringList({"one", "two", "", "three"}));
    EXPECT_THROW(h.ExtractLines(".txt", path("none.txt"), nullptr), EDocumentError);
    h.mode = FakeFormat::Mode::DocumentError;
    EXPECT_THROW(h.ExtractLines(".txt", path("e.txt"), nullptr), EDocumentError);
}

TEST(ReadStreamLimited, ReadsUpToTheLimitAndRefusesMore)
{
    QBuffer b;
    b.setData(QByteArray(100000, 'a'));
    b.open(QIODevice::ReadOnly);
    // The limit itself is allowed: 100000 bytes pass with a limit of 100000. With 99999 the call
    // throws and does not return a shortened text, so a caller never takes part of a document for
    // the whole.
    EXPECT_EQ(ReadStreamLimited(b, 100000).size(), 100000);
    // The first read left the stream at its end; without going back, the second call would find no
    // data and have no reason to throw.
    b.seek(0);
    EXPECT_THROW(ReadStreamLimited(b, 99999), EDocumentError);
    QBuffer closed;
    EXPECT_THROW(ReadStreamLimited(closed, 10), EDocumentError);
}

// ---- the plain-text handler -------------------------------------------------------------------

struct TxtCase {
    const char *name;
    QByteArray bytes;
    std::vector<std::u16string> lines;
};

QByteArray Utf16(const std::u16string &s, bool littleEndian)
{
    QByteArray out;
    for (char16_t c : s) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        // The braces mean count and character, one byte each, so a zero byte is added like any
        // other. For U+4E2D little-endian gives 2D 4E and big-endian 4E 2D. No byte-order mark is
        // written; the cases add it themselves.
        out += littleEndian ? QByteArray{1, lo} + QByteArray{1, hi} : QByteArray{1, hi} + QByteArray{1, lo};
    }
    return out;
}

class TxtReadTest : public testing::TestWithParam<TxtCase> {};

TEST_P(TxtReadTest, ReadsTheStreamAsText)
{
    const IExtensionHandlerPtr handler = std::make_shared<TPlainTextHandler>();
    // ExtractLines belongs to the text-based base class and not to the general handler interface,
    // hence the cast, which is checked before use.
    auto *txt = dynamic_cast<TTextBasedFormatHandler *>(handler.get());
    ASSERT_NE(txt, nullptr);
    QBuffer b;
    b.setData(GetParam().bytes);
    b.open(QIODevice::ReadOnly);
    QStringList expected;
    for (const auto &l : GetParam().lines)
        expected << QString::fromStdU16String(l);
    EXPECT_EQ(txt->ExtractLines(".txt", "/t.txt", &b), expected);
}

// Without a mark, "ab\r\ncd" in UTF-16 becomes three lines: the CR ends "a\0b\0", the zero byte
// after it stands alone up to the LF, and "\0c\0d\0" follows. The odd last byte after a marked
// UTF-16 text is half a character and is dropped. Literals with a NUL carry their length so that
// they are not cut short.
INSTANTIATE_TEST_SUITE_P(
    Table, TxtReadTest,
    testing::Values(
        TxtCase{"Ascii", "a\r\nb\nc", {u"a", u"b", u"c"}},
        TxtCase{"Utf8Bom", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n\xE2\x80\x93", {u"\u00E9t\u00E9", u"\u2013"}},
        TxtCase{"Utf16LeBom", "\xFF\xFE" + Utf16(u"ab\r\n\u4E2D", true), {u"ab", u"\u4E2D"}},
        TxtCase{"Utf16BeBom", "\xFE\xFF" + Utf16(u"ab\r\n\u4E2D", false), {u"ab", u"\u4E2D"}},
        // Without a mark UTF-16 is read as ANSI: its zero bytes are characters of their own.
        TxtCase{"Utf16LeWithoutBom", Utf16(u"ab\r\ncd", true),
                {std::u16string(u"a\0b\0", 4), std::u16string(u"\0", 1), std::u16string(u"\0c\0d\0", 5)}},
        TxtCase{"NulInTheMiddle", QByteArray("abc\r\ndef\0ghi\r\njkl", 17),
                {u"abc", std::u16string(u"def\0ghi", 7), u"jkl"}},
        TxtCase{"NulsBeforeACard", QByteArray("a\0b\ncard 4111\0\0", 15),
                {std::u16string(u"a\0b", 3), std::u16string(u"card 4111\0\0", 11)}},
        TxtCase{"OddUtf16Byte", "\xFF\xFE" + Utf16(u"ab", true) + "c", {u"ab"}},
        TxtCase{"BomOnly", "\xEF\xBB\xBF", {}}),
    [](const testing::TestParamInfo<TxtCase> &info) { return std::string(info.param.name); });

TEST_F(TextHandlerTest, PlainTextHandlerFindsNumbersInFiles)
{
    const IExtensionHandlerPtr handler = std::make_shared<TPlainTextHandler>();
    EXPECT_TRUE(handler->AllowOpen());
    EXPECT_TRUE(handler->AllowShred());
    EXPECT_TRUE(handler->AllowVault());
    // UTF-16 with a mark, a number split by no-break spaces, a NUL, and a number after it.
    const QString file = path("u16.log");
    // The text is encoded in two parts but has one mark, at the very start. The second part gives
    // its length, 18, for a NUL, a space and 16 digits; without it the string would end at its
    // leading NUL and be empty.
    qvtest::WriteFile(file, "\xFF\xFE" + Utf16(u"card 4111\u00A01111\u00A01111\u00A01234\r\n", true) +
                                Utf16(std::u16string(u"\0 4111111111111234", 18), true));
    handler->CheckFile(".log", file, {}, nullptr, Card1234(), rec.callback());
    EXPECT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound, drFound}));
    handler->Finalize();
    handler->Finalize(); // once per extension: harmless again

    // Many files in turn through the same instance.
    for (int i = 0; i < 3; ++i) {
        // Only the middle file, n1.txt, holds a number. The recorder still has the three reports
        // of the first scan, so the final list is those three followed by scanning, scanning,
        // found, scanning.
        const QString f = path(QString("n%1.txt").arg(i));
        qvtest::WriteFile(f, i == 1 ? "4111-1111-1111-1234" : "no number");
        handler->CheckFile(".txt", f, {}, nullptr, Card1234(), rec.callback());
    }
    EXPECT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound, drFound, drScanning,
                                                               drScanning, drFound, drScanning}));
}

} // namespace

namespace {

TEST_F(TextHandlerTest, TextAfterANulIsScannedInEveryTextLikeFile)
{
    RegisterFormatHandlers();
    for (const char *name : {"n.txt", "n.csv", "n.log", "n.html", "n.xml", "n.tsv"}) {
        SCOPED_TRACE(name);
        const QString file = path(name);
        // The length of 29 is given because the literal contains a NUL: 4 bytes up to the first
        // LF, 24 for the card line and 1 for its break. Reading that stopped at the NUL would miss
        // the number.
        qvtest::WriteFile(file, QByteArray("a\0b\ncard 4111 1111 1111 1234\n", 29));
        const IExtensionHandlerPtr handler = GetExtensionHandler(name);
        ASSERT_NE(handler, nullptr);
        Recorder r;
        // suffix() returns the extension without its dot, while handlers expect it with one, so
        // the dot is put back in front.
        handler->CheckFile(QFileInfo(file).suffix().prepend('.'), file, {}, nullptr, Card1234(), r.callback());
        EXPECT_EQ(r.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound}));
    }
}

} // namespace
