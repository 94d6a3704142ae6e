// Page text and stories of PDFs made by real producers (tests/fixtures/pdf/make_text_fixtures.sh):
// words parted where the producer positions them, numbers whole across font changes, ligatures
// and bitmap fonts read as letters, Form XObjects read, and every story beyond the pages.
#include "core/Documents/PdfReader.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

QStringList Lines(const TSMPDFReader &reader)
{
    QStringList out;
    for (const QString &page : reader.Text().Items())
        for (const QString &line : page.split(QStringLiteral("\r\n")))
            if (!line.isEmpty())
                out << line;
    return out;
}

QStringList Story(const TSMPDFReader &reader, const char16_t *name)
{
    for (const TDocumentStory &s : reader.Stories())
        if (s.Name == QString::fromUtf16(name))
            return s.Text.Items();
    return {};
}

void Load(TSMPDFReader &reader, const char *file)
{
    reader.LoadFromFile(QStringLiteral(QV_FIXTURES_DIR "/pdf/") + QLatin1String(file));
}

} // namespace

TEST(PdfPageText, ProducersLinesReadAsSeen)
{
    struct Case {
        const char *file;
        const char *line; // a whole line the page text must hold
    } cases[] = {
        // pdfTeX with Type 1 fonts (OT1): built-in encodings, ligatures, positioned words.
        {"pdflatex_ot1.pdf",
         "The first officer filed the final report in the office of the affiliated firm. Planted"},
        {"pdflatex_ot1.pdf", "body SSN 123-45-6789 card 4111 1111 1111 1111 was found on file. Efficient"},
        {"pdflatex_ot1.pdf", "number whose last group changes font: 219-09-9999 must stay whole."},
        {"pdflatex_ot1.pdf", "John Doe 4000 0566 5566 5556 backup card"},
        // pdfTeX with bitmap Type 3 fonts (T1): glyph names of codes, ligatures at their codes.
        {"pdflatex_t1.pdf",
         "shuffling of fluffy waffles baffled the difficult staff; the flow of offers fluctuated"},
        {"pdflatex_t1.pdf", "social security number 078-05-1120 stands in one line with a bold group. A"},
        {"pdflatex_t1.pdf", "Jane Roe 536-22-8726 primary"},
        // groff straight to PDF: word spacing, track kerning (every letter spaced).
        {"groff_pdf.pdf", "SSN 078-05-1120 in a letter-spaced line must read as words."},
        {"groff_pdf.pdf", "Bold and italic words: the number 536-22-8726 ends in bold."},
        {"groff_pdf.pdf", "and the efficient flow of offers was sufficient for a fluffy final report."},
        // groff through PostScript and ghostscript: gaps made with character spacing.
        {"groff_ps2pdf.pdf",
         "The review covered every account opened this year. The planted number SSN 123-45-6789 and the"},
        {"groff_ps2pdf.pdf", "SSN 078-05-1120 in a letter-spaced line must read as words."},
        {"groff_ps2pdf.pdf", "2. Another item with the routing number 021000021."},
        // ghostscript: the fi and fl ligatures, words placed one by one, ashow and widthshow.
        {"ghostscript_words.pdf", "Ligature: financial office flow"},
        {"ghostscript_words.pdf", "Planted body SSN 123-45-6789 card"},
        {"ghostscript_words.pdf", "Number 078-05-1120 ends in bold."},
        {"ghostscript_words.pdf", "SSN 536-22-8726 letter spaced"},
        {"ghostscript_words.pdf", "Wide spaced words in this line"},
        // reportlab: a Form XObject drawn on both pages, a bold last group, placed words, cells.
        {"reportlab_stories.pdf", "Reference 623-45-6789 printed in the form"},
        {"reportlab_stories.pdf", "SSN 123-45-6789"},
        {"reportlab_stories.pdf", "Card 4111 1111 1111 1111 on file"},
        {"reportlab_stories.pdf", "Jane Roe 536-22-8726 1,234.56"},
        // cairo: subset fonts with ToUnicode maps, placed words, a bold last group.
        {"cairo_words.pdf", "Placed words with SSN 078-05-1120 here"},
        {"cairo_words.pdf", "Number 536-22-8726"},
        {"cairo_words.pdf", "Caf\xC3\xA9 cr\xC3\xA8me, na\xC3\xAFve r\xC3\xA9sum\xC3\xA9"},
    };
    for (const Case &c : cases) {
        TSMPDFReader reader;
        Load(reader, c.file);
        const QStringList lines = Lines(reader);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << c.file << ": " << c.line << "\n"
                                                               << lines.join(u'\n').toStdString();
    }
}

TEST(PdfPageText, AFormDrawnTwiceIsReadTwice)
{
    TSMPDFReader reader;
    Load(reader, "reportlab_stories.pdf");
    EXPECT_EQ(Lines(reader).count(QStringLiteral("Letterhead of the Records Office")), 2);
}

TEST(PdfPageText, StoriesOfAReportlabDocument)
{
    TSMPDFReader reader;
    Load(reader, "reportlab_stories.pdf");
    // Encrypted, the stories' strings are decrypted with the numbers of their objects.
    for (const char *file : {"reportlab_stories.rc4-40.pdf", "reportlab_stories.aes256.pdf"}) {
        TSMPDFReader encrypted;
        Load(encrypted, file);
        for (const char16_t *name :
             {story::Annotations, story::FormFields, story::Outline, story::Properties})
            EXPECT_EQ(Story(encrypted, name), Story(reader, name)) << file;
        EXPECT_EQ(Lines(encrypted), Lines(reader)) << file;
    }
    EXPECT_EQ(Story(reader, story::Annotations), QStringList{"Annotation note 898-76-5432"});
    // A text field's value, and a choice field's chosen option.
    EXPECT_EQ(Story(reader, story::FormFields), QStringList({"Field value 321-54-9876", "Premium account"}));
    EXPECT_EQ(Story(reader, story::Outline), QStringList{"Outline entry 078-05-1120"});
    const QStringList properties = Story(reader, story::Properties);
    for (const char *p : {"Statement 219-09-9999", "Records Office", "Annual statement", "statement records"})
        EXPECT_TRUE(properties.contains(QLatin1String(p))) << p;
    // The body does not hold what the stories hold.
    EXPECT_FALSE(reader.Text().Text().contains(QStringLiteral("898-76-5432")));
}
