#include "core/Documents/PdfPages.h"

#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfGlyphTables.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QSet>

#include <cmath>

namespace qv {

using namespace pdf;

TSMPDFItem *TSMPDFItems::AddItem(TSMPDFItemType ItemType)
{
    std::unique_ptr<TSMPDFItem> item;
    if (ItemType == itText)
        item = std::make_unique<TSMPDFItemText>();
    else
        item = std::make_unique<TSMPDFItem>();
    item->ItemType = ItemType;
    // Every item stays until the document is read: a page of millions of them is charged.
    TScanBudgetScope::ChargeMemory(qint64(sizeof(TSMPDFItemText)) + kStringOverheadBytes);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

QString TSMPDFPage::PlainText() const
{
    QString out;
    const TSMPDFItem *previous = nullptr;
    for (int i = 0; i < Items.Count(); ++i) {
        const TSMPDFItem *item = Items.GetItem(i);
        if (item->ItemType != itText)
            continue;
        const auto *text = static_cast<const TSMPDFItemText *>(item);
        if (!out.isEmpty() && previous) {
            if (std::fabs(text->Top - previous->Top) > 5)
                out += QStringLiteral("\r\n");
            else if (!text->IsContinueBlock)
                out += u' ';
        }
        out += text->Text;
        previous = item;
    }
    return out;
}

QByteArray TSMWTagValues::GetValue(const QByteArray &tag, bool CaseSensitive) const
{
    for (const QByteArray &line : Lines) {
        if (line.size() < tag.size())
            continue;
        const QByteArrayView end = QByteArrayView(line).last(tag.size());
        const bool match = CaseSensitive ? end == tag : LowerAscii(end) == LowerAscii(tag);
        if (match)
            return Trimmed(QByteArrayView(line).first(line.size() - tag.size()));
    }
    return {};
}

QByteArray TSMWTagValues::GetAllTextTags() const
{
    QByteArray out;
    for (const QByteArray &line : Lines) {
        if (line.endsWith('\'') || line.endsWith('"'))
            out += Trimmed(QByteArrayView(line).chopped(1));
        else if (line.endsWith("Tj") || line.endsWith("TJ"))
            out += Trimmed(QByteArrayView(line).chopped(2));
    }
    return out;
}

void TSMWTagValues::RemoveEmptyStrings()
{
    QList<QByteArray> kept;
    for (QByteArray &line : Lines) {
        qsizetype e = line.size();
        while (e > 0 && IsBlank(line[e - 1]))
            --e;
        line.truncate(e);
        if (!Trimmed(line).isEmpty())
            kept.append(line);
    }
    Lines = kept;
}

TSMPDFPage *TSMPDFPages::AddPage()
{
    m_pages.push_back(std::make_unique<TSMPDFPage>());
    return m_pages.back().get();
}

QString TSMPDFPages::PlainText() const
{
    QString out;
    for (const auto &p : m_pages)
        out += QStringLiteral("\r\n--------------------\r\n") + p->PlainText();
    return out;
}

namespace {

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

const QSet<QByteArray> &ContentOperators()
{
    static const QSet<QByteArray> ops{
        "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
        "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
        "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
        "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
        "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\""};
    return ops;
}

// The end of the literal string that opens at from (nested parentheses balance, escaped ones
// do not count): the position after its ")".
qsizetype LiteralEnd(QByteArrayView s, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\')
            ++i;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i + 1;
    }
    return s.size();
}

// A hexadecimal string as a literal one: its bytes with "(", ")" and backslash escaped.
void AppendHexAsLiteral(QByteArray &out, QByteArrayView hexInside)
{
    out += '(';
    for (char b : HexToBytes(hexInside)) {
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        out += b;
    }
    out += ')';
}

// The text of an array token with its hexadecimal strings made literal.
qsizetype ScanArray(QByteArrayView s, qsizetype from, QByteArray &out)
{
    int depth = 0;
    qsizetype i = from;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '(') {
            const qsizetype e = LiteralEnd(s, i);
            out += s.sliced(i, e - i);
            i = e;
            continue;
        }
        if (c == '<' && i + 1 < s.size() && s[i + 1] != '<') {
            qsizetype e = s.indexOf('>', i + 1);
            if (e < 0)
                e = s.size();
            AppendHexAsLiteral(out, s.sliced(i + 1, e - i - 1));
            i = e + 1;
            continue;
        }
        out += c;
        ++i;
        if (c == '[')
            ++depth;
        else if (c == ']' && --depth == 0)
            break;
    }
    return i;
}

int CodePageOfEncoding(const QByteArray &encoding)
{
    const QByteArray e = LowerAscii(encoding);
    if (e == "/gbk-euc-h" || e == "/gbk-euc-v")
        return 936;
    if (e == "/eten-b5-h" || e == "/eten-b5-v")
        return 950;
    if (e == "/90ms-rksj-h" || e == "/90ms-rksj-v" || e == "/90msp-rksj-h")
        return 932;
    if (e == "/kscms-uhc-h" || e == "/kscms-uhc-hw-h" || e == "/kscms-uhc-hw-v")
        return 949;
    return AnsiCodePage();
}

// The text of an octal escape's code in the font: through its differences, else through its
// base encoding, else the code itself.
QByteArray OctalText(int code, TSMPDFFont *font)
{
    QString text;
    if (font && font->HasDifferencies())
        text = font->DifferenceText(code);
    else if (font && !font->Encoding.isEmpty()) {
        const QByteArray e = font->Encoding.toUpper();
        if (e == "/WINANSIENCODING")
            text = LatinTextForCode(TSimpleEncoding::WinAnsi, code);
        else if (e == "/STANDARDENCODING")
            text = LatinTextForCode(TSimpleEncoding::Standard, code);
        else if (e == "/MACROMANENCODING")
            text = LatinTextForCode(TSimpleEncoding::MacRoman, code);
        else if (e == "/PDFDOCENCODING")
            text = LatinTextForCode(TSimpleEncoding::PDFDoc, code);
    }
    if (text.isNull())
        return QByteArray(1, char(code));
    return EncodeAnsi(text);
}

// The bytes of a literal string's inside, its octal escapes read through the font.
QByteArray UnescapeShown(QByteArrayView in, TSMPDFFont *font)
{
    return UnescapeLiteral(in, [font](int code) { return OctalText(code, font); });
}

// Whether the operator lines move to the next line without a position: T*, ' or ".
bool LineMoves(const TSMWTagValues &lines)
{
    for (const QByteArray &line : lines.Lines)
        if (line.endsWith("T*") || line.endsWith('\'') || line.endsWith('"'))
            return true;
    return false;
}

// Bytes in a code page; ASCII (the same in every ANSI code page) without a converter.
QString DecodeShown(const QByteArray &bytes, int codePage)
{
    for (char c : bytes)
        if (uint8_t(c) >= 0x80)
            return DecodeCodePage(bytes, codePage);
    return QString::fromLatin1(bytes);
}

QString ConvertShown(const QByteArray &bytes, TSMPDFFont *font, bool AddSpace)
{
    const int codePage = font ? CodePageOfEncoding(font->Encoding) : AnsiCodePage();
    if (!font)
        return DecodeShown(bytes, codePage);
    if (!font->CMap().isEmpty())
        return font->ConvertCMap(font->Identity, AddSpace, bytes);
    QString text = font->Identity ? font->ConvertCID(AddSpace, bytes) : DecodeShown(bytes, codePage);
    return font->ConvertDifferencies(text);
}

} // namespace

QString TSMPDFPages::DecodeItemText(const QByteArray &tags, TSMPDFFont *font, bool AddSpace)
{
    // The insides of the arrays, joined; the whole text when there is none.
    QByteArray text;
    if (tags.contains('[')) {
        for (qsizetype i = 0; i < tags.size(); ++i) {
            if (tags[i] == '(') {
                i = LiteralEnd(tags, i) - 1;
                continue;
            }
            if (tags[i] != '[')
                continue;
            qsizetype k = i + 1;
            while (k < tags.size() && tags[k] != ']') {
                if (tags[k] == '(')
                    k = LiteralEnd(tags, k);
                else
                    ++k;
            }
            text += QByteArrayView(tags).sliced(i + 1, k - i - 1);
            i = k;
        }
    } else
        text = tags;
    if (!text.contains('('))
        return QString::fromLatin1(text);
    QString out;
    qsizetype gapStart = -1;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != '(') {
            ++i;
            continue;
        }
        const qsizetype e = LiteralEnd(text, i);
        if (gapStart >= 0) {
            const double adjust = LeadingNumber(Trimmed(QByteArrayView(text).sliced(gapStart, i - gapStart)));
            if (adjust / 1000.0 < -0.3)
                out += u' ';
        }
        const qsizetype insideEnd = (e <= text.size() && e > i && text[e - 1] == ')') ? e - 1 : e;
        QByteArray bytes =
            UnescapeShown(QByteArrayView(text).sliced(i + 1, qMax<qsizetype>(0, insideEnd - i - 1)), font);
        if (bytes.startsWith("\xFE\xFF"))
            bytes = EncodeAnsi(Utf16BEToString(bytes.mid(2)));
        // NUL characters (the high bytes of two-byte codes read one by one, mostly) are left
        // out: the scan would take one as the end of the document's text.
        out += ConvertShown(bytes, font, AddSpace).remove(QChar(u'\0'));
        gapStart = e;
        i = e;
    }
    return out;
}

void TSMPDFPages::ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox)
{
    TSMPDFPage *page = AddPage();
    {
        QByteArray box = strMediaBox;
        const qsizetype open = box.indexOf('['), close = box.indexOf(']');
        if (open >= 0)
            box = box.mid(open + 1, close > open ? close - open - 1 : -1);
        const QList<QByteArray> parts = Trimmed(box).simplified().split(' ');
        int *fields[] = {&page->Left, &page->Top, &page->Width, &page->Height};
        for (int k = 0; k < 4 && k < parts.size(); ++k)
            if (auto v = ToInteger(parts[k]); v && *v >= INT_MIN && *v <= INT_MAX)
                *fields[k] = int(*v);
    }
    const double height = page->Height;

    const QByteArrayView s(strContent);
    TSMWTagValues lines;
    TChargedMemory linesMemory; // the lines of the item in progress, charged while held
    QByteArray pending;
    QByteArray currentFont;
    bool firstInBlock = true;
    const TSMPDFItemText *previous = nullptr;
    // The vertical scale of the text matrix and of the transformation (one per saved state).
    double tmScale = 1;
    double leading = 0;
    std::vector<double> ctmScale{1};
    auto verticalScale = [](const QByteArray &line, int fromEnd) {
        const QList<QByteArray> n = line.simplified().split(' ');
        if (n.size() < fromEnd + 1)
            return 1.0;
        const double d = std::fabs(LeadingNumber(n[n.size() - 1 - fromEnd]));
        return d > 0 && d < 1e6 ? d : 1.0;
    };

    auto emitItem = [&] {
        lines.RemoveEmptyStrings();
        const QByteArray tags = lines.GetAllTextTags();
        if (tags.isEmpty()) {
            lines.Lines.clear();
            linesMemory.Release();
            return;
        }
        auto *item = static_cast<TSMPDFItemText *>(page->Items.AddItem(itText));
        item->IsContinueBlock = !firstInBlock;
        firstInBlock = false;
        const QByteArray tf = lines.GetValue("Tf", true);
        if (tf.startsWith('/')) {
            const qsizetype sp = tf.indexOf(' ');
            item->FontName = sp < 0 ? tf : tf.left(sp);
            const auto size = sp < 0 ? std::nullopt : ToInteger(tf.mid(sp + 1));
            item->FontSize = size && *size > INT_MIN && *size < INT_MAX ? int(*size) : 8;
            if (item->FontSize == 8 && lines.GetValue("TL", true).size() > 0) {
                const auto tl = ToInteger(lines.GetValue("TL", true));
                item->FontSize = int(tl && *tl > -1000000 && *tl < 1000000 ? *tl : 10) - 2;
            }
            currentFont = item->FontName;
        } else if (item->IsContinueBlock && previous) {
            item->FontName = previous->FontName;
            item->FontSize = previous->FontSize;
        }
        if (item->FontName.isEmpty())
            item->FontName = currentFont;

        const QByteArray td = lines.GetValue("Td", false);
        const QByteArray tm = td.isEmpty() ? lines.GetValue("Tm", false) : QByteArray();
        if (!td.isEmpty()) {
            const QList<QByteArray> n = td.simplified().split(' ');
            bool okX = false, okY = false;
            const double x = n.size() >= 2 ? LeadingNumber(n[n.size() - 2], &okX) : 0;
            double y = n.size() >= 2 ? LeadingNumber(n[n.size() - 1], &okY) : 0;
            if (!item->IsContinueBlock || !previous) {
                if (!okY)
                    y = height;
                item->Left = x;
                item->Top = height - y;
            } else {
                // A move within a block is in text space: scaled by the text matrix and the
                // current transformation, as the page shows it.
                const double scale = tmScale * ctmScale.back();
                item->Left = previous->Left + x * scale;
                item->Top = previous->Top + y * scale;
            }
        } else if (tm.isEmpty() && previous && LineMoves(lines)) {
            // T*, ' and " move to the next line by the leading (at least a small step, so
            // that two lines never run together).
            const double scale = tmScale * ctmScale.back();
            item->Left = previous->Left;
            item->Top = previous->Top - qMax(leading, 6.0) * scale;
        } else if (!tm.isEmpty()) {
            const QList<QByteArray> n = tm.simplified().split(' ');
            if (n.size() >= 6) {
                item->Left = LeadingNumber(n[n.size() - 2]);
                item->Top = height - LeadingNumber(n[n.size() - 1]);
            }
        }
        QByteArray spacing = lines.GetValue("Tc", true);
        if (spacing.isEmpty())
            spacing = lines.GetValue("Tw", false);
        const bool addSpace = LeadingNumber(spacing.simplified().split(' ').last()) > 1;
        item->Text = DecodeItemText(tags, m_fonts.FindFontByName(item->FontName), addSpace);
        TScanBudgetScope::ChargeMemory(2 * qint64(item->Text.size()));
        previous = item;
        lines.Lines.clear();
        linesMemory.Release();
    };

    const auto &operators = ContentOperators();
    qsizetype i = 0;
    while (i < s.size()) {
        TScanBudgetScope::Poll(); // a cancel or the file's time limit ends a stream of any size
        const qsizetype blanksFrom = i;
        while (i < s.size() && IsWhite(s[i]))
            ++i;
        if (i >= s.size())
            break;
        QByteArray token;
        const char c = s[i];
        if (c == '%') {
            while (i < s.size() && s[i] != '\n' && s[i] != '\r')
                ++i;
            continue;
        }
        if (c == '(') {
            const qsizetype e = LiteralEnd(s, i);
            token = s.sliced(i, e - i).toByteArray();
            i = e;
        } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
            token = DictionaryAt(s, i);
            i += token.size();
        } else if (c == '<') {
            qsizetype e = s.indexOf('>', i + 1);
            if (e < 0)
                e = s.size();
            AppendHexAsLiteral(token, s.sliced(i + 1, e - i - 1));
            i = qMin(e + 1, s.size());
        } else if (c == '[') {
            i = ScanArray(s, i, token);
        } else if (c == '/') {
            qsizetype e = i + 1;
            while (e < s.size() && !IsWhite(s[e]) && !IsDelimiter(s[e]))
                ++e;
            token = s.sliced(i, e - i).toByteArray();
            i = e;
        } else if (IsDelimiter(c)) {
            token = QByteArray(1, c);
            ++i;
        } else {
            qsizetype e = i;
            while (e < s.size() && !IsWhite(s[e]) && !IsDelimiter(s[e]))
                ++e;
            token = s.sliced(i, e - i).toByteArray();
            i = e;
        }
        if (token == "endstream")
            break;
        if (token == "BT" || token == "BX") {
            firstInBlock = true;
            tmScale = 1;
            pending.clear();
            continue;
        }
        if (token == "ET" || token == "EX") {
            emitItem();
            continue;
        }
        // The token's raw text with the blanks before it (hexadecimal strings already literal).
        {
            qsizetype b = blanksFrom;
            while (b < s.size() && IsWhite(s[b]))
                ++b;
            pending += s.sliced(blanksFrom, b - blanksFrom);
            pending += token;
        }
        if (!operators.contains(token))
            continue;
        linesMemory.Charge(pending.size() + kStringOverheadBytes);
        lines.Lines.append(pending);
        if (token == "Tm")
            tmScale = verticalScale(pending, 3);
        else if (token == "TL")
            leading = std::fabs(LeadingNumber(Trimmed(QByteArrayView(pending).chopped(2))));
        else if (token == "TD") {
            const QList<QByteArray> n = pending.simplified().split(' ');
            if (n.size() >= 3)
                leading = std::fabs(LeadingNumber(n[n.size() - 2]));
        } else if (token == "cm" && ctmScale.size() < 1000)
            ctmScale.back() *= verticalScale(pending, 3);
        else if (token == "q" && ctmScale.size() < 1000)
            ctmScale.push_back(ctmScale.back());
        else if (token == "Q" && ctmScale.size() > 1)
            ctmScale.pop_back();
        pending.clear();
        if (token == "ID") {
            // Inline image data runs to "EI" after a blank; none of it is text.
            qsizetype e = i;
            while (true) {
                e = s.indexOf("EI", e);
                if (e < 0 || (IsWhite(s[e - 1]) && (e + 2 >= s.size() || IsWhite(s[e + 2]))))
                    break;
                e += 2;
            }
            i = e < 0 ? s.size() : e;
            continue;
        }
        // Each text-showing operator ends an item, the line-moving ones (' and ") too.
        if (token == "Tj" || token == "TJ" || token == "'" || token == "\"")
            emitItem();
    }
}

} // namespace qv
