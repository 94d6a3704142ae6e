// How a page's content becomes lines of words: gaps against the font's space, the text state,
// Form XObjects, marked content with actual text, Type 3 fonts and the font programs' own
// encodings; and the stories read beside the pages (XMP, outline, form fields, annotations).
#include "core/Documents/PdfFontPrograms.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/PdfStories.h"

#include "DocumentPackages.h"
#include "PdfWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::PdfWriter;

namespace {

QByteArray Num(int n)
{
    return QByteArray::number(n);
}

// A font of width 500 for every letter A to Z (no space glyph).
QByteArray LetterFont(const QByteArray &extra = {})
{
    QByteArray widths;
    for (int i = 0; i < 26; ++i)
        widths += "500 ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Plain /FirstChar 65 /Widths [" + widths + "] " + extra +
           " >>";
}

struct TDoc {
    QStringList Lines;
    std::vector<TDocumentStory> Stories;
};

// One page showing content, with resources (the text inside "<< >>"); more objects first.
TDoc Read(const QByteArray &content, const std::function<QByteArray(PdfWriter &)> &resources,
          const std::function<QByteArray(PdfWriter &)> &catalogExtra = {})
{
    PdfWriter w;
    const QByteArray res = resources(w);
    const int c = w.AddStream(content);
    const int page = w.Add("<< /Type /Page /MediaBox [0 0 612 792] /Resources << " + res + " >> /Contents " +
                           Num(c) + " 0 R >>");
    const int pages = w.Add("<< /Type /Pages /Kids [" + Num(page) + " 0 R] /Count 1 >>");
    const QByteArray extra = catalogExtra ? catalogExtra(w) : QByteArray();
    const int catalog = w.Add("<< /Type /Catalog /Pages " + Num(pages) + " 0 R " + extra + " >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + Num(catalog) + " 0 R"));
    TDoc out;
    for (const QString &item : reader.Text().Items())
        for (const QString &line : item.split(QStringLiteral("\r\n")))
            if (!line.isEmpty())
                out.Lines << line;
    out.Stories = reader.Stories();
    return out;
}

QString Text(const QByteArray &content, const QByteArray &fonts = "/F1 1 0 R /F2 1 0 R")
{
    return Read(content,
                [&](PdfWriter &w) {
                    w.Add(LetterFont());
                    return "/Font << " + fonts + " >>";
                })
        .Lines.join(u'|');
}

QStringList StoryOf(const TDoc &d, const char16_t *name)
{
    for (const TDocumentStory &s : d.Stories)
        if (s.Name == QString::fromUtf16(name))
            return s.Text.Items();
    return {};
}

} // namespace

TEST(PdfContentText, GapsAgainstTheSpaceOfTheFont)
{
    struct Case {
        const char *content;
        const char *text; // lines joined with |
    } cases[] = {
        // Glyphs that abut are one word; a gap of a fifth of an em parts words, a tenth does not.
        {"BT /F1 10 Tf 72 700 Td [(AB)(CD)] TJ ET", "ABCD"},
        {"BT /F1 10 Tf 72 700 Td [(AB) -100 (CD)] TJ ET", "ABCD"},
        {"BT /F1 10 Tf 72 700 Td [(AB) -200 (CD)] TJ ET", "AB CD"},
        // Words placed one by one with Td, no spaces written.
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 12 0 Td (CD) Tj ET", "AB CD"},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 10 0 Td (CD) Tj ET", "ABCD"},
        // A number whose last group is in another font stays whole.
        {"BT /F1 10 Tf 72 700 Td (ABC) Tj /F2 10 Tf (DEF) Tj ET", "ABCDEF"},
        // The horizontal scale narrows the gap; the transformation widens it.
        {"BT /F1 10 Tf 50 Tz 72 700 Td (AB) Tj 10 0 Td (CD) Tj ET", "AB CD"},
        {"q 2 0 0 2 0 0 cm BT /F1 5 Tf 36 350 Td [(AB) -200 (CD)] TJ ET Q", "AB CD"},
        // Character spacing on every letter is letter spacing: words part only above it.
        {"BT /F1 10 Tf 2 Tc 72 700 Td (ABCDEFGH) Tj ET", "ABCDEFGH"},
        {"BT /F1 10 Tf 2 Tc 72 700 Td [(ABCD) -300 (EFGH)] TJ ET", "ABCD EFGH"},
        // Character spacing given for a few glyphs makes word gaps after them.
        {"BT /F1 10 Tf 72 700 Td (ABCD) Tj 4 Tc (EF) Tj 0 Tc (GH) Tj ET", "ABCDE F GH"},
        // A written space and word spacing.
        {"BT /F1 10 Tf 3 Tw 72 700 Td (AB CD) Tj ET", "AB CD"},
        // A move of the baseline starts a line; a raised glyph does not.
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 0 -12 Td (CD) Tj ET", "AB|CD"},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 2 Ts (C) Tj 0 Ts (D) Tj ET", "ABCD"},
        {"BT /F1 10 Tf 12 TL 72 700 Td (AB) Tj T* (CD) Tj (EF) ' ET", "AB|CD|EF"},
        // Text placed back before what was shown is not glued to it.
        {"BT /F1 10 Tf 300 700 Td (AB) Tj -200 0 Td (CD) Tj ET", "AB CD"},
        // A word broken with a hyphen at the end of a line is read whole; numbers are not joined.
        {"BT /F1 10 Tf 72 700 Td (ABC-) Tj 0 -12 Td (\\144\\145 FG) Tj ET", "ABCde|FG"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.content), QString::fromLatin1(c.text)) << c.content;
}

TEST(PdfContentText, FormXObjectsAreReadWithTheirOwnResources)
{
    auto resources = [](PdfWriter &w) {
        const int font = w.Add(LetterFont());
        const int zfont = w.Add(LetterFont("/Encoding << /Differences [65 /Z] >>"));
        // The inner form has its own font /F1 that shows Z for A.
        const int inner = w.AddStream("BT /F1 10 Tf 72 650 Td (AA) Tj ET", false,
                                      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                                      "<< /F1 " +
                                          Num(zfont) + " 0 R >> >>");
        // The outer form draws the inner one and then itself (a cycle, drawn once).
        const int outer = w.Reserve();
        w.Set(outer,
              "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -100] /Length 0 "
              "/Resources << /Font << /F1 " +
                  Num(font) + " 0 R >> /XObject << /In " + Num(inner) + " 0 R /Out " + Num(outer) +
                  " 0 R >> >> >>\nstream\nBT /F1 10 Tf 72 600 Td (BB) Tj ET /In Do /Out Do\nendstream");
        return "/Font << /F1 " + Num(font) + " 0 R >> /XObject << /Fm " + Num(outer) + " 0 R /In " +
               Num(inner) + " 0 R >>";
    };
    const TDoc d = Read("BT /F1 10 Tf 72 700 Td (CC) Tj ET /Fm Do /In Do /Missing Do", resources);
    EXPECT_EQ(d.Lines, QStringList({"CC", "BB", "ZZ", "ZZ"}));
}

TEST(PdfContentText, ActualTextStandsForTheGlyphsItSpans)
{
    auto resources = [](PdfWriter &w) {
        w.Add(LetterFont());
        return QByteArray("/Font << /F1 1 0 R >> /Properties << /P1 << /ActualText (named) >> >>");
    };
    struct Case {
        const char *content;
        const char *text;
    } cases[] = {
        {"BT /F1 10 Tf 72 700 Td /Span << /ActualText (SSN) >> BDC (XYZ) Tj EMC (AB) Tj ET", "SSNAB"},
        {"BT /F1 10 Tf 72 700 Td /Span << /ActualText <FEFF00660069> >> BDC (X) Tj EMC ET", "fi"},
        {"BT /F1 10 Tf 72 700 Td /Span /P1 BDC (XYZ) Tj EMC ET", "named"},
        // Marked content without actual text, and one with nothing inside it.
        {"BT /F1 10 Tf 72 700 Td /P << /MCID 0 >> BDC (AB) Tj EMC /Span << /ActualText (Q) >> BDC EMC ET",
         "AB"},
        // Left open at the end of the content.
        {"BT /F1 10 Tf 72 700 Td /Span << /ActualText (open) >> BDC (XYZ) Tj ET", "open"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Read(c.content, resources).Lines.join(u'|'), QString::fromLatin1(c.text)) << c.content;
}

TEST(PdfContentText, Type3FontsThroughTheirGlyphNamesAndMatrix)
{
    auto resources = [](PdfWriter &w) {
        // Glyph space of 100 units per text unit; names as TeX's bitmap fonts write them.
        const int enc = w.Add("<< /Type /Encoding /Differences [28 /a28 65 /a65 /a66 /gx1] >>");
        return "/Font << /T3 " +
               Num(w.Add(
                   "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
                   "/FirstChar 28 /LastChar 67 /Widths [50 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                   "0 0 0 0 0 0 0 0 0 0 0 50 50 50] /Encoding " +
                   Num(enc) + " 0 R /CharProcs << >> /Resources << >> >>")) +
               " 0 R >>";
    };
    // a28 is the fi ligature at its code; an unknown name shows nothing; widths scale by the matrix.
    EXPECT_EQ(Read("BT /T3 10 Tf 72 700 Td (\\034AB) Tj [(A) -200 (B)] TJ (C) Tj ET", resources).Lines,
              QStringList{"fiABA B"});
}

TEST(PdfContentText, BuiltInEncodingOfAType1Program)
{
    const QByteArray program =
        "%!PS-AdobeFont-1.0: Test\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /fi put\ndup 66 /eacute put\ndup 300 /bad put\ndup 67 /C put\nreadonly def\n"
        "currentdict end\ncurrentfile eexec\n\x80\x81garbage dup 68 /D put";
    const TBuiltinEncoding e = Type1BuiltinEncoding(program);
    ASSERT_TRUE(e.Found);
    EXPECT_EQ(e.Names[65], "fi");
    EXPECT_EQ(e.Names[66], "eacute");
    EXPECT_EQ(e.Names[67], "C");
    EXPECT_TRUE(e.Names[68].isEmpty()); // past the cleartext part
    EXPECT_TRUE(Type1BuiltinEncoding("/Encoding StandardEncoding def").Standard);

    auto resources = [&](PdfWriter &w) {
        const int file = w.AddStream(program, true);
        const int desc = w.Add("<< /Type /FontDescriptor /Flags 4 /FontFile " + Num(file) + " 0 R >>");
        return "/Font << /F1 " +
               Num(w.Add("<< /Type /Font /Subtype /Type1 /BaseFont /T /FontDescriptor " + Num(desc) +
                         " 0 R >>")) +
               " 0 R >>";
    };
    EXPECT_EQ(Read("BT /F1 10 Tf 72 700 Td (ABC) Tj ET", resources).Lines,
              QStringList{QString::fromUtf8("fi\xC3\xA9"
                                            "C")});
}

namespace {

// A CFF INDEX of the objects.
QByteArray CffIndex(const QList<QByteArray> &objects)
{
    QByteArray out;
    out += char(objects.size() >> 8);
    out += char(objects.size() & 0xFF);
    if (objects.isEmpty())
        return out;
    out += char(1); // one-byte offsets
    int offset = 1;
    out += char(offset);
    for (const QByteArray &o : objects) {
        offset += int(o.size());
        out += char(offset);
    }
    for (const QByteArray &o : objects)
        out += o;
    return out;
}

// A one-font CFF program with glyphs .notdef, A (string id 34) and a glyph of its own name
// "dollarx" (id 391), encoded at codes 0x41 and 0x42, with a supplement naming code 0x43 "fi".
QByteArray TinyCff()
{
    const QByteArray header("\x01\x00\x04\x01", 4);
    const QByteArray names = CffIndex({"Tiny"});
    const QByteArray strings = CffIndex({"dollarx"});
    const QByteArray globals = CffIndex({});
    auto int2 = [](int v) { return QByteArray("\x1C") + char(v >> 8) + char(v & 0xFF); };
    auto top = [&](int charsetAt, int encodingAt, int charStringsAt) {
        return CffIndex(
            {int2(charsetAt) + char(15) + int2(encodingAt) + char(16) + int2(charStringsAt) + char(17)});
    };
    const int base =
        int(header.size() + names.size() + top(0, 0, 0).size() + strings.size() + globals.size());
    const QByteArray charStrings = CffIndex({"\x0E", "\x0E", "\x0E"});
    const QByteArray charset("\x00\x00\x22\x01\x87", 5);              // format 0: ids 34, 391
    const QByteArray encoding("\x80\x02\x41\x42\x01\x43\x00\x6D", 8); // codes, then 0x43 -> id 109
    const int charStringsAt = base;
    const int charsetAt = charStringsAt + int(charStrings.size());
    const int encodingAt = charsetAt + int(charset.size());
    return header + names + top(charsetAt, encodingAt, charStringsAt) + strings + globals + charStrings +
           charset + encoding;
}

} // namespace

TEST(PdfContentText, BuiltInEncodingOfACffProgram)
{
    const QByteArray cff = TinyCff();
    const TBuiltinEncoding e = CffBuiltinEncoding(cff);
    ASSERT_TRUE(e.Found);
    EXPECT_EQ(e.Names[0x41], "A");
    EXPECT_EQ(e.Names[0x42], "dollarx");
    EXPECT_EQ(e.Names[0x43], "fi");
    // Cut anywhere, the program gives what it still holds and never reads past its end.
    for (qsizetype n = 0; n < cff.size(); ++n)
        (void)CffBuiltinEncoding(cff.left(n));
    EXPECT_FALSE(CffBuiltinEncoding("garbage").Found);
}

TEST(PdfContentText, CidWidthsPartWords)
{
    const QByteArray cmap = "begincmap\n1 beginbfrange\n<0001> <0004> <0041>\nendbfrange\nendcmap";
    auto resources = [&](PdfWriter &w) {
        const int map = w.AddStream(cmap);
        const int cid =
            w.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /DW 1000 /W [1 [500 500] 3 4 "
                  "250] >>");
        return "/Font << /F1 " +
               Num(w.Add(
                   "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [" +
                   Num(cid) + " 0 R] /ToUnicode " + Num(map) + " 0 R >>")) +
               " 0 R >>";
    };
    // Widths 500 500 for A B, 250 for C D: a move of 10 after AB at size 10 leaves no gap.
    EXPECT_EQ(
        Read("BT /F1 10 Tf 72 700 Td <00010002> Tj 10 0 Td <0003> Tj 5 0 Td <0004> Tj ET", resources).Lines,
        QStringList{"ABC D"});
}

TEST(PdfStories, XmpTextValues)
{
    const QByteArray xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Keywords='planted 123-45-6789'>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>The title</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>Jane Roe</rdf:li><rdf:li>John Doe</rdf:li></rdf:Seq></dc:creator>"
        "<dc:format>application/pdf</dc:format>"
        "<dc:description><rdf:Alt><rdf:li>The title</rdf:li></rdf:Alt></dc:description>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    EXPECT_EQ(XmpTexts(xmp), QStringList({"planted 123-45-6789", "The title", "Jane Roe John Doe"}));
    EXPECT_TRUE(XmpTexts("<not xml").isEmpty());
    EXPECT_EQ(
        StripMarkup("<body xmlns='http://www.w3.org/1999/xhtml'><p>One <b>two</b></p><p>three</p></body>"),
        "One two\nthree\n");
}

TEST(PdfStories, OutlineFieldsAnnotationsAndMetadata)
{
    auto resources = [](PdfWriter &w) {
        w.Add(LetterFont());
        return QByteArray("/Font << /F1 1 0 R >>");
    };
    auto catalog = [](PdfWriter &w) {
        // Outline: A (children A1, A2) then B, whose /Next leads back to A.
        const int root = w.Reserve(), a = w.Reserve(), a1 = w.Reserve(), a2 = w.Reserve(), b = w.Reserve();
        w.Set(root, "<< /Type /Outlines /First " + Num(a) + " 0 R /Last " + Num(b) + " 0 R >>");
        w.Set(a, "<< /Title (A) /First " + Num(a1) + " 0 R /Next " + Num(b) + " 0 R >>");
        w.Set(a1, "<< /Title (A1) /Next " + Num(a2) + " 0 R >>");
        w.Set(a2, "<< /Title <FEFF00410032> >>");
        w.Set(b, "<< /Title (B 078-05-1120) /Next " + Num(a) + " 0 R >>");
        // Fields: a text field under a parent, a choice with display texts, a multiple choice, a
        // check box (a name value: nothing to read).
        const int kid = w.Add("<< /T (kid) /FT /Tx /V (Kid value 123-45-6789) >>");
        const int parent = w.Add("<< /T (parent) /Kids [" + Num(kid) + " 0 R " + Num(kid) + " 0 R] >>");
        const int choice = w.Add("<< /T (c) /FT /Ch /Opt [[(p) (Premium)] [(b) (Basic)]] /V (p) >>");
        const int multi = w.Add("<< /T (m) /FT /Ch /Opt [(One) (Two)] /V [(One) (Two)] >>");
        const int check = w.Add("<< /T (x) /FT /Btn /V /Yes >>");
        const int form = w.Add("<< /Fields [" + Num(parent) + " 0 R " + Num(choice) + " 0 R " + Num(multi) +
                               " 0 R " + Num(check) + " 0 R] >>");
        const int meta =
            w.AddStream("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag><rdf:li>"
                        "Subject 457-55-5462</rdf:li></rdf:Bag></dc:subject></rdf:Description>"
                        "</rdf:RDF></x:xmpmeta>",
                        false, "/Type /Metadata /Subtype /XML");
        return "/Outlines " + Num(root) + " 0 R /AcroForm " + Num(form) + " 0 R /Metadata " + Num(meta) +
               " 0 R";
    };
    const TDoc d = Read("BT /F1 10 Tf 72 700 Td (AB) Tj ET", resources, catalog);
    EXPECT_EQ(StoryOf(d, story::Outline), QStringList({"A", "A1", "A2", "B 078-05-1120"}));
    EXPECT_EQ(StoryOf(d, story::FormFields), QStringList({"Kid value 123-45-6789", "Premium", "One", "Two"}));
    EXPECT_EQ(StoryOf(d, story::Properties), QStringList{"Subject 457-55-5462"});
    EXPECT_TRUE(StoryOf(d, story::Annotations).isEmpty());
}

TEST(PdfStories, AnnotationsPlainAndRich)
{
    PdfWriter w;
    const int font = w.Add(LetterFont());
    const int rich = w.AddStream("<?xml version='1.0'?><body xmlns='http://www.w3.org/1999/xhtml'><p>Rich "
                                 "<span>898-76-5432</span></p></body>");
    const int a1 = w.Add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Note 123-45-6789) >>");
    const int a2 = w.Add("<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /RC " + Num(rich) + " 0 R >>");
    const int a3 = w.Add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Contents (widget tip) >>");
    const int c = w.AddStream("BT /F1 10 Tf 72 700 Td (AB) Tj ET");
    const int page = w.Add("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + Num(font) +
                           " 0 R >> >> /Contents " + Num(c) + " 0 R /Annots [" + Num(a1) + " 0 R " + Num(a2) +
                           " 0 R " + Num(a3) + " 0 R " + Num(a1) + " 0 R] >>");
    const int pages = w.Add("<< /Type /Pages /Kids [" + Num(page) + " 0 R] /Count 1 >>");
    const int catalog = w.Add("<< /Type /Catalog /Pages " + Num(pages) + " 0 R >>");
    const int info = w.Add("<< /Title (Info title) /Author (Jane Roe) /Producer (Jane Roe) >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + Num(catalog) + " 0 R /Info " + Num(info) + " 0 R"));
    TDoc d;
    d.Stories = reader.Stories();
    EXPECT_EQ(StoryOf(d, story::Annotations), QStringList({"Note 123-45-6789", "Rich 898-76-5432"}));
    EXPECT_EQ(StoryOf(d, story::Properties), QStringList({"Info title", "Jane Roe"}));
}

TEST(PdfObjects, ValuesParseWithinTheirBounds)
{
    struct Case {
        QByteArray text;
        TPdfValue::TKind kind;
    } cases[] = {
        {"<< /A 1 /B [2 (x) /N 3 0 R] /C << /D true >> >>", TPdfValue::Dict},
        {"[1 2 0 R 3]", TPdfValue::Array},
        {"12 0 obj (str\\051ing) endobj", TPdfValue::String},
        {"/Na#6De", TPdfValue::Name},
        // Found by fuzzing: garbage where keys belong, nested without end, overflowed the stack.
        {QByteArray("<< 1 ").repeated(100000), TPdfValue::Dict},
        {QByteArray("[").repeated(100000), TPdfValue::Array},
        {"", TPdfValue::Null},
    };
    for (const Case &c : cases) {
        qsizetype pos = 0;
        const TPdfValue v =
            c.text.contains("obj") ? pdf::ParseObjectText(c.text) : pdf::ParseValue(c.text, pos);
        EXPECT_EQ(v.Kind(), c.kind) << c.text.left(40).toStdString();
    }
    qsizetype pos = 0;
    const TPdfValue d = pdf::ParseValue("<< /A 1 /B [2 (x) /N 3 0 R] /C << /D true >> >>", pos);
    EXPECT_EQ(d.Get("A").AsNumber(), 1);
    EXPECT_EQ(d.Get("B").Size(), 4);
    EXPECT_EQ(d.Get("B").At(3).RefNumber(), 3);
    EXPECT_TRUE(d.Get("C").Get("D").AsBool());
    EXPECT_EQ(pdf::ParseObjectText("12 0 obj (str\\051ing) endobj").Bytes(), "str)ing");
    pos = 0;
    EXPECT_EQ(pdf::ParseValue("/Na#6De", pos).Bytes(), "Name");
}

TEST(PdfContentText, ALongLineKeepsItsWordGapsAcrossItsParts)
{
    // 6,000 glyphs on one baseline are laid out in parts; the gaps at the parts' seams count.
    QByteArray array, expected;
    for (int i = 0; i < 3000; ++i) {
        array += "(AB) -300 ";
        expected += i ? " AB" : "AB";
    }
    EXPECT_EQ(Text("BT /F1 1 Tf 72 700 Td [" + array + "] TJ ET"), QString::fromLatin1(expected));
}
