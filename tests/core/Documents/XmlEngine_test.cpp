/*
 * Checks how TSMXMLEngine turns markup, much of it malformed, into a tree of TSMXMLItem nodes, and
 * how it behaves under callbacks, item limits and a memory budget. A typical test sets options or
 * callbacks on a fresh engine, loads bytes, a stream, a file or a package part, then flattens the
 * tree under RootItem() to a short string or list and compares that with the expected one. Options
 * and callbacks go in before the load because they act during the scan. Tables of cases cover tree
 * shapes, entities, encodings and tag paths. Item pointers are used only while the tree they came
 * from still exists.
 */
#include "core/Documents/XmlEngine.h"

#include "DocumentPackages.h"
#include "core/Documents/ZipContainer.h"
#include "core/Scan/ScanBudget.h"
#include "TestSupport.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// "name(child child(...))" with values as name=value, attributes as @name=value.
QString Shape(const TSMXMLItem *item)
{
    // An empty value prints nothing, so <b/> and <b></b> both come out as "b". Attribute text that
    // has not been split into items does not show either. The function calls itself once per
    // level, so it suits shallow trees only.
    QString out;
    if (item->Kind == ikAttribute)
        out += QLatin1Char('@');
    out += item->TagName;
    const QString value = item->Value.toString();
    if (!value.isEmpty())
        out += QLatin1Char('=') + value;
    if (item->Items.Count() > 0) {
        QStringList kids;
        for (int i = 0; i < item->Items.Count(); ++i)
            kids << Shape(item->Items[i]);
        out += QLatin1Char('(') + kids.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString ShapeOf(const QByteArray &xml, bool autoAttributes = false)
{
    TSMXMLEngine engine;
    engine.AttributesAutoProcess = autoAttributes;
    engine.LoadFromBytes(xml);
    return Shape(engine.RootItem());
}

// The name becomes part of the googletest test name, so it must be unique within the table and
// made of letters and digits.
struct ShapeCase {
    const char *name;
    QByteArray xml;
    QString shape;
};

class XmlShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(XmlShapeTest, BuildsTheTree)
{
    EXPECT_EQ(ShapeOf(GetParam().xml), GetParam().shape);
}

// A declaration becomes the root: its attributes are split even with AttributesAutoProcess off,
// the closing question mark stays on the last attribute's value, and the line break after it is
// its text. An end tag closes the innermost open element whatever its name: in
// EndTagsAreNotMatched </x> closes c and </y> closes b, so d lands under a. A > ends a tag even
// inside an open quote. Comment values keep their leading "!--", and a lower-case cdata marker
// still gives the upper-case name.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlShapeTest,
    testing::Values(ShapeCase{"Children", "<a><b>1</b><c>2</c></a>", "a(b=1 c=2)"},
                    ShapeCase{"TextBeforeFirstTagIsSkipped", "junk > here <a><b>1</b></a>", "a(b=1)"},
                    ShapeCase{"Declaration", "<?xml version=\"1.0\"?>\r\n<r><p>t</p></r>",
                              "?xml=\r\n(@version=\"1.0\"? r(p=t))"},
                    ShapeCase{"MixedContentNotKept", "<p>one<s>two</s>three</p>", "p=one(s=two)"},
                    ShapeCase{"EmptyElements", "<a><b/><c x=\"1\"/><d>x</d></a>", "a(b c d=x)"},
                    ShapeCase{"CommentAndCData", "<a><!-- note --><![CDATA[raw <x>]]><b>1</b></a>",
                              "a(!--=!-- note  ![CDATA[=raw <x> b=1)"},
                    // the outermost element stays open: what follows its end still has a place
                    ShapeCase{"AfterTheRootEnd", "<a>1</a><b>2</b>", "a=1(b=2)"},
                    ShapeCase{"EndTagsAreNotMatched", "<a><b><c>1</x></y><d>2</d></a>", "a(b(c=1) d=2)"},
                    ShapeCase{"Unclosed", "<a><b><c>text", "a(b(c=text))"},
                    ShapeCase{"UnclosedComment", "<a><!-- never ends", "a(!--=!-- never ends)"},
                    ShapeCase{"UnclosedCData", "<a><![cdata[never ends", "a(![CDATA[=never ends)"},
                    ShapeCase{"UnbalancedQuote", "<a><b x=\"1>2</b><c>3</c></a>", "a(b=2 c=3)"},
                    ShapeCase{"Empty", "", ""}, ShapeCase{"NoTag", "just text", ""},
                    ShapeCase{"LoneLt", "<", ""}, ShapeCase{"OnlyLts", "<<<<", ""},
                    ShapeCase{"Slashes", "</a></b>/<//", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// "name=value(children)+tail" of every element, with the tail text kept.
QString TailShape(const TSMXMLItem *item)
{
    // The tail is the text between an element's end and the next tag. It is printed after the
    // children's bracket, so "s=b(u=c+d)+e" reads as: d follows u inside s, and e follows s.
    QString out = item->TagName;
    if (!item->Value.toString().isEmpty())
        out += QLatin1Char('=') + item->Value.toString();
    if (item->Items.Count() > 0) {
        QStringList kids;
        for (int i = 0; i < item->Items.Count(); ++i)
            kids << TailShape(item->Items[i]);
        out += QLatin1Char('(') + kids.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (!item->TailValue.isEmpty())
        out += QLatin1Char('+') + item->TailValue;
    return out;
}

// The expected strings also show that a comment or CDATA section takes a tail as an element does,
// and that a lone < at the end of the input ends the tail without adding to it.
TEST(XmlEngine, TailTextIsKeptOnlyWhenAsked)
{
    const struct {
        const char *xml;
        const char *shape;
    } cases[] = {
        {"<p>one<s>two</s>three<t/>four</p>", "p=one(s=two+three t+four)"},
        {"<p>a<s>b<u>c</u>d</s>e</p>", "p=a(s=b(u=c+d)+e)"},
        {"<p>a<!-- c -->b<![CDATA[x]]>c</p>", "p=a(!--=!-- c +b ![CDATA[=x+c)"},
        {"<p><s>x</s>caf\xC3\xA9</p>", "p(s=x+caf\u00e9)"},
        {"<p><s>x</s>tail<", "p(s=x+tail)"},
        {"<p><s>x</s></p> after it", "p(s=x)+ after it"},
    };
    for (const auto &c : cases) {
        TSMXMLEngine engine;
        engine.KeepTailText = true;
        // The declared encoding matters for the case with bytes C3 A9: undeclared text is read in
        // the ANSI code page and would not give the single letter expected. With the declaration
        // as root, p is also an ordinary child that really closes, so " after it" can become its
        // tail.
        engine.LoadFromBytes(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + c.xml);
        // The declaration is the root: its attributes, then the element.
        const TSMXMLItems &items = engine.RootItem()->Items;
        // Two attributes, version and encoding, plus the element make three. The assertion leaves
        // the test before items[2] is read if the tree is shorter.
        ASSERT_EQ(items.Count(), 3) << c.xml;
        EXPECT_EQ(TailShape(items[2]), QString::fromUtf8(c.shape)) << c.xml;
    }
    // Without the option the tree is as it always was: no tails.
    TSMXMLEngine plain;
    plain.LoadFromBytes("<p>one<s>two</s>three</p>");
    EXPECT_EQ(TailShape(plain.RootItem()), "p=one(s=two)");
}

TEST(XmlEngine, RejectedElementsAreSkippedWithTheirContent)
{
    TSMXMLEngine engine;
    QStringList seen;
    // The callback runs once the value and raw attribute text are known, and its answer decides
    // whether the element enters the tree. The root is not offered: the first call already has r
    // as parent.
    engine.OnTag = [&](TSMXMLEngine *sender, TSMXMLItem *parent, const QString &name, const QString &value,
                       const QString &attributes, bool &accept) {
        EXPECT_EQ(sender, &engine);
        seen << parent->TagName + QLatin1Char('>') + name + QLatin1Char('=') + value + QLatin1Char('|') +
                    attributes;
        accept = name != QLatin1String("x");
    };
    // The first x holds two further x elements, an i and a comment containing <k>. None of them
    // reaches the callback, and the nested </x> does not end the skipping early, so the next call
    // is for the k after the outer </x>. That leaves four calls in all.
    engine.LoadFromBytes("<r><x a=\"1\"><x/><x>t<i>j</i></x><!-- <k> --></x><k>v</k><x/><m>w</m></r>");
    EXPECT_EQ(Shape(engine.RootItem()), QStringLiteral("r(k=v m=w)"));
    EXPECT_EQ(seen, QStringList({"r>x=| a=\"1\"", "r>k=v|", "r>x=|", "r>m=w|"}));
}

TEST(XmlEngine, AfterTagReportsClosedNodesAndMayFreeThem)
{
    TSMXMLEngine engine;
    QStringList closed;
    // The node arrives as a reference to the engine's own pointer. A callback that deletes it must
    // also set it to null, or the engine would be left with a pointer to freed memory.
    engine.OnAfterTag = [&](TSMXMLEngine *, TSMXMLItem *&node, bool &) {
        closed << node->TagName;
        if (node->TagName == QLatin1String("p")) {
            delete node;
            node = nullptr;
        }
    };
    engine.LoadFromBytes("<?xml version=\"1.0\"?><d><p>1</p><t>x</t><p><q/></p><!--c--></d>");
    // Nodes are reported as they close, children before parents: q comes before the p around it,
    // and d comes last. The declaration, being the root, is not reported.
    EXPECT_EQ(closed, QStringList({"p", "t", "q", "p", "!--", "d"}));
    // Items[0] is the version attribute of the declaration, so d is at index 1. Both p elements
    // are gone, the second one together with its q.
    EXPECT_EQ(Shape(engine.RootItem()->Items[1]), QStringLiteral("d(t=x !--=!--c)"));
}

TEST(XmlEngine, CancelStopsTheScan)
{
    TSMXMLEngine engine;
    // The flag is set when b closes, which is the first node to do so. The scan ends there, so c
    // never enters the tree while what was already built stays readable.
    engine.OnAfterTag = [&](TSMXMLEngine *, TSMXMLItem *&node, bool &cancel) {
        cancel = node->TagName == QLatin1String("b");
    };
    engine.LoadFromBytes("<a><b>1</b><c>2</c></a>");
    EXPECT_EQ(Shape(engine.RootItem()), QStringLiteral("a(b=1)"));
}

struct EntityCase {
    const char16_t *in;
    const char16_t *out;
};

class XmlEntityTest : public testing::TestWithParam<EntityCase> {};

TEST_P(XmlEntityTest, Replaces)
{
    // The item stands alone, without an engine or parent: GetTagValue() works from Value alone.
    TSMXMLItem item;
    item.Value = QString::fromUtf16(GetParam().in);
    EXPECT_EQ(item.GetTagValue(), QString::fromUtf16(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlEntityTest,
    testing::Values(EntityCase{u"a &lt; b", u"a < b"}, EntityCase{u"x&nbsp;y", u"xy"},
                    EntityCase{u"&lt&gt;", u"<>"},
                    // ampersand first: an escaped entity is unescaped twice
                    EntityCase{u"&amp;lt;", u"<"}, EntityCase{u"&amp;amp;", u"&amp;"},
                    EntityCase{u"&deg;&#176;&para;&brvbar;", u"\u00B0\u00B0\u00B6|"},
                    EntityCase{u"&plusmn;&copy;&trade;", u"+cT"},
                    EntityCase{u"&quot;&apos;&#34;&#039;", u"\"'\"'"},
                    EntityCase{u"&#x9;&#009;&#xa;&#010;&#xd;&#013;&car;&ret;", u"\t\t\n\n\r\r\n\r"},
                    EntityCase{u"&unknown; & &#65;", u"&unknown; & &#65;"},
                    // the quotes of an attribute value are taken off first
                    EntityCase{u"\"Tom &amp; Jerry\"  ", u"Tom & Jerry"}, EntityCase{u"\"", u""}));

TEST(XmlEngine, EntityLookingTextEverywhereStaysLinear)
{
    QString big;
    for (int i = 0; i < 200000; ++i)
        big += QStringLiteral("&amp;&lt&#x9;&zz;");
    const QString out = TSMXMLItem::ReplaceEntities(big);
    // Each 17-character group shrinks to 7: "&", "<", a tab and the untouched "&zz;". With 3.4
    // million characters of input, a method that moved the rest of the text at every replacement
    // would take quadratic time.
    EXPECT_EQ(out.size(), 200000 * 7);
    EXPECT_TRUE(out.startsWith(QStringLiteral("&<\t&zz;&<")));
}

TEST(XmlEngine, AttributesSplitIntoNamedValues)
{
    TSMXMLItem item;
    item.Attributes = QStringLiteral(" a=\"1\" b = c\td=\"x y\"\r\ne= f=g=h");
    item.ProcessAttributes();
    EXPECT_EQ(item.Attributes, QString());
    // Only a name directly followed by = and a value survives. "b = c" is dropped because of the
    // spaces around its =, and "e=" because nothing follows it. "f=g=h" splits at the first =,
    // giving the value "g=h". The space inside the quotes of d does not split it.
    EXPECT_EQ(Shape(&item), QStringLiteral("(@a=\"1\" @d=\"x y\" @f=g=h)"));
    // Value keeps the quotes as written, and GetTagValue() takes them off.
    EXPECT_EQ(item.Items[1]->GetTagValue(), QStringLiteral("x y"));
    EXPECT_EQ(item.Items[1]->Kind, ikAttribute);
    EXPECT_EQ(item.Items[1]->Level, 1);
}

TEST(XmlEngine, AutoProcessSplitsEveryElementsAttributes)
{
    // Split attributes come before child elements in Items, so code that indexes children must
    // allow for them. With the option off, the engine below keeps the raw text instead, including
    // the space after the tag name.
    EXPECT_EQ(ShapeOf("<a k=\"v\"><b x=\"1\" y=\"2\">t</b></a>", true),
              QStringLiteral("a(@k=\"v\" b=t(@x=\"1\" @y=\"2\"))"));
    TSMXMLEngine engine;
    engine.LoadFromBytes("<a k=\"v\"><b x=\"1\">t</b></a>");
    EXPECT_EQ(engine.RootItem()->Attributes, QStringLiteral(" k=\"v\""));
    EXPECT_EQ(engine.RootItem()->Items[0]->Attributes, QStringLiteral(" x=\"1\""));
}

struct EncodingCase {
    const char *name;
    QByteArray bytes;
    QString value;     // of the element t
    QString attribute; // of the element t, as written
    // Expected result of IsUnicode(). In the table it is true just for input that opens with a
    // byte order mark; text declared as UTF-8 is decoded correctly but still reports false.
    bool unicode;
};

class XmlEncodingTest : public testing::TestWithParam<EncodingCase> {};

QByteArray Utf16(const QString &s, bool bigEndian)
{
    // Bytes are appended one at a time because ASCII letters have a zero high byte: "<" is 00 3C
    // in big-endian order. Building the array from a C string would stop at the first zero.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

TEST_P(XmlEncodingTest, DecodesValuesAndAttributes)
{
    const EncodingCase &c = GetParam();
    TSMXMLEngine engine;
    engine.LoadFromBytes(c.bytes);
    TSMXMLItem *t = engine.GetItemByTag(nullptr, QStringLiteral("t"));
    ASSERT_NE(t, nullptr) << Shape(engine.RootItem()).toStdString();
    EXPECT_EQ(t->Value.toString(), c.value);
    EXPECT_EQ(t->Attributes, c.attribute);
    EXPECT_EQ(engine.IsUnicode(), c.unicode);
}

// A Latin letter, a Cyrillic letter and the euro sign take two, two and three bytes in UTF-8 but
// one unit each in UTF-16, so a wrong decoding shows at once.
const QString kText = QString::fromUtf16(u"\u00E9\u0416\u20AC");

// Where the ANSI code page applies, the expected value comes from DecodeAnsi, since it depends on
// the system the test runs on. That fallback serves a missing declaration, an encoding such as
// iso-8859-5 and a windows- name without a number. An escape character (1B) at the very end of the
// input is removed.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlEncodingTest,
    testing::Values(
        EncodingCase{"Utf8Bom", "\xEF\xBB\xBF<a><t v=\"\xC3\xA9\">\xC3\xA9\xD0\x96\xE2\x82\xAC</t></a>",
                     kText, QString::fromUtf16(u" v=\"\u00E9\""), true},
        EncodingCase{"Utf16LE", Utf16(QStringLiteral("<a><t>") + kText + QStringLiteral("</t></a>"), false),
                     kText, "", true},
        EncodingCase{"Utf16BE", Utf16(QStringLiteral("<a><t>") + kText + QStringLiteral("</t></a>"), true),
                     kText, "", true},
        EncodingCase{"DeclaredUtf8",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><t>\xC3\xA9\xD0\x96\xE2\x82\xAC</t></a>",
                     kText, "", false},
        EncodingCase{"Declared1251",
                     "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a><t n=\"\xC0\">\xCF\xF0\xE8</t></a>",
                     QString::fromUtf16(u"\u041F\u0440\u0438"), QString::fromUtf16(u" n=\"\u0410\""), false},
        EncodingCase{"Declared1253", "<?xml encoding=\"Windows-1253\"?><a><t>\xE1\xE2</t></a>",
                     QString::fromUtf16(u"\u03B1\u03B2"), "", false},
        EncodingCase{"UnreadableCodePageIsAnsi", "<?xml encoding=\"windows-x\"?><a><t>\xE9</t></a>",
                     DecodeAnsi("\xE9"), "", false},
        EncodingCase{"OtherEncodingIsAnsi", "<?xml encoding=\"iso-8859-5\"?><a><t>\xE9</t></a>",
                     DecodeAnsi("\xE9"), "", false},
        EncodingCase{"NoDeclarationIsAnsi", "<a><t>\xE9\x81</t></a>", DecodeAnsi("\xE9\x81"), "", false},
        EncodingCase{"LastEscDropped", "<a><t>x\x1b", "x", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XmlEngine, StreamSizeEndsTheTextAndSkipsTheByteOrderCheck)
{
    QByteArray data("junk<a>1</a><b>2</b>");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    TSMXMLEngine engine;
    // The size acts as an end position in the stream, not as a count from the current position.
    // Reading starts at 4 and stops at 12, which covers just <a>1</a>; twelve bytes from position
    // 4 would have taken in <b>2 as well.
    engine.LoadFromStream(12, buffer);
    EXPECT_EQ(Shape(engine.RootItem()), QStringLiteral("a=1"));

    QByteArray marked = Utf16(QStringLiteral("<a>1</a>"), false);
    QBuffer markedBuffer(&marked);
    markedBuffer.open(QIODevice::ReadOnly);
    engine.LoadFromStream(marked.size(), markedBuffer);
    EXPECT_FALSE(engine.IsUnicode()); // read as single bytes: "<\0a\0>..."

    // The first load moved the position, so it is set back behind "junk" before the same buffer is
    // read again.
    buffer.seek(4);
    engine.LoadFromStream(0, buffer); // to the end
    EXPECT_EQ(Shape(engine.RootItem()), QStringLiteral("a=1(b=2)"));
}

TEST(XmlEngine, ReloadingStartsAfresh)
{
    TSMXMLEngine engine;
    engine.LoadFromBytes("<?xml encoding=\"windows-1251\"?><a><b>1</b></a>");
    // The second load must clear both the old tree and the declared encoding. Text without a tag
    // leaves a root item with an empty name and no children, so RootItem() can still be used.
    engine.LoadFromBytes("no tags");
    EXPECT_EQ(Shape(engine.RootItem()), QString());
    EXPECT_EQ(engine.DeclaredEncoding(), QString());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    qvtest::WriteFile(path, "<r><s>v</s></r>");
    engine.LoadFromFile(path);
    EXPECT_EQ(Shape(engine.RootItem()), QStringLiteral("r(s=v)"));
}

TEST(XmlEngine, Lookups)
{
    TSMXMLEngine engine;
    engine.LoadFromBytes("<a><b><c><d>deep</d></c></b><B>second</B><e>1</e></a>");
    TSMXMLItem *root = engine.RootItem();
    // GetItemByTag ignores case and returns the first match in document order, counting the root
    // itself. GetChild below respects case: "B" passes over <b> and finds the element with
    // "second".
    EXPECT_EQ(engine.GetItemByTag(nullptr, QStringLiteral("A")), root);
    EXPECT_EQ(engine.GetItemByTag(nullptr, QStringLiteral("b"))->Level, 1);
    EXPECT_EQ(engine.GetItemByTag(nullptr, QStringLiteral("D"))->Value.toString(), QStringLiteral("deep"));
    EXPECT_EQ(engine.GetItemByTag(nullptr, QStringLiteral("zz")), nullptr);
    TSMXMLItem *e = engine.GetItemByTag(nullptr, QStringLiteral("e"));
    // The search starts at the given item, so the b elements that come before e are not found.
    EXPECT_EQ(engine.GetItemByTag(e, QStringLiteral("b")), nullptr);

    EXPECT_EQ(root->GetChild(QStringLiteral("a")), root);
    EXPECT_EQ(root->GetChild(QStringLiteral("B"))->Value.toString(), QStringLiteral("second"));
    // By default GetChild looks at the item itself, its children and its grandchildren. The second
    // argument lifts that depth limit, which is why d is found from the root only with true, yet
    // from b without it.
    EXPECT_EQ(root->GetChild(QStringLiteral("c"))->Level, 2);
    EXPECT_EQ(root->GetChild(QStringLiteral("d")), nullptr); // three levels down
    EXPECT_EQ(root->GetChild(QStringLiteral("d"), true)->Value.toString(), QStringLiteral("deep"));
    EXPECT_EQ(root->Items[0]->GetChild(QStringLiteral("d")), root->GetChild(QStringLiteral("d"), true));
}

// Each path is cut once from the front and once from the back: first and last are the names
// returned, and the two rest fields are what remains in the caller's string.
struct PathCase {
    const char16_t *path;
    const char16_t *first, *firstRest;
    const char16_t *last, *lastRest;
};

class XmlPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(XmlPathTest, SplitsTagPaths)
{
    const PathCase &c = GetParam();
    QString path = QString::fromUtf16(c.path);
    EXPECT_EQ(TSMXMLEngine::GetFirstTagName(path), QString::fromUtf16(c.first));
    EXPECT_EQ(path, QString::fromUtf16(c.firstRest));
    // GetFirstTagName shortened the string it was given, so the path is built anew before the
    // other end is tried.
    path = QString::fromUtf16(c.path);
    EXPECT_EQ(TSMXMLEngine::GetLastTagName(path), QString::fromUtf16(c.last));
    EXPECT_EQ(path, QString::fromUtf16(c.lastRest));
}

// A path without a slash is taken whole and leaves an empty string. A leading slash gives an empty
// first name, with "x" left over.
INSTANTIATE_TEST_SUITE_P(Table, XmlPathTest,
                         testing::Values(PathCase{u"a/b/c", u"a", u"b/c", u"c", u"a/b"},
                                         PathCase{u"single", u"single", u"", u"single", u""},
                                         PathCase{u"/x", u"", u"x", u"x", u""},
                                         PathCase{u"", u"", u"", u"", u""}));

TEST(XmlEngine, FreeingAnItemTakesItOutOfItsParent)
{
    TSMXMLItem parent;
    TSMXMLItem *a = TSMXMLItems::AddItem(&parent);
    a->TagName = QStringLiteral("a");
    TSMXMLItem *b = TSMXMLItems::AddItem(&parent);
    b->TagName = QStringLiteral("b");
    TSMXMLItems::AddItem(a)->TagName = QStringLiteral("a1");
    EXPECT_EQ(a->Items[0]->Level, 2);
    // Deleting a must unlink it from parent.Items and take a1 with it. If the entry stayed, Shape
    // would follow a pointer to freed memory.
    delete a;
    EXPECT_EQ(Shape(&parent), QStringLiteral("(b)"));
}

TEST(XmlEngine, MillionNestedElementsNeedNoRecursion)
{
    // Deep enough that one function call per level would be likely to exhaust the stack while
    // scanning, searching or freeing. For that reason the tree is not printed with Shape, which
    // recurses.
    constexpr int depth = 1000000;
    QByteArray xml;
    // Seven bytes per level, three for <a> and four for </a>, with the 16 covering "<z>end".
    xml.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "<z>end";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    auto engine = std::make_unique<TSMXMLEngine>();
    engine->LoadFromBytes(xml);
    TSMXMLItem *z = engine->GetItemByTag(nullptr, QStringLiteral("z"));
    ASSERT_NE(z, nullptr);
    // The root is level 0 and the innermost a is level 999999, so z sits at exactly depth. It has
    // no end tag of its own; the first </a> closes it.
    EXPECT_EQ(z->Level, depth);
    EXPECT_EQ(z->GetTagValue(), QStringLiteral("end"));
    EXPECT_EQ(engine->RootItem()->GetChild(QStringLiteral("z"), true), z);
    engine.reset(); // frees a million levels
}

TEST(XmlEngine, ItemLimitStopsTheScan)
{
    QByteArray xml = "<r>";
    for (int i = 0; i < 1000; ++i)
        xml += "<e>x</e>";
    TSMXMLEngine engine;
    engine.MaxItems = 100;
    engine.LoadFromBytes(xml);
    EXPECT_TRUE(engine.IsTruncated());
    // The root is not counted: 100 children fit beneath it. What was read before the limit stays
    // in the tree, and IsTruncated() tells the caller that it is incomplete.
    EXPECT_EQ(engine.RootItem()->Items.Count(), 100);

    // attribute splitting counts towards the same limit
    QByteArray attributes = "<r";
    for (int i = 0; i < 1000000; ++i)
        attributes += " k=\"v\"";
    attributes += "><s/></r>";
    TSMXMLEngine many;
    many.AttributesAutoProcess = true;
    many.MaxItems = 5000;
    many.LoadFromBytes(attributes);
    EXPECT_TRUE(many.IsTruncated());
    EXPECT_EQ(many.RootItem()->Items.Count(), 5000);

    TSMXMLEngine unlimited;
    unlimited.LoadFromBytes(attributes);
    EXPECT_FALSE(unlimited.IsTruncated());
    // Without splitting, a million attributes add no items, so the limit is not touched and the
    // text is kept whole at six characters a pair.
    EXPECT_EQ(unlimited.RootItem()->Attributes.size(), 1000000 * 6);
}

TEST(XmlEngine, HundredMegabytesOfAttributes)
{
    QByteArray xml = "<r";
    const QByteArray pair = " k=\"v\"";
    // The division rounds down, so one more pair takes the text past 100 MiB: 17476267 pairs of 6
    // bytes make 104857602.
    const int pairs = 100 * 1024 * 1024 / int(pair.size()) + 1;
    xml.reserve(pairs * pair.size() + 32);
    for (int i = 0; i < pairs; ++i)
        xml += pair;
    xml += "><s>t</s></r>";
    {
        // The inner block frees this engine and its copy of the attribute text before the second
        // engine loads the same input.
        TSMXMLEngine engine;
        engine.LoadFromBytes(xml);
        EXPECT_EQ(engine.RootItem()->Attributes.size(), qsizetype(pairs) * pair.size());
        EXPECT_EQ(Shape(engine.RootItem()->Items[0]), QStringLiteral("s=t"));
    }
    TSMXMLEngine split;
    split.AttributesAutoProcess = true;
    split.MaxItems = 100000;
    split.LoadFromBytes(xml);
    EXPECT_TRUE(split.IsTruncated());
    EXPECT_EQ(split.RootItem()->Items.Count(), 100000);
}

TEST(XmlEngine, ScansAPackageMemberElementByElement)
{
    TZipArchive zip;
    zip.LoadFromBuffer(qvtest::DocxPackage("<w:p><w:r><w:t>First \xE2\x82\xAC</w:t></w:r></w:p>"
                                           "<w:p><w:hyperlink><w:r><w:t>hidden</w:t></w:r></w:hyperlink>"
                                           "<w:r><w:t xml:space=\"preserve\">Second</w:t></w:r></w:p>"));
    TSMXMLEngine engine;
    QStringList texts;
    // The text of each w:t is collected from the callback and the element then rejected, so the
    // tree does not grow with the text. Rejecting w:hyperlink skips the w:t inside it, which is
    // why "hidden" never arrives.
    engine.OnTag = [&](TSMXMLEngine *, TSMXMLItem *, const QString &name, const QString &value,
                       const QString &, bool &accept) {
        if (name == QLatin1String("w:t"))
            texts << value;
        accept = name != QLatin1String("w:hyperlink") && name != QLatin1String("w:t");
    };
    engine.LoadFromBytes(zip.DecompressFileName(QStringLiteral("word/document.xml")));
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("First \xE2\x82\xAC"), QStringLiteral("Second")}));
    EXPECT_EQ(engine.DeclaredEncoding(), QStringLiteral("UTF-8"));
    // the declaration's attributes, then the document element
    ASSERT_EQ(engine.RootItem()->Items.Count(), 4);
    EXPECT_EQ(engine.RootItem()->Items[3]->TagName, QStringLiteral("w:document"));
    EXPECT_EQ(Shape(engine.RootItem()->Items[0]), QStringLiteral("@version=\"1.0\""));
}

} // namespace

namespace {

// Every item depth-first: kind, name, value, attribute text and tail text.
QStringList Dump(const TSMXMLItem *item)
{
    // The four strings go into a single arg() call, which fills their places in one pass. Chained
    // calls would treat a sequence like %3 inside a value as another place to fill.
    QStringList out{QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(int(item->Kind))
                        .arg(item->TagName, item->Value.toString(), item->Attributes, item->TailValue)};
    for (int i = 0; i < item->Items.Count(); ++i)
        out += Dump(item->Items[i]);
    return out;
}

QStringList PartTree(const QByteArray &bytes, bool keepTails)
{
    TSMXMLEngine engine;
    engine.KeepTailText = keepTails;
    engine.AttributesAutoProcess = true;
    engine.LoadFromPart(bytes);
    return Dump(engine.RootItem());
}

} // namespace

// A part is scanned as UTF-8 bytes, without a UTF-16 copy of it: the tree is the one its decoding
// to UTF-16 gives, letters beyond ASCII in names, characters that end a name (a middle dot, a
// character beyond the Basic Multilingual Plane, bytes that are no UTF-8) and all.
TEST(XmlEngine, APartScannedAsBytesGivesTheTreeOfItsText)
{
    // When adding a case, note that a C++ hex escape runs on for as long as hex digits follow. A
    // letter from a to f directly after one would be swallowed, so the literal would have to be
    // split there.
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><a x=\"1\">text<b/>tail<c>more</c></a>",
        "<r><\xC3\xA9l\xC3\xA8ve n=\"\xE2\x82\xAC\">\xC3\xA9t\xC3\xA9</\xC3\xA9l\xC3\xA8ve></r>",
        "<r><na\xC2\xB7me>dot ends the name</na\xC2\xB7me></r>",
        "<r><x\xF0\x9F\x98\x80y>beyond the plane</x\xF0\x9F\x98\x80y></r>",
        "<r><bad\xFF\xFEname>\xC3(</bad\xFF\xFEname><ok>\xE0\x80\xAF overlong</ok></r>",
        "<r><![CDATA[<not a tag>]]>after<!-- a <comment> -->end</r>",
        "<r><skip><deep><deeper/></deep></skip>text\x1B",
        "\xEF\xBB\xBF<r a='1'>with a mark</r>",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // Bytes that are no UTF-8 become replacement characters here, so the byte scan has to
        // produce the same ones in names and values. The mark is cut off because the UTF-16 copy
        // gets its own.
        const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        QByteArray utf16("\xFF\xFE", 2);
        // Each 16-bit unit is written low byte first. The character F0 9F 98 80 is two units, D83D
        // and DE00, and so takes four bytes.
        for (QChar c : text)
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        for (bool tails : {false, true})
            EXPECT_EQ(PartTree(bytes, tails), PartTree(utf16, tails));
    }
}

// What a part is charged while it is read is given back when the engine is done with it.
TEST(XmlEngine, APartsMemoryIsGivenBackWhenItIsRead)
{
    TScanLimits limits;
    limits.MaxInflatedBytes = 1 << 20;
    // Declared before both engines, so it is destroyed after them and is still in force when they
    // give their memory back.
    const TScanBudgetScope budget(limits);
    // Taken inside the scope and before any engine exists, so it is the figure that must be
    // reached again once the inner block ends.
    const qint64 before = TScanBudgetScope::MemoryLeft();
    {
        TSMXMLEngine engine;
        engine.LoadFromPart(QByteArray("<r>") + QByteArray("<a>x</a>").repeated(1000) + "</r>");
        EXPECT_LT(TScanBudgetScope::MemoryLeft(), before); // the tree it holds
    }
    EXPECT_EQ(TScanBudgetScope::MemoryLeft(), before);
    // A part larger than the bound fails before it is scanned.
    TSMXMLEngine engine;
    // Two MiB against a bound of one. The content has no tag at all, so the exception comes from
    // the size alone.
    EXPECT_THROW(engine.LoadFromPart(QByteArray(2 << 20, 'x')), EBudgetExceeded);
}
