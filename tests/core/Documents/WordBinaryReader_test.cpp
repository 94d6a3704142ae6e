/*
 * Checks the Word binary reader on documents built in memory, from the layout of the streams to
 * the body, the stories, the summary properties and the macros. WordDoc describes a document, its
 * damage callback patches the main and table streams by offset, and Load passes the finished file
 * to a TMSWordDocument whose public members are then compared. The conversion of marks and fields
 * is tested first on its own through Convert, then again as part of whole loads. Options such as
 * ParseItems, TextFormating and MaxTextLength steer the load, so they are set before it.
 */
#include "core/Documents/WordBinaryReader.h"

#include "core/Documents/PropertySet.h"
#include "core/Documents/VbaProject.h"
#include "core/Documents/WordFields.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include "TestSupport.h"
#include "WordDocWriter.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::WordDoc;
using qvtest::WordPiece;

namespace {

// Takes the bytes by value because QBuffer keeps a pointer to the array it reads. Array and buffer
// are gone on return, so what the tests look at afterwards must be held by the document itself.
// Errors pass through to the caller.
void Load(TMSWordDocument &doc, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buffer);
}

// With another number of items the result is a text such as "<0 items>", so a comparison fails
// with a readable message instead of reading past the end of the list.
QString Body(TMSWordDocument &doc)
{
    // The body item sits between the (empty, for plain text) prologue and epilogue.
    return doc.Text().Count() == 3 ? doc.Text()[1] : QStringLiteral("<%1 items>").arg(doc.Text().Count());
}

// Returns the message of an EDocumentError, or an empty string when the load succeeds. An
// exception of another type is not caught and fails the test, so damage has to be reported as a
// document error.
QString LoadError(const QByteArray &bytes)
{
    TMSWordDocument doc;
    try {
        Load(doc, bytes);
    } catch (const EDocumentError &e) {
        return e.message();
    }
    return QString();
}

// Converts without a listener, so the result is the converter's own choice for each mark.
QString Convert(const QString &text, TMSTextFormating formating = tfPlainText)
{
    TWordSpecialCharacters special(formating, nullptr);
    return special.Convert(text);
}

// A field is stored as begin mark, code, separator, result, end mark; the separator and result may
// be missing.
const QChar kBegin(19), kSep(20), kEnd(21);

// ---- special characters and fields -----------------------------------------------------------

struct ConvertCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold nothing
    // but letters, digits and underscores.
    const char *name;
    QString in;
    QString out;
};

class WordSpecialCharacterTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(WordSpecialCharacterTest, ConvertsToPlainText)
{
    EXPECT_EQ(Convert(GetParam().in), GetParam().out);
}

// One cell mark gives a space and two in a row a line break, so "A\aB\a\a" becomes "A B" and a
// break. A complete field leaves its result; one without a separator leaves what follows its code
// word. A field that is given up keeps its characters, with an en dash for the begin mark: 300
// letters stay 300 letters and the late end mark is dropped. Some literals are split after a hex
// escape because a following letter such as b or c would be read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordSpecialCharacterTest,
    testing::Values(
        ConvertCase{"Paragraphs", "Hello\rWorld\r", "Hello\r\nWorld\r\n"},
        ConvertCase{"TableRow", "A\aB\a\a", "A B\r\n"},
        ConvertCase{"CellMarkAtTheEnd", "end\a", "end "},
        ConvertCase{"TabAndLineBreak", "a\tb\vc", "a\tb\r\nc"},
        ConvertCase{"DroppedMarks", QString("a") + QChar(0) + "b\x01" "c\x08" "d\x0C" "e\x1F", "abcde"},
        ConvertCase{"KeptControls", "a\x04" "b\x0E" "c\x1E", "a\x04" "b\x0E" "c\x1E"},
        ConvertCase{"Hyperlink", QString(kBegin) + " HYPERLINK \"http://x\" " + kSep + "Click" + kEnd + "!", "Click!"},
        ConvertCase{"NoSeparator", QString(kBegin) + " PAGE \\* MERGEFORMAT" + kEnd, " \\* MERGEFORMAT"},
        ConvertCase{"NoSeparatorNoSwitch", QString(kBegin) + " PAGE" + kEnd + "x", "x"},
        ConvertCase{"Unterminated", QString("a") + kBegin + " TIME " + kSep + "9:00", QString("a") + QChar(0x2013) + " TIME " + kSep + "9:00"},
        ConvertCase{"EndWithoutField", QString("a") + kEnd + "b", "ab"},
        ConvertCase{"BeginEndsTheOpenField",
                    QString(kBegin) + " A " + kSep + "one" + kBegin + " HYPERLINK " + kSep + "two" + kEnd + " tail",
                    "onetwo tail"},
        ConvertCase{"EmbeddedObject", QString(kBegin) + " EMBED Equation.3 " + kSep + "\x01" + kEnd + "after", "after"},
        ConvertCase{"DoubleSeparator", QString(kBegin) + " X " + kSep + kSep + "res" + kEnd, "res"},
        ConvertCase{"ParagraphInsideAResult", QString(kBegin) + " DATE " + kSep + "5/6\r" + kEnd, "5/6\r\n"},
        ConvertCase{"LongFieldGivenUp", QString(kBegin) + QString(300, 'x') + kEnd,
                    QString(QChar(0x2013)) + QString(300, 'x')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordSpecialCharacters, FormatsBreaksForRtfAndHtml)
{
    // Holds a paragraph end, a line break and a row end. RTF writes \par for each of them, HTML
    // tells the paragraph from the other two, and in both formats the row end adds one more line
    // feed.
    const QString in = "a\rb\vc\a\a";
    EXPECT_EQ(Convert(in, tfRTF), "a\r\n\\par b\r\n\\par c\r\n\\par \n");
    EXPECT_EQ(Convert(in, tfHTML), "a<p></p>\r\nb<br>\r\nc<br>\r\n\n");
}

TEST(WordSpecialCharacters, ReportsEveryMarkAndFieldKind)
{
    // Keeps the result as it was when the listener was called, before the listener changes it.
    struct Seen {
        TSMWordSysChar kind;
        QString value, result;
        bool operator==(const Seen &) const = default;
    };
    QList<Seen> seen;
    // The result is passed by reference and what the listener leaves in it goes into the text. The
    // entry is stored first, which is why the list below still has "\r\n" for the paragraph while
    // the output has "|".
    TWordSpecialCharacters special(tfPlainText, [&](TSMWordSysChar kind, const QString &value, QString &result) {
        seen.append({kind, value, result});
        if (kind == scParagraphEnd)
            result = QStringLiteral("|"); // a listener may change what is produced
    });
    const QString out =
        special.Convert(QString(kBegin) + " HYPERLINK \"http://x\" " + kSep + "Click" + kEnd + "\r" + kBegin + " NOTHING " + kSep + "n" + kEnd);
    EXPECT_EQ(out, "Click|n");
    // The three marks of a field are reported as they are met; the field itself follows its end
    // mark, with the code word as value and the field's result as result. The hyperlink's address
    // is not in the value. A code word without a kind of its own is reported as scUnknown and
    // still leaves its result in the text.
    const QList<Seen> expected{
        {scFieldBegin, QString(kBegin), QString(kBegin)},
        {scFieldMiddle, QString(kSep), QString(kSep)},
        {scFieldEnd, QString(kEnd), ""},
        {scHyperlink, "HYPERLINK", "Click"},
        {scParagraphEnd, "\r", "\r\n"},
        {scFieldBegin, QString(kBegin), QString(kBegin)},
        {scFieldMiddle, QString(kSep), QString(kSep)},
        {scFieldEnd, QString(kEnd), ""},
        {scUnknown, "NOTHING", "n"},
    };
    // Stops the test here if the counts differ, because the loop indexes seen up to the expected
    // size.
    ASSERT_EQ(seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(seen[i] == expected[i]) << i << " " << seen[i].value.toStdString();
}

TEST(WordSpecialCharacters, FieldKindsByTheirCodeWord)
{
    QList<std::pair<TSMWordSysChar, QString>> kinds;
    // Keeps the reports of whole fields and drops those of the marks. This relies on the field
    // kinds being declared after scFieldEnd; scUnknown is let through when its value is longer
    // than one character.
    TWordSpecialCharacters special(tfPlainText, [&](TSMWordSysChar kind, const QString &value, QString &) {
        if (kind > scFieldEnd || (kind == scUnknown && value.size() > 1))
            kinds.append({kind, value});
    });
    QString in;
    for (const char *code : {"TIME", "pageref _Toc1", "PAGE", "NUMPAGES", "toc \\o", "SEQ TEXT_BOX 1", "* x", "DATE"})
        in += QString(kBegin) + " " + code + " " + kSep + "r" + kEnd;
    special.Convert(in);
    // Code words match in either case and are reported in upper case without their arguments:
    // "pageref _Toc1" gives PAGEREF, of the same kind as PAGE. "SEQ TEXT_BOX" counts as one code
    // of two words. DATE has no kind of its own, unlike TIME.
    const QList<std::pair<TSMWordSysChar, QString>> expected{
        {scTime, "TIME"}, {scPage, "PAGEREF"},        {scPage, "PAGE"},  {scNumPages, "NUMPAGES"},
        {scTOC, "TOC"},   {scTextField, "SEQ TEXT_BOX"}, {scUnknown, "* x"}, {scUnknown, "DATE"}};
    EXPECT_EQ(kinds, expected);
}

// ---- documents ----------------------------------------------------------------------------------

WordDoc Word97(const QList<WordPiece> &pieces)
{
    // Relies on the defaults of WordDoc, which the next test reads back as version 8 with a table
    // stream and no encryption.
    WordDoc d;
    d.pieces = pieces;
    return d;
}

TEST(WordBinaryReader, OnePieceGivesPrologueBodyEpilogue)
{
    TMSWordDocument doc;
    Load(doc, Word97({WordPiece::Latin1("Hello\rWorld\r")}).File());
    EXPECT_EQ(doc.Text().Items(), QStringList({"", "Hello\r\nWorld\r\n", ""}));
    EXPECT_EQ(doc.DocVersion, 8);
    EXPECT_TRUE(doc.IsUseTableStream());
    EXPECT_FALSE(doc.IsPasswordProtected());
    EXPECT_FALSE(doc.IsFarEastDocument());
}

TEST(WordBinaryReader, PiecesOfBothWidthsInOrder)
{
    TMSWordDocument doc;
    doc.TextFormating = tfHTML;
    // The first and last pieces store one byte a character, the middle one two. They must join in
    // order with nothing between them, into a single body item.
    Load(doc, Word97({WordPiece::Latin1("Card "), WordPiece::Utf16("Карта 日本 "), WordPiece::Latin1("café\r")}).File());
    ASSERT_EQ(doc.Text().Count(), 3);
    EXPECT_EQ(doc.Text()[1], QString("Card Карта 日本 café<p></p>\r\n"));
    EXPECT_TRUE(doc.Text()[0].startsWith("<html>"));
    EXPECT_TRUE(doc.Text()[2].endsWith("</html>"));
    // The piece list stays available after the load, although the text has become one item.
    EXPECT_EQ(doc.Pieces().size(), 3);
}

TEST(WordBinaryReader, PropertyModifiersBeforeThePieceList)
{
    WordDoc d = Word97({WordPiece::Latin1("text\r")});
    // Both modifiers stand before the piece list in the table stream. The reader has to step over
    // the large one by its full length too, or it would look for the piece list in the middle of
    // it.
    d.modifiers = {QByteArray("\x01\x02", 2), QByteArray(40000, 'm')};
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_EQ(Body(doc), "text\r\n");
    // A modifier beyond the largest the format has is skipped, not kept.
    EXPECT_EQ(doc.PropertyModifiers(), QList<QByteArray>{QByteArray("\x01\x02", 2)});
}

TEST(WordBinaryReader, FiveHundredPiecesAreReadMoreFallBackToOne)
{
    // 500 is the largest number of pieces that is read piece by piece; 501 tests the other side of
    // that limit.
    for (int n : {500, 501}) {
        QList<WordPiece> pieces;
        for (int i = 0; i < n; ++i)
            pieces.append(WordPiece::Latin1(QString(QChar('a' + i % 26))));
        WordDoc d = Word97(pieces);
        // Completes the last 16-bit pair when the count is odd: 501 letters make 250 pairs with
        // one letter left, which pairs with a zero byte, hence the 251 characters expected below.
        d.after = QByteArray(2, '\0');
        TMSWordDocument doc;
        Load(doc, d.File());
        if (n == 500) {
            EXPECT_EQ(doc.Pieces().size(), 500);
            EXPECT_EQ(Body(doc).size(), 500);
            EXPECT_TRUE(Body(doc).startsWith("abcdefghijklmnopqrstuvwxyzab"));
        } else {
            // One 16-bit piece from fcMin to fcMac: the 8-bit letters read in pairs.
            EXPECT_EQ(doc.Pieces().size(), 1);
            EXPECT_EQ(Body(doc).size(), 251);
            // The low byte comes first, so the letters a and b, 0x61 and 0x62, read as the single
            // character 0x6261.
            EXPECT_EQ(Body(doc)[0], QChar(u'a' | (u'b' << 8)));
        }
    }
}

TEST(WordBinaryReader, WithoutTheTableFlagTheWholeTextIsOnePiece)
{
    // A "0Table" is there, but the flag that says a table stream is used is clear.
    WordDoc d = Word97({WordPiece::Utf16("Hello\r")});
    d.tableName = "0Table";
    d.flags11 = 0;
    // Fills the table stream with 0xFF, so a reader that used it in spite of the flag would get
    // senseless offsets and could not return the right text.
    d.damage = [](QByteArray &, QByteArray &table) { table = QByteArray(64, '\xFF'); };
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_FALSE(doc.IsUseTableStream());
    EXPECT_EQ(Body(doc), "Hello\r\n");
    ASSERT_EQ(doc.Pieces().size(), 1);
    // The one piece starts where the file information block says the text starts.
    EXPECT_EQ(doc.Pieces()[0].fc, uint32_t(WordDoc::kTextStart));
}

TEST(WordBinaryReader, ZeroTableIsUsedWhenThereIsNoOneTable)
{
    WordDoc d = Word97({WordPiece::Latin1("zero "), WordPiece::Utf16("table\r")});
    // The flags keep their defaults, so the table stream is still wanted; what changes is the name
    // under which it is found.
    d.tableName = "0Table";
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_EQ(Body(doc), "zero table\r\n");
}

TEST(WordBinaryReader, EncryptedDocumentIsRefused)
{
    WordDoc d = Word97({WordPiece::Latin1("secret\r")});
    // Sets the lowest bit, which marks an encrypted document, and leaves the table stream flag as
    // it was.
    d.flags11 |= 0x01;
    TMSWordDocument doc;
    QString error;
    // Catches the error here instead of using LoadError, because the reader itself is examined
    // after the failure: it must know why it refused and hold no text.
    try {
        Load(doc, d.File());
    } catch (const EDocumentError &e) {
        error = e.message();
    }
    EXPECT_EQ(error, "Could not read the password protected file");
    EXPECT_TRUE(doc.IsPasswordProtected());
    EXPECT_EQ(doc.Text().Count(), 0);
}

TEST(WordBinaryReader, WithoutTextOnlyTheBlockIsRead)
{
    TMSWordDocument doc;
    // wpiText is left out, so not even the empty prologue and epilogue are made, while the file
    // information block is still filled in.
    doc.ParseItems = TSMWParseItems{wpiSummaryInformation};
    Load(doc, Word97({WordPiece::Latin1("body\r")}).File());
    EXPECT_EQ(doc.Text().Count(), 0);
    EXPECT_EQ(doc.FIB.fcMin, uint32_t(WordDoc::kTextStart));
}

struct DamageCase {
    const char *name;
    // Gets both streams by reference after they are built and may change their length as well as
    // their bytes.
    std::function<void(QByteArray &main, QByteArray &table)> damage;
    // A part of the expected message; the test looks for it anywhere in the error text.
    const char *message;
};

class WordDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(WordDamageTest, FailsWithOneReason)
{
    // The pieces have 6 and 7 characters, so the undamaged positions are 0, 6 and 13. The cases
    // overwrite these by offset: "PositionsGoingBack", for example, turns them into 0, 10 and 3.
    // Changing the texts here would shift the meaning of the numbers in the table.
    WordDoc d = Word97({WordPiece::Latin1("first "), WordPiece::Utf16("second\r")});
    d.damage = GetParam().damage;
    EXPECT_TRUE(LoadError(d.File()).contains(QLatin1String(GetParam().message))) << LoadError(d.File()).toStdString();
}

// Offsets of the piece list in the test table: type 2 at 0, its length at 1, the positions from
// 5 (three of them), the descriptors from 17 (fc at +2 of each).
INSTANTIATE_TEST_SUITE_P(
    Cases, WordDamageTest,
    testing::Values(
        DamageCase{"PieceTableOffsetPastTheTable", [](QByteArray &m, QByteArray &) { qvtest::Put32(m, 418, 100000); },
                   "Stream read error"},
        DamageCase{"PieceListCutShort", [](QByteArray &, QByteArray &t) { t.truncate(20); }, "Stream read error"},
        DamageCase{"PiecePastTheEnd", [](QByteArray &, QByteArray &t) { qvtest::Put32(t, 19, 0x7FFFFF); },
                   "Piece Bounds out of range"},
        DamageCase{"PositionsGoingBack", [](QByteArray &, QByteArray &t) { qvtest::Put32(t, 9, 10); qvtest::Put32(t, 13, 3); },
                   "Piece Bounds out of range"},
        DamageCase{"SixteenBitPieceRunsOverTheEnd",
                   [](QByteArray &m, QByteArray &t) {
                       // The second piece starts one character before the end of the stream.
                       qvtest::Put32(t, 27, uint32_t(m.size() - 1));
                       // Ends the second piece at position 7. Together with the start at 6 set
                       // next, it covers one 16-bit character: two bytes are needed and one is
                       // left in the stream.
                       qvtest::Put32(t, 13, 7);
                       qvtest::Put32(t, 9, 6);
                   },
                   "Stream read error"},
        DamageCase{"MainStreamShorterThanItsBlock", [](QByteArray &m, QByteArray &) { m.truncate(700); },
                   "file information block"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordBinaryReader, OverlappingPiecesCannotMultiplyTheText)
{
    // 400 pieces, each naming the same 4000 characters: far more text than the stream holds.
    WordDoc d = Word97({WordPiece::Latin1(QString(4000, 'x'))});
    // Replaces the table stream with a hand-made piece list in which 400 pieces claim 1,600,000
    // characters while the main stream stores 4000.
    d.damage = [](QByteArray &, QByteArray &t) {
        QByteArray list;
        // Runs to 400 inclusive, because a list of n pieces has n + 1 positions, the last being
        // the end of the last piece.
        for (int i = 0; i <= 400; ++i)
            qvtest::Put32(list, list.size(), uint32_t(i * 4000));
        for (int i = 0; i < 400; ++i) {
            const qsizetype at = list.size();
            qvtest::Put16(list, at, 0);
            // The flag 0x40000000 marks an 8-bit piece, whose offset is stored doubled. The same
            // value goes into each descriptor, so the pieces all start at the same byte.
            qvtest::Put32(list, at + 2, (WordDoc::kTextStart * 2) | 0x40000000u);
            qvtest::Put16(list, at + 6, 0);
        }
        t = QByteArray(1, '\x02');
        // The length must be that of the finished list: 401 positions of 4 bytes and 400
        // descriptors of 8, together 4804.
        qvtest::Put32(t, 1, uint32_t(list.size()));
        t += list;
    };
    EXPECT_TRUE(LoadError(d.File()).contains("overlap"));
}

TEST(WordBinaryReader, DamagedCompoundFileFails)
{
    QByteArray file = Word97({WordPiece::Latin1("text\r")}).File();
    file.truncate(1536); // the directory and streams are gone
    // Any message will do, but it has to be a document error; another exception would leave
    // LoadError.
    EXPECT_FALSE(LoadError(file).isEmpty());
}

// ---- older layouts and code pages --------------------------------------------------------------

TEST(WordBinaryReader, LayoutFamilies)
{
    struct Row {
        uint16_t wIdent, nFib;
        int version;
    };
    // Both the identifier and the number decide. Within 0xA5EC the numbers form no simple scale:
    // 100 gives 2, 101 gives 6, 102 gives 8, 103 gives 0 and 104 gives 7, and the tested numbers
    // from 105 on give 8.
    for (const Row &r : {Row{0x37FE, 300, 5}, Row{0xA5DB, 45, 2}, Row{0xA5EC, 100, 2}, Row{0xA5EC, 101, 6},
                         Row{0xA5EC, 102, 8}, Row{0xA5EC, 103, 0}, Row{0xA5EC, 104, 7}, Row{0xA5EC, 105, 8},
                         Row{0xA5EC, 193, 8}, Row{0xA5EC, 268, 8}})
        EXPECT_EQ(WordDocVersion(r.wIdent, r.nFib), r.version) << r.nFib;
}

TEST(WordBinaryReader, CodePageOfLanguage)
{
    // The whole identifier counts, not just its primary language in the low bits: 0x041A, 0x081A
    // and 0x0C1A share those bits, yet the first two give 1252 and the last 1251. In the same way
    // 0x0404, 0x0804 and 0x1004 give 950, 936 and 0. Zero means that no code page is chosen for
    // the language.
    const std::pair<uint16_t, int> rows[] = {
        {0x0405, 1250}, {0x0415, 1250}, {0x0419, 1251}, {0x0402, 1251}, {0x0C1A, 1251}, {0x082C, 1251},
        {0x041A, 1252}, {0x081A, 1252}, {0x0409, 1252}, {0x0407, 1252}, {0x0408, 1253}, {0x041F, 1254},
        {0x0425, 1257}, {0x0427, 1257}, {0x040D, 1255}, {0x0401, 1256}, {0x0404, 950},  {0x0C04, 950},
        {0x0804, 936},  {0x1004, 0},    {0x0411, 932},  {0x0412, 949},  {0x0812, 1361}, {0x0C12, 0},
        {0x041E, 874},  {0x0000, 0},    {0x042A, 0}};
    for (const auto &[lid, cp] : rows)
        EXPECT_EQ(TMSWordDocument::CodePageOfLanguage(lid), cp) << std::hex << lid;
}

TEST(WordBinaryReader, Word6TextInTheDocumentsCodePage)
{
    // Word 6 keeps 8-bit text in the code page of its language and has no table stream.
    WordDoc d;
    d.nFib = 101;
    d.lid = 0x0419;
    d.flags11 = 0;
    d.withPieceTable = false;
    // The bytes are already in code page 1251, and true marks them as 8-bit text. The language
    // 0x0419 set above is what leads the reader to the same page.
    d.pieces = {{EncodeCodePage(u"Привет, карта 1234\r", 1251), true}};
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_EQ(doc.DocVersion, 6);
    EXPECT_EQ(Body(doc), QString("Привет, карта 1234\r\n"));

    // The language may be replaced before the code page is chosen.
    doc.OnGetDefaultLanguage = [](TMSWBaseDocument *, uint16_t &lang) { lang = 0x0408; };
    // Loads into the same reader again. Body expects exactly three items, so the second load has
    // to replace the first text and not add to it.
    Load(doc, d.File());
    // The stored bytes are unchanged; 0x0408 leads to code page 1253, so the expected text is the
    // 1251 bytes decoded with the other page.
    EXPECT_EQ(Body(doc), DecodeCodePage(EncodeCodePage(u"Привет, карта 1234\r\n", 1251), 1253));
}

TEST(WordBinaryReader, FarEastLanguageChoosesTheCodePage)
{
    WordDoc d = Word97({WordPiece{EncodeCodePage(u"日本語\r", 932), true}});
    // With this language alone the code page would be 1252. The flag 0x40 set below makes the
    // reader go by lidFE, where 0x0411 leads to 932.
    d.lid = 0x0409;
    d.lidFE = 0x0411;
    d.flags11 |= 0x40;
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_TRUE(doc.IsFarEastDocument());
    EXPECT_EQ(doc.DocumentCodePage(), 932);
    EXPECT_EQ(Body(doc), QString("日本語\r\n"));
}

TEST(WordBinaryReader, BareWord2FileByNameAndByStream)
{
    WordDoc d;
    d.wIdent = 0xA59B;
    d.nFib = 45;
    d.flags11 = 0;
    d.pieces = {WordPiece::Latin1("Old text 1234\r")};
    QTemporaryDir dir;
    const QString path = dir.filePath("old.doc");
    // Writes the main stream directly to disk, without a compound file around it, as Word 2 stored
    // its documents.
    qvtest::WriteFile(path, d.MainStream());
    TMSWordDocument doc;
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.DocVersion, 2);
    EXPECT_EQ(Body(doc), "Old text 1234\r\n");

    // A file that is neither a compound file nor a known Word file is refused by name.
    const QString other = dir.filePath("other.doc");
    qvtest::WriteFile(other, QByteArray(2048, 'z'));
    // The message must name the full path, so the exception is caught and compared; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        doc.LoadFromFile(other);
        ADD_FAILURE() << "no error";
    } catch (const EMSWordDocumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("File %1 is not valid MS Word document").arg(other));
    }
    // A file that does not exist has its own exception type, distinct from a file with the wrong
    // content.
    EXPECT_THROW(doc.LoadFromFile(dir.filePath("missing.doc")), EFileNotFoundError);
}

TEST(WordBinaryReader, SubDocumentsFollowTheBody)
{
    WordDoc d = Word97({WordPiece::Latin1("Body\r")});
    // The footnote is cut by its count, not by its paragraph mark: "Note 1\r" has 7 characters,
    // the value of ccpFtn, so "rest" must not appear.
    d.after = "Note 1\rrest";
    d.ccpFtn = 7;
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_EQ(Body(doc), "Body\r\n");
    EXPECT_EQ(doc.FootNoteText.Items(), QStringList{"Note 1\r\n"});
    EXPECT_EQ(doc.HeaderText.Count(), 0);
}

// The stories after the body within the pieces: the body, a footnote, the header story (six
// empty note separators, then one section's even, odd and first headers and footers, of which
// the odd header and odd footer hold text), a comment and the final paragraph mark.
struct StoryCutCase {
    const char *name;
    bool headerTable; // the header story's table of positions in the table stream
    QStringList headers, footers;
    // Thirteen positions bound twelve parts, each running from its position to the next. The first
    // six parts are the separators, all empty. Then come even header 0 to 0, odd header 0 to 7,
    // even footer 7 to 7, odd footer 7 to 14, and first header and footer 14 to 14. Positions
    // count from the start of the header story.
    std::vector<uint32_t> positions = {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 14, 14, 14};
};

class WordStoryCutTest : public testing::TestWithParam<StoryCutCase> {};

TEST_P(WordStoryCutTest, StoriesAreCutFromTheTextByTheirCounts)
{
    // The lengths are 7, 7, 14 (header and footer together), 10 and 1 for the final mark. The
    // counts written below must match them, because the stories are cut one after another by
    // length.
    WordDoc d = Word97({WordPiece::Latin1("Body 1\rNote 2\rHead 3\rFoot 4\rComment 5\r\r")});
    const bool headerTable = GetParam().headerTable;
    const std::vector<uint32_t> positions = GetParam().positions;
    d.damage = [headerTable, positions](QByteArray &main, QByteArray &table) {
        qvtest::Put32(main, 76, 7);  // ccpText
        qvtest::Put32(main, 80, 7);  // ccpFtn
        qvtest::Put32(main, 84, 14); // ccpHdd
        qvtest::Put32(main, 92, 10); // ccpAtn
        QByteArray plc;
        for (uint32_t cp : positions)
            qvtest::Put32(plc, plc.size(), cp);
        // Without a usable table the positions lie beyond the table stream.
        qvtest::Put32(main, 242, headerTable ? uint32_t(table.size()) : 0x7FFFFFF0u); // fcPlcfHdd
        qvtest::Put32(main, 246, uint32_t(plc.size()));                               // lcbPlcfHdd
        // Appended last, because the offset written into the main stream is the size the table
        // stream had before this.
        table += plc;
    };
    TMSWordDocument doc;
    Load(doc, d.File());
    EXPECT_EQ(Body(doc), "Body 1\r\n");
    EXPECT_EQ(doc.FootNoteText.Items(), QStringList{"Note 2\r\n"});
    EXPECT_EQ(doc.HeaderText.Items(), GetParam().headers);
    EXPECT_EQ(doc.FooterText.Items(), GetParam().footers);
    EXPECT_EQ(doc.AnnotationText.Items(), QStringList{"Comment 5\r\n"});
    QStringList stories;
    for (const TDocumentStory &story : doc.Stories())
        stories << story.Name + ": " + story.Text.Text();
    // Text() ends each item with a line break of its own, so an item that already ends in one
    // shows two.
    QStringList expected{"footnotes: Note 2\r\n\r\n", "headers: " + GetParam().headers.join("\r\n") + "\r\n"};
    // A story without text is not listed at all, so an empty footer list means no "footers" entry.
    if (!GetParam().footers.isEmpty())
        expected << "footers: " + GetParam().footers.join("\r\n") + "\r\n";
    expected << "comments: Comment 5\r\n\r\n";
    EXPECT_EQ(stories, expected);
}

// Without the table nothing tells headers from footers, so the whole story goes to the headers. In
// the last case the odd header runs from 0 to 14 and takes everything; the odd footer, again 0 to
// 14, may not take it a second time, and the parts 14 to 0, 14 to 900 and 900 to 3 add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordStoryCutTest,
    testing::Values(StoryCutCase{"ByTheHeaderTable", true, {"Head 3\r\n"}, {"Foot 4\r\n"}},
                    StoryCutCase{"WithoutTheTableAllAreHeaders", false, {"Head 3\r\nFoot 4\r\n"}, {}},
                    // Positions that go back or beyond the story take no text twice.
                    StoryCutCase{"PositionsThatGoBack",
                                 true,
                                 {"Head 3\r\nFoot 4\r\n"},
                                 {},
                                 {0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 14, 900, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordBinaryReader, MaxTextLengthCutsTheBody)
{
    TMSWordDocument doc;
    doc.MaxTextLength = 5;
    Load(doc, Word97({WordPiece::Latin1("Hello world\r")}).File());
    // The limit counts body characters. The epilogue is still added after the cut, so the list
    // keeps its three items.
    EXPECT_EQ(doc.Text().Items(), QStringList({"", "Hello", ""}));
    EXPECT_TRUE(doc.CancelRequested());
}

// ---- properties and macros ---------------------------------------------------------------------

QByteArray PropertySetStream(const QList<std::pair<uint32_t, QByteArray>> &properties)
{
    // The 48-byte head names one section; its offset is the last field of the head, at 44, and
    // points right behind it.
    QByteArray b(48, '\0');
    qvtest::Put32(b, 44, 48);
    // Eight bytes for size and count, then an identifier and an offset for each property. The size
    // field stays zero in these tests.
    QByteArray section(8 + 8 * properties.size(), '\0');
    qvtest::Put32(section, 4, uint32_t(properties.size()));
    for (int i = 0; i < properties.size(); ++i) {
        qvtest::Put32(section, 8 + 8 * i, properties[i].first);
        // The offset counts from the start of the section, so it is taken before the value is
        // appended.
        qvtest::Put32(section, 12 + 8 * i, uint32_t(section.size()));
        section += properties[i].second;
    }
    return b + section;
}

QByteArray Typed(uint32_t type, const QByteArray &value)
{
    QByteArray b;
    qvtest::Put32(b, 0, type);
    return b + value;
}

QByteArray Int32(int32_t v)
{
    QByteArray b;
    qvtest::Put32(b, 0, uint32_t(v));
    return Typed(3, b);
}

// Type 30, an 8-bit string: the stored length includes the closing zero byte.
QByteArray String(const QByteArray &s)
{
    QByteArray b;
    qvtest::Put32(b, 0, uint32_t(s.size() + 1));
    return Typed(30, b + s + '\0');
}

// Type 64, a 64-bit time stored with its low half first.
QByteArray FileTime(uint64_t t)
{
    QByteArray b;
    qvtest::Put32(b, 0, uint32_t(t));
    qvtest::Put32(b, 4, uint32_t(t >> 32));
    return Typed(64, b);
}

// File times count steps of 100 nanoseconds from 1601; 11644473600 is the number of seconds from
// there to 1970, where Qt starts counting.
uint64_t ToFileTime(const QDateTime &utc)
{
    return (uint64_t(utc.toSecsSinceEpoch()) + 11644473600ull) * 10000000ull;
}

TEST(WordBinaryReader, SummaryInformationOfBothSets)
{
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    WordDoc d = Word97({WordPiece::Latin1("x\r")});
    // The second stream name is split after \x05 because its D is a hex digit and would become
    // part of the escape.
    d.more = {
        {"\x05SummaryInformation", false,
         PropertySetStream({{2, String("Quarterly")}, {4, String("Ann")}, {14, Int32(7)}, {12, FileTime(ToFileTime(created))},
                            {10, FileTime(90ull * 600000000ull + 300000000ull)},
                            {11, FileTime(ToFileTime(QDateTime(QDate(1979, 12, 31), QTime(12, 0), QTimeZone::utc())))},
                            {99, String("ignored")}, {3, Int32(5)}}),
         -1},
        {"\x05" "DocumentSummaryInformation", false, PropertySetStream({{15, String("Acme")}, {6, Int32(12)}}), -1}};
    TMSWordDocument doc;
    Load(doc, d.File());
    const TSMWordSummaryInformation &s = doc.SummaryInformation;
    EXPECT_EQ(s.Title, "Quarterly");
    EXPECT_EQ(s.Author, "Ann");
    EXPECT_EQ(s.PageCount, 7);
    // The expected value is in local time, with second 8 for a stored second 9.
    EXPECT_EQ(s.Created, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 8), QTimeZone::utc()).toLocalTime());
    // The edit time is a duration: 600,000,000 steps make a minute, so the 90.5 minutes stored
    // give 90, with the half minute cut off.
    EXPECT_EQ(s.EditTime, 90);
    EXPECT_FALSE(s.LastPrinted.isValid()); // before 1980
    EXPECT_TRUE(s.Subject.isEmpty());      // a number where a string belongs
    EXPECT_EQ(s.Company, "Acme");
    // Comes from the second set, where identifier 6 is the paragraph count.
    EXPECT_EQ(s.ParagraphCount, 12);

    TMSWordDocument plain;
    plain.ParseItems = TSMWParseItems{wpiText};
    Load(plain, d.File());
    EXPECT_TRUE(plain.SummaryInformation.Title.isEmpty());
}

TEST(WordBinaryReader, PropertySetWithLyingOffsetsFillsWhatItReaches)
{
    QByteArray set = PropertySetStream({{2, String("Title")}, {4, String("Author")}});
    // The section starts at 48 and its first entry at 48 + 8, so 48 + 12 is the offset of the
    // title.
    qvtest::Put32(set, 48 + 12, 0x7FFFFFF0); // the title's offset points far away
    qvtest::Put32(set, 48 + 4, 1000000);     // and the count lies
    TSMWordSummaryInformation info;
    ReadPropertySet(set, TPropertySetKind::Summary, info);
    EXPECT_TRUE(info.Title.isEmpty());
    // The entry of the author is intact, so the bad title is passed over and the false count must
    // not make the reader give up.
    EXPECT_EQ(info.Author, "Author");
}

QByteArray Hex(const char *hex)
{
    // fromHex skips the blanks, so the bytes can be written apart.
    return QByteArray::fromHex(hex);
}

// The published examples of the VBA source compression.
const QByteArray kPlainContainer = Hex("01 19 B0 00 61 62 63 64 65 66 67 68 00 69 6A 6B 6C 6D 6E 6F 70 00 71 72"
                                      "73 74 75 76 2E");
const QByteArray kNormalContainer = Hex("01 2F B0 00 23 61 61 61 62 63 64 65 82 66 00 70 61 67 68 69 6A 01 38 08"
                                       "61 6B 6C 00 20 6D 6E 6F 70 06 71 02 70 04 00 72 73 74 75 76 10 77 78 79"
                                       "7A 00 2C");

TEST(VbaProject, DecompressesThePublishedExamples)
{
    EXPECT_EQ(DecompressVbaContainer(kPlainContainer, 1 << 20), QByteArray("abcdefghijklmnopqrstuv."));
    EXPECT_EQ(DecompressVbaContainer(kNormalContainer, 1 << 20),
              QByteArray("#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa"));
}

TEST(VbaProject, DamagedChunksKeepWhatCameBefore)
{
    // A copy token that reaches back before the chunk's start ends the decompression.
    QByteArray bad = kNormalContainer;
    bad[3] = char(0x01);                     // first flag byte: the very first item is a copy token
    EXPECT_TRUE(DecompressVbaContainer(bad, 1 << 20).isEmpty());
    EXPECT_TRUE(DecompressVbaContainer(Hex("02"), 1 << 20).isEmpty());           // not a container
    EXPECT_EQ(DecompressVbaContainer(kNormalContainer.left(20), 1 << 20), QByteArray("#aaabcdefaaaaghi")); // cut short
    // The signature byte stands once at the start of a container, so the second copy is added
    // without it. A limit of 10 is less than the 23 characters of the first chunk, and nothing of
    // that chunk is kept.
    QByteArray two = kPlainContainer + kPlainContainer.mid(1);
    EXPECT_EQ(DecompressVbaContainer(two, 10).size(), 0); // a limit below one chunk
}

QByteArray Utf16Bytes(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// The length is in bytes, not characters: "Module1" in UTF-16 gives 14.
QByteArray Length16(const QByteArray &b)
{
    QByteArray l;
    qvtest::Put16(l, 0, uint16_t(b.size()));
    return l + b;
}

TEST(WordBinaryReader, MacrosFromTheVbaStorage)
{
    // The stream has no offsets to its parts; the reader walks it from the front, so each block of
    // zeros must keep its exact length or everything after it is misread.
    QByteArray project(34, '\0');
    project += Length16(Utf16Bytes("*\\G{000204EF}")) + QByteArray(12, '\0');
    project += Length16(Utf16Bytes("*\\Cfirst")) + Length16(Utf16Bytes("*\\Csecond")) + QByteArray(12, '\0');
    project += QByteArray(132, '\0'); // begins with the zero length that ends the entries
    qvtest::Put16(project, project.size(), 1);
    project += Length16(Utf16Bytes("Module1")) + Length16(Utf16Bytes("Module1"));
    project += QByteArray("\x00\x00", 2) + QByteArray(2, '\0'); // value 0: skip 2
    project += QByteArray(8, '\0') + QByteArray(1, '\0') + QByteArray(6, '\0');
    QByteArray offset;
    // The module's source starts 5 bytes into its stream, after the "PCODE" placed in front of it
    // below.
    qvtest::Put32(offset, 0, 5);
    project += offset + QByteArray(2, '\0');

    // The last value of each entry in the list below is the number of its parent node, and -1
    // stands for none. The module stream is named "module1" while the project says "Module1", so
    // the name has to be found regardless of case.
    WordDoc d = Word97({WordPiece::Latin1("x\r")});
    // Nodes 2..: Macros, Macros/VBA, Macros/PROJECT, Macros/VBA/_VBA_PROJECT, Macros/VBA/module1.
    d.more = {{"Macros", true, {}, -1},
              {"VBA", true, {}, 2},
              {"PROJECT", false, "ID=\"{1}\"\r\nModule=Module1\r\n", 2},
              {"_VBA_PROJECT", false, project, 3},
              {"module1", false, QByteArray("PCODE") + kNormalContainer, 3}};
    TMSWordDocument doc;
    doc.ParseItems.Include(wpiVBA);
    Load(doc, d.File());
    EXPECT_EQ(doc.VBAProject, "ID=\"{1}\"\r\nModule=Module1\r\n");
    // Three references and one module share this list: the first item carries both the first
    // reference and the module's name and offset.
    ASSERT_EQ(doc.VBAProjectItems.size(), 3);
    EXPECT_EQ(doc.VBAProjectItems[0].Entry, "*\\G{000204EF}");
    EXPECT_EQ(doc.VBAProjectItems[0].ModuleName, "Module1");
    EXPECT_EQ(doc.VBAProjectItems[0].Offset, 5u);
    const QString separator = "'" + QString(35, '=');
    EXPECT_EQ(doc.MacroText.Items(),
              QStringList({separator, "'  Macro(s) from Module1", separator,
                           "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa\r\n"}));

    // Without the macro item the storage is not looked into.
    TMSWordDocument plain;
    // Uses the default ParseItems, which do not include the macros.
    Load(plain, d.File());
    EXPECT_EQ(plain.MacroText.Count(), 0);
    EXPECT_TRUE(plain.VBAProject.isEmpty());
}

} // namespace

namespace {

TEST(WordBinaryReader, TenMegabyteFieldWithoutAnEnd)
{
    // The field is given up after its first 200 characters; the rest is plain text.
    const QString text = QString(QChar(19)) + QString(10 * 1000 * 1000, 'x');
    WordDoc d = Word97({WordPiece::Latin1(text)});
    TMSWordDocument doc;
    Load(doc, d.File());
    const QString body = Body(doc);
    // The dash replaces the begin mark one for one, so the length stays the same and nothing of
    // the text is lost.
    ASSERT_EQ(body.size(), text.size());
    EXPECT_EQ(body[0], QChar(0x2013));
    EXPECT_EQ(body.count(QChar('x')), 10 * 1000 * 1000);
}

TEST(WordBinaryReader, TextBeyondTheScanBudgetFails)
{
    // The limits are put in place before the budget scope is opened, and both last until the end
    // of the test.
    TScanLimits limits;
    limits.MaxInflatedBytes = 4096; // two bytes a character: 2,048 characters
    TScopedScanLimits scoped(limits);
    TScanBudgetScope budget;
    TMSWordDocument doc;
    // The 3000 characters are stored as 8-bit text and would fit into 4096 bytes; counted at two
    // bytes each they make 6000 and go over the limit. The error must reach the caller with its
    // own type.
    EXPECT_THROW(Load(doc, Word97({WordPiece::Latin1(QString(3000, 'a'))}).File()), EBudgetExceeded);
}

} // namespace
