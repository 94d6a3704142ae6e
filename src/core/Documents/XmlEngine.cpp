#include "core/Documents/XmlEngine.h"

#include "core/Common/Errors.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace qv {

// ---------------------------------------------------------------------------------------
// Items

TSMXMLItems::~TSMXMLItems()
{
    Clear();
}

// The new item belongs to parentItem, which must not be null, and is freed together with it unless
// it is deleted earlier.
TSMXMLItem *TSMXMLItems::AddItem(TSMXMLItem *parentItem)
{
    auto *item = new TSMXMLItem;
    item->ParentItem = parentItem;
    item->Level = parentItem->Level + 1;
    parentItem->Items.m_items.push_back(item);
    return item;
}

void TSMXMLItems::Clear()
{
    // Without recursion: every item taken off the stack hands its children to the stack
    // first, so its own destructor has nothing below it to free.
    std::vector<TSMXMLItem *> stack;
    stack.swap(m_items);
    while (!stack.empty()) {
        TSMXMLItem *item = stack.back();
        stack.pop_back();
        for (TSMXMLItem *child : item->Items.m_items)
            stack.push_back(child);
        item->Items.m_items.clear();
        // Without a parent the destructor skips its search through the siblings, and without
        // children its own Clear ends at once.
        item->ParentItem = nullptr;
        delete item;
    }
}

void TSMXMLItem::ChargeFields()
{
    // The item, its slot in its parent's list, and its strings (with their headers).
    const qint64 cost = qint64(sizeof(TSMXMLItem)) + qint64(sizeof(void *)) +
                        2 * qint64(TagName.size() + Attributes.size() + TailValue.size()) +
                        3 * kStringOverheadBytes +
                        (Value.typeId() == QMetaType::QString ? 2 * qint64(Value.toString().size()) : 0);
    if (cost > Charged) {
        TScanBudgetScope::ChargeMemory(cost - Charged);
        Charged = cost;
    }
}

TSMXMLItem::~TSMXMLItem()
{
    TScanBudgetScope::ReleaseMemory(Charged);
    if (ParentItem) {
        auto &siblings = ParentItem->Items.m_items;
        // Items are usually freed just after they were closed, as their parent's last child.
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            if (*it == this) {
                siblings.erase(std::next(it).base());
                break;
            }
        }
        ParentItem = nullptr;
    }
    Items.Clear();
}

// Searches in document order, starting with this item itself, so the result may be this item; null
// when nothing matches. Children are pushed in reverse so that the first one comes off the stack
// first. The comparison respects case, unlike that of GetItemByTag.
TSMXMLItem *TSMXMLItem::GetChild(const QString &xmlTag, bool expandAllLevels) const
{
    std::vector<const TSMXMLItem *> stack{this};
    while (!stack.empty()) {
        const TSMXMLItem *item = stack.back();
        stack.pop_back();
        if (item->TagName == xmlTag)
            return const_cast<TSMXMLItem *>(item);
        // Items 0 and 1 levels below this one hand over their children, so without expandAllLevels
        // the search ends at the grandchildren.
        if (expandAllLevels || item->Level - Level < 2) {
            const auto &kids = item->Items.m_items;
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back(*it);
        }
    }
    return nullptr;
}

QString TSMXMLItem::GetTagXMLValue() const
{
    QString s = Value.toString();
    if (s.startsWith(QLatin1Char('"'))) {
        // Attribute values keep their quotes in the tree. With "abc" and a trailing blank, the
        // blank and the closing quote go first and then the opening quote; a lone quote leaves an
        // empty text.
        qsizetype end = s.size();
        while (end > 0 && (s[end - 1] == QLatin1Char(' ') || s[end - 1] == QLatin1Char('"')))
            --end;
        s.truncate(end);
        s.remove(0, 1);
    }
    return s;
}

QString TSMXMLItem::GetTagValue() const
{
    return ReplaceEntities(GetTagXMLValue());
}

QString TSMXMLItem::ReplaceEntities(const QString &value)
{
    // The names stand without ';' because the loop below swallows one if it follows, so "&lt" and
    // "&lt;" both give "<". The passes run in this order, each on the result of the one before:
    // "&amp;lt;" becomes "&lt;" and then "<".
    static const struct {
        const char16_t *entity;
        const char16_t *text;
    } kEntities[] = {
        {u"&brvbar", u"|"},    {u"&deg", u"\u00B0"}, {u"&#176", u"\u00B0"}, {u"&plusmn", u"+"},
        {u"&para", u"\u00B6"}, {u"&amp", u"&"},      {u"&lt", u"<"},        {u"&gt", u">"},
        {u"&copy", u"c"},      {u"&quot", u"\""},    {u"&apos", u"'"},      {u"&trade", u"T"},
        {u"&nbsp", u""},       {u"&car", u"\n"},     {u"&ret", u"\r"},      {u"&#009", u"\t"},
        {u"&#x9", u"\t"},      {u"&#010", u"\n"},    {u"&#xa", u"\n"},      {u"&#013", u"\r"},
        {u"&#xd", u"\r"},      {u"&#034", u"\""},    {u"&#34", u"\""},      {u"&#039", u"'"},
        {u"&#39", u"'"},
    };
    QString s = value;
    for (const auto &e : kEntities) {
        if (!s.contains(QLatin1Char('&')))
            break;
        const QStringView entity(e.entity);
        const QStringView text(e.text);
        qsizetype j = s.indexOf(entity);
        if (j < 0)
            continue;
        QString out;
        out.reserve(s.size());
        qsizetype i = 0;
        while (j >= 0) {
            out += QStringView(s).sliced(i, j - i);
            out += text;
            i = j + entity.size();
            if (i < s.size() && s[i] == QLatin1Char(';'))
                ++i;
            j = s.indexOf(entity, i);
        }
        out += QStringView(s).sliced(i);
        s = std::move(out);
    }
    return s;
}

namespace {

// Splits attribute text into (name, value) pairs as the scanner defines them.
template <typename Sink> void SplitAttributes(const QString &text, Sink &&sink)
{
    // Double quotes stay in the collected text, and blanks inside them do not split. From a="x y"
    // b c=1=2 come the pairs a with "x y", quotes included, and c with 1=2; b is dropped because
    // it has no value.
    QString name;
    QString value;
    bool inValue = false;
    bool quoted = false;
    auto flush = [&]() -> bool {
        bool go = true;
        if (!name.isEmpty() && !value.isEmpty())
            go = sink(name, value);
        name.clear();
        value.clear();
        inValue = false;
        return go;
    };
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"') {
            quoted = !quoted;
            (inValue ? value : name) += ch;
        } else if (!quoted && c == u'=' && !inValue) {
            inValue = true;
        } else if (!quoted && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
            if (!flush())
                return;
        } else {
            (inValue ? value : name) += ch;
        }
    }
    flush();
}

// Adds the attribute children of item; at most limit of them when limit >= 0 (overflow is
// set when more were there). Returns how many were added.
qsizetype AddAttributeItems(TSMXMLItem *item, qsizetype limit, bool *overflow = nullptr)
{
    const QString text = item->Attributes;
    item->Attributes.clear();
    qsizetype added = 0;
    SplitAttributes(text, [&](const QString &name, const QString &value) {
        if (limit >= 0 && added >= limit) {
            if (overflow)
                *overflow = true;
            return false;
        }
        TSMXMLItem *a = TSMXMLItems::AddItem(item);
        a->Kind = ikAttribute;
        a->TagName = name;
        a->Value = value;
        a->ChargeFields();
        ++added;
        return true;
    });
    return added;
}

bool IsAsciiOnly(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void TSMXMLItem::ProcessAttributes()
{
    AddAttributeItems(this, -1);
}

// ---------------------------------------------------------------------------------------
// Engine

TSMXMLEngine::TSMXMLEngine() : m_root(new TSMXMLItem) {}

TSMXMLEngine::~TSMXMLEngine()
{
    delete m_root;
}

TSMXMLItem *TSMXMLEngine::GetItemByTag(TSMXMLItem *aRoot, const QString &xmlTag) const
{
    std::vector<TSMXMLItem *> stack{aRoot ? aRoot : m_root};
    while (!stack.empty()) {
        TSMXMLItem *item = stack.back();
        stack.pop_back();
        if (item->TagName.compare(xmlTag, Qt::CaseInsensitive) == 0)
            return item;
        for (int i = item->Items.Count() - 1; i >= 0; --i)
            stack.push_back(item->Items[i]);
    }
    return nullptr;
}

QString TSMXMLEngine::GetFirstTagName(QString &aXMLPath)
{
    const qsizetype slash = aXMLPath.indexOf(QLatin1Char('/'));
    QString first;
    if (slash < 0) {
        first = aXMLPath;
        aXMLPath.clear();
    } else {
        first = aXMLPath.left(slash);
        aXMLPath.remove(0, slash + 1);
    }
    return first;
}

QString TSMXMLEngine::GetLastTagName(QString &aXMLPath)
{
    const qsizetype slash = aXMLPath.lastIndexOf(QLatin1Char('/'));
    const QString last = aXMLPath.mid(slash + 1);
    // The path "a/b/c" gives "c" and leaves "a/b". Without a slash the index is -1, so mid(0)
    // returns the whole path and the path itself becomes empty.
    aXMLPath.truncate(std::max<qsizetype>(slash, 0));
    return last;
}

void TSMXMLEngine::LoadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromStream(0, file);
}

void TSMXMLEngine::LoadFromBytes(QByteArray bytes)
{
    Load(std::move(bytes), false);
}

void TSMXMLEngine::LoadFromPart(QByteArray bytes)
{
    Load(std::move(bytes), true);
}

void TSMXMLEngine::Reset()
{
    m_root->Items.Clear();
    m_root->Kind = ikProperty;
    m_root->TagName.clear();
    m_root->Value.clear();
    m_root->Attributes.clear();
    TScanBudgetScope::ReleaseMemory(m_root->Charged);
    m_root->Charged = 0;
    m_unicode = false;
    m_truncated = false;
    m_encoding.clear();
}

void TSMXMLEngine::Load(QByteArray bytes, bool utf8)
{
    Reset();
    // The bytes are held until the parse ends; a UTF-16 text is decoded first, and the bytes
    // freed before it is parsed.
    TChargedMemory raw, decoded;
    raw.Charge(qint64(bytes.size()) + kStringOverheadBytes);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        const qsizetype units = (bytes.size() - 2) / 2;
        decoded.Charge(2 * qint64(units) + kStringOverheadBytes);
        QString text(units, Qt::Uninitialized);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i) {
            const uchar a = p[2 * i], b = p[2 * i + 1];
            text[i] = QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        bytes = QByteArray(); // frees them unless the caller kept a copy
        raw.Release();
        m_unicode = true;
        if (!text.isEmpty() && text.back() == QChar(27))
            text.chop(1);
        Parse(reinterpret_cast<const char16_t *>(text.constData()), text.size());
        return;
    }
    // UTF-8, or one character per byte: the bytes are scanned as they are, names and values
    // decoded as they are taken.
    const qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    m_unicode = utf8 || skip > 0;
    qsizetype n = bytes.size() - skip;
    if (n > 0 && bytes[skip + n - 1] == '\x1B')
        --n;
    Parse(bytes.constData() + skip, n);
}

void TSMXMLEngine::LoadFromStream(qint64 aStreamSize, QIODevice &aStream)
{
    Reset();

    QString text;
    QByteArray prefix;
    if (aStreamSize == 0) {
        const qint64 start = aStream.pos();
        const QByteArray two = aStream.read(2);
        const bool le = two == QByteArray("\xFF\xFE", 2);
        const bool be = two == QByteArray("\xFE\xFF", 2);
        if (le || be) {
            const QByteArray rest = aStream.readAll();
            const qsizetype units = rest.size() / 2;
            text.resize(units);
            const auto *p = reinterpret_cast<const uchar *>(rest.constData());
            for (qsizetype i = 0; i < units; ++i) {
                const uchar a = p[2 * i], b = p[2 * i + 1];
                text[i] = QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
            }
            m_unicode = true;
        } else if (aStream.isSequential() || !aStream.seek(start)) {
            prefix = two;
        }
    }
    if (!m_unicode) {
        QByteArray bytes;
        if (aStreamSize == 0) {
            bytes = prefix + aStream.readAll();
        } else {
            const qint64 n = aStreamSize - aStream.pos();
            if (n > 0)
                bytes = aStream.read(n);
        }
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
            m_unicode = true;
        } else {
            // Bytes are scanned one character per byte; names, values and attribute text
            // are decoded afterwards in the ANSI code page or the declared encoding. Every
            // character the markup uses is ASCII, and no double-byte code page uses those
            // as trailing bytes, so the scan sees the same structure.
            text = QString::fromLatin1(bytes);
        }
    }
    if (!text.isEmpty() && text.back() == QChar(27))
        text.chop(1);
    Parse(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

QString TSMXMLEngine::DecodeField(const QString &raw) const
{
    if (m_unicode || IsAsciiOnly(raw))
        return raw;
    // The raw text holds one character per byte, so toLatin1 gives back the original bytes.
    // m_encoding is still empty while the declaration itself is being read, so the declaration's
    // own text falls through to DecodeAnsi.
    const QByteArray bytes = raw.toLatin1();
    const QString enc = m_encoding.toLower();
    if (enc == QLatin1String("utf-8"))
        return QString::fromUtf8(bytes);
    if (enc.startsWith(QLatin1String("windows-"))) {
        bool ok = false;
        // The prefix has 8 characters, so "windows-1251" leaves 1251; if no number follows,
        // AnsiCodePage() is used.
        const int cp = enc.mid(8).toInt(&ok);
        return DecodeCodePage(bytes, ok ? cp : AnsiCodePage());
    }
    return DecodeAnsi(bytes);
}

namespace {

// The text a scan walks, as code units: UTF-16 (a decoded text), or bytes read one character
// per byte (Latin-1, decoded afterwards) or as UTF-8. Every character the markup uses is
// ASCII, and neither UTF-8 nor the double-byte code pages use ASCII bytes inside a character,
// so the scan sees the same structure in each.
template <typename C> struct TUnits {
    const C *s;
    qsizetype n;
    bool utf8; // bytes only: they are UTF-8

    qsizetype indexOf(char c, qsizetype from) const
    {
        if (from >= n)
            return -1;
        if constexpr (sizeof(C) == 1) {
            const void *hit = std::memchr(s + from, c, size_t(n - from));
            return hit ? static_cast<const C *>(hit) - s : -1;
        } else {
            return QStringView(reinterpret_cast<const QChar *>(s), n).indexOf(QLatin1Char(c), from);
        }
    }
    // The first occurrence of what that lies whole in [from, to) (to < 0: the end), or -1.
    qsizetype indexOf(QLatin1String what, qsizetype from, qsizetype to = -1) const
    {
        const qsizetype end = to < 0 ? n : std::min(to, n);
        if (from > end)
            return -1;
        qsizetype at;
        if constexpr (sizeof(C) == 1)
            at = QByteArrayView(reinterpret_cast<const char *>(s + from), end - from)
                     .indexOf(QByteArrayView(what.data(), what.size()));
        else
            at = QStringView(reinterpret_cast<const QChar *>(s + from), end - from).indexOf(what);
        return at < 0 ? -1 : from + at;
    }
    // Whether the text at at begins with what (ASCII), with or without regard to case.
    bool startsWith(qsizetype at, QLatin1String what, Qt::CaseSensitivity cs) const
    {
        if (at < 0 || at > n || n - at < what.size())
            return false;
        for (qsizetype k = 0; k < what.size(); ++k) {
            char16_t a = char16_t(static_cast<std::make_unsigned_t<C>>(s[at + k]));
            char16_t b = char16_t(uchar(what[k].toLatin1()));
            if (cs == Qt::CaseInsensitive) {
                if (a >= u'A' && a <= u'Z')
                    a = char16_t(a + 32);
                if (b >= u'A' && b <= u'Z')
                    b = char16_t(b + 32);
            }
            if (a != b)
                return false;
        }
        return true;
    }
    QString mid(qsizetype from, qsizetype length) const
    {
        if (from >= n || length <= 0)
            return QString();
        length = std::min(length, n - from);
        if constexpr (sizeof(C) == 1) {
            const auto *p = reinterpret_cast<const char *>(s + from);
            return utf8 ? QString::fromUtf8(p, length) : QString::fromLatin1(p, length);
        } else {
            return QString(reinterpret_cast<const QChar *>(s + from), length);
        }
    }
    // How many units the name character at at takes, 0 when what stands there is none: ASCII
    // letters and digits and ": - ! ? _"; beyond ASCII a letter or digit when the text is
    // Unicode, anything when it is read one character per byte.
    qsizetype nameCharLength(qsizetype at, bool unicode) const
    {
        const char32_t c = char32_t(static_cast<std::make_unsigned_t<C>>(s[at]));
        if (c == u':' || c == u'-' || c == u'!' || c == u'?' || c == u'_')
            return 1;
        if (c < 0x80)
            return QChar(char16_t(c)).isLetterOrNumber() ? 1 : 0;
        if (!unicode)
            return 1;
        if constexpr (sizeof(C) == 1) {
            // One character of the Basic Multilingual Plane in UTF-8 (as its decoding to UTF-16
            // would give: a character beyond it becomes surrogates, which are no letters).
            const auto at1 = [&](qsizetype k) { return at + k < n ? uchar(s[at + k]) : 0; };
            char32_t cp = 0;
            qsizetype length = 0;
            if (c >= 0xC2 && c <= 0xDF && (at1(1) & 0xC0) == 0x80) {
                cp = ((c & 0x1F) << 6) | (at1(1) & 0x3F);
                length = 2;
            } else if (c >= 0xE0 && c <= 0xEF && (at1(1) & 0xC0) == 0x80 && (at1(2) & 0xC0) == 0x80) {
                cp = ((c & 0x0F) << 12) | ((at1(1) & 0x3F) << 6) | (at1(2) & 0x3F);
                if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                    return 0; // an overlong form or a surrogate: not a character
                length = 3;
            } else {
                return 0;
            }
            return QChar(char16_t(cp)).isLetterOrNumber() ? length : 0;
        } else {
            return QChar(char16_t(c)).isLetterOrNumber() ? 1 : 0;
        }
    }
};

} // namespace

template <typename C> void TSMXMLEngine::Parse(const C *units, qsizetype count)
{
    const TUnits<C> text{units, count, m_unicode};
    const qsizetype n = count;
    const C *s = units;
    // Position just past the next '<' at or after from; n when there is none.
    auto pastNextLt = [&](qsizetype from) -> qsizetype {
        if (from >= n)
            return n;
        const qsizetype i = text.indexOf('<', from);
        return i < 0 ? n : i + 1;
    };
    auto startsWith = [&](qsizetype at, QLatin1String what, Qt::CaseSensitivity cs) {
        return text.startsWith(at, what, cs);
    };
    auto declareEncoding = [&](TSMXMLItem *item) {
        for (int i = 0; i < item->Items.Count(); ++i) {
            TSMXMLItem *a = item->Items[i];
            if (a->Kind == ikAttribute && a->TagName == QLatin1String("encoding")) {
                QString v = a->Value.toString().trimmed();
                while (v.endsWith(QLatin1Char('?')) || v.endsWith(QLatin1Char('"')))
                    v.chop(1);
                if (v.startsWith(QLatin1Char('"')))
                    v.remove(0, 1);
                m_encoding = v;
                break;
            }
        }
    };

    // From a tag's name onwards: the position of the '>' that ends the start tag or of the
    // '/' of its "/>" (either outside double quotes), n when there is neither.
    auto tagEnd = [&](qsizetype at) {
        bool quoted = false;
        for (; at < n; ++at) {
            const auto c = s[at];
            if (c == '>')
                break;
            if (c == '"')
                quoted = !quoted;
            else if (c == '/' && !quoted)
                break;
        }
        return at;
    };

    // The text from position from up to the next '<' (or the end), decoded.
    auto textUpToNextLt = [&](qsizetype from) {
        if (from >= n)
            return QString();
        qsizetype lt = text.indexOf('<', from);
        if (lt < 0)
            lt = n;
        return DecodeField(text.mid(from, lt - from));
    };
    // At the '/' of an end tag or of "/>": the text after its '>' up to the next tag; nothing
    // when another '<' comes before a '>'.
    auto tailAfterEnd = [&](qsizetype at) {
        for (qsizetype i = at; i < n; ++i) {
            if (s[i] == '>')
                return textUpToNextLt(i + 1);
            if (s[i] == '<')
                break;
        }
        return QString();
    };

    qsizetype items = 0;
    bool haveRoot = false;
    TSMXMLItem *current = nullptr;
    // Closes the current element: its parent becomes current and the owner hears of it
    // (and may free it). False when the owner cancels the scan.
    auto closeCurrent = [&]() {
        TSMXMLItem *node = current;
        current = node->ParentItem;
        bool cancel = false;
        if (OnAfterTag)
            OnAfterTag(this, node, cancel);
        return !cancel;
    };
    qsizetype p = pastNextLt(0);
    while (p < n) {
        TScanBudgetScope::Poll(); // a cancel or the file's time limit ends a part of any size
        TSMXMLItemKind kind = ikProperty;
        QString name;
        QString value;
        QString attributes;
        bool selfClosed = false;
        QString tail; // of a comment or character data, when tail text is kept

        if (startsWith(p, QLatin1String("![CDATA["), Qt::CaseInsensitive)) {
            kind = ikCDATA;
            name = QStringLiteral("![CDATA[");
            const qsizetype start = p + 8;
            qsizetype end = text.indexOf(QLatin1String("]]"), start);
            if (end < 0)
                end = n;
            value = text.mid(start, end - start);
            if (KeepTailText && end + 2 < n && s[end + 2] == '>')
                tail = textUpToNextLt(end + 3);
            p = pastNextLt(std::min(end + 2, n));
        } else {
            const qsizetype start = p;
            while (p < n) {
                const qsizetype length = text.nameCharLength(p, m_unicode);
                if (length == 0)
                    break;
                p += length;
            }
            name = text.mid(start, p - start);
            if (name.startsWith(QLatin1String("!--"))) {
                kind = ikComment;
                const qsizetype body = start + 3;
                qsizetype end = text.indexOf(QLatin1String("-->"), body);
                if (end < 0)
                    end = n;
                value = QStringLiteral("!--") + text.mid(body, end - body);
                name = QStringLiteral("!--");
                if (KeepTailText)
                    tail = textUpToNextLt(std::min(end + 3, n));
                p = pastNextLt(std::min(end + 3, n));
            } else {
                const qsizetype a = p;
                p = tagEnd(p);
                attributes = text.mid(a, p - a);
                if (p < n && s[p] == '>') {
                    const qsizetype vs = p + 1;
                    qsizetype lt = text.indexOf('<', vs);
                    if (lt < 0)
                        lt = n;
                    qsizetype slash = text.indexOf(QLatin1String("/>"), vs, lt);
                    if (slash >= 0)
                        slash -= vs;
                    if (slash >= 0) {
                        value = text.mid(vs, slash);
                        p = vs + slash; // at the '/' that ends the element
                    } else {
                        value = text.mid(vs, lt - vs);
                        p = lt < n ? lt + 1 : n;
                    }
                } else if (p < n) {
                    selfClosed = true; // at the '/' of "/>"
                }
            }
        }
        if (!m_unicode && !IsAsciiOnly(name))
            name = DecodeAnsi(name.toLatin1());
        value = DecodeField(value);
        attributes = DecodeField(attributes);

        const bool isDeclaration = name.compare(QLatin1String("?xml"), Qt::CaseInsensitive) == 0;
        // Gives item what was just read; an element's attribute text is split into nodes at
        // once for the declaration (its encoding counts) or when the owner asked for it.
        auto fill = [&](TSMXMLItem *item) {
            item->Kind = kind;
            item->TagName = name;
            item->Value = value;
            if (kind != ikProperty)
                return;
            item->Attributes = attributes;
            if (isDeclaration || AttributesAutoProcess) {
                items += AddAttributeItems(item, MaxItems - items, &m_truncated);
                if (isDeclaration)
                    declareEncoding(item);
            }
            item->ChargeFields();
        };
        if (!haveRoot) {
            // The first thing read is the root; it is not counted and the owner is not asked.
            haveRoot = true;
            current = m_root;
            fill(m_root);
        } else {
            bool accept = true;
            if (OnTag)
                OnTag(this, current, name, value, attributes, accept);
            if (accept) {
                if (items >= MaxItems) {
                    m_truncated = true;
                    return;
                }
                ++items;
                current = TSMXMLItems::AddItem(current);
                fill(current);
                // Comments and character data have no content: closed at once.
                if (kind != ikProperty) {
                    current->TailValue = tail;
                    current->ChargeFields();
                    if (!closeCurrent())
                        return;
                }
            } else if (kind == ikProperty) {
                // Skip the element with everything inside it, up to its matching end.
                int depth = 1;
                if (selfClosed) {
                    depth = 0;
                    p = pastNextLt(p);
                }
                while (depth > 0 && p < n) {
                    if (s[p] == '/') {
                        --depth;
                    } else if (startsWith(p, QLatin1String("!--"), Qt::CaseSensitive)) {
                        const qsizetype end = text.indexOf(QLatin1String("-->"), p + 3);
                        p = end < 0 ? n : end + 3;
                    } else if (startsWith(p, QLatin1String("![CDATA["), Qt::CaseInsensitive)) {
                        const qsizetype end = text.indexOf(QLatin1String("]]"), p + 8);
                        p = end < 0 ? n : end + 2;
                    } else if (s[p] != '?' && s[p] != '!') {
                        // A nested start tag: it opens a level unless it ends with "/>".
                        p = tagEnd(p);
                        if (p < n && s[p] == '>')
                            ++depth;
                    }
                    p = pastNextLt(p);
                }
            }
        }

        // End tags and ends of empty elements close the current element. The outermost
        // element stays open, so everything later still has a place in the tree.
        while (p < n && s[p] == '/') {
            if (current && current != m_root) {
                if (KeepTailText) {
                    current->TailValue = tailAfterEnd(p);
                    current->ChargeFields();
                }
                if (!closeCurrent())
                    return;
            }
            p = pastNextLt(p);
        }
    }
}

} // namespace qv
