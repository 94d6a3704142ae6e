// PowerPoint 97-2003 presentations: slides in the order of the slide list, each slide's texts
// in the order of its drawing, notes and comments as stories, the bounds on damaged records.

#include "core/Documents/PowerPointBinaryReader.h"

#include "CfbWriter.h"
#include "PptWriter.h"
#include "TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

QByteArray PptBytes(const PptFile &f, bool withCurrentUser = true)
{
    QList<CfbNode> nodes{{"PowerPoint Document", false, f.document, -1}};
    if (withCurrentUser)
        nodes.append({"Current User", false, f.currentUser, -1});
    return BuildCfb(nodes).bytes;
}

struct Read {
    QStringList body;
    QStringList notes;
    QStringList comments;
    QStringList headers;
    QStringList footers;
    QString incomplete;
};

Read ReadPpt(QByteArray bytes)
{
    TPowerPointDocument doc;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buf);
    Read r;
    r.body = doc.Text().Items();
    for (const TDocumentStory &s : doc.Stories()) {
        if (s.Name == QString::fromUtf16(story::Notes))
            r.notes = s.Text.Items();
        else if (s.Name == QString::fromUtf16(story::Comments))
            r.comments = s.Text.Items();
        else if (s.Name == QString::fromUtf16(story::Headers))
            r.headers = s.Text.Items();
        else if (s.Name == QString::fromUtf16(story::Footers))
            r.footers = s.Text.Items();
    }
    r.incomplete = doc.Incomplete();
    return r;
}

PptSlide TextSlide(const QStringList &texts, const QString &notes = {})
{
    PptSlide s;
    for (const QString &t : texts)
        s.shapes << PptShape(PptTextChars(t));
    s.notes = notes;
    return s;
}

// A text atom whose length runs past the container that holds it.
QByteArray OverrunningAtom()
{
    return PptU16(0) + PptU16(0x0FA0) + PptU32(1000) + QByteArray("a\0b\0", 4);
}

// Inner in depth containers, each holding only the next: the headers are written outside in, so
// the bytes are made once (wrapping again and again would copy them depth times, and the table
// of cases is built in every test process).
QByteArray Nested(int depth, const QByteArray &inner)
{
    QByteArray r;
    r.reserve(qsizetype(depth) * 8 + inner.size());
    for (int i = 0; i < depth; ++i)
        r += PptU16(0xF) + PptU16(0xF003) + PptU32(uint32_t(inner.size() + qsizetype(depth - 1 - i) * 8));
    return r + inner;
}

struct PptCase {
    const char *name;
    QByteArray bytes;
    QStringList body;
    QStringList notes;
    bool complete = true;
};

class PowerPointReadTest : public testing::TestWithParam<PptCase> {};

TEST_P(PowerPointReadTest, ReadsTheSlidesInOrderAndTheirNotes)
{
    const Read r = ReadPpt(GetParam().bytes);
    EXPECT_EQ(r.body, GetParam().body);
    EXPECT_EQ(r.notes, GetParam().notes);
    EXPECT_EQ(r.incomplete.isEmpty(), GetParam().complete) << r.incomplete.toStdString();
}

PptCase PlaceholderCase()
{
    // Placeholder texts live in the slide list; the drawing refers to them by index, between
    // texts of its own. One placeholder text the drawing does not refer to comes last.
    PptSlide s;
    s.outline = {"Title", "Body text", "Unreferenced"};
    s.shapes << PptShape(PptOutlineRef(1)) << PptShape(PptTextChars("Own box")) << PptShape(PptOutlineRef(0))
             << PptShape(PptOutlineRef(99));
    return {"PlaceholderTextsWhereTheDrawingRefersToThem",
            PptBytes(BuildPpt({s})),
            {"Body text", "Own box", "Title", "Unreferenced"},
            {}};
}

PptCase EditCase()
{
    PptFile f = BuildPpt({TextSlide({"Old first"}), TextSlide({"Second"})});
    const QByteArray atom = PptU32(0) + QByteArray(8, '\0') + PptU32(0x80000000) + PptU32(0) + PptU32(0);
    AppendSlideEdit(f, 0,
                    PptContainer(0x03EE, {PptRecord(0x03EF, atom, 0, 2),
                                          PptDrawing({PptShape(PptTextChars("New first"))})}));
    return {"TheLatestEditWins", PptBytes(f), {"New first", "Second"}, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowerPointReadTest,
    testing::Values(
        PptCase{"SlidesAndNotes",
                PptBytes(BuildPpt({TextSlide({"First title", "First body"}),
                                   TextSlide({"Second"}, "Notes of two"),
                                   TextSlide({"Third"}, "Notes of three")})),
                {"First title", "First body", "Second", "Third"},
                {"Notes of two", "Notes of three"}},
        // The slide list decides the order, not where the slides lie in the stream.
        PptCase{"SlideListOrderOverStreamOrder",
                PptBytes(BuildPpt({TextSlide({"One"}, "n1"), TextSlide({"Two"}), TextSlide({"Three"}, "n3")},
                                  true)),
                {"One", "Two", "Three"},
                {"n1", "n3"}},
        PlaceholderCase(), EditCase(),
        // 8-bit text is Latin-1; paragraph ends and line breaks end lines; the lone "*" of a
        // slide number field is no text.
        PptCase{
            "EightBitTextAndBreaks",
            PptBytes(BuildPpt({PptSlide{
                {PptShape(PptTextBytes("caf\xE9\rline\vtwo\r")), PptShape(PptTextChars("*"))}, {}, {}, {}}})),
            {u"caf\u00E9\r\nline\r\ntwo"_qs},
            {}},
        // Without the current user the records are read one after the other: the slides and
        // notes pages in the order the stream holds them.
        PptCase{"WithoutTheCurrentUser",
                PptBytes(BuildPpt({TextSlide({"One"}, "n1"), TextSlide({"Two"})}, true), false),
                {"Two", "One"},
                {"n1"},
                true},
        // A record running past its container ends that container (the shape's text box):
        // the shapes around it and the next slide are read, and the document says it is
        // incomplete.
        PptCase{"RecordPastItsContainer",
                PptBytes(BuildPpt({PptSlide{{PptShape(PptTextChars("kept")), PptShape(OverrunningAtom()),
                                             PptShape(PptTextChars("read"))},
                                            {},
                                            {},
                                            {}},
                                   TextSlide({"Next slide"})})),
                {"kept", "read", "Next slide"},
                {},
                false},
        // Records nested beyond the bound are not read, without running out of stack.
        PptCase{"NestedTooDeeply",
                PptBytes(BuildPpt({PptSlide{{Nested(100000, PptTextChars("deep"))}, {}, {}, {}},
                                   TextSlide({"Shallow"})})),
                {"Shallow"},
                {},
                false}),
    [](const testing::TestParamInfo<PptCase> &info) { return std::string(info.param.name); });

TEST(PowerPointRead, CommentsOfASlideAreAStory)
{
    PptSlide s = TextSlide({"Body"});
    s.extra << PptContainer(0x2EE0,
                            {PptCString("Jane Roe", 0), PptCString("Check card 4111 1111 1111 1234", 1),
                             PptCString("JR", 2), PptRecord(0x2EE1, QByteArray(28, '\0'))});
    // Strings elsewhere (tags, names) are not text.
    s.extra << PptContainer(0x1388, {PptCString("___PPT10", 0)});
    const Read r = ReadPpt(PptBytes(BuildPpt({s})));
    EXPECT_EQ(r.body, QStringList{"Body"});
    EXPECT_EQ(r.comments, QStringList({"Jane Roe", "Check card 4111 1111 1111 1234"}));
}

// A slide's own header and footer texts (the date text is no header); the same footer on every
// slide is read once.
TEST(PowerPointRead, HeadersAndFootersOnceEach)
{
    QList<PptSlide> slides;
    for (const char *footer :
         {"Footer card 4111 1111 1111 1234", "Footer card 4111 1111 1111 1234", "Other footer"}) {
        PptSlide s = TextSlide({"Body"});
        s.extra << PptContainer(0x0FD9,
                                {PptRecord(0x0FDA, QByteArray(8, '\0')), PptCString("1 January", 0),
                                 PptCString("Header text", 1), PptCString(footer, 2)},
                                3);
        slides << s;
    }
    const Read r = ReadPpt(PptBytes(BuildPpt(slides)));
    EXPECT_EQ(r.body, QStringList({"Body", "Body", "Body"}));
    EXPECT_EQ(r.headers, QStringList{"Header text"});
    EXPECT_EQ(r.footers, QStringList({"Footer card 4111 1111 1111 1234", "Other footer"}));
}

struct PptErrorCase {
    const char *name;
    QByteArray bytes;
};

class PowerPointErrorTest : public testing::TestWithParam<PptErrorCase> {};

TEST_P(PowerPointErrorTest, Fails)
{
    EXPECT_THROW(ReadPpt(GetParam().bytes), EDocumentError);
}

PptErrorCase EncryptedCase()
{
    PptFile f = BuildPpt({TextSlide({"Secret"})});
    f.currentUser = f.currentUser.left(12) + PptU32(0xF3D1C4DF) + f.currentUser.mid(16);
    return {"Encrypted", PptBytes(f)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowerPointErrorTest,
    testing::Values(PptErrorCase{"NotACompoundFile", "Quarterly review 4111 1111 1111 1234"},
                    PptErrorCase{"NoPresentationStream",
                                 BuildCfb({{"WordDocument", false, QByteArray(600, 'x'), -1}}).bytes},
                    EncryptedCase()),
    [](const testing::TestParamInfo<PptErrorCase> &info) { return std::string(info.param.name); });

// A presentation written by LibreOffice: its slides' texts in order (a loose text box
// included), the notes of slides 2 and 3, the title among the properties.
TEST(PowerPointRead, ReadsALibreOfficePresentation)
{
    TPowerPointDocument doc;
    doc.LoadFromFile(QString(QV_FIXTURES_DIR) + "/presentation/libreoffice.ppt");
    EXPECT_EQ(doc.Text().Items(),
              QStringList({"Quarterly review", "Opening remarks\r\nAgenda for the meeting", "Payroll details",
                           "Employee card 4111 1111 1111 1234\r\nPaid monthly", "Closing",
                           u"Loose text box with \u00DCn\u00EFc\u00F8d\u00E9"_qs}));
    ASSERT_EQ(doc.Stories().size(), 2u);
    EXPECT_EQ(doc.Stories()[0].Name, QString::fromUtf16(story::Notes));
    EXPECT_EQ(doc.Stories()[0].Text.Items(),
              QStringList({"Remember the SSN 078-05-1120 of the clerk", "Last speaker note"}));
    EXPECT_EQ(doc.Stories()[1].Name, QString::fromUtf16(story::Properties));
    EXPECT_EQ(doc.SummaryInformation.Title, "Quarterly review");
    EXPECT_TRUE(doc.Incomplete().isEmpty());
}

} // namespace
