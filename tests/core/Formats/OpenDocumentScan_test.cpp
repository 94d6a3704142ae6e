// OpenDocument files made by LibreOffice from the flat sources beside them
// (tests/fixtures/odf): every paragraph reads as a person sees it, whatever inline markup it
// holds, and every story's text is found and shown under its own heading. The flat sources are
// read too, as the same documents in one XML file.

#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanTypes.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString Fixture(const QString &name)
{
    return QStringLiteral(QV_FIXTURES_DIR "/odf/") + name;
}

QStringList Shown(const QString &file)
{
    RegisterFormatHandlers();
    const QString path = Fixture(file);
    auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler(path));
    if (!handler)
        return {QStringLiteral("no handler for ") + file};
    return handler->ExtractShownLines(QLatin1Char('.') + QFileInfo(path).suffix(), path, nullptr);
}

// The lines of the body: up to the first story heading, empty lines (cell and row ends, the
// prologue and epilogue) left out.
QStringList BodyLines(const QStringList &shown)
{
    QStringList out;
    for (const QString &line : shown) {
        if (line.startsWith(QLatin1String("==> ")))
            break;
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// ---- inline markup ------------------------------------------------------------------------

// The paragraphs of inline.fodt in every text-holding format: a span around a number, runs of
// spaces written as elements, tabs, a line break before and after a number, a link, a bookmark,
// a soft hyphen and nested spans.
const QStringList kInlineLines = {
    "Span card 4111 1111 1111 2001 on file.",
    "Double  space   card 4111111111112002 here.",
    "Tab\t4111111111112003\tafter",
    "Break before",
    "4111111111112004",
    "4111111111112005",
    "Break after",
    "Link card 4111111111112006 visited.",
    "Bookmark card 4111111111112007 kept.",
    "Soft hyphen and nested bold italic tail end.",
};

QStringList Without(QStringList lines, const QString &line)
{
    lines.removeAll(line);
    return lines;
}

QStringList Replaced(QStringList lines, const QString &from, const QString &to)
{
    lines.replace(lines.indexOf(from), to);
    return lines;
}

struct InlineCase {
    const char *file;
    QStringList lines;
};

class OpenDocumentInlineTest : public testing::TestWithParam<InlineCase> {};

TEST_P(OpenDocumentInlineTest, ParagraphsReadWhole)
{
    EXPECT_EQ(BodyLines(Shown(GetParam().file)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenDocumentInlineTest,
    testing::Values(InlineCase{"inline.fodt", kInlineLines}, InlineCase{"inline.odt", kInlineLines},
                    // Presentation text has no bookmarks (Impress refuses a source that holds one).
                    InlineCase{"inline.fodp", Without(kInlineLines, "Bookmark card 4111111111112007 kept.")},
                    InlineCase{"inline.odp", Without(kInlineLines, "Bookmark card 4111111111112007 kept.")},
                    // A cell's line break is a paragraph of its own; the source has no nested spans.
                    InlineCase{"inline.fods",
                               Replaced(kInlineLines, "Soft hyphen and nested bold italic tail end.",
                                        "Soft hyphen and bold span, italic end.")},
                    // Calc keeps no tab in a cell: the package LibreOffice wrote holds none.
                    InlineCase{"inline.ods", Replaced(Replaced(kInlineLines, "Tab\t4111111111112003\tafter",
                                                               "Tab4111111111112003after"),
                                                      "Soft hyphen and nested bold italic tail end.",
                                                      "Soft hyphen and bold span, italic end.")}),
    [](const auto &info) {
        std::string n = info.param.file;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

// ---- stories ------------------------------------------------------------------------------

struct StoryCase {
    const char *file;
    const char *lastFour;
    const char *story; // "" for the body
};

class OpenDocumentStoryTest : public testing::TestWithParam<StoryCase> {};

// Each number stands in exactly one story of its document: extract shows it once, under that
// story's heading, and a scan finds it.
TEST_P(OpenDocumentStoryTest, NumberIsFoundInItsStory)
{
    const StoryCase &c = GetParam();
    const QString number = QStringLiteral("411111111111") + QLatin1String(c.lastFour);
    const QStringList shown = Shown(c.file);
    QString story;
    QStringList storiesHolding;
    for (const QString &line : shown) {
        if (line.startsWith(QLatin1String("==> ")) && line.endsWith(QLatin1String(" <==")))
            story = line.mid(4, line.size() - 8);
        else if (line.contains(number))
            storiesHolding << story;
    }
    EXPECT_EQ(storiesHolding, QStringList{QString::fromUtf8(c.story)}) << shown.join('\n').toStdString();

    TPrivacySearchItem item;
    item.ItemType = ptCreditCard;
    item.setText(QString::fromLatin1(c.lastFour));
    const TSearchItems items{item};
    int found = 0, failed = 0;
    const QString path = Fixture(c.file);
    TOfficeHandler().CheckFile(
        QLatin1Char('.') + QFileInfo(path).suffix(), path, QString(), nullptr, items,
        [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &, bool &, int, const QString &) {
            found += s == drFound;
            failed += s == drFailed;
        });
    EXPECT_EQ(found, 1);
    EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenDocumentStoryTest,
    testing::Values(
        StoryCase{"stories.odt", "3001", ""}, StoryCase{"stories.odt", "3002", "headers"},
        StoryCase{"stories.odt", "3003", "footers"}, StoryCase{"stories.odt", "3004", "footnotes"},
        StoryCase{"stories.odt", "3005", "endnotes"}, StoryCase{"stories.odt", "3006", "comments"},
        StoryCase{"stories.odt", "3007", "text boxes"},
        // Deleted under change tracking: read where it was deleted.
        StoryCase{"stories.odt", "3008", ""}, StoryCase{"stories.odt", "3009", "properties"},
        StoryCase{"stories.odt", "3010", "properties"}, StoryCase{"stories.fodt", "3002", "headers"},
        StoryCase{"stories.fodt", "3008", ""}, StoryCase{"stories.fodt", "3010", "properties"},
        StoryCase{"stories.ods", "4001", ""}, StoryCase{"stories.ods", "4002", "comments"},
        StoryCase{"stories.ods", "4003", "headers"}, StoryCase{"stories.ods", "4004", "footers"},
        StoryCase{"stories.ods", "4009", "properties"}, StoryCase{"stories.fods", "4002", "comments"},
        StoryCase{"stories.odp", "5001", ""}, StoryCase{"stories.odp", "5002", "notes"},
        StoryCase{"stories.odp", "5003", "comments"}, StoryCase{"stories.odp", "5010", "properties"},
        StoryCase{"stories.fodp", "5002", "notes"}),
    [](const auto &info) {
        std::string n = std::string(info.param.file) + "_" + info.param.lastFour;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

TEST(OpenDocumentScan, TemplatesAndFlatFilesHaveTheOfficeHandler)
{
    RegisterFormatHandlers();
    for (const char *ext : {".odt", ".ott", ".fodt", ".ods", ".ots", ".fods", ".odp", ".otp", ".fodp"})
        EXPECT_NE(std::dynamic_pointer_cast<TOfficeHandler>(GetExtensionHandler(QStringLiteral("a") + ext)),
                  nullptr)
            << ext;
}

} // namespace
