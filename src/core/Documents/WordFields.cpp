/*
 * Converts the text of a binary Word document to plain text, RTF or HTML by replacing its control
 * characters. Convert drives the work: it copies runs of ordinary characters in bulk and sends
 * marks through a switch, whose results go through Emit to the output or, while a field is open,
 * to the field's buffer. EndField reduces that buffer to the displayed result; GiveUpField puts it
 * out as text when the field grows too long or has no end. The output and field members are
 * working state that Convert resets at its start.
 */
#include "core/Documents/WordFields.h"

#include <iterator>

namespace qv {

namespace {

constexpr char16_t kFieldBegin = 19;
constexpr char16_t kFieldSeparator = 20;
constexpr char16_t kFieldEnd = 21;
constexpr char16_t kCellMark = 7;

// A code word and the kind it is reported as. Entries match as prefixes, so a longer word must
// stand before its own beginning: after PAGE, PAGEREF would be reported as PAGE.
struct TFieldKind {
    const char16_t *text;
    TSMWordSysChar kind;
};

// Looked up in this order: the first entry that the field's code word begins with wins.
// The two switch entries hold two backslashes, as they always have.
constexpr TFieldKind kFieldKinds[] = {
    {u"TIME", scTime},
    {u"\\\\@", scDateTimePicture},
    {u"HYPERLINK", scHyperlink},
    {u"TOC", scTOC},
    {u"\\\\o", scTOC_From_Range},
    {u"PAGEREF", scPage},
    {u"PAGE", scPage},
    {u"NUMPAGES", scNumPages},
    {u"EMBED", scEmbed},
    {u"EDITTIME", scEditTime},
    {u"SPEICHERDAT", scSpeicherdat},
    {u"DATEINAME", scDateIName},
    {u"ADVANCE", scFieldAttributes},
    {u"SEQ TEXT_BOX", scTextField},
    {u"*", scUnknown},
    {u"INCLUDEPICTURE", scIncludePicture},
};

// Characters that pass as they are.
bool IsOrdinary(char16_t c)
{
    // The characters left out need a case in Convert's switch: 0 to 3, 5 to 9, 11 to 13, the field
    // marks 19 to 21, and 31.
    return c >= 32 || c == 4 || c == 10 || (c >= 14 && c <= 18) || (c >= 22 && c <= 30);
}

} // namespace

TWordSpecialCharacters::TWordSpecialCharacters(TMSTextFormating formating, TReport report)
    : m_formating(formating), m_report(std::move(report))
{
}

void TWordSpecialCharacters::Report(TSMWordSysChar kind, const QString &value, QString &result)
{
    if (m_report)
        m_report(kind, value, result);
}

void TWordSpecialCharacters::Emit(const QString &produced)
{
    if (produced.isEmpty() && !m_inField)
        return;
    if (m_inField) {
        m_fieldText += produced;
        // Counts pieces, not characters: a break of several characters adds 1, and so does an
        // empty text.
        ++m_fieldCount;
    } else {
        m_out += produced;
    }
}

void TWordSpecialCharacters::EmitChar(QChar c)
{
    if (m_inField) {
        m_fieldText += c;
        ++m_fieldCount;
    } else {
        m_out += c;
    }
}

void TWordSpecialCharacters::StartField()
{
    m_inField = true;
    m_fieldText.clear();
    m_fieldCount = 0;
}

void TWordSpecialCharacters::GiveUpField()
{
    m_inField = false;
    m_out += QChar(0x2013);
    // Leaves out the begin mark, whose place the dash has taken: the mark and "PAGE" come out as a
    // dash and "PAGE".
    m_out += QStringView(m_fieldText).mid(1);
    m_fieldText.clear();
    m_fieldCount = 0;
}

QString TWordSpecialCharacters::EndField()
{
    QString produced;
    // Reported even when no field is open, so a stray end mark yields just what the listener puts
    // into produced, which starts empty.
    Report(scFieldEnd, QString(QChar(kFieldEnd)), produced);
    if (!m_inField)
        return produced;
    QString field = m_fieldText;
    m_inField = false;
    m_fieldText.clear();
    m_fieldCount = 0;

    if (field.startsWith(QChar(kFieldBegin)))
        field.remove(0, 1);
    if (field.startsWith(QLatin1Char(' ')))
        field.remove(0, 1);

    // b: the 1-based position of the separator, or of the character before the first
    // space-backslash pair when there is no separator; 0 when there is neither.
    qsizetype b = field.indexOf(QChar(kFieldSeparator)) + 1;
    if (b == 0) {
        const qsizetype pair = field.indexOf(QLatin1String(" \\"));
        b = pair < 0 ? 0 : pair;
    }
    if (b <= 0)
        return produced;

    // For "PAGE ", a separator and "7" the separator is at index 5, so b is 6: the first five
    // characters trim to "PAGE", and mid(6) further down gives "7".
    QString code = field.left(b - 1).trimmed();
    TSMWordSysChar kind = scUnknown;
    for (const TFieldKind &entry : kFieldKinds) {
        // The entries are upper-case ASCII: comparing without case is comparing upper-cased.
        const QStringView text(entry.text);
        if (code.size() >= text.size() && QStringView(code).left(text.size()).compare(text, Qt::CaseInsensitive) == 0) {
            kind = entry.kind;
            if (kind != scUnknown)
                code = text.toString(); // reported by the word it was known by
            break;
        }
    }
    // Serves an EMBED field without a separator: in "EMBED \s" the pair is at index 5, so code is
    // cut to "EMBE" and misses the table. A table match on EMBED leaves produced as the report of
    // the end mark left it.
    if (kind == scUnknown && field.startsWith(QLatin1String("EMBED"))) {
        produced = QStringLiteral("<embdeded:") + field.mid(5, qMax<qsizetype>(0, field.size() - 6)) +
                   QStringLiteral(">");
        kind = scEmbed;
        code = QStringLiteral("EMBED");
    }
    if (b < field.size() && field[b] == QChar(kFieldSeparator))
        ++b;
    if (kind != scEmbed)
        produced = field.mid(b);
    Report(kind, code, produced);
    return produced;
}

QString TWordSpecialCharacters::Convert(QStringView text)
{
    m_out.clear();
    // Paragraph marks become two characters: room for one in eight, more is rare.
    m_out.reserve(text.size() + text.size() / 8 + 64);
    m_inField = false;
    m_fieldText.clear();
    m_fieldCount = 0;

    const qsizetype n = text.size();
    bool lineFeedNext = false; // the cell mark before ended a row: this one is a line feed
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = text[i].unicode();
        // Two cell marks in a row make one row end: the first writes the break and the second
        // becomes a line feed, so 7 7 gives "\r" and then "\n" in plain text. A third 7 is judged
        // afresh.
        if (lineFeedNext) {
            c = 10;
            lineFeedNext = false;
        }
        // Runs of ordinary characters outside fields go over at once.
        if (!m_inField && IsOrdinary(c)) {
            qsizetype j = i + 1;
            while (j < n && IsOrdinary(text[j].unicode()))
                ++j;
            // This must be c and not text[i], because a cell mark just turned into a line feed can
            // start the run.
            m_out += QChar(c);
            m_out += text.sliced(i + 1, j - i - 1);
            i = j - 1;
            continue;
        }
        // Fields are not kept nested: a begin mark inside a field closes the outer one with what
        // it has collected, and the switch below then opens the new one.
        if (m_inField && c == kFieldBegin) {
            const QString result = EndField();
            m_out += result;
        }
        // Tested before c is handled, so c itself is already treated as standing outside a field.
        if (m_inField && m_fieldCount > kMaxFieldCharacters)
            GiveUpField();

        if (IsOrdinary(c)) {
            EmitChar(QChar(c));
            continue;
        }
        // Built only for a listener: paragraph marks are frequent.
        const QString value = m_report ? QString(QChar(c)) : QString();
        QString produced;
        switch (c) {
        case 0:
            continue;
        case 1: case 2: case 3: case 5: case 6: case 8: case 12: case 31:
            Report(scUnknown, value, produced);
            Emit(produced);
            break;
        case kCellMark: {
            const bool rowEnd = i + 1 < n && text[i + 1].unicode() == kCellMark;
            if (rowEnd) {
                produced = m_formating == tfPlainText ? QStringLiteral("\r")
                           : m_formating == tfRTF     ? QStringLiteral("\r\n\\par ")
                                                      : QStringLiteral("<br>\r\n");
                lineFeedNext = true;
                Report(scRowEnd, value, produced);
            } else {
                produced = QStringLiteral(" ");
                Report(scColumnEnd, value, produced);
            }
            Emit(produced);
            break;
        }
        case 9:
            produced = QStringLiteral("\t");
            Report(scUnknown, value, produced);
            Emit(produced);
            break;
        case 11:
            produced = m_formating == tfPlainText ? QStringLiteral("\r\n")
                       : m_formating == tfRTF     ? QStringLiteral("\r\n\\par ")
                                                  : QStringLiteral("<br>\r\n");
            Report(scUnknown, value, produced);
            Emit(produced);
            break;
        case 13:
            produced = m_formating == tfPlainText ? QStringLiteral("\r\n")
                       : m_formating == tfRTF     ? QStringLiteral("\r\n\\par ")
                                                  : QStringLiteral("<p></p>\r\n");
            Report(scParagraphEnd, value, produced);
            Emit(produced);
            break;
        case kFieldBegin:
            produced = QString(QChar(c));
            Report(scFieldBegin, value, produced);
            // Must come before Emit: it empties the buffer and opens the field, so that the begin
            // mark becomes the buffer's first character.
            StartField();
            Emit(produced);
            break;
        case kFieldSeparator:
            produced = QString(QChar(c));
            Report(scFieldMiddle, value, produced);
            Emit(produced);
            break;
        case kFieldEnd:
            m_out += EndField();
            break;
        default:
            EmitChar(QChar(c));
            break;
        }
    }
    if (m_inField)
        GiveUpField();
    QString out;
    out.swap(m_out);
    return out;
}

} // namespace qv
