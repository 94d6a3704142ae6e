/*
 * Reads the bytes of a PDF into the document's text, its stories and its summary. LoadFromBytes
 * drives it: it follows the cross-reference sections from the newest back, rebuilds the table from
 * the objects when no catalog is found, sets up decryption, walks the page tree and then reads the
 * stories and the information. Objects are fetched by number through m_xrefs, from m_data or from
 * a cached object stream. A fetch may itself rebuild and replace m_xrefs, so no pointer to an
 * entry may be kept across one.
 */
#include "core/Documents/PdfReader.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/PdfFilters.h"
#include "core/Documents/PdfObjects.h"
#include "core/Documents/PdfStories.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace qv {

using namespace pdf;

namespace {

[[noreturn]] void NotPdf()
{
    throw EDocumentError(QStringLiteral("This is not valid PDF-document"));
}

// The range is checked on the wide integer before it is narrowed, so a result can be used to index
// the cross-reference list. Zero, negative numbers and numbers above kMaxEntries give no value.
std::optional<int> ObjectNumber(const QByteArray &value)
{
    const auto v = ToInteger(value);
    if (!v || *v < 1 || *v > TSMPDFXRefList::kMaxEntries)
        return std::nullopt;
    return int(*v);
}

// The integers of a list such as "1 2 1".
std::vector<qint64> Integers(const QByteArray &list)
{
    std::vector<qint64> out;
    for (const QByteArray &part : list.simplified().split(' '))
        if (auto v = ToInteger(part))
            out.push_back(*v);
    return out;
}

// Trims the tail's end: past trailing blanks and the last word (eight characters at most),
// and deletes the seven characters that start just before what was passed.
void TrimTail(QByteArray &tail)
{
    // With a tail that ends in a blank, "%%EOF" and a blank, i counts 1 and then 5 more, start is
    // len - 7, and the removal takes exactly those seven characters. What is left ends with the
    // number after startxref.
    const qsizetype len = tail.size();
    qsizetype i = 0, p = len - 1;
    while (i < 8 && p >= 0 && IsBlank(tail[p])) {
        ++i;
        --p;
    }
    // i runs on from the loop before, so the limit of eight covers blanks and word together.
    while (i < 8 && p >= 0 && !IsBlank(tail[p])) {
        ++i;
        --p;
    }
    if (i > 0) {
        // Clamped because a very short tail can be passed whole, which would put the start at -1.
        const qsizetype start = qMax<qsizetype>(0, len - i - 1);
        tail.remove(start, 7);
    }
}

// The document identifier strings of a trailer's /ID value, joined.
QByteArray IdentifierStrings(const QByteArray &id)
{
    // The strings are joined without a separator, in the order they stand. Decryption later takes
    // the first 16 bytes of the result.
    QByteArray out;
    for (qsizetype i = 0; i < id.size();) {
        if (id[i] == '<' || id[i] == '(') {
            const qsizetype close = id.indexOf(id[i] == '<' ? '>' : ')', i + 1);
            // A string that is never closed runs to the end of the value.
            const qsizetype e = close < 0 ? id.size() : close + 1;
            out += StringValue(QByteArrayView(id).sliced(i, e - i));
            // Goes on after the closing mark, so a bracket inside a string is not taken for the
            // start of another.
            i = e;
        } else
            ++i;
    }
    return out;
}

QDateTime InformationDate(const QString &text)
{
    // Fourteen digits after "D:" are required, and the pattern is not anchored at the end, so a
    // zone after the seconds does not stop the match. The parts are taken as local time.
    static const QRegularExpression pdfDate(
        QStringLiteral("^D:(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})"));
    const auto m = pdfDate.match(text);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        const QDateTime dt(d, t);
        // Digits that form no real date, such as month 13, give a null date.
        return dt.isValid() ? dt : QDateTime();
    }
    // Any other form: an ISO 8601 date and time, else nothing.
    QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return dt.isValid() ? dt.toLocalTime() : QDateTime();
}

// A Flate or LZW stream's data with the predictor of its /DecodeParms undone (rows of /Columns
// pixels of /Colors components of /BitsPerComponent bits; 1, 8 and 1 unless given).
QByteArray UndoStreamPredictor(const QByteArray &dict, const QByteArray &data)
{
    const qsizetype at = IndexOfName(dict, "/decodeparms");
    if (at < 0)
        return data;
    // The view starts at the /DecodeParms name, so the lookups below do not meet a key of the same
    // name earlier in the dictionary, such as an image's own /BitsPerComponent.
    const QByteArrayView parms = QByteArrayView(dict).sliced(at);
    const auto predictor = ToInteger(ValueOfName(parms, "/predictor"));
    // 2 is the TIFF predictor and 10 upwards are the PNG ones; with 1 or no predictor the data is
    // already final.
    if (!predictor || (*predictor != 2 && *predictor < 10))
        return data;
    const auto columns = ToInteger(ValueOfName(parms, "/columns"));
    const auto colors = ToInteger(ValueOfName(parms, "/colors"));
    const auto bits = ToInteger(ValueOfName(parms, "/bitspercomponent"));
    // A missing value takes the default, while one out of range becomes 0: no /Colors gives 1,
    // /Colors 33 gives 0. The bounds also make the casts to int fit.
    const auto inRange = [](const std::optional<qint64> &v, qint64 fallback, qint64 most) {
        return v ? (*v >= 1 && *v <= most ? int(*v) : 0) : int(fallback);
    };
    return UndoPredictor(data, int(*predictor), inRange(colors, 1, 32), inRange(bits, 8, 16),
                         inRange(columns, 1, (1 << 20) - 1));
}

} // namespace

TSMPDFReader::TSMPDFReader() = default;

void TSMPDFReader::ClearDocument()
{
    TMSWBaseDocument::ClearDocument();
    RootTag.clear();
    InfoTag.clear();
    EncryptTag.clear();
    DocID.clear();
    Version = "1.0";
    // Object N sits at index N - StartCrossRef of the list, so object 1 is entry 0. Every lookup
    // and insertion here uses this shift.
    StartCrossRef = 1;
    m_textIsRecognised = false;
    m_encryption.reset();
    m_xrefs.Clear();
    m_pages.Clear();
    m_fonts.Clear();
    m_summary.Clear();
    m_data.clear();
    m_offsets.Reset(0);
    m_offsetsBuilt = false;
    // The finders are built over m_data, so they have to go whenever the data does.
    m_finders.clear();
    m_xrefStreamsRead.clear();
    m_objectStreams.clear();
    m_annotations.reset();
    m_visitedTree.clear();
    m_rebuilt = false;
}

void TSMPDFReader::LoadFromStream(QIODevice &stream)
{
    TMSWBaseDocument::LoadFromStream(stream);
    LoadFromBytes(ReadStreamLimited(stream, kMaxFileBytes));
}

void TSMPDFReader::LoadFromFile(const QString &aFileName)
{
    TMSWBaseDocument::LoadFromFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(QStringLiteral("File %1 cannot be opened.").arg(aFileName));
    LoadFromStream(file);
}

// The order of the steps matters: the limits are set before entries are added, the catalog is
// checked before encryption is set up, and encryption is ready before page content is decoded. A
// failure of the header test or of the encryption setup leaves as an exception.
void TSMPDFReader::LoadFromBytes(const QByteArray &bytes)
{
    ClearDocument();
    TScanBudgetScope budget;
    m_data = bytes;
    m_offsets.Reset(m_data.size());
    m_offsetsBuilt = true; // the list is empty, and every entry set from here on is added
    // The size of the file bounds the number of entries, so a small file cannot ask for a huge
    // table. Rebuild carries the same limit over to its new list.
    m_xrefs.SetLimit(TSMPDFXRefList::LimitForBytes(m_data.size()));
    if (m_data.size() < 5 || LowerAscii(m_data.left(5)) != "%pdf-")
        NotPdf();
    {
        // At most four characters are looked at and the first that is neither digit nor point ends
        // them: "1.7" and a line break give "1.7".
        const QByteArray v = m_data.mid(5, 4);
        qsizetype n = 0;
        while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '.'))
            ++n;
        Version = v.left(n);
    }
    // startxref stands near the end of a file, so only the last 10240 bytes are searched for it.
    QByteArray tail = m_data.right(qMin<qsizetype>(m_data.size(), 10240));
    TrimTail(tail);
    const auto start = ToInteger(ValueAfterLastStartXRef(LowerAscii(tail)));
    // With no number the offset is -1, the loop below does not run, RootTag stays empty and the
    // file goes to Rebuild.
    qint64 offset = start ? *start : -1;
    QSet<qint64> seen;
    bool first = true;
    // Sections newest first, along /Prev; a chain that comes back to a section read already
    // ends there.
    while (offset >= 0 && offset < m_data.size() && !seen.contains(offset)) {
        seen.insert(offset);
        TScanBudgetScope::ChargeEntry();
        // Reads one section and leaves the offset of the one before it in m_nextSection, or -1 at
        // the end of the chain.
        ReadSection(offset, first);
        first = false;
        offset = m_nextSection;
    }
    // No catalog through the cross-reference (startxref pointing nowhere, no table, wrong
    // offsets): the cross-reference is rebuilt from the objects themselves.
    {
        // Fetching the root can already have caused a rebuild; the call below then returns at
        // once.
        const auto root = ObjectNumber(RootTag);
        if (!root || LowerAscii(ValueOf(FetchObject(*root), "/type")) != "/catalog")
            Rebuild();
    }

    // Stands after the catalog check because a rebuild may be what finds EncryptTag, and before
    // the walk because page streams need decrypting.
    SetupEncryption();
    // Each page's text is added as the page is read (ProcessPage), so that what the pages
    // before hold is there even when a later one cannot be read.
    if (ParseItems.Contains(wpiText))
        AddText(GetTextPrologue(), Text());
    if (ParseItems.Contains(wpiText) && ObjectNumber(RootTag)) {
        const int root = *ObjectNumber(RootTag);
        // The catalog counts as visited, so a page tree that points back to it does not start
        // over.
        m_visitedTree.insert(root);
        TPdfResolver resolver(this);
        m_annotations = std::make_unique<TPdfStoryReader>(
            resolver, [this](int N, const QByteArray &b) { return DecryptString(N, b); });
        WalkTree(FetchObject(root), 0, {}, {});
        // The reader was made with the resolver of this block, so it is dropped before that
        // resolver goes.
        m_annotations.reset();
        try {
            ReadStories();
        } catch (const EBudgetExceeded &) {
            // Caught ahead of the broader handler, so that a spent budget ends the reading and
            // does not pass for an unreadable story.
            throw;
        } catch (const EDocumentError &) {
            // A story that cannot be read leaves the body as it is.
        }
    }
    if (ParseItems.Contains(wpiSummaryInformation) && ObjectNumber(InfoTag))
        ReadInformation();
    if (ParseItems.Contains(wpiText))
        AddText(GetTextEpilogue(), Text());
}

// Makes a finder on first use and keeps it under its keyword. The finder is held by pointer, so
// the reference stays good while others are added, until ClearDocument.
TKeywordFinder &TSMPDFReader::Finder(const char *lowerKeyword, bool caseSensitive)
{
    // The prefix keeps the two kinds of search apart: "=%%EOF" and "~%%EOF" are separate finders.
    const QByteArray key = QByteArray(caseSensitive ? "=" : "~") + lowerKeyword;
    auto it = m_finders.find(key);
    if (it == m_finders.end())
        it = m_finders.emplace(key, std::make_unique<TKeywordFinder>(m_data, lowerKeyword, caseSensitive)).first;
    return *it->second;
}

// Looks a key up between from and to only. A key that first appears at or after to belongs to
// later text and gives an empty value.
QByteArray TSMPDFReader::KeyValue(qsizetype from, qsizetype to, const char *lowerKey)
{
    const qsizetype at = Finder(lowerKey).Next(from);
    if (at < 0 || at >= to)
        return {};
    return ValueOf(QByteArrayView(m_data).sliced(at, to - at), lowerKey);
}

// Gives the nearest of the four marks. With "trailer" at 480 and "%%" at 700, a search from 100
// ends at 480; when none comes before to, the result is to.
qsizetype TSMPDFReader::SectionEnd(qsizetype from, qsizetype to)
{
    qsizetype end = to;
    for (const char *name : {"%%", "startxref", "trailer", "endobj"}) {
        const qsizetype at = Finder(name).Next(from);
        if (at >= 0 && at < end)
            end = at;
    }
    return end;
}

// Every search of a section goes through the document's keyword finders, so a section costs
// what its own text holds, not the rest of the file after it: a chain of many sections is
// read in time that grows with the file.
void TSMPDFReader::ReadSection(qint64 offset, bool)
{
    // Cleared first, so the value of the section before cannot be followed again.
    m_nextSection = -1;
    const QByteArrayView d(m_data);
    const qsizetype size = d.size();
    qsizetype textEnd = size;
    {
        // A mark in the last seven bytes is not used: in a file of 1000 bytes one at 990 ends the
        // section there, while one at 994 leaves it running to the end of the file.
        const qsizetype eof = Finder("%%EOF", true).Next(offset);
        if (eof >= 0 && eof < size - 7)
            textEnd = eof;
    }
    auto skipBlanks = [&](qsizetype p) {
        while (p < textEnd && IsBlank(d[p]))
            ++p;
        return p;
    };
    auto trimEnd = [&](qsizetype from, qsizetype end) {
        while (end > from && IsBlank(d[end - 1]))
            --end;
        return end;
    };
    // The range in which the trailer keys are looked up. It stays the whole section unless a table
    // with a trailer narrows it below.
    qsizetype trailerFrom = offset, trailerTo = textEnd;
    const bool isTable = textEnd - offset >= 4 && LowerAscii(d.sliced(offset, 4)) == "xref";
    if (isTable) {
        const qsizetype bodyFrom = skipBlanks(offset + 4);
        qsizetype bodyTo = SectionEnd(bodyFrom, textEnd);
        // A table that runs into the next table without a trailer ends there.
        const qsizetype nextTable = Finder("xref").Next(bodyFrom);
        if (nextTable >= 0 && nextTable < bodyTo)
            bodyTo = nextTable;
        ReadXRefTable(d.sliced(bodyFrom, trimEnd(bodyFrom, bodyTo) - bodyFrom));
        const qsizetype t = Finder("trailer").Next(offset);
        if (t >= 0 && t < textEnd) {
            // Steps over the seven letters of "trailer".
            const qsizetype from = skipBlanks(t + 7);
            const qsizetype to = trimEnd(from, SectionEnd(from, textEnd));
            if (to > from) {
                trailerFrom = from;
                trailerTo = to;
            }
        }
    } else {
        // A cross-reference stream object: its dictionary is the trailer.
        const qsizetype s = Finder("stream").Next(offset);
        // Stops the dictionary at the stream keyword, so the binary data after it is not searched
        // for keys.
        if (s >= 0 && s < textEnd)
            trailerTo = s;
    }
    auto readStreamAt = [&](qsizetype from, qsizetype limit) {
        // The same stream reached from two sections is read once.
        const qsizetype kw = Finder("stream").Next(from);
        if (kw >= 0 && kw < limit && m_xrefStreamsRead.contains(kw))
            return;
        if (kw >= 0 && kw < limit)
            m_xrefStreamsRead.insert(kw);
        // Without an "endobj" before the limit the object is taken up to the limit.
        qsizetype end = Finder("endobj").Next(from);
        if (end < 0 || end > limit)
            end = limit;
        ReadXRefStream(m_data.mid(from, end - from));
    };
    try {
        // A table may name a cross-reference stream that adds to it. It is read after the table,
        // and entries already set are kept, so the table wins where both list an object. The
        // stream can lie anywhere in the file, hence the whole size as the limit.
        const auto xrefstm = ToInteger(KeyValue(trailerFrom, trailerTo, "/xrefstm"));
        if (xrefstm && *xrefstm >= 0 && *xrefstm < size)
            readStreamAt(qsizetype(*xrefstm), size);
        else if (LowerAscii(KeyValue(trailerFrom, trailerTo, "/type")) == "/xref")
            readStreamAt(offset, textEnd);
    } catch (const EBudgetExceeded &) {
        throw;
    } catch (const EDocumentError &) {
        // A cross-reference stream that cannot be read adds nothing.
    }
    // The newest section's trailer names the catalog, the information and the encryption.
    if (RootTag.isEmpty())
        RootTag = Trimmed(KeyValue(trailerFrom, trailerTo, "/root"));
    if (InfoTag.isEmpty())
        InfoTag = Trimmed(KeyValue(trailerFrom, trailerTo, "/info"));
    if (EncryptTag.isEmpty())
        EncryptTag = Trimmed(KeyValue(trailerFrom, trailerTo, "/encrypt"));
    if (DocID.isEmpty())
        DocID = IdentifierStrings(KeyValue(trailerFrom, trailerTo, "/id"));
    // A missing or unreadable /Prev ends the chain. The range of the offset and repeated sections
    // are checked by the loop in LoadFromBytes.
    const auto prev = ToInteger(Trimmed(KeyValue(trailerFrom, trailerTo, "/prev")));
    m_nextSection = prev ? *prev : -1;
}

void TSMPDFReader::ReadXRefTable(QByteArrayView body)
{
    // Stays -1 until a subsection header is seen, so rows before one are skipped.
    qint64 obj = -1;
    for (const QByteArray &rawLine : body.toByteArray().split('\n')) {
        // Splitting at both characters takes any style of line break; the empty pieces of a CR LF
        // pair have too few parts and fall out below.
        for (const QByteArray &line : rawLine.split('\r')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // Two parts are a header, three or more a row. After "3 2" the next rows are objects 3
            // and 4. The count only has to be a number; the rows run on until the next header.
            if (parts.size() == 2) {
                // A subsection header: its first object number and its count.
                const auto s = ToInteger(parts[0]);
                if (s && ToInteger(parts[1]))
                    obj = *s;
                continue;
            }
            if (parts.size() < 3 || obj < 0)
                continue;
            const auto off = ToInteger(parts[0]);
            if (obj >= 1 && obj <= TSMPDFXRefList::kMaxEntries) {
                TSMPDFXRef *x = m_xrefs.AddItem(int(obj - StartCrossRef));
                // Sections are read newest first, so an entry that is set already comes from a
                // newer one and stands.
                if (x && !x->Set) {
                    x->Set = true;
                    const bool inUse = parts[2].startsWith('n') && off && *off >= 0;
                    // A free entry is marked as set too. An older section then cannot bring back
                    // an object that a newer one deleted.
                    x->Kind = inUse ? xrkUnCompressed : xrkFree;
                    x->Offset = inUse ? *off : -1;
                    if (inUse && m_offsetsBuilt)
                        m_offsets.Insert(qsizetype(x->Offset));
                }
            }
            // Moves on even when the row was not stored, as for object 0, so the numbers of the
            // following rows stay right.
            ++obj;
        }
    }
}

// Fills the list from a cross-reference stream: rows of fixed width whose three fields are a type
// and two numbers. Entries that are set already are kept, as in ReadXRefTable.
void TSMPDFReader::ReadXRefStream(const QByteArray &objText)
{
    const qsizetype s = IndexOfNoCase(objText, "stream");
    const QByteArray lowerDict = LowerAscii(s >= 0 ? objText.left(s) : objText);
    const std::vector<qint64> w = Integers(ListOf(lowerDict, "/w"));
    std::vector<qint64> index = Integers(ListOf(lowerDict, "/index"));
    // The number 0 does no harm to a key: sections are read before SetupEncryption, so nothing is
    // decrypted here.
    const QByteArray data = DecodeObjectStream(objText, 0);
    if (w.size() < 3 || w[0] != 1)
        throw EDocumentError(QStringLiteral("First parameter in /W tag for /TYPE/XREF section is not valid"));
    // Fields of at most eight bytes fit the 64-bit value that is built below.
    if (w[1] < 0 || w[1] > 8 || w[2] < 0 || w[2] > 8)
        throw EDocumentError(
            QStringLiteral("Content of stream for /TYPE/XREF section have incorrect length"));
    // Between 1 and 17 because of the checks above, so the divisions below never divide by zero.
    const qsizetype width = qsizetype(w[0] + w[1] + w[2]);
    if (data.size() % width != 0)
        throw EDocumentError(
            QStringLiteral("Content of stream for /TYPE/XREF section have incorrect length"));
    const qint64 entries = data.size() / width;
    // Without /Index the rows number the objects from 0 without a gap.
    if (index.size() < 2)
        index = {0, entries};
    // Reads a field with its highest byte first: the bytes 1 and 44 give 256 + 44 = 300. A field
    // of no bytes gives 0.
    auto field = [&](qsizetype at, qint64 bytes) {
        qint64 v = 0;
        for (qint64 k = 0; k < bytes; ++k)
            v = (v << 8) | uint8_t(data[at + k]);
        return v;
    };
    qint64 row = 0;
    for (size_t r = 0; r + 1 < index.size(); r += 2) {
        const qint64 startObj = index[r], count = index[r + 1];
        // row counts over all the ranges together while k starts again in each. Both move on after
        // a skipped row, and a count larger than the data ends with the last row.
        for (qint64 k = 0; k < count && row < entries; ++k, ++row) {
            const qsizetype at = qsizetype(row * width);
            const qint64 obj = startObj + k;
            if (obj < 1 || obj > TSMPDFXRefList::kMaxEntries)
                continue;
            TSMPDFXRef *x = m_xrefs.AddItem(int(obj - StartCrossRef));
            if (!x || x->Set)
                continue;
            x->Set = true;
            const qint64 type = field(at, w[0]);
            const qint64 f2 = field(at + w[0], w[1]);
            const qint64 f3 = field(at + w[0] + w[1], w[2]);
            if (type == 1) {
                x->Kind = xrkUnCompressed;
                x->Offset = f2;
                // Eight bytes with the top bit set come out negative, and a damaged row may point
                // past the file; neither goes into the index.
                if (m_offsetsBuilt && f2 >= 0 && f2 < m_data.size())
                    m_offsets.Insert(qsizetype(f2));
            } else if (type == 2 && f2 >= 1 && f2 <= TSMPDFXRefList::kMaxEntries) {
                // For a compressed object the second field is the number of the object stream and
                // the third the index inside it. Offset therefore holds an index here, not a place
                // in the file.
                x->Kind = xrkCompressed;
                x->ObjNumber = int(f2);
                x->Offset = f3;
            } else {
                x->Kind = xrkFree;
                x->Offset = -1;
            }
        }
        if (row >= entries)
            break;
    }
}

// Reads a number from a stream's dictionary, given directly or by reference; -1 stands for missing
// or unreadable. Following a reference fetches an object, so a rebuild can happen in here.
qint64 TSMPDFReader::StreamNumber(const QByteArray &dict, const char *lowerKey)
{
    const qsizetype at = IndexOfName(dict, lowerKey);
    if (at < 0)
        return -1;
    // Forty bytes are enough for a number or a reference and keep the split small on a long
    // dictionary.
    const QByteArray rest = dict.mid(at + qsizetype(qstrlen(lowerKey)), 40);
    const QList<QByteArray> parts = rest.simplified().split(' ');
    if (parts.isEmpty())
        return -1;
    QByteArray first = parts[0];
    // "/Length 5 0 R": the number after "obj" of object 5.
    if (parts.size() >= 3 && ToInteger(parts[1]) && (parts[2].startsWith('R') || parts[2].startsWith('r'))) {
        const auto n = ObjectNumber(first);
        if (!n)
            return -1;
        const auto v = ToInteger(ValueAfterKeyword(FetchObject(*n), "obj"));
        return v ? *v : -1;
    }
    // Takes the leading digits only, since a name can follow without a blank: "120/Filter" gives
    // 120.
    qsizetype e = 0;
    while (e < first.size() && (first[e] == '-' || (first[e] >= '0' && first[e] <= '9')))
        ++e;
    const auto v = ToInteger(first.left(e));
    return v ? *v : -1;
}

// Takes the text of object N, cuts out its stream, decrypts it and undoes its filters in turn.
// Text without a stream gives an empty result. N matters for decryption only.
QByteArray TSMPDFReader::DecodeObjectStream(const QByteArray &T, int N)
{
    const qsizetype kw = IndexOfNoCase(T, "stream");
    // When the first match is the end of "endstream", no stream was opened before it.
    if (kw < 0 || (kw >= 3 && LowerAscii(QByteArrayView(T).sliced(kw - 3, 3)) == "end"))
        return {};
    const QByteArray dict = T.left(kw);
    qsizetype start = kw + 6;
    // One line break after the keyword is not data: CR, LF or both, but no more than one of each,
    // because the data itself may begin with such bytes.
    if (start < T.size() && T[start] == '\r')
        ++start;
    if (start < T.size() && T[start] == '\n')
        ++start;
    const qint64 L = StreamNumber(dict, "/length");
    const qint64 E = StreamNumber(dict, "/length1");
    qsizetype end = -1;
    // A length that lands on "endstream" (after an optional line break) is taken; any other
    // (too long, too short, missing) gives way to the search for "endstream".
    if (L >= 0 && start + L <= T.size()) {
        qsizetype p = start + qsizetype(L);
        qsizetype q = p;
        while (q < T.size() && q < p + 4 && IsWhite(T[q]))
            ++q;
        // Up to four white bytes may stand between the data and the keyword. With /Length 100,
        // "endstream" at 100 or after a CR LF at 102 confirms the length, and the data ends at
        // 100.
        if (IndexOfNoCase(QByteArrayView(T).sliced(q, qMin<qsizetype>(9, T.size() - q)), "endstream") == 0)
            end = p;
    }
    if (end < 0) {
        end = IndexOfNoCase(T, "endstream", start);
        if (end < 0)
            end = T.size();
        // The search also takes in the line break before "endstream". It is removed only where the
        // declared length shows there are extra bytes: /Length 98 with 102 bytes found loses a
        // final CR LF and keeps 100.
        if (L >= 0 && L < end - start) {
            if (end > start && T[end - 1] == '\n')
                --end;
            if (end > start && T[end - 1] == '\r')
                --end;
        }
    }
    QByteArray data = T.mid(start, end - start);
    // A stream is filtered first and encrypted last when written, so decryption has to come before
    // the filters.
    if (m_encryption && m_encryption->Enabled)
        data = m_encryption->DecryptStream(N, DocID.left(16), Password, data);

    const QByteArray lowerDict = LowerAscii(dict);
    QByteArray names = ListOf(lowerDict, "/filter");
    // /Filter can be an array or a single name; with no name in the list the plain value is used.
    if (!names.contains('/'))
        names = LowerAscii(ValueOf(dict, "/filter"));
    // One stream may inflate to the budget's limit for a part, and to 256 MiB at most.
    const qint64 maxOut = qMin<qint64>(TScanBudgetScope::MaxPartBytes(), 256 * 1024 * 1024);
    bool firstFilter = true;
    // "/ascii85decode /flatedecode" splits into an empty piece, which is skipped, and two names
    // that are applied from left to right.
    for (const QByteArray &part : names.split('/')) {
        const QByteArray name = "/" + Trimmed(part);
        if (name == "/")
            continue;
        if (name == "/flatedecode" || name == "/fl") {
            // /Length measures the stored bytes, so it can trim only the input of the first
            // filter; what a later filter gets has another size.
            const QByteArray input =
                (firstFilter && L >= 0 && L < data.size()) ? data.left(qsizetype(L)) : data;
            bool cut = false;
            data = FlateDecode(input, maxOut, &cut);
            if (cut)
                NoteStreamCut(maxOut);
            data = UndoStreamPredictor(dict, data);
        } else if (name == "/asciihexdecode" || name == "/ahx") {
            // Two hex digits make one byte, so without /Length1 half of /Length is the expected
            // output. The size of the data is used when both are missing.
            const qint64 count = E > 0 ? E : (L > 0 ? L / 2 : data.size());
            data = ASCIIHexDecode(data, count);
        } else if (name == "/ascii85decode" || name == "/a85") {
            data = ASCII85Decode(data);
        } else if (name == "/lzwdecode" || name == "/lzw") {
            bool cut = false;
            data = LZWDecode(data, maxOut, &cut);
            if (cut)
                NoteStreamCut(maxOut);
            data = UndoStreamPredictor(dict, data);
        }
        // A name that none of the branches knows leaves the data unchanged, yet the filter after
        // it no longer counts as the first.
        firstFilter = false;
    }
    return data;
}

void TSMPDFReader::NoteStreamCut(qint64 limit)
{
    NoteIncomplete(QStringLiteral("A stream of the document inflates to more than %1 bytes; it was read up to that "
                                  "limit")
                       .arg(limit));
}

// Collects the offsets of the plain objects again from m_xrefs. It is needed after Rebuild has put
// in another list; while the sections are read the offsets are added one by one.
void TSMPDFReader::BuildOffsetIndex()
{
    m_offsets.Reset(m_data.size());
    for (int i = 0; i < m_xrefs.Count(); ++i) {
        const TSMPDFXRef *x = m_xrefs.Get(i);
        if (x->Kind == xrkUnCompressed && x->Offset >= 0 && x->Offset < m_data.size())
            m_offsets.Insert(qsizetype(x->Offset));
    }
    m_offsetsBuilt = true;
}

QByteArray TSMPDFReader::FetchObject(int N)
{
    return FetchAt(N, 0);
}

// Gives the text of object N from its header up to the next known object offset, or to the end of
// the file. With offsets 15, 120 and 300 the object at 120 has 180 bytes, so text after its
// "endobj" can be included. Unknown and free objects give empty text.
QByteArray TSMPDFReader::FetchAt(int N, int depth)
{
    const TSMPDFXRef *x = m_xrefs.Get(N - StartCrossRef);
    // The depth limit ends chains of object streams that lie in one another, and the retry after a
    // rebuild.
    if (!x || depth > 4)
        return {};
    if (x->Kind == xrkCompressed)
        return FetchCompressed(N, TSMPDFXRef(*x), depth); // a copy: a rebuild may replace the list
    if (x->Kind != xrkUnCompressed || x->Offset < 0 || x->Offset >= m_data.size())
        return {};
    if (!HeaderAt(x->Offset, N)) {
        // An offset that does not lead to the object's header: the table is wrong.
        if (m_rebuilt)
            return {};
        // x points into the list that Rebuild replaces, so the lookup starts again and does not go
        // on with x.
        Rebuild();
        return FetchAt(N, depth + 1);
    }
    if (!m_offsetsBuilt)
        BuildOffsetIndex();
    const qsizetype next = m_offsets.NextAbove(qsizetype(x->Offset));
    const qint64 end = next < 0 ? m_data.size() : next;
    return m_data.mid(qsizetype(x->Offset), qsizetype(end - x->Offset));
}

// Tells whether "N G obj" stands at the offset, after optional white space. For N = 12, "12 0 obj"
// passes and "112 0 obj" does not. Callers make sure the offset lies inside the data.
bool TSMPDFReader::HeaderAt(qint64 offset, int N) const
{
    qsizetype p = qsizetype(offset);
    const qsizetype end = qMin(m_data.size(), p + 64);
    while (p < end && IsWhite(m_data[p]))
        ++p;
    qint64 n = 0;
    const qsizetype digits = p;
    // Ten digits at most, so n cannot overflow; a longer number fails at the white space that must
    // follow.
    while (p < end && m_data[p] >= '0' && m_data[p] <= '9' && p - digits < 10)
        n = n * 10 + (m_data[p++] - '0');
    if (p == digits || n != N)
        return false;
    const qsizetype gap = p;
    while (p < end && IsWhite(m_data[p]))
        ++p;
    if (p == gap)
        return false;
    const qsizetype gen = p;
    while (p < end && m_data[p] >= '0' && m_data[p] <= '9')
        ++p;
    if (p == gen)
        return false;
    while (p < end && IsWhite(m_data[p]))
        ++p;
    return QByteArrayView(m_data).sliced(p, qMin<qsizetype>(3, m_data.size() - p)) == "obj";
}

// Replaces m_xrefs by a list made from the object headers in the file, then adds the objects of
// the object streams and looks for the catalog. It runs once for a document. Pointers to earlier
// entries are invalid afterwards.
void TSMPDFReader::Rebuild()
{
    if (m_rebuilt)
        return;
    // Set before the fetches below, which go through FetchAt and would otherwise come back here.
    m_rebuilt = true;
    TSMPDFXRefList found;
    found.SetLimit(m_xrefs.Limit());
    QList<int> objectStreams;
    const QByteArrayView d(m_data);
    // Every "N G obj" that starts a line or follows white space; a later one of the same
    // number (an incremental update) replaces an earlier one.
    for (qsizetype at = d.indexOf("obj"); at >= 0; at = d.indexOf("obj", at + 3)) {
        qsizetype p = at;
        auto skipWhiteBack = [&] {
            const qsizetype from = p;
            while (p > 0 && IsWhite(d[p - 1]))
                --p;
            return p < from;
        };
        auto digitsBack = [&] {
            const qsizetype from = p;
            while (p > 0 && d[p - 1] >= '0' && d[p - 1] <= '9' && from - p < 10)
                --p;
            return p < from;
        };
        // Reads backwards from "obj": white space, generation, white space, number. The "obj" in
        // "endobj" has a letter before it and drops out at the first step.
        if (!skipWhiteBack() || !digitsBack() || !skipWhiteBack())
            continue;
        const qsizetype numberEnd = p;
        if (!digitsBack())
            continue;
        // Rejects a number that is the end of something longer, including one with more than ten
        // digits, where digitsBack stopped at a digit.
        if (p > 0 && !IsWhite(d[p - 1]))
            continue;
        const auto n = ObjectNumber(d.sliced(p, numberEnd - p).toByteArray());
        if (!n)
            continue;
        TScanBudgetScope::ChargeEntry();
        if (TSMPDFXRef *x = found.AddItem(*n - StartCrossRef)) {
            x->Kind = xrkUnCompressed;
            x->Offset = p;
            x->Set = true;
        }
        // The type of an object stream is expected in the first 200 bytes, so the search does not
        // run through the data of every object.
        const QByteArrayView head = d.sliced(at, qMin<qsizetype>(200, d.size() - at));
        if (IndexOfNoCase(head, "/objstm") >= 0)
            objectStreams.append(*n);
    }
    // Objects in object streams that the scan did not find as objects of their own.
    m_xrefs = found;
    // The offset index and the cached object streams belong to the old list. Both are dropped
    // before the first fetch through the new one.
    m_offsetsBuilt = false;
    m_objectStreams.clear();
    for (int stm : objectStreams) {
        const QByteArray text = FetchObject(stm);
        const qsizetype kw = IndexOfNoCase(text, "stream");
        QByteArray data;
        try {
            data = DecodeObjectStream(text, stm);
        } catch (const EBudgetExceeded &) {
            throw;
        } catch (const EDocumentError &) {
            continue;
        }
        const qint64 first = StreamNumber(kw >= 0 ? text.left(kw) : text, "/first");
        // The data begins with pairs of object number and offset, up to /First. A missing /First
        // is -1 and is clamped to 0, which gives no pairs.
        const std::vector<qint64> header =
            Integers(data.left(qsizetype(qBound<qint64>(0, first, data.size()))));
        for (size_t i = 0; i + 1 < header.size(); i += 2) {
            if (header[i] < 1 || header[i] > TSMPDFXRefList::kMaxEntries)
                continue;
            TSMPDFXRef *x = m_xrefs.AddItem(int(header[i]) - StartCrossRef);
            // An object that the scan found in the file itself keeps its entry.
            if (x && !x->Set) {
                x->Kind = xrkCompressed;
                x->ObjNumber = stm;
                // The index of the pair: for "11 0 12 35" object 12 is found at i = 2 and gets
                // index 1.
                x->Offset = qint64(i / 2);
                x->Set = true;
            }
        }
    }
    // The catalog: named by the last trailer, else the first object that is one.
    const qsizetype trailer = d.lastIndexOf("trailer");
    const auto root = ObjectNumber(RootTag);
    // A root that already leads to a catalog is kept. The trailer is tried next, and only then are
    // the entries gone through one after another.
    if (!root || LowerAscii(ValueOf(FetchObject(*root), "/type")) != "/catalog") {
        RootTag.clear();
        if (trailer >= 0)
            RootTag = Trimmed(ValueOf(d.sliced(trailer), "/root"));
        const auto r = ObjectNumber(RootTag);
        if (!r || LowerAscii(ValueOf(FetchObject(*r), "/type")) != "/catalog") {
            RootTag.clear();
            for (int i = 0; i < m_xrefs.Count() && RootTag.isEmpty(); ++i)
                if (m_xrefs.Get(i)->Set &&
                    LowerAscii(ValueOf(FetchObject(i + StartCrossRef), "/type")) == "/catalog")
                    RootTag = QByteArray::number(i + StartCrossRef);
        }
    }
    // Only tags that are still empty are filled, so what the sections gave is not overwritten.
    if (trailer >= 0) {
        if (InfoTag.isEmpty())
            InfoTag = Trimmed(ValueOf(d.sliced(trailer), "/info"));
        if (EncryptTag.isEmpty())
            EncryptTag = Trimmed(ValueOf(d.sliced(trailer), "/encrypt"));
        if (DocID.isEmpty())
            DocID = IdentifierStrings(ValueOf(d.sliced(trailer), "/id"));
    }
}

// Cuts object N out of its object stream and wraps it in "N 0 obj" and "endobj", so callers read
// it like an object from the file. The decoded stream is cached for the other objects in it. x
// comes by value because the fetch inside can replace the list.
QByteArray TSMPDFReader::FetchCompressed(int N, const TSMPDFXRef x, int depth)
{
    std::shared_ptr<TObjectStream> stm = m_objectStreams.value(x.ObjNumber);
    if (!stm) {
        stm = std::make_shared<TObjectStream>();
        // Cached before it is filled: a stream that leads back to itself then finds an empty entry
        // and stops. The shared pointer keeps it alive if a rebuild clears the cache meanwhile.
        m_objectStreams.insert(x.ObjNumber, stm);
        const QByteArray text = FetchAt(x.ObjNumber, depth + 1);
        const qsizetype kw = IndexOfNoCase(text, "stream");
        const QByteArray dict = kw >= 0 ? text.left(kw) : text;
        try {
            stm->Data = DecodeObjectStream(text, x.ObjNumber);
        } catch (const EPdfFilterError &) {
            stm->Data.clear();
        }
        // Without /N the value is -1 and no entry is read.
        const qint64 n = StreamNumber(dict, "/n");
        stm->First = StreamNumber(dict, "/first");
        if (stm->First < 0 || stm->First > stm->Data.size())
            stm->First = 0;
        const std::vector<qint64> header = Integers(stm->Data.left(qsizetype(stm->First)));
        // Each pair holds an object number and an offset counted from First. The number is clamped
        // into int, the offset is checked when it is used.
        for (size_t i = 0; i + 1 < header.size() && qint64(i / 2) < n; i += 2)
            stm->Entries.push_back({int(qBound(qint64(0), header[i], qint64(INT_MAX))), header[i + 1]});
    }
    // The entry at the index the cross-reference gives, else the one with the number.
    qsizetype k = -1;
    // The index is trusted only if the number there agrees; a table made for other contents would
    // otherwise return the wrong object.
    if (x.Offset >= 0 && x.Offset < qint64(stm->Entries.size()) && stm->Entries[size_t(x.Offset)].first == N)
        k = qsizetype(x.Offset);
    for (size_t i = 0; k < 0 && i < stm->Entries.size(); ++i)
        if (stm->Entries[i].first == N)
            k = qsizetype(i);
    if (k < 0)
        return {};
    const qint64 begin = stm->First + stm->Entries[size_t(k)].second;
    // An object ends where the next begins. With First 20 and offsets 0 and 35 the first one spans
    // 20 to 55, and the last one runs to the end of the data.
    qint64 end = size_t(k) + 1 < stm->Entries.size() ? stm->First + stm->Entries[size_t(k) + 1].second
                                                     : qint64(stm->Data.size());
    if (begin < 0 || begin > stm->Data.size())
        return {};
    // Offsets that are out of order or too large give no usable end, so the rest of the data is
    // taken.
    if (end < begin || end > stm->Data.size())
        end = stm->Data.size();
    return QByteArray::number(N) + " 0 obj\n" + stm->Data.mid(qsizetype(begin), qsizetype(end - begin)) +
           "\nendobj\n";
}

// Builds the decryptor from the dictionary that EncryptTag names. An unsupported or unreadable
// dictionary throws, which ends the load before any page is read; without the tag there is nothing
// to do.
void TSMPDFReader::SetupEncryption()
{
    if (EncryptTag.isEmpty())
        return;
    const auto n = ObjectNumber(EncryptTag);
    const QByteArray dict = n ? FetchObject(*n) : QByteArray();
    // A tag that names no object leaves the dictionary empty and is refused here as well.
    if (LowerAscii(ValueOfName(dict, "/filter")) != "/standard")
        throw EPdfSecurityError(QStringLiteral("The encryption method is not supported in current version"));
    const auto v = ToInteger(ValueOfName(dict, "/v"));
    const int algorithm = v ? int(*v) : 0;
    std::unique_ptr<TSMPDFStandardEncryption> enc;
    if (algorithm == 1 || algorithm == 2)
        enc = std::make_unique<TSMPDFStandardAlgorithm12>();
    else if (algorithm == 3)
        throw EPdfSecurityError(QStringLiteral("Algorithm 3 for Standard encryption is not supported"));
    else if (algorithm == 4 || algorithm == 5)
        enc = std::make_unique<TSMPDFStandardCryptFilter>();
    else
        throw EPdfSecurityError(
            QStringLiteral("Unknown algorithm (%1) for Standard encryption").arg(algorithm));
    enc->Enabled = true;
    enc->Algorithm = algorithm;
    const auto length = ToInteger(ValueOfName(dict, "/length"));
    // 40 bits is the default of the PDF format.
    enc->KeyLength = length ? int(*length) : 40;
    const auto revision = ToInteger(ValueOfName(dict, "/r"));
    enc->Revision = revision ? int(*revision) : 0;
    enc->OwnerPasswordHash = StringValue(ValueOfName(dict, "/o"));
    enc->UserPasswordHash = StringValue(ValueOfName(dict, "/u"));
    const auto p = ToInteger(ValueOfName(dict, "/p"));
    // The permissions are 32 bits that writers give with or without a sign: 4294967292 and -4 both
    // become -4.
    enc->Permissions = p ? int32_t(uint32_t(*p)) : 0;
    // Assigned only when the key is present, so the default of the class stands otherwise.
    if (IndexOfName(dict, "/encryptmetadata") >= 0)
        enc->EncryptMetadata = LowerAscii(ValueOfName(dict, "/encryptmetadata")) == "true";
    if (auto *cf = dynamic_cast<TSMPDFStandardCryptFilter *>(enc.get())) {
        const qsizetype at = IndexOfName(dict, "/cf");
        if (at >= 0) {
            // Starts at /CF, so that /Length below is read from there and not from the key length
            // earlier in the dictionary.
            const QByteArray sub = dict.mid(at);
            cf->CF.CFM = QString::fromLatin1(ValueOfName(sub, "/cfm"));
            cf->CF.AuthEvent = QString::fromLatin1(ValueOfName(sub, "/authevent"));
            const auto len = ToInteger(ValueOfName(sub, "/length"));
            cf->CF.Length = len ? int(*len) : 0;
        }
        cf->OwnerEncryptedKey = StringValue(ValueOfName(dict, "/oe"));
        cf->UserEncryptedKey = StringValue(ValueOfName(dict, "/ue"));
        cf->StmF = QString::fromLatin1(ValueOfName(dict, "/stmf"));
        cf->StrF = QString::fromLatin1(ValueOfName(dict, "/strf"));
        cf->EFF = QString::fromLatin1(ValueOfName(dict, "/eff"));
    }
    // Stored last: while the dictionary was fetched nothing was decrypted, and an exception above
    // leaves no half-filled decryptor.
    m_encryption = std::move(enc);
}

namespace {

// The resources dictionary of a page or page-tree node: inline, or the object it names.
QByteArray OwnResources(const QByteArray &node, TSMPDFObjectSource &source, bool &found)
{
    // Reported apart from the result, because a node whose resources cannot be read returns empty
    // text too, and WalkTree must not replace those by inherited ones.
    found = false;
    const qsizetype at = IndexOfNoCase(node, "/resources");
    if (at < 0)
        return {};
    found = true;
    const QByteArray value = ValueOf(node, "/resources");
    // The value only shows that a dictionary stands there; the text itself is taken from the first
    // "<<" after the key.
    if (value.startsWith("<<"))
        return DictionaryAt(node, node.indexOf("<<", at));
    const auto n = ToInteger(value);
    return n && *n > 0 && *n <= TSMPDFXRefList::kMaxEntries ? source.FetchObject(int(*n)) : QByteArray();
}

} // namespace

// Goes down the page tree depth first, so pages are read in document order. Resources and media
// box pass from a node to its kids unless a kid has its own. The depth limit and m_visitedTree
// keep a damaged tree from going on without end.
void TSMPDFReader::WalkTree(const QByteArray &node, int depth, const QByteArray &inheritedResources,
                            const QByteArray &inheritedMediaBox)
{
    if (depth > kMaxDepth)
        return;
    QByteArray C = node;
    if (HasKey(C, "/linearized")) {
        if (auto o = ObjectNumber(Trimmed(ValueOf(C, "/o"))); o && !m_visitedTree.contains(*o)) {
            m_visitedTree.insert(*o);
            C = FetchObject(*o);
        }
    }
    const QByteArray type = LowerAscii(ValueOf(C, "/type"));
    if (type == "/catalog") {
        const auto n = ObjectNumber(Trimmed(ValueOf(C, "/pages")));
        if (!n || m_visitedTree.contains(*n))
            return;
        m_visitedTree.insert(*n);
        QByteArray pages = FetchObject(*n);
        // The node may itself be stored as a filtered stream, and then its dictionary is in the
        // decoded data.
        const qsizetype kw = IndexOfNoCase(pages, "stream");
        if (kw >= 0 && HasKey(pages.left(kw), "/filter"))
            pages = DecodeObjectStream(pages, *n);
        WalkTree(pages, depth + 1, inheritedResources, inheritedMediaBox);
    } else if (type == "/page") {
        ProcessPage(C, inheritedResources, inheritedMediaBox, 0);
    } else if (type == "/pages") {
        bool found = false;
        QByteArray resources = OwnResources(C, *this, found);
        if (!found)
            resources = inheritedResources;
        const QByteArray lower = LowerAscii(C);
        QByteArray box = ListOf(lower, "/mediabox");
        if (box.isEmpty())
            box = inheritedMediaBox;
        QByteArray kids = ListOf(lower, "/kids");
        const auto count = ToInteger(Trimmed(ValueOf(C, "/count")));
        if (count)
            m_pages.ExpectPages(*count);
        // /Count is only an upper bound here, as it counts pages and not kids: a count of 50 with
        // three kids ends in the fourth round, when no reference is left. Without /Count no kid is
        // read.
        for (qint64 k = 0; count && k < *count; ++k) {
            const auto ref = FirstReference(kids);
            if (!ref)
                break;
            // Drops the text up to the end of this reference, so the next search finds the one
            // after it.
            kids = kids.mid(ref->End);
            if (m_visitedTree.contains(ref->ObjNumber))
                continue; // a node already walked: the tree loops
            // Marked before going down, so a descendant that points back here is skipped.
            m_visitedTree.insert(ref->ObjNumber);
            const QByteArray kid = FetchObject(ref->ObjNumber);
            const QByteArray kidType = LowerAscii(ValueOf(kid, "/type"));
            if (kidType == "/pages")
                WalkTree(kid, depth + 1, resources, box);
            else if (kidType == "/page")
                ProcessPage(kid, resources, box, ref->ObjNumber);
        }
    }
}

// Reads one page: finds its resources and media box, joins its content streams, has them parsed
// and hands the text on before the next page starts.
void TSMPDFReader::ProcessPage(const QByteArray &P, const QByteArray &inheritedResources,
                               const QByteArray &inheritedMediaBox, int pageNumber)
{
    TScanBudgetScope::ChargeEntry();
    bool found = false;
    QByteArray resources;
    {
        const QByteArray value = ValueOf(P, "/resources");
        found = IndexOfNoCase(P, "/resources") >= 0;
        // The whole page is passed on; the lookup of "Resources" below takes the dictionary out of
        // it.
        if (value.startsWith("<<"))
            resources = P;
        else if (found)
            resources = OwnResources(P, *this, found);
        else
            resources = inheritedResources;
    }
    // The resources as values, for the fonts and forms the content names.
    TPdfResolver resolver(this);
    const TPdfValue pageDict = ParseObjectText(P);
    TPdfValue resourceDict = resolver.Get(pageDict, "Resources");
    if (!resourceDict.IsDict()) {
        // The text may be an object that holds a "Resources" entry or the resources dictionary
        // itself, so both are tried.
        const TPdfValue inherited = ParseObjectText(resources);
        resourceDict = inherited.Has("Resources") ? resolver.Get(inherited, "Resources") : inherited;
    }
    const QByteArray lower = LowerAscii(P);
    QByteArray box = ListOf(lower, "/mediabox");
    if (box.isEmpty())
        box = inheritedMediaBox;
    QByteArray content;
    TChargedMemory held;
    // A content object is read once for the page, which also ends arrays that refer to each other.
    QSet<int> seen;
    // A std::function so that it can call itself: a reference can lead to a stream or to an object
    // holding an array of further references.
    std::function<void(const QByteArray &, int)> append = [&](const QByteArray &list, int depth) {
        if (depth > kMaxDepth)
            return;
        QByteArray rest = list;
        while (auto ref = FirstReference(rest)) {
            rest = rest.mid(ref->End);
            if (seen.contains(ref->ObjNumber))
                continue;
            seen.insert(ref->ObjNumber);
            const QByteArray obj = FetchObject(ref->ObjNumber);
            const qsizetype kw = IndexOfNoCase(obj, "stream");
            if (kw >= 0) {
                const QByteArray decoded = DecodeObjectStream(obj, ref->ObjNumber);
                // The page's content is held while the page is read.
                held.Charge(qint64(decoded.size()) + 1);
                content += decoded;
                // Keeps the last word of one stream from running into the first of the next: "ET"
                // and "BT" would otherwise read as "ETBT".
                content += '\n';
                continue;
            }
            const QByteArray value = LowerAscii(ValueAfterKeyword(obj, "obj"));
            const qsizetype open = value.indexOf('[');
            if (open >= 0) {
                const qsizetype close = value.indexOf(']', open);
                append(value.mid(open + 1, close < 0 ? -1 : close - open - 1), depth + 1);
            }
        }
    };
    append(ListOf(lower, "/contents"), 0);
    m_pages.ParseContents(content, box, resourceDict, resolver);
    // The bytes are let go before their charge is returned, so the budget does not show memory
    // free that is still held.
    content = QByteArray();
    held.Release();
    // The page's text goes on at once; its items are not needed again.
    if (TSMPDFPage *page = m_pages.GetPage(m_pages.Count() - 1)) {
        if (!m_textIsRecognised && m_pages.Recognition().AnyRecognised()) {
            FlushText(); // the pages before the first scanned one, as read
            m_textIsRecognised = true;
        }
        // The text is taken before ReleaseItems empties the page.
        AddText(page->PlainText(), Text());
        m_pages.ReleaseItems(*page);
    }
    if (m_annotations)
        for (const QString &t : m_annotations->Annotations(pageDict, pageNumber))
            AddStoryText(QString::fromUtf16(story::Annotations), t);
}

// Decrypts a string that belongs to object N. The bytes come back unchanged when the document is
// not encrypted, the object is unknown or decryption fails, so one bad string does not stop the
// reading.
QByteArray TSMPDFReader::DecryptString(int N, const QByteArray &bytes)
{
    if (!m_encryption || !m_encryption->Enabled || bytes.isEmpty())
        return bytes;
    // Strings inside an object stream were encrypted with the stream, not one by one.
    if (const TSMPDFXRef *x = m_xrefs.Get(N - StartCrossRef); !x || x->Kind == xrkCompressed)
        return bytes;
    try {
        return m_encryption->DecryptStream(N, DocID.left(16), Password, bytes);
    } catch (const EBudgetExceeded &) {
        throw;
    } catch (const EDocumentError &) {
        return bytes;
    }
}

// Adds the text outside the page bodies: form fields, the outline and then the properties. An
// exception on the way drops the stories after it, while those already added stay.
void TSMPDFReader::ReadStories()
{
    const auto root = ObjectNumber(RootTag);
    if (!root)
        return;
    TPdfResolver resolver(this);
    const TPdfValue catalog = resolver.Object(*root);
    auto decrypt = [this](int N, const QByteArray &b) { return DecryptString(N, b); };
    for (const QString &t : TPdfStoryReader(resolver, decrypt).FormFields(catalog, *root))
        AddStoryText(QString::fromUtf16(story::FormFields), t);
    for (const QString &t : TPdfStoryReader(resolver, decrypt).Outline(catalog, *root))
        AddStoryText(QString::fromUtf16(story::Outline), t);
    // The document information, then what the XMP metadata says beyond it.
    QStringList properties;
    if (const auto info = ObjectNumber(InfoTag)) {
        QByteArray text = FetchObject(*info);
        const qsizetype kw = IndexOfNoCase(text, "stream");
        // Some files keep the information in a stream; an "endstream" alone does not count as one.
        if (kw >= 0 && !(kw >= 3 && LowerAscii(QByteArrayView(text).sliced(kw - 3, 3)) == "end"))
            text = DecodeObjectStream(text, *info);
        for (const char *key : {"/title", "/author", "/subject", "/keywords", "/creator", "/producer"}) {
            const QString v = InformationString(text, key, *info).trimmed();
            // Equal values are listed once, so a title repeated as the subject, or again in the
            // metadata, adds nothing.
            if (!v.isEmpty() && !properties.contains(v))
                properties << v;
        }
    }
    if (const TPdfValue metadata = catalog.Get("Metadata"); metadata.IsRef())
        for (const QString &t : XmpTexts(resolver.Stream(metadata.RefNumber())))
            if (!properties.contains(t))
                properties << t;
    for (const QString &t : properties)
        AddStoryText(QString::fromUtf16(story::Properties), t);
}

// Reads one entry of the information dictionary as text: follows a reference, decrypts and then
// decodes. A missing key gives an empty string.
QString TSMPDFReader::InformationString(const QByteArray &info, const char *key, int infoNumber)
{
    QByteArray value = ValueOf(info, key);
    if (value.isEmpty())
        return {};
    bool compressed = false;
    int number = infoNumber;
    if (const auto n = ObjectNumber(value)) {
        // A value that is a bare number may be a title such as "12" or the start of a reference.
        // It is followed only if the dictionary also holds "12 0 R", with generation 0, 1 or 2.
        for (const char *g : {" 0 r", " 1 r", " 2 r"})
            if (IndexOfNoCase(info, value + g) >= 0) {
                const QByteArray obj = FetchObject(*n);
                const qsizetype kw = IndexOfNoCase(obj, "stream");
                value = kw >= 0 ? DecodeObjectStream(obj, *n) : ValueAfterKeyword(obj, "obj");
                // The key depends on the object that holds the string, so from here on its number
                // counts and not that of the dictionary.
                number = *n;
                break;
            }
    }
    if (const TSMPDFXRef *x = m_xrefs.Get(number - StartCrossRef))
        compressed = x->Kind == xrkCompressed;
    QByteArray bytes = StringValue(Trimmed(value));
    auto *standard = dynamic_cast<TSMPDFStandardEncryption *>(m_encryption.get());
    // Strings inside an object stream were encrypted with the stream, not one by one.
    if (standard && standard->Enabled && standard->EncryptMetadata && !compressed)
        bytes = standard->DecryptStream(number, DocID.left(16), Password, bytes);
    // Tested after decryption, since the mark cannot be seen in encrypted bytes. It is cut off
    // before decoding; strings without it are read as ANSI text.
    if (bytes.startsWith("\xFE\xFF"))
        return Utf16BEToString(bytes.mid(2));
    return DecodeAnsi(bytes);
}

// Fills the summary from the information dictionary. InfoTag must name a valid object number,
// which LoadFromBytes checks before the call.
void TSMPDFReader::ReadInformation()
{
    const int n = *ObjectNumber(InfoTag);
    QByteArray info = FetchObject(n);
    const qsizetype kw = IndexOfNoCase(info, "stream");
    if (kw >= 0 && !(kw >= 3 && LowerAscii(QByteArrayView(info).sliced(kw - 3, 3)) == "end"))
        info = DecodeObjectStream(info, n);
    m_summary.Title = InformationString(info, "/title", n);
    m_summary.Author = InformationString(info, "/author", n);
    m_summary.Subject = InformationString(info, "/subject", n);
    m_summary.Keywords = InformationString(info, "/keywords", n);
    m_summary.AppName = InformationString(info, "/producer", n);
    // A date in a form that InformationDate cannot read leaves the field as a null date.
    m_summary.Created = InformationDate(InformationString(info, "/creationdate", n));
    m_summary.LastSaved = InformationDate(InformationString(info, "/moddate", n));
}

} // namespace qv
