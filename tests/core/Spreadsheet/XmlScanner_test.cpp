/*
 * Runs the XML scanner over byte arrays and compares the tokens it yields with lists of strings.
 * Tokens drives the scanner to its end and writes each tag or text as one string, so a test needs
 * just its input and the expected list. The cases cover ordinary markup, damaged or cut-off input,
 * UTF-16, and text long enough to be delivered in pieces.
 */
#include "core/Spreadsheet/XmlScanner.h"

#include "core/Spreadsheet/Workbook.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The tokens of a text: "<name a=value>" for a start tag with the attributes asked for, "</name>"
// for an end tag, the text itself for text (consecutive pieces joined).
QStringList Tokens(const QByteArray &bytes, const QList<const char *> &attributes = {"a"})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TXmlScanner xml(buffer);
    QStringList out;
    // The scanner may hand over one run of text in several pieces. Joining neighbours keeps the
    // expected lists independent of where the input was cut; a tag in between starts a new entry.
    bool lastText = false;
    for (auto t = xml.Next(); t != TXmlScanner::tkEnd; t = xml.Next()) {
        if (t == TXmlScanner::tkText) {
            QString text;
            xml.AppendText(text);
            if (lastText)
                out.last() += text;
            else
                out << text;
            lastText = true;
            continue;
        }
        lastText = false;
        QString tag = (t == TXmlScanner::tkEndElement ? "</" : "<") + QString::fromUtf8(xml.Name());
        // Attributes are asked for on end tags too. The plain "</c>" expected after <x:c a='1'/>
        // therefore shows that they are gone by the time the end of a self-closing tag is
        // reported.
        for (const char *a : attributes) {
            if (!xml.Attribute(a).isNull())
                tag += QString(" %1=%2").arg(a, QString::fromUtf8(xml.Attribute(a)));
        }
        out << tag + ">";
    }
    return out;
}

} // namespace

TEST(XmlScanner, TagsTextAndAttributes)
{
    struct Case {
        const char *what;
        QByteArray xml;
        QStringList tokens;
    } cases[] = {
        {"prefixes dropped, self-closing tag ends at once", "<x:c a='1'/><c a=\"2\">t</c>",
         {"<c a=1>", "</c>", "<c a=2>", "t", "</c>"}},
        {"'>' and the other quote inside a value", "<c b=\"x>y\" a='it\"s'>z</c>", {"<c a=it\"s>", "z", "</c>"}},
        {"entities and character references", "<t>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&bogus;&#0;&</t>",
         {"<t>", QString("<&>\"'AB") + QString::fromUcs4(U"\U0001F600") + "&bogus;&#0;&", "</t>"}},
        {"CDATA keeps its text as it is", "<t><![CDATA[a<b>&amp;]]></t>", {"<t>", "a<b>&amp;", "</t>"}},
        {"comments, processing instructions, document type skipped",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]><!-- <c> -- > --><r><?pi x?>v</r>",
         {"<r>", "v", "</r>"}},
        {"line ends as XML reads them", "<t>a\r\nb\rc\nd</t>", {"<t>", "a\nb\nc\nd", "</t>"}},
        {"a tag cut off by the end", "<r>text</r><c a=\"1", {"<r>", "text", "</r>"}},
        {"a byte-order mark", "\xEF\xBB\xBF<r/>", {"<r>", "</r>"}},
    };
    // An unknown entity, &#0; and a lone & stay in the text as written. The comment runs on past
    // "-- >", since just "-->" closes it, and the tag cut off by the end gives no token at all.
    for (const Case &c : cases)
        EXPECT_EQ(Tokens(c.xml), c.tokens) << c.what;
}

TEST(XmlScanner, Utf16PartsAreRead)
{
    const QString xml = QString::fromUtf8("<t a=\"Ж\">Привет &amp; 4111</t>");
    // The length is passed along with the bytes of the byte-order mark. The code units copied
    // after it are in the machine's own order, which this mark describes on a little-endian
    // machine.
    QByteArray le("\xFF\xFE", 2);
    le.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
    EXPECT_EQ(Tokens(le), QStringList({QString::fromUtf8("<t a=Ж>"), QString::fromUtf8("Привет & 4111"), "</t>"}));
}

TEST(XmlScanner, LongTextAndCommentsAcrossBlocks)
{
    // Text of 3 MB (beyond what one tag may take) with entities and two-byte characters
    // everywhere, so that blocks and pieces are cut all over them; then a 3 MB comment.
    QByteArray text;
    QString expected;
    while (text.size() < 3 * 1024 * 1024) {
        // Each round adds 17 bytes for 5 characters. As 17 is odd, the pattern keeps shifting
        // against blocks whose size is a power of two, so cuts fall inside entities and two-byte
        // characters alike.
        text += "ab&amp;\xC3\xA9&#x4E2D;";
        expected += QString::fromUtf8("ab&é中");
    }
    // The comment is nothing but hyphens, so its end must be found after a long run of them. The e
    // element shows that scanning goes on afterwards.
    const QByteArray xml = "<t>" + text + "</t><!--" + QByteArray(3 * 1024 * 1024, '-') + "--><e/>";
    EXPECT_EQ(Tokens(xml), QStringList({"<t>", expected, "</t>", "<e>", "</e>"}));
}

TEST(XmlScanner, OversizedTagFails)
{
    // The value alone is twice the limit for one tag, so the scanner has to give up instead of
    // collecting it.
    const QByteArray xml = "<c a=\"" + QByteArray(2 * TXmlScanner::kMaxTagBytes, 'x') + "\"/>";
    EXPECT_THROW(Tokens(xml), EWorkbookError);
}
