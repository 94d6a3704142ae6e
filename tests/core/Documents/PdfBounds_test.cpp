// Shapes of PDF file that make one look-up or one search run once per character, text item or
// cross-reference section, built here at a small size: the text must still come out right.
// (bench/hostile.sh builds the same shapes large and measures their time and memory.)

#include "core/Documents/PdfCodeIntervals.h"
#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfKeywordFinder.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/PdfSyntax.h"

#include "DocumentPackages.h"
#include "PdfWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::PdfWriter;

namespace {

// Checks document reading and the search structures beneath it against known answers. The page
// tests write a small PDF in memory, load it through the reader and look for known words in its
// text; kCard, set in the plain font, is the line that must survive whatever stands beside it. The
// structure tests compare an interval index, a keyword finder and an offset set with a plain scan
// or a std::set over the same pseudo-random input. Their seeds are fixed, so a failure repeats.
const QByteArray kCard = "BT /F1 12 Tf 72 700 Td (card 4111) Tj ET\n";

// A one-page document: content shown with the fonts of fontDict (names to object numbers of
// objects that more adds), /F1 the plain font.
QString DocumentText(const QByteArray &content, const QByteArray &fontDict,
                     const std::function<void(PdfWriter &)> &more = {})
{
    PdfWriter w;
    const int f1 = w.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Objects are numbered in the order they are added: the plain font is 1, so those of more
    // start at 2. The cases write 2 0 R and 3 0 R by hand, so nothing may be added between the
    // font and this call.
    if (more)
        more(w);
    const int c = w.AddStream(content, true);
    const int page =
        w.Add("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + QByteArray::number(f1) +
              " 0 R " + fontDict + " >> >> /Contents " + QByteArray::number(c) + " 0 R >>");
    const int pages = w.Add("<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    const int catalog = w.Add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    TSMPDFReader reader;
    LoadDocument(reader, w.Build("/Root " + QByteArray::number(catalog) + " 0 R"));
    // The bar between items means an expected text matches only when it lies within one item.
    return reader.Text().Items().join(u'|');
}

QByteArray Repeat(const QByteArray &piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(PdfBounds, HostileShapesStillGiveTheirText)
{
    // The text is a function, so each document is built and read inside the loop, under the trace
    // that names its case.
    struct Case {
        const char *name;
        std::function<QString()> text;
        const char *expected; // held by the text
    } cases[] = {
        {"ToUnicode map of many ranges that no shown code is in, then one that is",
         [] {
             // Ranges are taken in order: the first that holds a code gives its text.
             const QByteArray cmap = "begincmap\n2000 beginbfrange\n" +
                                     Repeat("<0100> <01FF> <0041>\n", 2000) +
                                     "<0061> <0063> <0058>\n<0061> <0061> <0041>\nendbfrange\nendcmap\n";
             // The codes of a, b and c are 0x61 to 0x63. The range starting at 0x58 turns them
             // into X, Y and Z; the later range that would make a an A must lose.
             return DocumentText(kCard + "BT /F2 12 Tf 72 600 Td (" + Repeat("abc", 300) + ") Tj ET\n",
                                 "/F2 2 0 R", [&](PdfWriter &w) {
                                     w.Add("<< /Type /Font /Subtype /Type1 /ToUnicode 3 0 R >>");
                                     w.AddStream(cmap, true);
                                 });
         },
         "XYZXYZ"},
        {"ToUnicode map of many range sections that never end",
         [] {
             const QByteArray cmap = "begincmap\n" + Repeat("1 beginbfrange\n<0061> <0062> <0058>\n", 3000);
             // Here a (0x61) gives X and b (0x62) gives Y, though no section is closed by
             // endbfrange.
             return DocumentText(kCard + "BT /F2 12 Tf 72 600 Td (" + Repeat("ab", 300) + ") Tj ET\n",
                                 "/F2 2 0 R", [&](PdfWriter &w) {
                                     w.Add("<< /Type /Font /Subtype /Type1 /ToUnicode 3 0 R >>");
                                     w.AddStream(cmap, true);
                                 });
         },
         "XYXY"},
        {"many fonts and many texts in a font the page lacks",
         [] {
             QByteArray names;
             for (int i = 0; i < 300; ++i)
                 names += "/G" + QByteArray::number(i) + " 2 0 R ";
             // /Zz is not among the names, and /g299 differs from /G299 in case. Only the card
             // line is asserted, not what becomes of q or last.
             return DocumentText(kCard + "BT " + Repeat("/Zz 12 Tf (q) Tj ", 2000) + "ET\n" +
                                     "BT /g299 12 Tf 72 500 Td (last) Tj ET\n",
                                 names);
         },
         "card 4111"},
        {"many /Differences groups and a code that only the last one names",
         [] {
             QByteArray diffs;
             // These groups start at 300, 302 and so on up to 4298, beyond what a one-byte code
             // can reach.
             for (int i = 0; i < 2000; ++i)
                 diffs += QByteArray::number(300 + 2 * i) + " /a ";
             // A group numbers its names upwards from its first code: 120 (x) becomes zero and 121
             // (y) becomes one. Code 119 (w) is not named and stays w, so xyw reads 01w.
             diffs += "120 /zero /one";
             return DocumentText(kCard + "BT /F2 12 Tf 72 600 Td (" + Repeat("xyw", 200) + ") Tj ET\n",
                                 "/F2 2 0 R", [&](PdfWriter &w) {
                                     w.Add("<< /Type /Font /Subtype /Type1 /Encoding 3 0 R >>");
                                     w.Add("<< /Type /Encoding /Differences [ " + diffs + " ] >>");
                                 });
         },
         "01w01w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.text();
        EXPECT_TRUE(text.contains("card 4111")) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expected))) << text.left(400).toStdString();
    }
}

TEST(PdfBounds, ChainedCrossReferenceSectionsAreAllRead)
{
    // Each section names one object and points at the one before it; the oldest one names
    // the rest. Every object must be found, whatever the chain's length.
    const QByteArray base = qvtest::SimplePdf({kCard});
    // Dropping the old startxref and what follows leaves the original table and trailer in place
    // as the oldest link of the chain.
    const qsizetype cut = base.lastIndexOf("startxref");
    QByteArray pdf = base.left(cut);
    qsizetype prev = base.lastIndexOf("xref\n0 ");
    for (int i = 0; i < 500; ++i) {
        // The offset is taken before the section is appended, so it is where its xref keyword will
        // stand. The last section's startxref relies on the same order: pdf.size() is read before
        // the append.
        const qsizetype at = pdf.size();
        pdf +=
            "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 6 /Prev " + QByteArray::number(prev) + " >>\n";
        prev = at;
    }
    // The newest section's trailer names the catalog.
    pdf += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " +
           QByteArray::number(prev) + " >>\nstartxref\n" + QByteArray::number(pdf.size()) + "\n%%EOF\n";
    TSMPDFReader reader;
    LoadDocument(reader, pdf);
    EXPECT_EQ(reader.Text().Items(), QStringList({"", "card 4111", ""}));
    // None of the 500 looped trailers has a /Root, so the tag must not be lost while following
    // /Prev.
    EXPECT_EQ(reader.RootTag, "1");
}

TEST(PdfBounds, CodeIntervalsGiveTheFirstIntervalInOrder)
{
    std::mt19937 rng(7);
    std::vector<TCodeIntervals::TInterval> list;
    for (int i = 0; i < 400; ++i) {
        const int64_t lo = int64_t(rng() % 70000) - 1000;
        // Every third interval may be up to 4996 long, the others up to 46. The -3 also yields
        // some whose High is below Low; these hold no code and must never be found.
        list.push_back({lo, lo + int64_t(rng() % (i % 3 ? 50 : 5000)) - 3});
    }
    list.push_back({-5, -1});
    list.push_back({0x10000, 0x20000});
    TCodeIntervals index;
    index.Build(list);
    // The scan runs past both ends of the code range. Code -2 lies in the interval from -5 to -1,
    // yet the answer must be -1 because negative codes are refused.
    for (int64_t code = -2; code <= 0x10001; ++code) {
        int expected = -1;
        for (size_t i = 0; i < list.size() && expected < 0; ++i)
            if (code >= 0 && code <= TCodeIntervals::kLastCode && code >= list[i].Low && code <= list[i].High)
                expected = int(i);
        ASSERT_EQ(index.Find(code), expected) << code;
    }
}

TEST(PdfBounds, KeywordFinderAnswersAsASearchWould)
{
    std::mt19937 rng(3);
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "abXY"[rng() % 4];
    for (const char *kw : {"xy", "abxyab", "yyyyyyyy"}) {
        // Both finders serve all 3000 queries, so an answer must not depend on which offsets were
        // asked before.
        TKeywordFinder finder(text, kw);
        // The text has only small a and b and capital X and Y: XY can match exactly, while ABXYAB
        // never can.
        TKeywordFinder exact(text, QByteArray(kw).toUpper(), true);
        for (int q = 0; q < 3000; ++q) {
            // Queries in every order: forward, backward, and at random.
            const qsizetype from = q < 1000   ? q * 20
                                   : q < 2000 ? 20000 - (q - 1000) * 20
                                              : qsizetype(rng() % 20010);
            // The start may lie up to 9 past the end. Only the reference search gets it clamped;
            // the finder must cope with it as it is.
            ASSERT_EQ(finder.Next(from), qv::pdf::IndexOfNoCase(text, kw, qMin<qsizetype>(from, text.size())))
                << kw << " " << from;
            ASSERT_EQ(exact.Next(from),
                      from >= text.size() ? -1 : text.indexOf(QByteArray(kw).toUpper(), from));
        }
    }
}

TEST(PdfBounds, OffsetSetGivesTheNextOffsetAbove)
{
    std::mt19937 rng(5);
    const qsizetype size = 3000000;
    TOffsetSet set;
    set.Reset(size);
    std::set<qsizetype> model;
    for (int round = 0; round < 6; ++round) {
        // Sparse first, then dense patches, with questions between the additions.
        for (int i = 0; i < (round < 3 ? 20 : 2000); ++i) {
            // Odd rounds fall within 5000 offsets from 1000000, even ones over the whole size. The
            // narrow patch brings repeated offsets, which std::set keeps once.
            const qsizetype p = round % 2 ? qsizetype(rng() % 5000) + 1000000 : qsizetype(rng() % size);
            set.Insert(p);
            model.insert(p);
        }
        for (int q = 0; q < 5000; ++q) {
            // Questions run from -5 to size + 4, so they also fall outside the offsets that can be
            // inserted.
            const qsizetype p = qsizetype(rng() % (size + 10)) - 5;
            // upper_bound is strict: an offset that is itself in the set is not its own answer.
            const auto it = model.upper_bound(p);
            ASSERT_EQ(set.NextAbove(p), it == model.end() ? -1 : *it) << p;
        }
    }
    // The largest offset that can be inserted is size - 1, so nothing lies above it whatever the
    // rounds added.
    EXPECT_EQ(set.NextAbove(size - 1), -1);
}
