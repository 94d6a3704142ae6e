/*
 * Checks how page text is taken from PDF content streams, at three depths. Content strings go
 * straight through TSMPDFPages with a fonts object for the text operators and item positions.
 * Small documents built with PdfWriter go through TSMPDFReader, so that font dictionaries,
 * encodings, ToUnicode maps and page resources take part. Glyph-name tables and a single
 * TSMPDFFont are called directly. Documents are written bottom up, since each object must have its
 * number before another can refer to it.
 */
#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfGlyphTables.h"
#include "core/Documents/PdfPages.h"
#include "core/Documents/PdfReader.h"

#include "DocumentPackages.h"
#include "PdfWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::PdfWriter;

namespace {

// The text of one page parsed with the given fonts.
QString PageText(const QByteArray &content, TSMPDFFonts &fonts)
{
    TSMPDFPages pages(fonts);
    pages.ParseContents(content, "[0 0 612 792]");
    return pages.GetPage(0)->PlainText();
}

// Starts from a fonts object with nothing loaded, so /F1 in the content has no encoding behind it
// and the codes come out as they are.
QString PageText(const QByteArray &content)
{
    TSMPDFFonts fonts;
    return PageText(content, fonts);
}

// A one-page document whose font /F1 is the object fontBody; more objects come first.
QStringList DocumentItems(const QByteArray &content, const QByteArray &fontBody,
                          const std::function<void(PdfWriter &)> &more = {})
{
    // Objects are numbered from 1 in the order they are added. Running the callback before
    // anything else lets a font body refer to the callback's first object as "1 0 R"; adding an
    // object ahead of it would break those references.
    PdfWriter w;
    if (more)
        more(w);
    const int font = w.Add(fontBody);
    const int c = w.AddStream(content, true);
    const int page =
        w.Add("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
              QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(c) + " 0 R >>");
    const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + QByteArray::number(catalog) + " 0 R"));
    // The list holds an empty item before and after the pages, so callers find the text of the
    // single page at index 1.
    return reader.Text().Items();
}

} // namespace

TEST(PdfText, ItemsAndTheirSeparators)
{
    // Numbers in a TJ array are thousandths of the font size and are subtracted from the position:
    // at size 12, -500 opens a gap of 6 units, which reads as a blank, while -100 opens 1.2 units,
    // which stays within the word.
    struct Case {
        const char *content;
        // Lines of one page are joined with a carriage return and line feed, whichever operator
        // began the new line.
        const char *text;
    } cases[] = {
        {"BT /F1 12 Tf 72 712 Td (Hello) Tj ET", "Hello"},
        {"BT /F1 12 Tf 72 712 Td (Hel) Tj 10 0 Td (lo) Tj ET", "Hello"},
        {"BT /F1 12 Tf 72 712 Td (Line 1) Tj 0 -14 Td (Line 2) Tj ET", "Line 1\r\nLine 2"},
        // Without a move the second string goes on where the first ends: one word.
        {"BT /F1 12 Tf 72 712 Td (A) Tj (B) Tj ET", "AB"},
        {"BT /F1 12 Tf 72 790 Td (A) Tj (B) Tj ET", "AB"},
        // Two blocks on one line: a blank between them.
        {"BT /F1 12 Tf 72 712 Td (A) Tj ET BT /F1 12 Tf 200 712 Td (B) Tj ET", "A B"},
        {"BT /F1 12 Tf 1 0 0 1 72 712 Tm (A) Tj ET BT 1 0 0 1 72 600 Tm (B) Tj ET", "A\r\nB"},
        {"BT /F1 12 Tf 72 712 Td [(A) -500 (B)] TJ ET", "A B"},
        {"BT /F1 12 Tf 72 712 Td [(A) -100 (B)] TJ ET", "AB"},
        {"BT/F1 12 Tf 72 712 Td[(A)-500(B)]TJ ET", "A B"},
        {"BT /F1 12 Tf 72 712 Td <48656C6C6F> Tj ET", "Hello"},
        {"BT /F1 12 Tf 72 712 Td <00340031> Tj (\\000x\\0y) Tj ET", "41xy"},
        {"BT /F1 12 Tf 72 712 Td (a \\(b\\) \\\\ c) Tj ET", "a (b) \\ c"},
        {"BT /F1 12 Tf 72 712 Td (nested (paren) text) Tj ET", "nested (paren) text"},
        {"BT /F1 12 Tf 14 TL 72 712 Td (4111 ) Tj (1111) ' ET", "4111\r\n1111"},
        // Moves within a block count in text space: scaled by the text matrix and by cm.
        {"BT /F1 1 Tf 12 0 0 -12 72 72 Tm (A) Tj 0 -1.333 Td (B) Tj 0.5 0 Td (C) Tj ET", "A\r\nBC"},
        {"q 10 0 0 10 0 0 cm BT 1 0 0 1 7 70 Tm (A) Tj 0 -1 Td (B) Tj ET Q", "A\r\nB"},
        // T*, ' and " start new lines.
        {"BT /F1 12 Tf 1 0 0 1 72 720 Tm (A) Tj 20 TL (B) ' (C) ' T* (D) Tj 1 2 (E) \" ET",
         "A\r\nB\r\nC\r\nD\r\nE"},
        {"q 1 0 0 1 0 0 cm BT /F1 12 Tf 72 712 Td (x) Tj ET Q % (comment) Tj\n", "x"},
        {"BI /W 2 /H 2 ID (ab) Tj EI BT 72 712 Td (img) Tj ET", "img"},
        {"BT /F1 12 Tf 72 712 Td (before) Tj ET endstream BT (after) Tj ET", "before"},
    };
    // In the case with the matrix 12 0 0 -12, the move of -1.333 shifts the baseline by about 16
    // units and starts a line, while 0.5 shifts it 6 units sideways and stays on it. Under the
    // tenfold cm, a move of -1 counts as 10 units. Strings inside inline image data or comments
    // give no text, and reading stops at endstream.
    for (const Case &c : cases)
        EXPECT_EQ(PageText(c.content), QString::fromLatin1(c.text)) << c.content;
}

TEST(PdfText, ItemsCarryFontAndPosition)
{
    TSMPDFFonts fonts;
    TSMPDFPages pages(fonts);
    pages.ParseContents("BT /F2 10 Tf 72 712 Td (A) Tj 5 -20 Td (B) Tj ET BT 1 0 0 1 30 40 Tm (C) Tj ET",
                        "[0 0 612 792]");
    const TSMPDFPage *page = pages.GetPage(0);
    EXPECT_EQ(page->Width, 612);
    EXPECT_EQ(page->Height, 792);
    // An assertion that ends the test, because the lambda below indexes the items and casts them
    // without a check.
    ASSERT_EQ(page->Items.Count(), 3);
    auto item = [&](int i) { return static_cast<const TSMPDFItemText *>(page->Items.GetItem(i)); };
    EXPECT_EQ(item(0)->FontName, "/F2");
    EXPECT_EQ(item(0)->FontSize, 10);
    EXPECT_DOUBLE_EQ(item(0)->Left, 72);
    // Top is measured down from the upper edge of the page, while PDF coordinates count up from
    // the bottom: 792 - 712 = 80.
    EXPECT_DOUBLE_EQ(item(0)->Top, 80);
    // One item per line; a move down by 20 is 20 further from the top of the page.
    EXPECT_EQ(item(1)->FontName, "/F2");
    // Td moves from the start of the current line, not from the end of the text shown: 72 + 5 =
    // 77.
    EXPECT_DOUBLE_EQ(item(1)->Left, 77);
    EXPECT_DOUBLE_EQ(item(1)->Top, 100);
    // The second block sets no font of its own; the one chosen by Tf outlives ET.
    EXPECT_EQ(item(2)->FontName, "/F2");
    EXPECT_DOUBLE_EQ(item(2)->Left, 30);
    // Tm replaces the position instead of adding to it, so the earlier moves do not count: 792 -
    // 40 = 752.
    EXPECT_DOUBLE_EQ(item(2)->Top, 752);
}

TEST(PdfText, OctalEscapesGoThroughTheBaseEncoding)
{
    // The doubled backslashes leave the octal escapes for the PDF parser to resolve. In WinAnsi,
    // octal 351, 200 and 274 are e acute, the euro sign and one quarter.
    EXPECT_EQ(DocumentItems("BT /F1 12 Tf 72 712 Td (caf\\351 \\200 \\274) Tj ET",
                            "<< /Type /Font /Encoding /WinAnsiEncoding >>")[1],
              QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xC2\xBC"));
    // The same codes name other glyphs here: octal 351 is O with a stroke and 274 the ellipsis.
    EXPECT_EQ(DocumentItems("BT /F1 12 Tf 72 712 Td (caf\\351 \\274) Tj ET",
                            "<< /Type /Font /Encoding /StandardEncoding >>")[1],
              QString::fromUtf8("caf\xC3\x98 \xE2\x80\xA6"));
    // Without encoding information the code stays.
    EXPECT_EQ(DocumentItems("BT /F1 12 Tf 72 712 Td (\\101\\102) Tj ET", "<< /Type /Font >>")[1], "AB");
}

TEST(PdfText, DifferencesNameTheGlyphs)
{
    const QByteArray content = "BT /F1 12 Tf 72 712 Td (\\001\\002\\003\\004) Tj ET";
    // The number in Differences is the code of the first name, and each further name takes the
    // next code: 1 is uni0041 (A), 2 is G42 (hex 42, B), 3 is four, and 4 is the unknown name.
    const auto items = DocumentItems(content, "<< /Type /Font /Encoding 1 0 R >>", [](PdfWriter &w) {
        w.Add("<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 /uni0041 /G42 /four "
              "/zzglyph] >>");
    });
    // A name no list knows shows nothing rather than the name.
    EXPECT_EQ(items[1], "AB4");
    // Inline encoding dictionaries are read too.
    EXPECT_EQ(DocumentItems("BT /F1 12 Tf 72 712 Td (\\001\\002) Tj ET",
                            "<< /Type /Font /Encoding << /Differences [1 /one /two] >> >>")[1],
              "12");
}

TEST(PdfText, ToUnicodeMapsTwoByteCodes)
{
    // The single mappings turn 0003 into a blank and 0011 into two letters. The first range counts
    // up from its target, so 0014 becomes 0031, the digit 1. The second range lists a target for
    // each code, and D835DC00 is a surrogate pair that must become one character, U+1D400.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "2 beginbfchar\n<0003> <0020>\n<0011> <00660069>\nendbfchar\n"
                            "1 beginbfrange\n<0013> <001C> <0030>\nendbfrange\n"
                            "1 beginbfrange\n<0020> <0021> [<0041> <D835DC00>]\nendbfrange\nendcmap";
    const QByteArray content = "BT /F1 12 Tf 72 712 Td <0014001500030011000300200021> Tj ET";
    const auto items =
        DocumentItems(content, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /ToUnicode 1 0 R >>",
                      [&](PdfWriter &w) { w.AddStream(cmap, true); });
    EXPECT_EQ(items[1], QString::fromUtf8("12 fi A\xF0\x9D\x90\x80"));
}

TEST(PdfText, GarbageToUnicodeLeavesCodesAsTheyAre)
{
    const auto items =
        DocumentItems("BT /F1 12 Tf 72 712 Td (AB) Tj ET", "<< /Type /Font /ToUnicode 1 0 R >>",
                      [](PdfWriter &w) { w.AddStream("beginbfchar <41 <<>>>> [[[ endbfrange <", true); });
    // The broken map must not cost the document its page: all three items remain, and the two
    // codes still give two characters.
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].size(), 2);
}

TEST(PdfText, EachPageReadsItsOwnFontOfAName)
{
    // Both pages call their font /F1 but mean different objects, and both show octal 101, which is
    // code 65. Fonts remembered by name alone would give the same letter twice.
    PdfWriter w;
    const int f1 = w.Add("<< /Type /Font /Encoding << /Differences [65 /A] >> >>");
    const int f2 = w.Add("<< /Type /Font /Encoding << /Differences [65 /B] >> >>");
    const QByteArray content = "BT /F1 12 Tf 72 712 Td (\\101) Tj ET";
    const int c1 = w.AddStream(content), c2 = w.AddStream(content);
    const int p1 = w.Add("<< /Type /Page /Resources << /Font << /F1 " + QByteArray::number(f1) +
                         " 0 R >> >> /Contents " + QByteArray::number(c1) + " 0 R >>");
    const int p2 = w.Add("<< /Type /Page /Resources << /Font << /F1 " + QByteArray::number(f2) +
                         " 0 R >> >> /Contents " + QByteArray::number(c2) + " 0 R >>");
    const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(p1) + " 0 R " +
                            QByteArray::number(p2) + " 0 R] /Count 2 >>");
    const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + QByteArray::number(catalog) + " 0 R"));
    EXPECT_EQ(reader.Text().Items(), QStringList({"", "A", "B", ""}));
}

TEST(PdfText, InheritedResourcesAreUsed)
{
    // The page has no Resources entry; the font is named only on its parent Pages node. Without
    // the lookup there, code 1 would not become the 7. The encoding is also an object of its own,
    // reached by reference.
    PdfWriter w;
    const int enc = w.Add("<< /Differences [1 /seven] >>");
    const int font = w.Add("<< /Type /Font /Encoding " + QByteArray::number(enc) + " 0 R >>");
    const int c = w.AddStream("BT /F1 12 Tf 72 712 Td (\\001) Tj ET");
    const int page = w.Add("<< /Type /Page /Contents " + QByteArray::number(c) + " 0 R >>");
    const int pages = w.Add("<< /Type /Pages /Resources << /Font << /F1 " + QByteArray::number(font) +
                            " 0 R >> >> /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + QByteArray::number(catalog) + " 0 R"));
    EXPECT_EQ(reader.Text().Items(), QStringList({"", "7", ""}));
}

TEST(PdfGlyphs, TablesHaveTheirRows)
{
    EXPECT_EQ(LatinCharacterSet().size(), 228u);
    EXPECT_EQ(HebrewCharacterSet().size(), 33u);
    // Rows with an empty name still count towards the table size, so they are counted separately;
    // adding, removing or naming a row means changing these numbers too.
    int unnamed = 0;
    for (const auto &row : LatinCharacterSet())
        unnamed += row.Name[0] == 0;
    EXPECT_EQ(unnamed, 67);
}

TEST(PdfGlyphs, NamesBecomeText)
{
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"uni0041", "A"},
        {"G263A", "\xE2\x98\xBA"},
        {"g41", "A"},
        {"eacute", "e"},
        {"Eacute", "E"},
        {"Euro", "E"},
        {"sterling", "s"},
        {"thorn", "p"},
        {"onehalf", "1/2"},
        {"ellipsis", "..."},
        {"quotedblleft", "\""},
        {"endash", "-"},
        {"bullet", "\xE2\x80\xA2"},
        {"degree", "\xC2\xB0"},
        {"paragraph", ""},
        {"seven", "7"},
        {"ae", "ae"},
        {"fi", "fi"},
        {"a", "a"},
        {"semicolon", "semicolon"},
        {"finalkaf", "\xD7\x9A"},
        {"newsheqelsign", "\xE2\x82\xAA"},
        {"nosuchglyph", "nosuchglyph"},
        {"grave", "`"},
        {"germandbls", "g"},
        {"uni0000", "uni0000"},
    };
    // Accented letters lose their accents and fractions are spelled out. A name without a known
    // text comes back unchanged, as does uni0000, whereas page text drops unknown names, so the
    // caller has to tell the two apart.
    for (const Case &c : cases)
        EXPECT_EQ(GlyphNameToText(QString::fromLatin1(c.name)), QString::fromUtf8(c.text)) << c.name;
    // The codes are octal literals. This table gives a plain e for 0351, although page text read
    // with WinAnsiEncoding keeps the accent for the same code.
    EXPECT_EQ(LatinTextForCode(TSimpleEncoding::WinAnsi, 0351), "e");
    EXPECT_EQ(LatinTextForCode(TSimpleEncoding::MacRoman, 0216), "e");
    EXPECT_EQ(LatinTextForCode(TSimpleEncoding::PDFDoc, 0240), "E");
    EXPECT_TRUE(LatinTextForCode(TSimpleEncoding::Standard, 0351).startsWith(u'O'));
    // WinAnsi assigns nothing to this code. The check is for a null string, since an empty one can
    // be a real answer, as for the paragraph name.
    EXPECT_TRUE(LatinTextForCode(TSimpleEncoding::WinAnsi, 0201).isNull());
}

TEST(PdfText, DifferenceGroupsFarBeyondEveryCode)
{
    // Found by fuzzing: a start code beyond any integer must not overflow.
    TSMPDFFont font;
    // The number 1 starts a new group, so /b and /c take codes 1 and 2 whatever became of the
    // group before it.
    font.SetDifferencies("8000000000000 /a 1 /b /c");
    EXPECT_EQ(font.DifferenceText(1), "b");
    EXPECT_EQ(font.DifferenceText(2), "c");
    EXPECT_TRUE(font.DifferenceText(65).isNull());
    // The hex escape ends before the x, which is no hex digit: the string is code 1, replaced by
    // b, and a letter x, which has no entry and stays.
    EXPECT_EQ(font.ConvertDifferencies(QStringLiteral("\x01x")), "bx");
}
