/*
 * Feeds small PDF documents to the reader and compares the text items, or the exact failure
 * message, with what is expected. Most documents are built in memory and then damaged or extended
 * byte by byte; a few come from fixture files. The edits respect the offsets stored in the
 * cross-reference: they keep the length, add bytes behind everything that is pointed at, or shift
 * offsets on purpose to force a rebuild. One helper returns the items of a load and the other its
 * failure message, while tests that need the reader afterwards load it themselves.
 */
#include "core/Documents/PdfReader.h"

#include "DocumentPackages.h"
#include "PdfWriter.h"
#include "core/Scan/ScanBudget.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::PdfWriter;
using qvtest::SimplePdf;

namespace {

// Exactly 36 bytes long. The test that falsifies /Length searches for "/Length 36", so another
// text here needs that search changed too.
const QByteArray kHello = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET";

// A failed load is not caught here, so the exception leaves the helper and the calling test fails.
QStringList Items(const QByteArray &pdf)
{
    TSMPDFReader reader;
    LoadDocument(reader, pdf);
    return reader.Text().Items();
}

// Returns an empty string when the document loads, so callers have to compare with a non-empty
// message. Exceptions not derived from EDocumentError pass through.
QString FailureOf(const QByteArray &pdf)
{
    TSMPDFReader reader;
    try {
        LoadDocument(reader, pdf);
    } catch (const EDocumentError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// The first and last items stay empty and each page adds one between them: two pages give four
// items, and a document without reachable pages gives two.
TEST(PdfReader, TwoPagesGiveOneItemEachBetweenEmptyItems)
{
    const QByteArray pdf = SimplePdf({kHello, "BT /F1 12 Tf 72 712 Td (World) Tj ET"});
    EXPECT_EQ(Items(pdf), QStringList({"", "Hello", "World", ""}));
}

TEST(PdfReader, HeaderIsCheckedWithoutRegardToCase)
{
    // Both replacements swap five bytes for five, so the offsets in the cross-reference stay right
    // and only the header check can decide the outcome.
    QByteArray pdf = SimplePdf({kHello});
    pdf.replace(0, 5, "%pdf-");
    EXPECT_EQ(Items(pdf), QStringList({"", "Hello", ""}));
    TSMPDFReader reader;
    LoadDocument(reader, pdf);
    EXPECT_EQ(reader.Version, "1.7");
    pdf.replace(0, 5, "%PDX-");
    EXPECT_EQ(FailureOf(pdf), "This is not valid PDF-document");
    EXPECT_EQ(FailureOf(""), "This is not valid PDF-document");
}

// The list is indexed by object number minus one: the free entry of object 0 takes no place, and
// object 1 sits at index 0.
TEST(PdfReader, TableStartingWithTheFreeEntryPutsObjectOneAtIndexZero)
{
    const QByteArray pdf = SimplePdf({kHello});
    TSMPDFReader reader;
    LoadDocument(reader, pdf);
    // Stops the test before Get(0) is dereferenced on an empty list.
    ASSERT_GE(reader.XRefs().Count(), 1);
    EXPECT_EQ(reader.XRefs().Get(0)->Kind, xrkUnCompressed);
    EXPECT_EQ(reader.XRefs().Get(0)->Offset, pdf.indexOf("1 0 obj"));
    // FetchObject takes the object number, not the list index, hence 1 here against 0 above.
    EXPECT_TRUE(reader.FetchObject(1).contains("/Catalog"));
}

// The second page places its text with Tm instead of Td, so both positioning operators are read
// under each form.
TEST(PdfReader, EveryCrossReferenceFormGivesTheText)
{
    struct Case {
        const char *name;
        PdfWriter::XRefStyle style;
        bool deflate;
    } cases[] = {{"table", PdfWriter::Table, false},
                 {"table, deflated content", PdfWriter::Table, true},
                 {"stream", PdfWriter::Stream, true},
                 {"object streams (catalog and pages compressed)", PdfWriter::ObjectStreams, true}};
    for (const Case &c : cases)
        EXPECT_EQ(
            Items(SimplePdf({kHello, "BT /F1 9 Tf 1 0 0 1 72 700 Tm (4111 1111) Tj ET"}, c.style, c.deflate)),
            QStringList({"", "Hello", "4111 1111", ""}))
            << c.name;
}

TEST(PdfReader, TailTrimmingDecidesWhereTheOffsetIs)
{
    const QByteArray pdf = SimplePdf({kHello});
    // The edits below count on this ending: chopped(1) removes just the final newline, and the
    // search for "\n%%EOF" finds the end of the offset.
    ASSERT_TRUE(pdf.endsWith("\n%%EOF\n"));
    // "%%EOF" then CR LF: read normally.
    QByteArray crlf = pdf.chopped(1) + "\r\n";
    EXPECT_EQ(Items(crlf), QStringList({"", "Hello", ""}));
    // Ending right after the offset: the trimming takes the offset away, and the
    // cross-reference is rebuilt from the objects.
    QByteArray bare = pdf.left(pdf.lastIndexOf("\n%%EOF"));
    // The digits after the last newline are the offset. They must be few enough for the trimming
    // to remove them all, otherwise this input would not reach the rebuild.
    ASSERT_LE(bare.size() - bare.lastIndexOf('\n') - 1, 6);
    EXPECT_EQ(Items(bare), QStringList({"", "Hello", ""}));
}

TEST(PdfReader, TheLastStartXRefAtTheStartOfALineCounts)
{
    // Both variants insert text at or behind the old startxref, after the objects and the table,
    // so the correct offset remains correct.
    QByteArray pdf = SimplePdf({kHello});
    const qsizetype at = pdf.lastIndexOf("startxref");
    const QByteArray offset = pdf.mid(at + 10, pdf.indexOf('\n', at + 10) - at - 10);
    // An earlier line with a wrong offset, then the right one: the later line wins.
    QByteArray twoLines = pdf.left(at) + "startxref\n5\n" + pdf.mid(at);
    EXPECT_EQ(Items(twoLines), QStringList({"", "Hello", ""}));
    // A later keyword preceded on its line by other text is passed over.
    QByteArray inline_ = pdf + "trailing startxref\n7\n%%EOF\n";
    EXPECT_EQ(Items(inline_), QStringList({"", "Hello", ""}));
}

TEST(PdfReader, Rc4WithAnEmptyUserPasswordIsRead)
{
    for (int revision : {2, 3}) {
        const QByteArray pdf = SimplePdf({kHello}, PdfWriter::Table, true, revision);
        // The content is deflated as well as encrypted. With the plain word absent from the raw
        // bytes, the text below can only come from decoding them.
        ASSERT_FALSE(pdf.contains("Hello"));
        EXPECT_EQ(Items(pdf), QStringList({"", "Hello", ""})) << revision;
    }
}

TEST(PdfReader, Rc4WithAUserPasswordFails)
{
    QByteArray pdf = SimplePdf({kHello}, PdfWriter::Table, true, 3);
    // Another /U: the empty password no longer opens the document.
    const QRegularExpression u("/U <([0-9a-f]{2})");
    // Latin-1 turns each byte into one character, so a match position in the string is also a byte
    // index into pdf. A multi-byte decoding could shift it.
    const auto m = u.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    // Changes one hex digit into another, 'a' to '0' or '0' to '1', so the string stays well
    // formed and no offset moves.
    pdf[m.capturedStart(1)] = m.captured(1)[0] == u'0' ? '1' : '0';
    EXPECT_EQ(FailureOf(pdf), "Password is not valid");
}

// Each dictionary goes wrong at a different point, and the message tells which check stopped the
// load. The AESV2 and AESV3 rows with valid lengths end in "Password is not valid": the method was
// accepted, and only the one-byte /O and /U failed.
TEST(PdfReader, SecurityHandlersOutsideTheStandardOnesAreRefused)
{
    struct Case {
        QByteArray dict;
        QString message;
    } cases[] = {
        {"<< /Filter /Adobe.PubSec /V 4 >>", "The encryption method is not supported in current version"},
        {"<< /Filter /Standard /V 3 /R 3 >>", "Algorithm 3 for Standard encryption is not supported"},
        {"<< /Filter /Standard /V 7 /R 3 >>", "Unknown algorithm (7) for Standard encryption"},
        {"<< /Filter /Standard /V 2 /R 5 /O <00> /U <00> /P -4 >>",
         "Unknown (or nonsupported) revision for Standard encryption (Algorithm 1)"},
        {"<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> "
         "/StmF /StdCF /StrF /StdCF /O <00> /U <00> /P -4 >>",
         "Password is not valid"},
        {"<< /Filter /Standard /V 5 /R 6 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> "
         "/StmF /StdCF /StrF /StdCF /O <00> /U <00> /UE <00> /P -4 >>",
         "Password is not valid"},
        {"<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 15 >> >> "
         ">>",
         "Invalid key length (15) for Standard encryption"},
        {"<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /AuthEvent /DocOpen /CFM /XYZ /Length 16 >> >> >>",
         "Invalid method used (/XYZ) for Standard encryption"},
        {"<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> >>",
         "Invalid event () to be to trigger the authorization for Standard encryption"},
    };
    for (const Case &c : cases) {
        // The document is assembled by hand so that any dictionary, even a malformed one, can
        // stand behind /Encrypt.
        PdfWriter w;
        const int content = w.AddStream(kHello);
        const int page = w.Add("<< /Type /Page /Contents " + QByteArray::number(content) + " 0 R >>");
        const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
        const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
        const int enc = w.Add(c.dict);
        const QByteArray pdf = w.Build("/Root " + QByteArray::number(catalog) + " 0 R /Encrypt " +
                                       QByteArray::number(enc) + " 0 R");
        EXPECT_EQ(FailureOf(pdf), c.message) << c.dict.constData();
    }
}

TEST(PdfReader, DocumentInformationIsRead)
{
    // Covers three string forms: escaped parentheses inside a literal, a hex string whose FEFF
    // mark announces UTF-16BE (00F6 is ö), and a date with a zone suffix.
    const QByteArray info = "/Title (Bank \\(statement\\)) /Author <FEFF004A00F60072006E> /Producer (qv) "
                            "/CreationDate (D:20240131235901+01'00')";
    TSMPDFReader reader;
    LoadDocument(reader, SimplePdf({kHello}, PdfWriter::Table, false, 0, info));
    const auto &s = reader.SummaryInformation();
    EXPECT_EQ(s.Title, "Bank (statement)");
    EXPECT_EQ(s.Author, QString::fromUtf8("Jörn"));
    EXPECT_EQ(s.AppName, "qv");
    // The expected value is the digits as written, taken as local time; the +01'00' suffix does
    // not shift the hour.
    EXPECT_EQ(s.Created, QDateTime(QDate(2024, 1, 31), QTime(23, 59, 1)));
    // No modification date was written, so the field has to stay invalid rather than repeat the
    // creation date.
    EXPECT_FALSE(s.LastSaved.isValid());
}

TEST(PdfReader, NewerSectionsWinOverOlderOnes)
{
    // An incremental update replaces the page's content: the newer content is read.
    QByteArray pdf = SimplePdf({kHello});
    // The trailing "0 " keeps this search from stopping at "startxref", which is followed by the
    // offset and a newline.
    const qsizetype oldXref = pdf.lastIndexOf("xref\n0 ");
    const qsizetype contentAt = pdf.indexOf("4 0 obj");
    // Object 4 must already exist, or the update would add an object instead of replacing one.
    ASSERT_GT(contentAt, 0);
    const QByteArray update =
        "4 0 obj\n<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 712 Td (Newer) Tj ET\nendstream\nendobj\n";
    // The old file's size is the position of the appended "4 0 obj", and so the offset its new
    // table entry needs.
    const qsizetype updateAt = pdf.size();
    pdf += update;
    const qsizetype xrefAt = pdf.size();
    // The new table lists only object 0 and the replaced object 4; the rest is reached through
    // /Prev. Offsets are padded to ten digits because table entries have a fixed width of 20
    // bytes.
    pdf += "xref\n0 1\n0000000000 65535 f \n4 1\n" + QByteArray::number(updateAt).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + QByteArray::number(oldXref) +
           " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    EXPECT_EQ(Items(pdf), QStringList({"", "Newer", ""}));
}

// Damage may cost text but must not crash or hang the reader. Each case states whether the load
// still succeeds and which items are left.
TEST(PdfReader, BadInputsEndInTextOrOneFailure)
{
    const QByteArray good = SimplePdf({kHello});
    const QByteArray deflated = SimplePdf({kHello}, PdfWriter::Table, true);
    // The single page lies below 2000 nested nodes. The expected result has no page item, yet the
    // load does not fail.
    auto deepTree = [] {
        // A page tree 2000 levels deep.
        PdfWriter w;
        const int content = w.AddStream(kHello);
        int node = w.Add("<< /Type /Page /Contents " + QByteArray::number(content) + " 0 R >>");
        for (int i = 0; i < 2000; ++i)
            node = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(node) + " 0 R] /Count 1 >>");
        const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(node) + " 0 R >>");
        return w.Build("/Root " + QByteArray::number(catalog) + " 0 R");
    };
    auto loopingTree = [] {
        PdfWriter w;
        // Reserved first so that it becomes object 1, which the literal "1 0 R" in /Kids and in
        // the catalog relies on.
        const int pages = w.Reserve();
        const int content = w.AddStream(kHello);
        const int page = w.Add("<< /Type /Page /Contents " + QByteArray::number(content) + " 0 R >>");
        // The node lists one real page and then itself twice. The expected single page item shows
        // that neither the repeats nor the claimed /Count add pages.
        w.Set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R " +
                         QByteArray::number(pages) + " 0 R 1 0 R] /Count 100000 >>");
        const int catalog = w.Add("<< /Type /Catalog /Pages 1 0 R >>");
        return w.Build("/Root " + QByteArray::number(catalog) + " 0 R");
    };
    auto selfLength = [] {
        PdfWriter w;
        const int content = w.Reserve();
        // Written by hand so that /Length can name the very stream it belongs to. Resolving it
        // must stop, and the text is still expected.
        w.Set(content,
              "<< /Length " + QByteArray::number(content) + " 0 R >>\nstream\n" + kHello + "\nendstream");
        const int page = w.Add("<< /Type /Page /Contents " + QByteArray::number(content) + " 0 R >>");
        const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
        const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
        return w.Build("/Root " + QByteArray::number(catalog) + " 0 R");
    };
    auto contentLoop = [] {
        PdfWriter w;
        const int arr = w.Reserve();
        // Two references to itself, not one: followed without a stop, the work would double at
        // each level.
        w.Set(arr, "[" + QByteArray::number(arr) + " 0 R " + QByteArray::number(arr) + " 0 R]");
        const int page = w.Add("<< /Type /Page /Contents " + QByteArray::number(arr) + " 0 R >>");
        const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
        const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
        return w.Build("/Root " + QByteArray::number(catalog) + " 0 R");
    };
    auto prevLoop = [&] {
        QByteArray pdf = good;
        const qsizetype xref = pdf.lastIndexOf("xref\n0 ");
        // Makes the table its own predecessor. The insertion lies in the trailer, behind the
        // table, so startxref still points to the right place.
        pdf.replace("/Size", "/Prev " + QByteArray::number(xref) + " /Size");
        return pdf;
    };
    struct Case {
        const char *name;
        std::function<QByteArray()> make;
        QStringList text; // empty: the load fails with some message
    } cases[] = {
        {"truncated in the middle (the page is there, its content is not)",
         [&] { return good.left(good.size() / 2); },
         {"", "", ""}},
        {"truncated after the header", [&] { return good.left(9); }, {"", ""}},
        {"xref offsets into the middle of objects",
         [&] {
             QByteArray pdf = good;
             // The free entry is 20 bytes long, so adding 20 lands on the ten offset digits of
             // object 1.
             const qsizetype at = pdf.indexOf("0000000000 65535 f \n") + 20;
             pdf.replace(at, 10, QByteArray::number(pdf.indexOf("1 0 obj") + 3).rightJustified(10, '0'));
             return pdf;
         },
         {"", "Hello", ""}},
        {"offsets beyond the end of the file",
         [&] {
             QByteArray pdf = good;
             // Ten nines fill the field completely and exceed what 32 bits can hold
             // (4,294,967,295).
             pdf.replace(pdf.indexOf("0000000000 65535 f \n") + 20, 10, "9999999999");
             return pdf;
         },
         {"", "Hello", ""}},
        {"a /Length that lies (too long; the same number of digits keeps the offsets)",
         [&] {
             QByteArray pdf = good;
             pdf.replace("/Length 36", "/Length 99");
             return pdf;
         },
         {"", "Hello", ""}},
        {"a deflated stream whose /Length lies (too short): what inflates from it is kept",
         [&] {
             QByteArray pdf = deflated;
             const QRegularExpression len("/Length (\\d+) /Filter");
             const auto m = len.match(QString::fromLatin1(pdf));
             // Only 20 bytes then count as compressed data. Too little inflates from them for a
             // shown text, so the page keeps an empty item and the load succeeds.
             pdf.replace(m.capturedStart(1), m.capturedLength(1), "20");
             return pdf;
         },
         {"", "", ""}},
        {"a /Length that refers to itself", selfLength, {"", "Hello", ""}},
        {"a page tree 2000 levels deep", deepTree, {"", ""}},
        {"a page tree that loops and claims 100000 pages", loopingTree, {"", "Hello", ""}},
        {"a content array that contains itself", contentLoop, {"", "", ""}},
        {"a /Prev chain that loops", prevLoop, {"", "Hello", ""}},
        {"garbage instead of a deflated stream",
         [&] {
             QByteArray pdf = deflated;
             // "stream\n" is seven bytes long, so s is the first data byte of the stream that
             // names /FlateDecode.
             const qsizetype s = pdf.indexOf("stream\n", pdf.indexOf("/FlateDecode")) + 7;
             // This destroys the zlib header: the low half of 0xAA is 10 where deflate requires 8.
             // Nothing inflates, so the load fails, unlike with a stream merely cut short.
             for (int i = 0; i < 10; ++i)
                 pdf[s + i] = char(0xAA);
             return pdf;
         },
         {}},
    };
    for (const Case &c : cases) {
        TSMPDFReader reader;
        bool failed = false;
        try {
            LoadDocument(reader, c.make());
        } catch (const EDocumentError &e) {
            failed = true;
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        }
        // An empty list means failure is expected. It differs from {"", ""}, which is a successful
        // load without pages.
        if (c.text.isEmpty())
            EXPECT_TRUE(failed) << c.name;
        else {
            EXPECT_FALSE(failed) << c.name;
            EXPECT_EQ(reader.Text().Items(), c.text) << c.name;
        }
    }
}

TEST(PdfReader, InflationIsChargedToTheFilesBudget)
{
    // Three million equal bytes deflate to a small fraction of that, so the file itself stays
    // small while its content inflates to three times the limit set below.
    QByteArray big = "BT /F1 12 Tf 72 712 Td (" + QByteArray(3 * 1000 * 1000, 'x') + ") Tj ET";
    const QByteArray pdf = SimplePdf({big}, PdfWriter::Table, true);
    TScanLimits limits;
    limits.MaxInflatedBytes = 1000 * 1000;
    // The limits apply while this object lives, so it is created before the load. The test opens
    // no budget scope itself; the limit has to take effect through the load.
    TScopedScanLimits scoped(limits);
    TSMPDFReader reader;
    EXPECT_THROW(LoadDocument(reader, pdf), EBudgetExceeded);
}

TEST(PdfReader, RealDocumentsOfEveryProducerAndProtection)
{
    struct Case {
        const char *file;
        const char *line; // a line the text must hold
    } cases[] = {
        {"reportlab.pdf", "Card number 4111 1111 1111 1111 ending 1111 (page 1)"},
        {"reportlab.objstm.pdf", "Card number 4111 1111 1111 1111 ending 1111 (page 3)"},
        {"reportlab.rc4-40.pdf", "Card number 4111 1111 1111 1111 ending 1111 (page 2)"},
        {"reportlab.aes128.pdf", "Card number 4111 1111 1111 1111 ending 1111 (page 2)"},
        {"reportlab.aes256.pdf", "Social security number 078-05-1120 (page 3)"},
        {"ghostscript.pdf", "Card 4111 1111 1111 1111 and IBAN DE89 3704 0044 0532 0130 00"},
        {"cairo.pdf", "Payments received: 1,234.56 EUR (page 1)"},
        {"libreoffice_nonlatin.pdf", "Русский текст: номер карты 4111111111111111."},
    };
    for (const Case &c : cases) {
        TSMPDFReader reader;
        reader.LoadFromFile(QStringLiteral(QV_FIXTURES_DIR "/pdf/") + QLatin1String(c.file));
        // The list is searched for a whole line, so stray characters or a wrongly split line fail
        // the case. The expected text is decoded as UTF-8 for the Cyrillic row.
        EXPECT_TRUE(reader.Text().Text().split(QStringLiteral("\r\n")).contains(QString::fromUtf8(c.line)))
            << c.file << "\n"
            << reader.Text().Text().toStdString();
    }
    TSMPDFReader reader;
    // Counterpart to the protected files above, which open without a password: here the load must
    // end with the password message.
    try {
        reader.LoadFromFile(QStringLiteral(QV_FIXTURES_DIR "/pdf/reportlab.userpw256.pdf"));
        FAIL() << "a document that needs a user password was read";
    } catch (const EDocumentError &e) {
        EXPECT_EQ(e.message(), "Password is not valid");
    }
}

TEST(PdfReader, DamagedCrossReferenceIsRebuiltFromTheObjects)
{
    const QByteArray table = SimplePdf({kHello, "BT (Second) Tj ET"});
    const QByteArray streams = SimplePdf({kHello, "BT (Second) Tj ET"}, PdfWriter::ObjectStreams, true);
    const QByteArray rc4 = SimplePdf({kHello, "BT (Second) Tj ET"}, PdfWriter::Table, true, 3);
    // Only the digits behind the last startxref change. They follow all the objects, so the object
    // offsets stay right and just the entry point is wrong.
    auto wrongStartXRef = [](QByteArray pdf) {
        const qsizetype at = pdf.lastIndexOf("startxref\n") + 10;
        pdf.replace(at, pdf.indexOf('\n', at) - at, "17");
        return pdf;
    };
    // Removes the table but keeps the trailer, which moves up to where the table began. The old
    // startxref value therefore now points at the trailer keyword.
    auto noTable = [](QByteArray pdf) {
        const qsizetype at = pdf.lastIndexOf("xref\n0 ");
        return pdf.left(at) + pdf.mid(pdf.indexOf("trailer", at));
    };
    // Nine is the length of the line "%PDF-1.7\n", and the inserted line has 1 + 38 + 1 = 40
    // bytes. The startxref value is then 40 bytes too low as well.
    auto shifted = [](QByteArray pdf) {
        // Forty bytes of comment after the header: every offset of the table is now wrong.
        return pdf.insert(9, "%" + QByteArray(38, 'x') + "\n");
    };
    struct Case {
        const char *name;
        QByteArray pdf;
    } cases[] = {
        {"startxref pointing nowhere", wrongStartXRef(table)},
        {"no cross-reference table", noTable(table)},
        {"every offset wrong", shifted(table)},
        {"object streams, startxref pointing nowhere", wrongStartXRef(streams)},
        {"RC4, every offset wrong", shifted(rc4)},
    };
    // The last two rows ask more of the rebuild: objects inside object streams have to be found
    // again, and the encryption must still be applied for the text to be readable.
    for (const Case &c : cases)
        EXPECT_EQ(Items(c.pdf), QStringList({"", "Hello", "Second", ""})) << c.name;
}

TEST(PdfReader, RebuildInTheMiddleOfAFetchFromAnObjectStream)
{
    // Found by fuzzing: the entry of the compressed object must outlive the rebuilt list (the
    // sanitizer build shows a read of freed memory otherwise).
    TSMPDFReader reader;
    // Either outcome is accepted, a failure with a message or a finished load; the test is about
    // memory use on the way there.
    try {
        reader.LoadFromFile(QStringLiteral(QV_FIXTURES_DIR "/pdf/fuzz_rebuild_inside_object_stream.pdf"));
    } catch (const EDocumentError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        return;
    }
    // Two is the least a successful load gives, the empty first and last items.
    EXPECT_GE(reader.Text().Count(), 2);
}

TEST(PdfReader, ObjectNumbersBeyondWhatTheFileHoldsAreRefused)
{
    // Found by fuzzing: a 2 KB file naming object 7,676,266 grew the list to 374 MB.
    const QByteArray good = SimplePdf({kHello});
    // Adds a subsection at the end of the table. The objects and the table start lie before it, so
    // no valid offset changes.
    auto tableEntry = [](QByteArray pdf) {
        const qsizetype at = pdf.lastIndexOf("trailer");
        return pdf.insert(at, "7676266 1\n0000000009 00000 n \n");
    };
    auto strayObject = [](QByteArray pdf) {
        // The object is found only by the rebuild that a wrong startxref starts.
        pdf.insert(pdf.indexOf("1 0 obj"), "7676266 0 obj\n<< /Type /Font >>\nendobj\n");
        const qsizetype at = pdf.lastIndexOf("startxref\n") + 10;
        return pdf.replace(at, pdf.indexOf('\n', at) - at, "17");
    };
    struct Case {
        const char *name;
        QByteArray pdf;
    } cases[] = {
        {"table subsection", tableEntry(good)},
        {"object found by the rebuild", strayObject(good)},
    };
    for (const Case &c : cases) {
        TSMPDFReader reader;
        LoadDocument(reader, c.pdf);
        EXPECT_EQ(reader.Text().Items(), QStringList({"", "Hello", ""})) << c.name;
        // The document has only a handful of objects. A list grown to reach the large number would
        // hold millions of entries.
        EXPECT_LT(reader.XRefs().Count(), 100) << c.name;
        // A refused number is simply unknown afterwards: fetching it gives empty bytes, not an
        // exception.
        EXPECT_EQ(reader.FetchObject(7676266), QByteArray()) << c.name;
    }
    TSMPDFXRefList list;
    list.SetLimit(TSMPDFXRefList::LimitForBytes(2000));
    // The limit counts entries, so the highest index accepted is the limit minus one; the limit
    // itself is refused with a null pointer.
    EXPECT_NE(list.AddItem(TSMPDFXRefList::LimitForBytes(2000) - 1), nullptr);
    EXPECT_EQ(list.AddItem(TSMPDFXRefList::LimitForBytes(2000)), nullptr);
    // The limit follows the file size only up to a fixed ceiling: for 2^40 bytes it is
    // kMaxEntries.
    EXPECT_EQ(TSMPDFXRefList::LimitForBytes(qint64(1) << 40), TSMPDFXRefList::kMaxEntries);
}
