// Word XML and PowerPoint XML documents made by python3-docx and LibreOffice, read through the
// office handler: inline markup reads as a person sees it, and every story is scanned and shown
// under its own heading. The samples and their sources are in tests/fixtures/ooxml.

#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

namespace {

// QV_FIXTURES_DIR has to be a quoted string literal from the build, because it is joined to
// "/ooxml/" at compile time.
QString Fixture(const char *name)
{
    return QStringLiteral(QV_FIXTURES_DIR "/ooxml/") + QLatin1String(name);
}

// The dot stays on and case is folded, so ".../inline.docx" gives ".docx", the form the handler
// calls below take.
QString ExtOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.'))).toLower();
}

// Each call makes a new handler, so nothing carries over from one extraction or scan to the next.
// It is built directly, not looked up by extension; only the siblings test further down asks the
// handler table.
std::shared_ptr<TTextBasedFormatHandler> Handler()
{
    return std::make_shared<TOfficeHandler>();
}

// The last four characters of every card number a scan of the file finds, in report order.
QStringList FoundCards(const QString &path, const QStringList &lastFour, const QString &ext = QString())
{
    // One search item per quartet: {"0001", "0004"} looks for two cards in a single pass over the
    // file.
    TSearchItems items;
    for (const QString &t : lastFour) {
        TPrivacySearchItem item;
        item.ItemType = ptCreditCard;
        item.setText(t);
        items.push_back(item);
    }
    QStringList found;
    Handler()->CheckFile(ext.isEmpty() ? ExtOf(path) : ext, path, QString(), nullptr, items,
                         [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &item, bool &, int,
                             const QString &) {
                             // The value is compared with the quartets passed in, so a hit on
                             // "1001" is expected to report "1001", not the whole number.
                             if (s == drFound)
                                 found << item->Value();
                             // A failed report marks the running test as failed but lets the scan
                             // go on. Without it, a file that could not be read would look the
                             // same as one holding no card.
                             if (s == drFailed)
                                 ADD_FAILURE() << "failed: " << path.toStdString();
                         });
    return found;
}

// ---- inline markup -----------------------------------------------------------------------------

struct InlineCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    const char *file;
    QStringList lines; // consecutive lines of the extracted text
    // Serves twice: as the text to search for and as the one value the scan must report.
    const char *lastFour;
};

class InlineMarkupTest : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineMarkupTest, ReadsAsShownAndTheNumberIsFound)
{
    const InlineCase &c = GetParam();
    const QString path = Fixture(c.file);
    const QStringList lines = Handler()->ExtractLines(ExtOf(path), path, nullptr);
    // The match is on a whole line, so extra text around the expected words gives -1. The
    // assertion below then stops the test and prints what was extracted.
    const qsizetype at = lines.indexOf(c.lines.first());
    ASSERT_GE(at, 0) << lines.join("\n").toStdString();
    // For a break case this proves that the two halves are neighbours: "Before break" has to be
    // followed directly by "4111111111111003 after". What comes after the expected lines is not
    // checked.
    EXPECT_EQ(lines.mid(at, c.lines.size()), c.lines);
    EXPECT_EQ(FoundCards(path, {c.lastFour}), QStringList{c.lastFour});
}

// The numbers need not be valid cards. The first, ending in 1001, has a Luhn sum of 27, which is
// no multiple of 10, and is still expected as a hit; a scan for last four digits must therefore
// not depend on the checksum. Each row has its own ending, so a hit can be traced to one
// paragraph.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InlineMarkupTest,
    testing::Values(
        InlineCase{
            "DocxRunsOfDifferentFormatting", "inline.docx", {"Span card 4111 1111 1111 1001 end."}, "1001"},
        InlineCase{"DocxTab", "inline.docx", {"Tab\t4111111111111002"}, "1002"},
        InlineCase{
            "DocxBreakBeforeTheNumber", "inline.docx", {"Before break", "4111111111111003 after"}, "1003"},
        InlineCase{
            "DocxBreakAfterTheNumber", "inline.docx", {"SSN card 4111111111111004", "Jane Roe"}, "1004"},
        InlineCase{"DocxHyperlink", "inline.docx", {"Link card 4111111111111005 done."}, "1005"},
        InlineCase{"DocxBookmark", "inline.docx", {"Marked 4111111111111006 here."}, "1006"},
        // The instruction quotes another number (...9999): it is no text.
        InlineCase{"DocxComplexFieldResult", "inline.docx", {"Field 4111111111111007 shown."}, "1007"},
        InlineCase{"DocxSimpleFieldResult", "inline.docx", {"Simple 4111111111111008"}, "1008"},
        InlineCase{
            "DocxDeletedAndInsertedText", "inline.docx", {"Changed 4111111111111009 inserted"}, "1009"},
        InlineCase{"DocxContentControl", "inline.docx", {"Control 4111111111111010"}, "1010"},
        InlineCase{"DocxHiddenRun", "inline.docx", {"Hidden 4111111111111011"}, "1011"},
        InlineCase{
            "DocxNoBreakAndSoftHyphens", "inline.docx", {"Hyphens 4111-1111-1111-1012 payment"}, "1012"},
        InlineCase{
            "PptxBreakBeforeTheNumber", "stories.pptx", {"Before break", "4111111111112001 after"}, "2001"},
        InlineCase{
            "PptxRunsOfDifferentFormatting", "stories.pptx", {"Span card 4111 1111 1111 2002 end"}, "2002"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InlineMarkup, FieldInstructionsAreNotScanned)
{
    // Reads the same file as the complex field case, which shows that the field's result is found
    // while its instruction is not.
    EXPECT_TRUE(FoundCards(Fixture("inline.docx"), {"9999"}).isEmpty());
}

// ---- stories -----------------------------------------------------------------------------------

struct StoryCase {
    const char *file;
    // Completes the fixed twelve digits 411111111111 to a 16-digit number, so "0004" stands for
    // 4111111111110004.
    const char *lastFour;
    const char *story; // "" for the body
};

class StoryTest : public testing::TestWithParam<StoryCase> {};

// Each number stands in exactly one story: extract shows it once, under that story's heading,
// and a scan finds it once.
TEST_P(StoryTest, NumberIsShownUnderItsStoryAndFound)
{
    const StoryCase &c = GetParam();
    const QString path = Fixture(c.file);
    const QStringList shown = Handler()->ExtractShownLines(ExtOf(path), path, nullptr);
    // Stays empty until the first heading line, which is how the body's "" is matched. A heading
    // holds until the next one, so body text must come before every named story.
    QString heading;
    QStringList where;
    for (const QString &line : shown) {
        // The two markers take four characters each: "==> headers <==" has 15, and mid(4, 7)
        // leaves "headers".
        if (line.startsWith("==> ") && line.endsWith(" <=="))
            heading = line.mid(4, line.size() - 8);
        else if (line.contains(QLatin1String("411111111111") + QLatin1String(c.lastFour)))
            where << heading;
    }
    // Comparing the whole list catches a number that is missing (no entry), shown on two lines
    // (two entries) or under the wrong heading.
    EXPECT_EQ(where, QStringList{QString::fromLatin1(c.story)}) << shown.join("\n").toStdString();
    EXPECT_EQ(FoundCards(path, {c.lastFour}), QStringList{c.lastFour});
}

// Some headings cover more than one number: 0002 and 0012 both belong under "headers", 0011 and
// 0013 under "properties". Reading only the first of such a pair fails a row.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, StoryTest,
    testing::Values(
        StoryCase{"stories.docx", "0001", ""}, StoryCase{"stories.docx", "0002", "headers"},
        StoryCase{"stories.docx", "0012", "headers"}, StoryCase{"stories.docx", "0003", "footers"},
        StoryCase{"stories.docx", "0004", "footnotes"}, StoryCase{"stories.docx", "0005", "endnotes"},
        StoryCase{"stories.docx", "0006", "comments"}, StoryCase{"stories.docx", "0007", "text boxes"},
        StoryCase{"stories.docx", "0008", ""}, StoryCase{"stories.docx", "0009", ""},
        StoryCase{"stories.docx", "0010", ""}, StoryCase{"stories.docx", "0011", "properties"},
        StoryCase{"stories.docx", "0013", "properties"}, StoryCase{"stories.pptx", "2001", ""},
        StoryCase{"stories.pptx", "2003", "comments"}, StoryCase{"stories.pptx", "2004", "notes"},
        StoryCase{"stories.pptx", "2005", "properties"}),
    [](const auto &info) {
        // GoogleTest allows no dot in a parameter name, so "stories.docx" with "0001" becomes
        // "stories_docx_0001". File and quartet together must stay unique.
        std::string n = std::string(info.param.file) + "_" + info.param.lastFour;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

// The template and macro-enabled siblings are the same packages under other names.
TEST(OfficeXmlSiblings, AreReadAsTheirPackages)
{
    // Fills the table that GetExtensionHandler reads below.
    RegisterFormatHandlers();
    QTemporaryDir dir;
    for (const char *ext : {".docm", ".dotx", ".dotm"}) {
        const QString path = dir.filePath(QStringLiteral("copy") + QLatin1String(ext));
        // QFile::copy does not overwrite, so one directory serves all the loops only because every
        // extension in them differs.
        ASSERT_TRUE(QFile::copy(Fixture("stories.docx"), path));
        // Shows that the extension is registered. The scan on the next line uses its own office
        // handler and would not notice a missing entry.
        EXPECT_TRUE(GetExtensionHandler(path)) << ext;
        // One number from the body and one from the footnotes, in that order, so more than the
        // main part has to be read under the new extension.
        EXPECT_EQ(FoundCards(path, {"0001", "0004"}), QStringList({"0001", "0004"})) << ext;
    }
    for (const char *ext : {".pptm", ".ppsx", ".potx"}) {
        const QString path = dir.filePath(QStringLiteral("copy") + QLatin1String(ext));
        ASSERT_TRUE(QFile::copy(Fixture("stories.pptx"), path));
        EXPECT_TRUE(GetExtensionHandler(path)) << ext;
        EXPECT_EQ(FoundCards(path, {"2001", "2004"}), QStringList({"2001", "2004"})) << ext;
    }
    for (const char *ext : {".xlsm", ".xltx", ".xltm"}) {
        const QString path = dir.filePath(QStringLiteral("copy") + QLatin1String(ext));
        // This sample lies outside the ooxml directory, so Fixture() cannot build its path.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_FIXTURES_DIR "/spreadsheet/libreoffice.xlsx"), path));
        EXPECT_TRUE(GetExtensionHandler(path)) << ext;
        EXPECT_EQ(FoundCards(path, {"1234"}), QStringList({"1234"})) << ext;
    }
}

} // namespace
