// Text read a block at a time: the pieces the block reader gives, numbers that straddle two
// blocks, markup whose tags cross a block, the order of the findings, and a large file.

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/Markup.h"
#include "core/Formats/TextHandler.h"
#include "core/Formats/TextLines.h"
#include "core/Scan/ScanBudget.h"
#include "platform/TextCodec.h"

#include "FormatTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

TSearchItems Criteria(std::initializer_list<std::pair<TPrivacySearchItemType, const char *>> list)
{
    TSearchItems items;
    for (const auto &[type, text] : list) {
        TPrivacySearchItem item;
        item.ItemType = type;
        item.setText(QString::fromLatin1(text));
        items.append(item);
    }
    return items;
}

// The pieces of a stream read in blocks of blockBytes.
QStringList Pieces(const QByteArray &bytes, qint64 blockBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextBlockReader reader(buffer, blockBytes);
    QStringList out;
    QString piece;
    while (reader.Next(piece))
        out << piece;
    return out;
}

QByteArray Utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

struct EncodingCase {
    const char *name;
    std::function<QByteArray(const QString &)> encode;
};

const EncodingCase kEncodings[] = {
    {"ansi", [](const QString &t) { return t.toLatin1(); }},
    {"utf8", [](const QString &t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
    {"utf16le", [](const QString &t) { return Utf16(t, true); }},
    {"utf16be", [](const QString &t) { return Utf16(t, false); }},
};

} // namespace

// Whatever the block size, the pieces joined are the text read whole, every piece but the
// last ends with a line break, and no CR LF is split between two pieces.
TEST(TextBlockReaderTest, PiecesJoinToTheWholeTextAndEndAtLineBreaks)
{
    const QString text = QStringLiteral("first line\r\nsecond \u00e9t\u00e9\nthird\rfourth\r\n\r\n"
                                        "a long line without any break for a while 0123456789\r\nend");
    for (const EncodingCase &e : kEncodings) {
        const QByteArray bytes = e.encode(text);
        const QString whole = DecodeText(bytes);
        for (const qint64 block : {1, 2, 3, 7, 16, 64, 4096}) {
            const QStringList pieces = Pieces(bytes, block);
            EXPECT_EQ(pieces.join(QString()), whole) << e.name << " block " << block;
            for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
                const QString &p = pieces[i];
                ASSERT_FALSE(p.isEmpty());
                EXPECT_TRUE(p.endsWith(u'\n') || p.endsWith(u'\r')) << e.name << " block " << block;
                EXPECT_FALSE(p.endsWith(u'\r') && pieces[i + 1].startsWith(u'\n'))
                    << e.name << " block " << block;
            }
        }
    }
}

TEST(TextBlockReaderTest, EmptyStreamAndMarkOnlyGiveNothing)
{
    EXPECT_TRUE(Pieces(QByteArray(), 4).isEmpty());
    EXPECT_TRUE(Pieces("\xEF\xBB\xBF", 4).isEmpty());
    EXPECT_TRUE(Pieces("\xFF\xFE", 1).isEmpty());
}

// ---- a plain text file read through the handler, with small blocks --------------------------

class StreamedTextTest : public ::testing::Test {
protected:
    // Runs the plain-text handler over bytes with blocks of blockBytes; the found values.
    QStringList Found(const QByteArray &bytes, qint64 blockBytes, const TSearchItems &items,
                      const QString &ext = ".txt")
    {
        TScanLimits limits;
        limits.TextBlockBytes = blockBytes;
        const TScopedScanLimits scoped(limits);
        qvtest::HandlerRecorder rec;
        std::shared_ptr<TTextBasedFormatHandler> handler;
        if (ext == ".html")
            handler = std::make_shared<THtmlHandler>();
        else if (ext == ".xml")
            handler = std::make_shared<TXmlHandler>();
        else
            handler = std::make_shared<TPlainTextHandler>();
        qvtest::CheckBytes(*handler, ext, "/in/memory" + ext, bytes, items, rec);
        QStringList out;
        for (const auto &r : rec.reports) {
            if (r.status == drFound)
                out << QStringLiteral("%1:%2:%3")
                           .arg(int(r.item->ItemType()))
                           .arg(r.item->Value())
                           .arg(int(r.item->Check()));
            else if (r.status == drFailed)
                out << "failed";
        }
        return out;
    }
};

TEST_F(StreamedTextTest, NumberStraddlingTwoBlocksIsFoundOnce)
{
    const QByteArray head = "statement of account\n";
    const QByteArray number = "card 4111 1111 1111 1111 paid\n";
    const TSearchItems card = Criteria({{ptCreditCard, "1111"}});
    // Every block size that cuts the number somewhere, and sizes around it.
    for (qint64 block = 1; block <= head.size() + number.size() + 2; ++block)
        EXPECT_EQ(Found(head + number + "more\n", block, card), QStringList({"2:1111:1"}))
            << "block " << block;
}

TEST_F(StreamedTextTest, NumberSplitOverTwoLinesStaysNoNumber)
{
    const TSearchItems card = Criteria({{ptCreditCard, "1111"}});
    for (const qint64 block : {3, 11, 1 << 20})
        EXPECT_TRUE(Found("card 4111 1111\n1111 1111\n", block, card).isEmpty()) << "block " << block;
}

// The findings of several criteria over many blocks come in the order of one search over the
// whole text: criterion by criterion, each with its verdicts in the order of its forms.
TEST_F(StreamedTextTest, FindingsKeepTheOrderOfOneWholeSearch)
{
    QByteArray text;
    for (int i = 0; i < 40; ++i) {
        text += "row " + QByteArray::number(i) + " 4111-1111-1111-1111 and 4111111111111112\n";
        text += "ssn 078-05-1120 custom 5678 again 1111\n";
    }
    const TSearchItems items = Criteria(
        {{ptCustom, "5678"}, {ptCreditCard, "1111"}, {ptCreditCard, "1112"}, {ptSocialSecurity, "1120"}});
    const QStringList whole = Found(text, 1 << 20, items);
    ASSERT_GT(whole.size(), 100);
    for (const qint64 block : {5, 64, 333, 4096})
        EXPECT_EQ(Found(text, block, items), whole) << "block " << block;
}

// Markup read in blocks gives the lines the whole text gives: tags that cross a block, the
// text before HTML's start marker, line-break tags at the start of a block, a "<" that never
// closes.
TEST_F(StreamedTextTest, MarkupInBlocksGivesTheLinesOfTheWholeText)
{
    const struct {
        const char *name;
        const char *ext;
        QByteArray bytes;
    } cases[] = {
        {"tags across lines", ".html",
         "<html><head><title>4111 1111 1111 1111</title></head>\n<body class=\"a\"\nid=\"b\"><p>card 4111\n"
         "<b>1111</b> 1111 1111</p><br>\n<div>second</div><p\n>third</p>\r\n</body></html>\n"},
        {"no body", ".html", "<p>one</p>\n<p>two 4111 1111 1111 1111</p>\n"},
        {"lone angle", ".xml", "<a>x < y\nand 4111 1111 1111 1111\n</a>\n<b>last</b>"},
        {"breaks", ".xml", "<r>\n\n\n\t<x>1</x>\n\n<y>4111 1111 1111 1111</y>\n</r>\n"},
    };
    const TSearchItems card = Criteria({{ptCreditCard, "1111"}});
    for (const auto &c : cases) {
        const auto extract = [&](qint64 block) {
            TScanLimits limits;
            limits.TextBlockBytes = block;
            const TScopedScanLimits scoped(limits);
            THtmlHandler html;
            TXmlHandler xml;
            TTextBasedFormatHandler &h = QByteArray(c.ext) == ".html"
                                             ? static_cast<TTextBasedFormatHandler &>(html)
                                             : static_cast<TTextBasedFormatHandler &>(xml);
            return qvtest::ExtractFromBytes(h, c.ext, c.bytes);
        };
        // The lines of the text read whole and stripped at once.
        TTextLines reference;
        reference.addText(StripTags(QByteArray(c.ext) == ".html" ? QStringView(u"<body") : QStringView(),
                                    LinesWithBreaks(DecodeText(c.bytes))));
        const QStringList whole = extract(1 << 20);
        EXPECT_EQ(whole, reference.lines()) << c.name;
        for (const qint64 block : {1, 2, 5, 9, 17, 40})
            EXPECT_EQ(extract(block), whole) << c.name << " block " << block;
        const QStringList found = Found(c.bytes, 1 << 20, card, c.ext);
        for (const qint64 block : {1, 3, 8, 21})
            EXPECT_EQ(Found(c.bytes, block, card, c.ext), found) << c.name << " block " << block;
    }
}

// A file well over the old 1 MiB rule, read with the default blocks: the number near its end
// is found, and so is one at its very start.
TEST_F(StreamedTextTest, LargeFileOnDiskIsFoundWholly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/statement.log";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("opened with 4111 1111 1111 1111\n");
        const QByteArray line = "2027-01-02 06:00:00 INFO request served in 12 ms from 10.0.0.1\n";
        for (qint64 written = 0; written < 5 * 1048576; written += line.size())
            f.write(line);
        f.write("closed with 4111-1111-1111-1111\n");
    }
    TPlainTextHandler handler;
    qvtest::HandlerRecorder rec;
    handler.CheckFile(".log", path, {}, nullptr, Criteria({{ptCreditCard, "1111"}}), rec.callback());
    EXPECT_EQ(rec.summary(), QStringList({"scanning:" + path, "found:" + path, "found:" + path}));
}

// Without anything taking the lines block by block (the lines asked for at once), a text is
// held whole; with a taker, each block goes to it and nothing is left over.
TEST_F(StreamedTextTest, ExtractHandsOnLinesAsTheyAreRead)
{
    TScanLimits limits;
    limits.TextBlockBytes = 8;
    const TScopedScanLimits scoped(limits);
    TPlainTextHandler handler;
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.txt";
    qvtest::WriteFile(path, "one\ntwo\r\n\r\nthree four five six\nseven");
    QStringList shown;
    handler.ExtractShownLines(".txt", path, nullptr, [&](const QString &line) { shown << line; });
    EXPECT_EQ(shown, QStringList({"one", "two", "", "three four five six", "seven"}));
    EXPECT_EQ(handler.ExtractLines(".txt", path, nullptr), shown);
}
