/*
 * Reads Office Open XML workbooks out of their ZIP package. Construction indexes the members,
 * finds the workbook part and fills the sheet list, number formats and shared strings; the last
 * two live in the m_shared object that cells refer to by index. Cells, comments, drawing text and
 * document properties are read on request, through the relationships that tie one part to another.
 * Small structural parts go through ParsePart, which rejects malformed XML. Potentially large or
 * text-bearing parts go through ScanPart, whose handlers keep their own state and cope with
 * missing end tags.
 */
#include "core/Spreadsheet/XlsxReader.h"

#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/CellValues.h"
#include "core/Spreadsheet/HeaderFooterText.h"
#include "core/Spreadsheet/XmlScanner.h"
#include "core/Spreadsheet/ZipPartStream.h"

#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

namespace qv {

namespace {

// Parts beyond these counts are not read.
constexpr int kMaxSheets = 65536;
// ReadStyles applies this limit twice, to the custom format table and to the cellXfs list, each
// counted on its own: 1 << 20 is 1,048,576 entries.
constexpr size_t kMaxCellFormats = 1 << 20;
// A page header or footer is at most 255 characters in a spreadsheet program; one longer than
// this is read no further.
constexpr qsizetype kMaxHeaderFooterChars = 1 << 16;

bool EndsWith(QStringView s, const char *tail)
{
    // The match is case-sensitive. Relationship types are recognised by their last path segment,
    // so different URI prefixes before it are accepted, while the leading slash in the tail keeps
    // a longer segment that merely ends the same way from matching.
    return s.endsWith(QLatin1String(tail));
}

// The value of an attribute by its local name, whatever its prefix.
QStringView Attribute(const QXmlStreamAttributes &attrs, const char *localName)
{
    // The result is a view of text held by the attribute list, so a caller must use or copy it
    // while that list is alive.
    for (const QXmlStreamAttribute &a : attrs) {
        if (a.name() == QLatin1String(localName))
            return a.value();
    }
    // An absent attribute reads as empty. A relationship without TargetMode therefore does not
    // compare equal to "External" and counts as internal.
    return {};
}

// The relationship id of a sheet: an attribute "id" in a namespace (r:id).
QStringView RelationshipId(const QXmlStreamAttributes &attrs)
{
    for (const QXmlStreamAttribute &a : attrs) {
        // An unprefixed attribute has no namespace, so a plain "id" is passed over and r:id is
        // found whatever prefix the writer chose.
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value();
    }
    return {};
}

bool IsTrue(QStringView v)
{
    // Anything else, including an empty value, is false. No blanks are removed here; the cell
    // reader trims its value before asking.
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

char16_t CharAt(QByteArrayView v, qsizetype i)
{
    // Without the uchar step a byte from 0x80 up would be sign-extended where char is signed: 0xE9
    // would become 0xFFE9 instead of 0x00E9.
    return uchar(v[i]);
}

// "AB12" → column 27, row 11 (0-based). False when it is no cell reference in the sheet's grid.
bool ParseCellRef(QByteArrayView ref, uint32_t &row, uint32_t &column)
{
    // The outputs are written only after the whole reference has passed, so a caller's values
    // survive a failure.
    qsizetype i = 0;
    uint32_t col = 0;
    // Four letters reach at most 475,254 (ZZZZ), far from overflowing. A fifth letter is left for
    // the digit loop, which rejects it.
    while (i < ref.size() && i < 4) {
        const char16_t c = CharAt(ref, i);
        const char16_t u = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        if (u < u'A' || u > u'Z')
            break;
        // Letters count from 1, with no zero digit: for "AB", A gives 1, then 1 * 26 + 2 = 28, and
        // taking off 1 at the end yields column 27.
        col = col * 26 + (u - u'A' + 1);
        ++i;
    }
    // The zero test has to come before the subtraction, since col is unsigned and 0 - 1 would
    // wrap.
    if (i == 0 || col == 0 || col - 1 > kMaxSheetColumn)
        return false;
    uint32_t r = 0;
    const qsizetype digitsStart = i;
    // Eight digits stay within 32 bits (99,999,999). A ninth is left unread, and the size
    // comparison below then refuses the reference.
    while (i < ref.size() && i - digitsStart < 8) {
        const char16_t c = CharAt(ref, i);
        if (c < u'0' || c > u'9')
            return false;
        r = r * 10 + (c - u'0');
        ++i;
    }
    if (i == digitsStart || i != ref.size() || r == 0 || r - 1 > kMaxSheetRow)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

template <typename View> bool ParseIndex(View v, uint32_t &out)
{
    // Works on byte views (scanner attributes) and string views (collected cell values) alike.
    // Empty text, a sign of minus, trailing characters or a value above 4,294,967,295 return false
    // and leave the output as it was.
    bool ok = false;
    const qulonglong n = v.trimmed().toULongLong(&ok);
    if (!ok || n > 0xFFFFFFFFull)
        return false;
    out = uint32_t(n);
    return true;
}

// The story of a sheet's header and footer elements; -1 for any other element.
int HeaderFooterStory(QByteArrayView name)
{
    // The odd, even and first-page variants share one story, so their texts end up together under
    // headers or footers.
    if (name == "oddHeader" || name == "evenHeader" || name == "firstHeader")
        return int(TSheetStory::Headers);
    if (name == "oddFooter" || name == "evenFooter" || name == "firstFooter")
        return int(TSheetStory::Footers);
    return -1;
}

} // namespace

QString DecodeXmlEscapes(const QString &text)
{
    // Text without an escape is returned as it is, sharing its data instead of being rebuilt.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // An escape is seven characters, an underscore, x, four hex digits and an underscore, so i
        // + 6 must still lie inside the text. "_x000D_" becomes a carriage return.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(text).sliced(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                // Decoded output is never looked at again, which lets an underscore itself be
                // escaped: "_x005F_x000D_" yields "_" and then the plain characters "x000D_", that
                // is the literal text "_x000D_".
                i += 7;
                continue;
            }
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

QString TXlsxWorkbook::ResolveTarget(const QString &sourcePart, const QString &target)
{
    // A relative target starts at the folder of the part that names it: "../comments1.xml" seen
    // from "xl/worksheets/sheet1.xml" becomes "xl/comments1.xml". A leading slash means the
    // package root. The result carries no leading slash, so that it can be compared with member
    // names.
    const QString t = QUrl::fromPercentEncoding(target.trimmed().toUtf8());
    QString path;
    if (t.startsWith(QLatin1Char('/'))) {
        path = t;
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        path = (slash >= 0 ? sourcePart.left(slash + 1) : QString()) + t;
    }
    QStringList parts;
    for (const QString &seg : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            // A ".." above the package root is dropped and the path goes on from the root.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << seg;
    }
    return parts.join(QLatin1Char('/'));
}

TXlsxWorkbook::TXlsxWorkbook(const QByteArray &file) : m_shared(std::make_shared<TWorkbookShared>())
{
    m_zip.LoadFromBuffer(file);
    for (int i = 0; i < m_zip.Count(); ++i) {
        QString name = m_zip.File(i).Name();
        // Some packages store backslashes. With these replaced and the key in lower case,
        // MemberIndex finds a part whatever its case, as it lowers its argument in the same way.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Of members with the same name the first counts, as in the ZIP container's look-up.
        const QString key = name.toLower();
        if (!m_members.contains(key))
            m_members.insert(key, i);
    }
    const QString workbook = FindWorkbookPart();
    // FindWorkbookPart may fall back to a conventional name without checking that it exists, so
    // the member is looked up here before anything is read.
    if (workbook.isEmpty() || MemberIndex(workbook) < 0)
        throw EWorkbookError(QStringLiteral("No workbook part in the package"));
    ReadWorkbook(workbook);
}

int TXlsxWorkbook::MemberIndex(const QString &part) const
{
    return m_members.value(part.toLower(), -1);
}

template <typename Handler> bool TXlsxWorkbook::ParsePart(const QString &part, Handler &&handler) const
{
    // A missing part returns false without an error, because styles, relationships and similar
    // parts are optional to the callers. The handler must pull the tokens itself.
    const int index = MemberIndex(part);
    if (index < 0)
        return false;
    TZipPartStream stream(m_zip.File(index));
    QXmlStreamReader xml(&stream);
    handler(xml);
    // This comes before the XML check: data that stopped because the stream failed would otherwise
    // be reported as malformed XML, hiding the real cause.
    stream.RethrowFailure();
    // Only what the handler has consumed is judged. FindWorkbookPart stops at its first match, so
    // an error later in that part goes unnoticed.
    if (xml.hasError())
        throw EWorkbookError(QStringLiteral("Part \"%1\" is not well-formed XML (line %2: %3)")
                                 .arg(part)
                                 .arg(xml.lineNumber())
                                 .arg(xml.errorString()));
    return true;
}

template <typename Handler> bool TXlsxWorkbook::ScanPart(const QString &part, Handler &&handler) const
{
    // Unlike ParsePart, there is no verdict on well-formedness afterwards. A handler sees whatever
    // tokens there are and has to settle unfinished items on its own, as ReadSheet does with an
    // open cell.
    const int index = MemberIndex(part);
    if (index < 0)
        return false;
    TZipPartStream stream(m_zip.File(index));
    TXmlScanner scanner(stream);
    handler(scanner);
    stream.RethrowFailure();
    return true;
}

QHash<QString, TXlsxWorkbook::TRelationship> TXlsxWorkbook::ReadRelationships(const QString &part) const
{
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". An empty part
    // name gives slash = -1, two empty halves and so "_rels/.rels", the relationships of the
    // package itself.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString relsPart =
        part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
    QHash<QString, TRelationship> rels;
    ParsePart(relsPart, [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes attrs = xml.attributes();
            // External targets are addresses outside the package; resolving one as a part name
            // would make no sense.
            if (Attribute(attrs, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                continue;
            const QString id = Attribute(attrs, "Id").toString();
            // The first relationship with an id wins. The limit of twice kMaxSheets, 131,072,
            // leaves room for parts other than sheets.
            if (id.isEmpty() || rels.contains(id) || rels.size() >= kMaxSheets * 2)
                continue;
            // Targets are relative to the part that owns the relationships, not to the .rels file,
            // so part is passed as the source.
            rels.insert(id, {Attribute(attrs, "Type").toString(),
                             ResolveTarget(part, Attribute(attrs, "Target").toString())});
        }
    });
    return rels;
}

QString TXlsxWorkbook::FindWorkbookPart() const
{
    // Three sources are tried in turn: the declared content type, the package relationship, then
    // the usual name. A declared part that is not in the package does not count, and the search
    // moves on.
    QString found;
    ParsePart(QStringLiteral("[Content_Types].xml"), [&](QXmlStreamReader &xml) {
        while (!xml.atEnd() && found.isEmpty()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Override"))
                continue;
            const QXmlStreamAttributes attrs = xml.attributes();
            const QStringView type = Attribute(attrs, "ContentType");
            // The main part of a workbook, a workbook with macros or a template.
            if ((type.contains(QLatin1String("spreadsheetml")) || type.contains(QLatin1String("ms-excel"))) &&
                EndsWith(type, ".main+xml"))
                found = ResolveTarget(QString(), Attribute(attrs, "PartName").toString());
        }
    });
    if (!found.isEmpty() && MemberIndex(found) >= 0)
        return found;
    // The package relationship to the office document.
    const QHash<QString, TRelationship> rels = ReadRelationships(QString());
    for (const TRelationship &r : rels) {
        if (EndsWith(r.type, "/officeDocument") && MemberIndex(r.target) >= 0)
            return r.target;
    }
    return QStringLiteral("xl/workbook.xml");
}

void TXlsxWorkbook::ReadWorkbook(const QString &part)
{
    struct TSheetRef {
        QString name, id;
    };
    // Sheets are collected first and resolved later, because their targets are in a separate
    // relationships part. The vector keeps the order of the workbook, which the hash of
    // relationships would lose.
    std::vector<TSheetRef> refs;
    ParsePart(part, [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("workbookPr")) {
                // This is known before any sheet is read; ReadSheet needs it to turn ISO dates
                // into serial numbers of the right date system.
                m_shared->Date1904 = IsTrue(Attribute(xml.attributes(), "date1904"));
            } else if (name == QLatin1String("sheet") && refs.size() < size_t(kMaxSheets)) {
                const QXmlStreamAttributes attrs = xml.attributes();
                refs.push_back({Attribute(attrs, "name").toString(), RelationshipId(attrs).toString()});
            }
        }
    });

    const QHash<QString, TRelationship> rels = ReadRelationships(part);
    QString styles, strings;
    for (const TRelationship &r : rels) {
        if (EndsWith(r.type, "/styles") && styles.isEmpty())
            styles = r.target;
        else if (EndsWith(r.type, "/sharedStrings") && strings.isEmpty())
            strings = r.target;
    }
    QSet<QString> seenParts;
    for (const TSheetRef &ref : refs) {
        const auto it = rels.constFind(ref.id);
        // Chart sheets, dialog sheets and macro sheets are not worksheets.
        if (it == rels.cend() || !EndsWith(it->type, "/worksheet"))
            continue;
        // A part is one sheet: a package whose sheets all lead to one part would read it again
        // for each.
        if (seenParts.contains(it->target.toLower()))
            continue;
        // Lower case here matches the member look-up, so two spellings of one part name count as
        // the same sheet.
        seenParts.insert(it->target.toLower());
        // Skipped entries leave no gap: a sheet index means the position in m_sheets, which can be
        // lower than the position in the workbook's own list.
        m_sheets.push_back({ref.name, it->target});
    }
    if (!styles.isEmpty())
        ReadStyles(styles);
    if (!strings.isEmpty())
        ReadSharedStrings(strings);
}

void TXlsxWorkbook::ReadStyles(const QString &part)
{
    // Formats and cell records are gathered in one pass and joined only afterwards, so their order
    // in the part does not matter.
    QHash<uint32_t, QString> custom;
    std::vector<uint32_t> xfs;
    ParsePart(part, [&](QXmlStreamReader &xml) {
        // "xf" elements also occur in cellStyleXfs. A cell's style number counts only those in
        // cellXfs, so taking the others in would shift every index.
        int inCellXfs = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = 0;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("cellXfs")) {
                inCellXfs = 1;
            } else if (name == QLatin1String("numFmt")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                uint32_t id = 0;
                // Here a repeated id replaces the earlier format, unlike the relationships and
                // package members, where the first one stays.
                if (ParseIndex(Attribute(attrs, "numFmtId"), id) && custom.size() < int(kMaxCellFormats))
                    custom.insert(id, DecodeXmlEscapes(Attribute(attrs, "formatCode").toString()));
            } else if (name == QLatin1String("xf") && inCellXfs && xfs.size() < kMaxCellFormats) {
                uint32_t id = 0;
                // A record without a readable format id is still stored, as format 0. Leaving it
                // out would give all later cells the format of their neighbour.
                if (!ParseIndex(Attribute(xml.attributes(), "numFmtId"), id))
                    id = 0;
                xfs.push_back(id);
            }
        }
    });
    // The table is charged to the scan budget before it is allocated.
    TScanBudgetScope::ChargeBytes(qint64(xfs.size() * sizeof(QString)));
    m_shared->CellFormats.reserve(xfs.size());
    for (uint32_t id : xfs) {
        // A custom format takes precedence over the built-in one with the same id. An id known to
        // neither gets built-in format 0, so each record ends up with an entry.
        QString format = custom.value(id);
        if (format.isEmpty())
            format = BuiltInNumberFormat(id);
        if (format.isEmpty())
            format = BuiltInNumberFormat(0);
        m_shared->CellFormats.push_back(format);
    }
}

void TXlsxWorkbook::ReadSharedStrings(const QString &part)
{
    std::vector<QString> &strings = m_shared->Strings;
    // Cells name a string by its position, so the vector must follow the items of the part one for
    // one.
    ScanPart(part, [&](TXmlScanner &xml) {
        QString current;
        bool inItem = false, inText = false;
        int phonetic = 0;
        for (auto token = xml.Next(); token != TXmlScanner::tkEnd; token = xml.Next()) {
            if (token == TXmlScanner::tkText) {
                if (inText)
                    xml.AppendText(current);
            } else if (token == TXmlScanner::tkStartElement) {
                const QByteArrayView name = xml.Name();
                if (name == "si") {
                    inItem = true;
                    // An item can hold several runs, whose texts are joined: runs "ab" and "cd"
                    // give the single string "abcd". The buffer is therefore emptied per item, not
                    // per "t".
                    current.truncate(0);
                } else if (name == "rPh") {
                    ++phonetic;
                } else if (name == "t") {
                    // Text inside "rPh" is a reading aid printed above the characters, not part of
                    // the cell's content.
                    inText = inItem && phonetic == 0;
                }
            } else {
                const QByteArrayView name = xml.Name();
                if (name == "t") {
                    inText = false;
                } else if (name == "rPh") {
                    // The floor of zero keeps a stray end tag from making the count negative,
                    // which would suppress the text that follows.
                    phonetic = qMax(0, phonetic - 1);
                } else if (name == "si" && inItem) {
                    inItem = inText = false;
                    // Starting afresh here keeps an unclosed "rPh" from silencing the items after
                    // this one.
                    phonetic = 0;
                    // The table's real memory: the slot, and the string's own allocation.
                    TScanBudgetScope::ChargeMemory(qint64(current.size()) * 2 + qint64(sizeof(QString)) +
                                                   (current.isEmpty() ? 0 : kStringOverheadBytes));
                    // Empty strings are stored too, as leaving one out would move all later
                    // indexes down by one.
                    strings.push_back(DecodeXmlEscapes(current));
                }
            }
        }
    });
}

QStringList TXlsxWorkbook::SheetNames() const
{
    QStringList names;
    // The position in this list is the index that ReadSheet takes.
    for (const TSheetEntry &s : m_sheets)
        names << s.name;
    return names;
}

void TXlsxWorkbook::ReadSheet(int index, TWorksheet &sheet) const
{
    // An index out of range leaves the sheet as it was, without an error.
    if (index < 0 || size_t(index) >= m_sheets.size())
        return;
    enum TValueType { vtNumber, vtShared, vtString, vtInline, vtBoolean, vtError, vtDate };
    const bool date1904 = m_shared->Date1904;
    const int member = MemberIndex(m_sheets[size_t(index)].part);
    // Used below only to bound the reservation; with no such member it is 0.
    const uint64_t partBytes = member < 0 ? 0 : m_zip.File(member).UncompressedSize();
    ScanPart(m_sheets[size_t(index)].part, [&](TXmlScanner &xml) {
        bool inData = false;
        // Positions are 0-based and -1 means "before the first", so that stepping on by one gives
        // 0. The signed 64-bit type leaves room for both that and long runs of unnumbered rows or
        // cells.
        int64_t row = -1;
        int64_t column = -1;
        // The cell being read.
        bool inCell = false, hasFormula = false, hasValue = false, inInline = false;
        bool inValue = false, inText = false;
        int phonetic = 0;
        TCell cell;
        TValueType type = vtNumber;
        QString value, inlineText;
        // The page header or footer being read (oddHeader, evenFooter, ...).
        int headerFooter = -1;
        QString headerFooterCodes;
        // A cell ends at its end tag, or where markup that is not well-formed leaves it open:
        // at the next cell, at the end of its row or of the sheet data.
        auto finishCell = [&] {
            // Several tags can end the same cell, for instance its own end tag and then the row's.
            // The flag makes sure that it is added once.
            if (!inCell)
                return;
            inCell = inValue = inText = false;
            switch (type) {
            case vtShared: {
                uint32_t sst = 0;
                if (!hasValue || !ParseIndex(QStringView(value), sst)) {
                    // A formula with no usable index stays a formula and gets an empty string.
                    // LocalText tells that Text is an index into the sheet's own strings and not
                    // into the shared table.
                    cell.Kind = hasFormula ? TCellKind::StringFormula : TCellKind::Blank;
                    if (hasFormula) {
                        cell.LocalText = true;
                        cell.Text = sheet.AddLocalString(QString());
                    }
                } else {
                    cell.Kind = hasFormula ? TCellKind::StringFormula : TCellKind::String;
                    cell.Text = sst;
                }
                break;
            }
            case vtString:
            case vtInline: {
                const bool inlineStr = type == vtInline;
                // Presence decides, not content: an inline cell with an empty "is" becomes an
                // empty string, while one with neither formula, "v" nor "is" is blank.
                if (!hasFormula && !hasValue && !(inlineStr && inInline)) {
                    cell.Kind = TCellKind::Blank;
                } else {
                    cell.Kind = hasFormula ? TCellKind::StringFormula : TCellKind::String;
                    cell.LocalText = true;
                    // The text of "is" is preferred for an inline cell; if there is none, the
                    // content of "v" is used.
                    cell.Text =
                        sheet.AddLocalString(DecodeXmlEscapes(inlineStr && inInline ? inlineText : value));
                }
                break;
            }
            case vtBoolean:
                // The same ranking applies to errors: a formula wins even without a stored result,
                // then a stored value, and a cell with neither is blank.
                cell.Kind = hasFormula ? TCellKind::BooleanFormula
                                       : (hasValue ? TCellKind::Boolean : TCellKind::Blank);
                cell.Number = IsTrue(QStringView(value).trimmed()) ? 1 : 0;
                break;
            case vtError:
                cell.Kind =
                    hasFormula ? TCellKind::ErrorFormula : (hasValue ? TCellKind::Error : TCellKind::Blank);
                cell.Number = ErrorCodeOf(QStringView(value).trimmed());
                break;
            case vtNumber:
            case vtDate: {
                double v = std::nan("");
                bool ok = false;
                if (hasValue) {
                    // An ISO date is converted to a serial number, so from here on it is handled
                    // like any other number. The plain conversion uses the C locale, with a
                    // decimal point whatever the user's settings.
                    if (type == vtDate)
                        ok = IsoToSerial(QStringView(value).trimmed(), date1904, v);
                    else
                        v = QStringView(value).trimmed().toDouble(&ok);
                }
                if (!ok)
                    v = std::nan("");
                if (hasFormula)
                    cell.Kind = TCellKind::NumberFormula;
                else
                    cell.Kind = ok ? TCellKind::Number : TCellKind::Blank;
                cell.Number = v;
                break;
            }
            }
            sheet.AddCell(cell);
        };
        for (auto token = xml.Next(); token != TXmlScanner::tkEnd; token = xml.Next()) {
            if (token == TXmlScanner::tkText) {
                // A cell's value is tested first, then inline text, then header or footer codes.
                // The length limit is checked before appending, so the last piece may carry the
                // codes past it.
                if (inValue)
                    xml.AppendText(value);
                else if (inText)
                    xml.AppendText(inlineText);
                else if (headerFooter >= 0 && headerFooterCodes.size() < kMaxHeaderFooterChars)
                    xml.AppendText(headerFooterCodes);
            } else if (token == TXmlScanner::tkStartElement) {
                const QByteArrayView name = xml.Name();
                // Outside the sheet data only the header and footer elements, the data's own start
                // and the dimension matter; everything else is skipped at the continue below.
                if (!inData) {
                    if (const int story = HeaderFooterStory(name); story >= 0) {
                        headerFooter = story;
                        headerFooterCodes.truncate(0);
                    } else if (name == "sheetData") {
                        inData = true;
                    } else if (name == "dimension") {
                        // The used area as the writer saw it ("A1:G60000"): room for its cells,
                        // no more than the part's bytes could hold at sixteen bytes a cell.
                        const QByteArrayView ref = xml.Attribute("ref");
                        // For "A1:G60000" the area is 60,000 * 7 = 420,000 cells. A part of
                        // 4,000,000 bytes limits that to 250,000. A range without a colon, out of
                        // the grid or back to front reserves nothing; the dimension is a hint and
                        // does not restrict which cells are read.
                        const qsizetype colon = ref.indexOf(':');
                        uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                        if (colon > 0 && ParseCellRef(ref.first(colon), r1, c1) &&
                            ParseCellRef(ref.sliced(colon + 1), r2, c2) && r2 >= r1 && c2 >= c1)
                            sheet.ReserveCells(size_t(
                                qMin<uint64_t>(uint64_t(r2 - r1 + 1) * (c2 - c1 + 1), partBytes / 16)));
                    }
                    continue;
                }
                if (name == "c") {
                    // If the previous cell was never closed, it has to be stored before its state
                    // is overwritten.
                    finishCell();
                    uint32_t r = 0, c = 0;
                    // A cell without a usable reference follows the one before it: after C5
                    // (column 2) it lands in column 3, D5. With no row seen yet, it is put in row
                    // 0.
                    if (ParseCellRef(xml.Attribute("r"), r, c)) {
                        row = r;
                        column = c;
                    } else {
                        row = qMax<int64_t>(row, 0);
                        ++column;
                    }
                    cell = TCell();
                    // Positions past the grid are held at one beyond the limit. A bare cast to 16
                    // bits would wrap instead, turning column 65,536 into column 0.
                    cell.Row = uint32_t(qMin<int64_t>(row, int64_t(kMaxSheetRow) + 1));
                    cell.Column = uint16_t(qMin<int64_t>(column, int64_t(kMaxSheetColumn) + 1));
                    uint32_t style = 0;
                    // A missing or unreadable style means the first cell format.
                    cell.Format = ParseIndex(xml.Attribute("s"), style) ? style : 0;
                    const QByteArrayView t = xml.Attribute("t");
                    // A missing or unknown type is read as a number.
                    type = t == "s"           ? vtShared
                           : t == "str"       ? vtString
                           : t == "inlineStr" ? vtInline
                           : t == "b"         ? vtBoolean
                           : t == "e"         ? vtError
                           : t == "d"         ? vtDate
                                              : vtNumber;
                    inCell = true;
                    // A cell that was cut short can leave any of these set, so they are cleared at
                    // each start and not only at the end.
                    hasFormula = hasValue = inInline = inValue = inText = false;
                    phonetic = 0;
                    value.truncate(0);
                    inlineText.truncate(0);
                } else if (name == "row") {
                    finishCell();
                    uint32_t r = 0;
                    // Row numbers in the part start at 1, so r="7" gives row 6. A missing or zero
                    // number means the row after the previous one.
                    if (ParseIndex(xml.Attribute("r"), r) && r > 0)
                        row = int64_t(r) - 1;
                    else
                        ++row;
                    // The first cell without a reference in this row then moves on to column 0.
                    column = -1;
                } else if (!inCell) {
                    // Elements below matter only inside a cell; a value or text found between
                    // cells is ignored.
                    continue;
                } else if (name == "v") {
                    // Set by the start tag, so an empty "v" still counts as a value, which
                    // separates an empty string from a blank cell.
                    inValue = hasValue = true;
                } else if (name == "f") {
                    // Only that there is a formula counts: a shared formula's later cells
                    // carry an empty element.
                    hasFormula = true;
                } else if (name == "is") {
                    inInline = true;
                } else if (name == "rPh") {
                    ++phonetic;
                } else if (name == "t") {
                    inText = inInline && phonetic == 0;
                }
            } else {
                const QByteArrayView name = xml.Name();
                // The end tag of any header or footer element closes the one being read. Escapes
                // are undone before the formatting codes are interpreted, because they belong to
                // the XML layer.
                if (headerFooter >= 0 && HeaderFooterStory(name) >= 0) {
                    sheet.AddStoryText(TSheetStory(headerFooter),
                                       HeaderFooterVisibleText(DecodeXmlEscapes(headerFooterCodes)));
                    headerFooter = -1;
                } else if (name == "v") {
                    inValue = false;
                } else if (name == "t") {
                    inText = false;
                } else if (name == "rPh") {
                    phonetic = qMax(0, phonetic - 1);
                } else if (name == "c" || name == "row" || name == "sheetData") {
                    finishCell();
                    if (name == "sheetData")
                        inData = false;
                }
            }
        }
        // When the part breaks off inside a cell no end tag arrives, and this stores what was read
        // of it.
        finishCell();
    });
    ReadSheetStories(m_sheets[size_t(index)].part, sheet);
}

void TXlsxWorkbook::ReadSheetStories(const QString &part, TWorksheet &sheet) const
{
    // The sheet's comments (legacy notes and threaded comments) and its drawings' text.
    const QHash<QString, TRelationship> rels = ReadRelationships(part);
    QStringList notes, threaded, drawings;
    for (const TRelationship &r : rels) {
        if (EndsWith(r.type, "/comments"))
            notes << r.target;
        else if (EndsWith(r.type, "/threadedComment"))
            threaded << r.target;
        else if (EndsWith(r.type, "/drawing"))
            drawings << r.target;
    }
    // The relationships come in no order of their own: the parts in name order.
    for (QStringList *list : {&notes, &threaded, &drawings})
        list->sort();
    // Every "t" of a comment's text (phonetic runs left out) or every "a:t" of a shape's
    // paragraphs, one entry per comment or shape.
    auto collect = [&](const QString &target, const char *item, const char *paragraph, TSheetStory story) {
        ScanPart(target, [&](TXmlScanner &xml) {
            QString text;
            // A depth and not a flag: should items be nested, the text is handed over when the
            // outermost one ends.
            int inItem = 0, phonetic = 0;
            bool inText = false;
            for (auto token = xml.Next(); token != TXmlScanner::tkEnd; token = xml.Next()) {
                if (token == TXmlScanner::tkText) {
                    if (inText && inItem > 0 && phonetic == 0) {
                        xml.AppendText(text);
                        // Exceeding the limit raises an error that ends the reading of this sheet;
                        // the text is not cut.
                        if (text.size() > TXmlScanner::kMaxTagBytes * 16)
                            throw EWorkbookError(
                                QStringLiteral("A comment in \"%1\" is too long").arg(target));
                    }
                    continue;
                }
                const QByteArrayView name = xml.Name();
                const bool start = token == TXmlScanner::tkStartElement;
                if (name == item) {
                    if (start) {
                        ++inItem;
                    } else if (inItem > 0 && --inItem == 0) {
                        // Trimming comes before decoding, so blanks or line breaks written as
                        // escapes at either end are kept, while the newline added after the last
                        // paragraph goes.
                        sheet.AddStoryText(story, DecodeXmlEscapes(text.trimmed()));
                        text.clear();
                    }
                } else if (name == "t" || name == "text") {
                    // A threaded comment's text is the element "text" itself.
                    inText = start && (name == "t" || QByteArrayView(item) == "threadedComment");
                } else if (name == "rPh") {
                    // Start tags add one and end tags take one off, never going below zero.
                    phonetic = qMax(0, phonetic + (start ? 1 : -1));
                } else if (name == paragraph && !start && inItem > 0) {
                    // Two paragraphs "one" and "two" thus stay on separate lines. The comment
                    // calls pass an empty paragraph name, which no element has, so no newline is
                    // added for them.
                    text.append(QLatin1Char('\n'));
                }
            }
            // A part cut short keeps the text of its last item as far as it reaches.
            if (inItem > 0)
                sheet.AddStoryText(story, DecodeXmlEscapes(text.trimmed()));
        });
    };
    for (const QString &target : notes)
        collect(target, "comment", "", TSheetStory::Comments);
    for (const QString &target : threaded)
        collect(target, "threadedComment", "", TSheetStory::Comments);
    for (const QString &target : drawings)
        collect(target, "txBody", "p", TSheetStory::TextBoxes);
}

std::vector<TPropertyText> TXlsxWorkbook::Properties() const
{
    // The package's property parts, by its relationships, else by their usual names.
    QString core, app, custom;
    // Of several relationships of the same kind the first one met is used, and the usual name
    // below applies only when there is none.
    for (const TRelationship &r : ReadRelationships(QString())) {
        if (EndsWith(r.type, "/core-properties") && core.isEmpty())
            core = r.target;
        else if (EndsWith(r.type, "/extended-properties") && app.isEmpty())
            app = r.target;
        else if (EndsWith(r.type, "/custom-properties") && custom.isEmpty())
            custom = r.target;
    }
    if (core.isEmpty())
        core = QStringLiteral("docProps/core.xml");
    if (app.isEmpty())
        app = QStringLiteral("docProps/app.xml");
    if (custom.isEmpty())
        custom = QStringLiteral("docProps/custom.xml");

    std::vector<TPropertyText> out;
    // The core and extended properties a person can read, by element name.
    static const std::pair<const char *, const char *> kNamed[] = {
        {"title", "Title"},
        {"subject", "Subject"},
        {"creator", "Author"},
        {"keywords", "Keywords"},
        {"description", "Comments"},
        {"lastModifiedBy", "Last saved by"},
        {"category", "Category"},
        {"contentStatus", "Content status"},
        {"identifier", "Identifier"},
        {"version", "Document version"},
        {"Company", "Company"},
        {"Manager", "Manager"},
        {"HyperlinkBase", "Hyperlink base"},
    };
    auto named = [&](QByteArrayView element) -> const char * {
        // Names are compared exactly, including case; an element not in the table has no label and
        // is left out.
        for (const auto &[tag, label] : kNamed)
            if (element == tag)
                return label;
        return nullptr;
    };
    // Every property element's text, at any depth below the root: the element named in kNamed,
    // or (custom properties) the "property" element whose name attribute names it.
    constexpr qsizetype kMaxPropertyChars = 1 << 20;
    auto read = [&](const QString &target, bool customPart) {
        ScanPart(target, [&](TXmlScanner &xml) {
            QString label, text;
            // labelDepth is the depth at which the current property opened, or -1 outside one. For
            // a custom property, the root is at depth 1 and "property" at 2; its value element at
            // 3 ends without effect, and the end tag back at depth 2 stores the collected text.
            int depth = 0, labelDepth = -1;
            for (auto token = xml.Next(); token != TXmlScanner::tkEnd; token = xml.Next()) {
                if (token == TXmlScanner::tkText) {
                    if (labelDepth >= 0 && text.size() < kMaxPropertyChars)
                        xml.AppendText(text);
                    continue;
                }
                if (token == TXmlScanner::tkStartElement) {
                    ++depth;
                    // Elements inside a property only count towards the depth; their text joins
                    // the property's.
                    if (labelDepth >= 0)
                        continue;
                    if (customPart && xml.Name() == "property") {
                        QString name;
                        TXmlScanner::AppendAttribute(xml.Attribute("name"), name);
                        label = DecodeXmlEscapes(name);
                    } else if (const char *l = customPart ? nullptr : named(xml.Name())) {
                        label = QString::fromLatin1(l);
                    } else {
                        continue;
                    }
                    labelDepth = depth;
                    text.clear();
                    continue;
                }
                if (depth == labelDepth) {
                    // The limit during collection can be passed by the last piece, so the value is
                    // cut to size here, after decoding and trimming.
                    const QString value = DecodeXmlEscapes(text).trimmed().left(kMaxPropertyChars);
                    // All three parts write to the same list, so 4096 is the limit for them
                    // together. Properties with no text or no name are dropped.
                    if (!value.isEmpty() && !label.isEmpty() && out.size() < 4096) {
                        TScanBudgetScope::ChargeBytes(qint64(value.size() + label.size()) * 2);
                        out.push_back({label, value});
                    }
                    // Cleared even when nothing was stored, or the next property's start tag would
                    // be taken for a nested element.
                    labelDepth = -1;
                }
                // The depth is lowered after the comparison, as an end tag belongs to the level it
                // closes. Surplus end tags stop at zero.
                depth = qMax(0, depth - 1);
            }
        });
    };
    // The order of the calls is the order of the result: core, extended, then custom properties.
    read(core, false);
    read(app, false);
    read(custom, true);
    return out;
}

} // namespace qv
