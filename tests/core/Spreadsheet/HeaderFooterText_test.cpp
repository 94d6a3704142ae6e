// The visible text of sheets' page headers and footers.
#include "core/Spreadsheet/HeaderFooterText.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One row of the table. The name becomes part of the test's name through the lambda at the end, so
// it must be unique and consist of letters, digits or underscores.
struct CodesCase {
    const char *name;
    const char *codes;
    const char *text;
};

class HeaderFooterTextTest : public testing::TestWithParam<CodesCase> {};

} // namespace

TEST_P(HeaderFooterTextTest, PrintingCodesGiveWayToTheVisibleText)
{
    EXPECT_EQ(HeaderFooterVisibleText(QString::fromUtf8(GetParam().codes)),
              QString::fromUtf8(GetParam().text));
}

// The digits straight after & are a font size, so "&14 123-45-6789" loses "14" and the space
// around the text is trimmed. Fields leave nothing behind, hence the two spaces in "Page  of", and
// a section that holds only fields adds no line. A colour takes six characters after &K, as in
// FF0000 or 01+000. Codes cut off at the end of the text are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFooterTextTest,
    testing::Values(CodesCase{"Plain", "SSN 212-34-1004", "SSN 212-34-1004"},
                    CodesCase{"Sections", "&LLeft&CCentre&RRight", "Left\nCentre\nRight"},
                    CodesCase{"FontAndSize", "&C&\"Arial,Bold\"&12 Header 212-34-1004", "Header 212-34-1004"},
                    CodesCase{"SizeThenDigits", "&14 123-45-6789", "123-45-6789"},
                    CodesCase{"Fields", "&LPage &P of &N&R&D &T &F &A", "Page  of"},
                    CodesCase{"StyleSwitches", "&B&I&U&S&X&Y&E&O&Hbold", "bold"},
                    CodesCase{"Colour", "&KFF0000red &K01+000theme", "red theme"},
                    CodesCase{"Ampersand", "Smith && Sons", "Smith & Sons"},
                    CodesCase{"LineBreak", "first\nsecond", "first\nsecond"},
                    CodesCase{"EmptySectionsLeftOut", "&L&C&RRight", "Right"},
                    CodesCase{"UnclosedFont", "text&\"Arial", "text"},
                    CodesCase{"TrailingAmpersand", "text&", "text"}, CodesCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });
