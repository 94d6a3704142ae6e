/*
 * Checks the helpers that take apart an Office package: decoding XML references, turning
 * relationship targets into part names, reading a part's relationships, finding parts through an
 * index and sorting their names. The first two run from tables of inputs and expected results. The
 * tests that need a package build a zip in memory and load it into a TZipArchive, which has to
 * happen before relationships are read or an index is made.
 */
#include "core/Documents/OfficePackage.h"

#include "DocumentPackages.h"
#include "core/Documents/ZipContainer.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

struct DecodeCase {
    const char *raw;
    QString text;
};

class DecodeXmlTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeXmlTextTest, Decodes)
{
    EXPECT_EQ(DecodeXmlText(QString::fromUtf8(GetParam().raw)), GetParam().text);
}

// Decoding is a single pass: &amp;amp; gives &amp; and is not decoded again. Numbers may be
// decimal or hexadecimal, so &#49; gives 1 and &#x34; gives 4.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeXmlTextTest,
    testing::Values(DecodeCase{"plain", "plain"},
                    DecodeCase{"A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos;", "A & B <c> \"d\" 'e'"},
                    DecodeCase{"&#49;23-&#x34;5", "123-45"},
                    DecodeCase{"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
                    // Not references: stay as written.
                    DecodeCase{"&nbsp; &copy; & &; &#; &#x; &#0; &#xD800; &#x110000; &#12345678901;",
                               "&nbsp; &copy; & &; &#; &#x; &#0; &#xD800; &#x110000; &#12345678901;"},
                    DecodeCase{"&amp;amp; &amp", "&amp; &amp"}, DecodeCase{"end &", "end &"}));

struct ResolveCase {
    const char *source, *target, *part;
};

class ResolvePartNameTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePartNameTest, Resolves)
{
    EXPECT_EQ(ResolvePartName(GetParam().source, GetParam().target), GetParam().part);
}

// A target is taken from the folder of the source part, or from the package root when it starts
// with a slash or the source is empty. Two steps up from word/ would leave the package, so the
// answer there is an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolvePartNameTest,
    testing::Values(ResolveCase{"word/document.xml", "header1.xml", "word/header1.xml"},
                    ResolveCase{"ppt/slides/slide1.xml", "../notesSlides/notesSlide1.xml",
                                "ppt/notesSlides/notesSlide1.xml"},
                    ResolveCase{"word/document.xml", "/customXml/item1.xml", "customXml/item1.xml"},
                    ResolveCase{"", "word/document.xml", "word/document.xml"},
                    ResolveCase{"word/document.xml", "./media/../footer1.xml", "word/footer1.xml"},
                    ResolveCase{"word/document.xml", "../../etc/passwd", ""}));

TEST(OfficePackage, RelationshipsOfAPart)
{
    // Of four relationships two are kept: the external link and the one with an empty target are
    // dropped, which leaves rId1 and rId3 as r[0] and r[1].
    const QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="x">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://t/hyperlink" Target="https://example.com/?a=1&amp;b=2" TargetMode="External"/>)"
        R"(<Relationship Id="rId3" Type="http://t/footnotes" Target="notes/f&amp;n.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://t/footer" Target=""/></Relationships>)";
    TZipArchive zip;
    zip.LoadFromBuffer(qvtest::BuildZip({ZipEntry("word/_rels/document.xml.rels", rels)}).bytes);
    const QList<TPackageRelationship> r = ReadRelationships(zip, "word/document.xml");
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(RelationshipTypeIs(r[0].Type, QLatin1String("header")));
    // The type's last segment has to match whole; ending in the same letters is not enough.
    EXPECT_FALSE(RelationshipTypeIs(r[0].Type, QLatin1String("eader")));
    EXPECT_EQ(r[0].Target, "word/header1.xml");
    EXPECT_EQ(r[1].Target, "word/notes/f&n.xml");
    EXPECT_TRUE(ReadRelationships(zip, "word/other.xml").isEmpty());
}

// Found as the archive finds a name: without regard to case, the first of equal names; the
// relationships read through the index are those read without it.
TEST(OfficePackage, PartIndexFindsTheFirstOfAName)
{
    TZipArchive zip;
    zip.LoadFromBuffer(qvtest::BuildZip({ZipEntry("word/Header1.xml", "a"), ZipEntry("word/header1.xml", "b"),
                                         ZipEntry("word/_rels/document.xml.rels",
                                                  "<Relationships><Relationship Type=\"x/header\" "
                                                  "Target=\"header1.xml\"/></Relationships>")})
                           .bytes);
    const TPartIndex index(zip);
    // Two names differ only in case, so either spelling has to give the first, at 0.
    EXPECT_EQ(index.Find("WORD/HEADER1.XML"), 0);
    EXPECT_EQ(index.Find("word/header1.xml"), zip.GetIndexByFileName("word/header1.xml"));
    EXPECT_EQ(index.Find("word/header2.xml"), -1);
    const QList<TPackageRelationship> viaIndex = ReadRelationships(zip, "word/document.xml", &index);
    ASSERT_EQ(viaIndex.size(), 1);
    EXPECT_EQ(viaIndex[0].Target, ReadRelationships(zip, "word/document.xml")[0].Target);
}

TEST(OfficePackage, PartNamesSortAsCounted)
{
    // Runs of digits compare by value and case is ignored, so Header1 comes before header2 and
    // header2 before header10. header2 and header002 are equal in value and come out in the order
    // they went in.
    QStringList names{"word/header10.xml", "word/header2.xml",   "word/Header1.xml",
                      "word/header.xml",   "word/header002.xml", "word/headerA.xml"};
    SortPartNamesNaturally(names);
    EXPECT_EQ(names, QStringList({"word/header.xml", "word/Header1.xml", "word/header2.xml",
                                  "word/header002.xml", "word/header10.xml", "word/headerA.xml"}));
}

} // namespace
