/*
 * Pins the behaviour that document readers inherit: the wide string list that takes the text, and
 * the base reader's loading, limits, events and output framing. The list tests call the list
 * directly. The reader tests use TMSWBaseDocument itself, or ProbeDocument, which notes the load
 * calls it overrides and forwards them to the base, so that their order can be compared. Some
 * expected values depend on the machine: the RTF and HTML prologues carry the ANSI code page, and
 * the RTF one a time stamp as well.
 */
#include "core/Documents/DocumentReader.h"

#include "TestSupport.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

TWideStrings ListOf(std::initializer_list<const char16_t *> items)
{
    TWideStrings list;
    for (const char16_t *s : items)
        list.Add(QString::fromUtf16(s));
    return list;
}

struct InsertCase {
    int index;
    bool throws;
    const char16_t *joined; // the list afterwards, joined by '|'
};

class WideStringsInsertTest : public testing::TestWithParam<InsertCase> {};

// A refused index must leave the list as it was, which is why the joined items are compared after
// the exception too: index 3 in a list of two raises and still gives a|b.
TEST_P(WideStringsInsertTest, InsertsOrRaises)
{
    TWideStrings list = ListOf({u"a", u"b"});
    const InsertCase &c = GetParam();
    if (c.throws) {
        try {
            list.Insert(c.index, QStringLiteral("x"));
            FAIL() << "no error for index " << c.index;
        } catch (const EWideStringsError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("WideStrings index out of bounds"));
        }
    } else {
        list.Insert(c.index, QStringLiteral("x"));
    }
    EXPECT_EQ(list.Items().join(u'|'), QString::fromUtf16(c.joined));
}

INSTANTIATE_TEST_SUITE_P(Table, WideStringsInsertTest,
                         testing::Values(InsertCase{0, false, u"x|a|b"}, InsertCase{1, false, u"a|x|b"},
                                         InsertCase{2, false, u"a|b|x"}, // at Count: appends
                                         InsertCase{3, true, u"a|b"}, InsertCase{-1, true, u"a|b"}));

// Reading at index -1 gives an empty string, although Insert raises for it, so Get alone cannot
// tell a missing item from an empty one.
TEST(WideStrings, GetOutsideTheListIsEmpty)
{
    TWideStrings list = ListOf({u"a", u"b"});
    EXPECT_EQ(list.Get(1), QStringLiteral("b"));
    EXPECT_EQ(list.Get(2), QString());
    EXPECT_EQ(list.Get(-1), QString());
    EXPECT_EQ(list[0], QStringLiteral("a"));
}

// The last item gets its CR LF as well, so three empty items give three line ends and an empty
// list gives none. Add returns the index of the new item, here 3.
TEST(WideStrings, TextEndsEveryItemWithCrLf)
{
    EXPECT_EQ(TWideStrings().Text(), QString());
    EXPECT_EQ(ListOf({u"", u"", u""}).Text(), QStringLiteral("\r\n\r\n\r\n"));
    TWideStrings list = ListOf({u"one", u"", u"three"});
    EXPECT_EQ(list.Text(), QStringLiteral("one\r\n\r\nthree\r\n"));
    EXPECT_EQ(list.WideText(), list.Text());
    EXPECT_EQ(list.Add(QStringLiteral("four")), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// The search without case returns the first match, so ALPHA finds index 0 although index 2 matches
// too. Folding covers letters beyond ASCII, and Alph shows that a prefix is no match.
TEST(WideStrings, IndexOfIsExactWhileIgnoreCaseFoldsCase)
{
    TWideStrings list = ListOf({u"Alpha", u"\u00C4rger", u"alpha"});
    EXPECT_EQ(list.IndexOf(QStringLiteral("alpha")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA")), -1);
    EXPECT_EQ(list.IndexOfIgnoreCase(QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(list.IndexOfIgnoreCase(QString::fromUtf16(u"\u00E4RGER")), 1);
    EXPECT_EQ(list.IndexOfIgnoreCase(QStringLiteral("Alph")), -1);
}

TEST(WideStrings, WideCompareTextOrdersWithoutRegardToCase)
{
    EXPECT_EQ(TWideStrings::WideCompareText(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    EXPECT_LT(TWideStrings::WideCompareText(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_GT(TWideStrings::WideCompareText(QStringLiteral("Cherry"), QStringLiteral("banana")), 0);
    // Punctuation counts: a comparison that skipped the hyphen would call these equal.
    EXPECT_NE(TWideStrings::WideCompareText(QStringLiteral("a-b"), QStringLiteral("ab")), 0);
}

TEST(WideStrings, SavesUtf16WithByteOrderMark)
{
    TWideStrings list = ListOf({u"A\u0416"});
    // The literal is split after \xFE because A is a hex digit and would be read into the escape.
    // The length 10 is needed as the data holds zero bytes: 2 for the mark and 2 for each of A,
    // U+0416, CR and LF.
    EXPECT_EQ(list.SaveToBytes(), QByteArray("\xFF\xFE"
                                             "A\0\x16\x04\r\0\n\0",
                                             10));
    list.SaveUnicode = false;
    TWideStrings ascii = ListOf({u"ab"});
    ascii.SaveUnicode = false;
    EXPECT_EQ(ascii.SaveToBytes(), QByteArray("ab\r\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    TWideStrings saved = ListOf({u"x"});
    saved.SaveToFile(path);
    EXPECT_EQ(qvtest::ReadFile(path), QByteArray("\xFF\xFEx\0\r\0\n\0", 8));
    EXPECT_THROW(saved.SaveToFile(dir.filePath(QStringLiteral("missing/dir/out.txt"))), EDocumentError);
}

// A reader that records what the base hands to it.
class ProbeDocument : public TMSWBaseDocument {
public:
    qint64 containerPos = -1;
    QStringList calls;
    void LoadFromContainerStream(QIODevice &stream) override
    {
        containerPos = stream.pos();
        TMSWBaseDocument::LoadFromContainerStream(stream);
    }
    void LoadFromStream(QIODevice &stream) override
    {
        calls << QStringLiteral("stream");
        TMSWBaseDocument::LoadFromStream(stream);
    }
    void LoadFromFile(const QString &name) override
    {
        calls << QStringLiteral("file");
        TMSWBaseDocument::LoadFromFile(name);
    }
};

// SetAbout changes nothing: the version text is fixed. Bits 9 is binary 1001, two bits for the two
// items contained. In plain text Text and PlainText are one list, so their addresses are compared
// and not their contents.
TEST(MSWBaseDocument, Defaults)
{
    TMSWBaseDocument doc;
    EXPECT_EQ(doc.About(), QStringLiteral("1.46"));
    doc.SetAbout(QStringLiteral("9"));
    EXPECT_EQ(doc.About(), QStringLiteral("1.46"));
    EXPECT_EQ(doc.TextFormating, tfPlainText);
    EXPECT_EQ(doc.MaxTextLength, 0);
    EXPECT_EQ(doc.ParseItems.Bits(), 9);
    EXPECT_TRUE(doc.ParseItems.Contains(wpiText));
    EXPECT_TRUE(doc.ParseItems.Contains(wpiSummaryInformation));
    EXPECT_FALSE(doc.ParseItems.Contains(wpiHiddenText));
    EXPECT_TRUE(doc.ConvertSysCharacters);
    EXPECT_FALSE(doc.IsPasswordProtected());
    EXPECT_EQ(&doc.Text(), &doc.PlainText());
    EXPECT_EQ(doc.Text().Count(), 0);
    EXPECT_FALSE(doc.CancelRequested());
}

TEST(MSWBaseDocument, AddTextWithoutLimitAppends)
{
    TMSWBaseDocument doc;
    doc.AddText(QStringLiteral("Hello"), doc.Text());
    doc.AddText(QStringLiteral("world"), doc.Text());
    EXPECT_EQ(doc.Text().Items(), QStringList({"Hello", "world"}));
    EXPECT_FALSE(doc.CancelRequested());
}

struct LimitCase {
    int limit;
    QStringList added;
    QString expected;
};

class AddTextLimitTest : public testing::TestWithParam<LimitCase> {};

// With a limit set, AddText keeps everything in one item and requests cancelling even when nothing
// was cut, as in the row with limit 100. For limit 13 the first call leaves Hello CR LF (7
// characters); the second joins CR LF, world and CR LF to make 16 and keeps 13, which ends at
// worl.
TEST_P(AddTextLimitTest, KeepsOneCutItemAndCancels)
{
    TMSWBaseDocument doc;
    doc.MaxTextLength = GetParam().limit;
    for (const QString &s : GetParam().added)
        doc.AddText(s, doc.Text());
    ASSERT_EQ(doc.Text().Count(), 1);
    EXPECT_EQ(doc.Text().Get(0), GetParam().expected);
    EXPECT_TRUE(doc.CancelRequested());
}

INSTANTIATE_TEST_SUITE_P(Table, AddTextLimitTest,
                         testing::Values(LimitCase{10, {"Hello world"}, "Hello worl"},
                                         // the join adds CR LF, which counts towards the limit
                                         LimitCase{6, {"Hello"}, "Hello\r"}, LimitCase{100, {"ab"}, "ab\r\n"},
                                         // the second text is joined with the cut first one
                                         LimitCase{13, {"Hello", "world"}, "Hello\r\n\r\nworl"}));

// A reader can be used again after a cancelled load only if loading resets both. The flag is set
// first through a limit of 3, and the empty buffer makes sure that no new text hides what was left
// over.
TEST(MSWBaseDocument, LoadClearsTextAndCancelFlag)
{
    TMSWBaseDocument doc;
    doc.MaxTextLength = 3;
    doc.AddText(QStringLiteral("abc"), doc.Text());
    ASSERT_TRUE(doc.CancelRequested());
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buffer);
    EXPECT_EQ(doc.Text().Count(), 0);
    EXPECT_FALSE(doc.CancelRequested());
}

// A header is BDOC and 8 more bytes, so 4 + 8 puts the container at 12. Other data must be handed
// over from position 0, even if some of it was read to look for the header, and so must data too
// short to hold one.
TEST(MSWBaseDocument, OleStreamSkipsOnlyAContainerHeader)
{
    for (const auto &[bytes, pos] :
         {std::pair{QByteArray("BDOC12345678rest"), 12}, std::pair{QByteArray("PK\3\4 12345678"), 0},
          std::pair{QByteArray("BD"), 0}}) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ProbeDocument doc;
        doc.LoadFromOLEStream(buffer);
        EXPECT_EQ(doc.containerPos, pos) << bytes.constData();
        EXPECT_EQ(doc.calls, QStringList({"stream"}));
    }
}

// The message carries the whole path. A file that exists but is no document loads without an
// error, as the base reader does not judge content.
TEST(MSWBaseDocument, MissingFileIsReported)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.doc"));
    TMSWBaseDocument doc;
    try {
        doc.LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const EFileNotFoundError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("File %1 is not found.").arg(missing));
    }
    EXPECT_THROW(doc.LoadFromFile(dir.path()), EFileNotFoundError); // a folder is no file
    const QString present = dir.filePath(QStringLiteral("a.doc"));
    qvtest::WriteFile(present, "x");
    EXPECT_NO_THROW(doc.LoadFromFile(present));
}

// Execute goes through the virtual LoadFromFile with FileName as it is at the call. The base
// version does not pass through the virtual LoadFromStream, or the list would hold stream too.
// When loading raises, the exception reaches the caller and OnAfterExecute is not called.
TEST(MSWBaseDocument, ExecuteLoadsFileNameBetweenItsEvents)
{
    QTemporaryDir dir;
    ProbeDocument doc;
    doc.OnBeforeExecute = [&](TMSWBaseDocument *sender) {
        EXPECT_EQ(sender, &doc);
        doc.calls << QStringLiteral("before");
    };
    doc.OnAfterExecute = [&](TMSWBaseDocument *) { doc.calls << QStringLiteral("after"); };
    doc.FileName = dir.filePath(QStringLiteral("a.doc"));
    qvtest::WriteFile(doc.FileName, "x");
    doc.Execute();
    EXPECT_EQ(doc.calls, QStringList({"before", "file", "after"}));

    doc.calls.clear();
    doc.FileName = dir.filePath(QStringLiteral("gone.doc"));
    EXPECT_THROW(doc.Execute(), EFileNotFoundError);
    EXPECT_EQ(doc.calls, QStringList({"before", "file"}));
}

TEST(MSWBaseDocument, PlainTextHasEmptyPrologueAndEpilogue)
{
    TMSWBaseDocument doc;
    EXPECT_EQ(doc.GetTextPrologue(), QString());
    EXPECT_EQ(doc.GetTextEpilogue(), QString());
}

// The creation time changes from run to run, so the prologue is matched by a pattern. Its hour and
// minute are optional because the stamp leaves them out at midnight. The epilogue's brace closes
// the one that opens before rtf1.
TEST(MSWBaseDocument, RtfPrologueAndEpilogue)
{
    TMSWBaseDocument doc;
    doc.TextFormating = tfRTF;
    const QString acp = QString::number(AnsiCodePage());
    const QRegularExpression re(
        QStringLiteral(
            "^\\{\\\\rtf1\\\\ansi\\\\ansicpg%1\\\\uc1\\r\\n"
            "\\{\\\\\\*\\\\generator Quorvane Document Reader;\\}"
            "\\{\\\\info\\{\\\\operator Quorvane\\}\\{\\\\\\*\\\\company Quorvane\\}"
            "\\{\\\\creatim\\\\yr\\d{4}\\\\mo\\d{1,2}\\\\dy\\d{1,2}(\\\\hr\\d{1,2}\\\\min\\d{1,2})?\\}"
            "\\{\\\\title Quorvane Document Reader\\}\\}\\r\\n$")
            .arg(acp));
    const QString prologue = doc.GetTextPrologue();
    EXPECT_TRUE(re.match(prologue).hasMatch()) << prologue.toStdString();
    EXPECT_EQ(doc.GetTextEpilogue(), QStringLiteral("\r\n}"));
}

// The time is dropped at exactly 00:00:00; one second later hr0 and min0 are written. Numbers have
// no leading zeros, seconds are lost (9:05:30 gives hr9 and min5), and the result starts without a
// backslash, which the caller must add.
TEST(MSWBaseDocument, RtfTimeStampOmitsMidnight)
{
    EXPECT_EQ(TMSWBaseDocument::RtfTimeStamp(QDateTime(QDate(2024, 3, 7), QTime(0, 0))),
              QStringLiteral("yr2024\\mo3\\dy7"));
    EXPECT_EQ(TMSWBaseDocument::RtfTimeStamp(QDateTime(QDate(2024, 12, 31), QTime(9, 5, 30))),
              QStringLiteral("yr2024\\mo12\\dy31\\hr9\\min5"));
    EXPECT_EQ(TMSWBaseDocument::RtfTimeStamp(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1))),
              QStringLiteral("yr2024\\mo1\\dy1\\hr0\\min0"));
}

// The blank line after the head supplies one of the nine line ends. The epilogue starts with CR
// LF, which sets it off from the text, and has none at its end.
TEST(MSWBaseDocument, HtmlPrologueIsNineLines)
{
    TMSWBaseDocument doc;
    doc.TextFormating = tfHTML;
    const QString acp = QString::number(AnsiCodePage());
    const QString expected =
        QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\n"
                       "content=\"text/html; charset=windows-%1\">\r\n"
                       "<meta name=\"GENERATOR\" content=\"Quorvane Document Reader\">\r\n"
                       "<title>Quorvane Document Reader</title>\r\n</head>\r\n\r\n"
                       "<body bgcolor=\"#FFFFFF\">\r\n")
            .arg(acp);
    EXPECT_EQ(doc.GetTextPrologue(), expected);
    EXPECT_EQ(doc.GetTextPrologue().count(QStringLiteral("\r\n")), 9);
    EXPECT_EQ(doc.GetTextEpilogue(), QStringLiteral("\r\n</body>\r\n</html>"));
}

// Handlers get the finished text by reference, so they may replace it, as the first does, or add
// to it. They are called for plain text too, where the text they get is empty.
TEST(MSWBaseDocument, TextEventsMayChangePrologueAndEpilogue)
{
    TMSWBaseDocument doc;
    QString seen;
    doc.OnBeforeText = [&](TMSWBaseDocument *, QString &text) {
        seen = text;
        text = QStringLiteral("start");
    };
    doc.OnAfterText = [&](TMSWBaseDocument *, QString &text) { text += QStringLiteral("end"); };
    doc.TextFormating = tfRTF;
    EXPECT_EQ(doc.GetTextPrologue(), QStringLiteral("start"));
    EXPECT_TRUE(seen.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_EQ(doc.GetTextEpilogue(), QStringLiteral("\r\n}end"));
    doc.TextFormating = tfPlainText;
    EXPECT_EQ(doc.GetTextPrologue(), QStringLiteral("start"));
    EXPECT_EQ(doc.GetTextEpilogue(), QStringLiteral("end"));
}

// The copy is checked again after Clear on the source, to show that the two share no state.
TEST(SummaryInformation, ClearResetsEveryFieldAndCopiesAreWhole)
{
    TSMWordSummaryInformation info;
    info.Title = QStringLiteral("T");
    info.PageCount = 4;
    info.Created = QDateTime(QDate(2020, 1, 2), QTime(3, 4));
    info.CharCount2 = 9;
    TSMWordSummaryInformation copy;
    copy = info;
    EXPECT_EQ(copy, info);
    info.Clear();
    EXPECT_EQ(info, TSMWordSummaryInformation());
    EXPECT_FALSE(info.Created.isValid());
    EXPECT_EQ(copy.Title, QStringLiteral("T"));
}

} // namespace
