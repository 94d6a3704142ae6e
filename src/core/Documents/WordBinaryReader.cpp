#include "core/Documents/WordBinaryReader.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/CompoundFile.h"
#include "core/Documents/PropertySet.h"
#include "core/Documents/VbaProject.h"
#include "core/Documents/WordFields.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qv {

namespace {

constexpr uint32_t kEightBitPiece = 0x40000000;
// Storages nested deeper than this in the macro storage are not looked into.
constexpr int kMaxMacroDepth = 32;

const QString kReadError = QStringLiteral("Stream read error");

uint16_t U16At(QByteArrayView b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// A reader over a stream in memory that fails like a stream does when it runs out.
class TStreamCursor {
public:
    TStreamCursor(const QByteArray &bytes, qint64 position) : m_b(bytes), m_pos(position) {}
    bool AtEnd() const { return m_pos >= m_b.size(); }
    uint8_t U8()
    {
        Need(1);
        return uint8_t(m_b[m_pos++]);
    }
    uint16_t U16()
    {
        Need(2);
        const uint16_t v = U16At(m_b, m_pos);
        m_pos += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    QByteArray Bytes(qint64 n)
    {
        Need(n);
        const QByteArray out = m_b.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    void Skip(qint64 n)
    {
        Need(n);
        m_pos += n;
    }

private:
    void Need(qint64 n) const
    {
        if (m_pos < 0 || n < 0 || n > m_b.size() - m_pos)
            throw EDocumentError(kReadError);
    }
    const QByteArray &m_b;
    qint64 m_pos;
};

// The root's stream with exactly this name, or -1.
int RootStream(const CompoundFile &cfb, QStringView name)
{
    for (int id : cfb.Children(CompoundFile::RootId))
        if (cfb.IsStream(id) && cfb.Entry(id).name == name)
            return id;
    return -1;
}

// Appends 8-bit text in a code page. In the single-byte code pages the ASCII runs, most of a
// Western document, are widened as they are.
void AppendCodePageText(QString &out, QByteArrayView bytes, int codePage)
{
    const bool singleByte = codePage == 874 || (codePage >= 1250 && codePage <= 1258);
    if (!singleByte) {
        out += DecodeCodePage(bytes, codePage);
        return;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && p[j] < 0x80)
            ++j;
        if (j > i) {
            const qsizetype at = out.size();
            out.resize(at + (j - i));
            char16_t *d = reinterpret_cast<char16_t *>(out.data()) + at;
            for (qsizetype k = i; k < j; ++k)
                *d++ = p[k];
            i = j;
        }
        while (j < n && p[j] >= 0x80)
            ++j;
        if (j > i) {
            out += DecodeCodePage(bytes.sliced(i, j - i), codePage);
            i = j;
        }
    }
}

QString Decode8Bit(QByteArrayView bytes, int codePage)
{
    TScanBudgetScope::ChargeBytes(2 * qint64(bytes.size()));
    return DecodeCodePage(bytes, codePage);
}

} // namespace

TMSWordDocument::TMSWordDocument() = default;
TMSWordDocument::~TMSWordDocument() = default;

void TMSWordDocument::ClearDocument()
{
    TMSCustomWordDocument::ClearDocument();
    FIB = TFIB();
    DocVersion = 0;
    m_positions.clear();
    m_pieces.clear();
    m_modifiers.clear();
    m_special.reset();
}

int TMSWordDocument::CodePageOfLanguage(uint16_t lid)
{
    const int l = lid & 0xFF;
    auto in = [](int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); };
    if (in(l, {0x05, 0x0E, 0x15, 0x18, 0x1B, 0x24}))
        return 1250;
    if (in(l, {0x02, 0x19, 0x1C, 0x22, 0x23, 0x2F}) || in(lid, {0x0C1A, 0x082C, 0x0843}))
        return 1251;
    if (in(l, {0x03, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0F, 0x10, 0x13, 0x14, 0x16, 0x17, 0x1D, 0x21,
               0x2D, 0x36, 0x38, 0x3E, 0x41}) ||
        in(lid, {0x041A, 0x081A}))
        return 1252;
    switch (l) {
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x0D: return 1255;
    case 0x01: return 1256;
    case 0x04: return (lid == 0x0404 || lid == 0x0C04) ? 950 : lid == 0x0804 ? 936 : 0;
    case 0x11: return 932;
    case 0x12: return lid == 0x0812 ? 1361 : lid == 0x0412 ? 949 : 0;
    default: return lid == 0x041E ? 874 : 0;
    }
}

int TMSWordDocument::DocumentCodePage()
{
    uint16_t lang = FIB.fFarEast() ? FIB.lidFE : FIB.lID;
    if (OnGetDefaultLanguage)
        OnGetDefaultLanguage(this, lang);
    const int codePage = CodePageOfLanguage(lang);
    return codePage == 0 ? AnsiCodePage() : codePage;
}

void TMSWordDocument::AddText(const QString &aText, TWideStrings &list)
{
    if (!ConvertSysCharacters) {
        list.Add(aText);
        return;
    }
    m_special = std::make_unique<TWordSpecialCharacters>(
        TextFormating, [this](TSMWordSysChar kind, const QString &value, QString &result) {
            if (OnConvertSysChar)
                OnConvertSysChar(this, kind, value, result);
        });
    TMSCustomWordDocument::AddText(m_special->Convert(aText), list);
}

void TMSWordDocument::LoadFromStream(QIODevice &stream)
{
    TMSCustomWordDocument::LoadFromStream(stream); // ClearDocument
    if (!stream.isSequential() && stream.size() - stream.pos() > kMaxDocumentSize)
        throw EDocumentError(QStringLiteral("The document is too large."));
    // A document handed over in memory is read where it lies.
    const auto *buffer = qobject_cast<const QBuffer *>(&stream);
    const QByteArray content = buffer && stream.pos() == 0 && buffer->data().size() <= kMaxDocumentSize
                                   ? buffer->data()
                                   : ReadStreamLimited(stream, kMaxDocumentSize);
    if (CompoundFile::HasSignature(content)) {
        const CompoundFile cfb(content);
        ReadCompoundFile(cfb);
        return;
    }
    ReadMainStream(content, nullptr);
}

void TMSWordDocument::LoadFromFile(const QString &aFileName)
{
    TMSWBaseDocument::LoadFromFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    const QByteArray head = file.peek(8);
    if (!CompoundFile::HasSignature(head)) {
        const uint16_t wIdent = U16At(head, 0);
        if (wIdent != 0x6031 && wIdent != 0xA59B && wIdent != 0xA5DB && wIdent != 0xBE31 && wIdent != 0xBE32)
            throw EMSWordDocumentError(QStringLiteral("File %1 is not valid MS Word document").arg(aFileName));
    }
    LoadFromStream(file);
}

void TMSWordDocument::ReadCompoundFile(const CompoundFile &cfb)
{
    SummaryInformation.Clear();
    int tableId = RootStream(cfb, u"1Table");
    if (tableId < 0)
        tableId = RootStream(cfb, u"0Table");
    for (int id : cfb.Children(CompoundFile::RootId)) {
        const CfbEntry &entry = cfb.Entry(id);
        if (cfb.IsStorage(id)) {
            if (entry.name == QLatin1String("Macros") && ParseItems.Contains(wpiVBA))
                ReadMacros(cfb, id);
            continue;
        }
        if (!cfb.IsStream(id))
            continue;
        if (entry.name == QLatin1String("WordDocument")) {
            if (entry.size == 0)
                continue;
            QByteArray copy;
            const QByteArrayView main = cfb.StreamView(id, copy);
            // The table stream is read only when the piece table is wanted from it.
            QByteArray table;
            const bool wantTable = tableId >= 0 && ParseItems.Contains(wpiText) && main.size() >= 12 &&
                                   (uint8_t(main[11]) & 0x02) && !(uint8_t(main[11]) & 0x01);
            if (wantTable)
                table = cfb.ReadStream(tableId);
            ReadMainStream(main, wantTable ? &table : nullptr);
        } else if (ParseItems.Contains(wpiSummaryInformation)) {
            ReadPropertySets(cfb, id, entry.name);
        }
    }
    // The texts of the properties as a story of their own, after the body and its stories:
    // the summary first, then the document summary and the user-defined properties.
    if (ParseItems.Contains(wpiSummaryInformation)) {
        std::vector<TPropertyText> texts;
        for (const auto &[name, kind] :
             {std::pair{u"SummaryInformation", TPropertySetKind::Summary},
              std::pair{u"DocumentSummaryInformation", TPropertySetKind::DocumentSummary}}) {
            const int id = RootStream(cfb, QString(QChar(5)) + QString::fromUtf16(name, -1));
            if (id < 0)
                continue;
            const QByteArray set = cfb.ReadStream(id);
            TScanBudgetScope::ChargeBytes(set.size());
            const std::vector<TPropertyText> more = ReadPropertyTexts(set, kind);
            texts.insert(texts.end(), more.begin(), more.end());
        }
        const QStringList lines = PropertyLines(texts);
        if (!lines.isEmpty())
            AddStoryText(QString::fromUtf16(story::Properties), lines.join(QLatin1Char('\n')));
    }
}

void TMSWordDocument::ReadMainStream(QByteArrayView main, const QByteArray *table)
{
    DocVersion = WordDocVersion(U16At(main, 0), U16At(main, 2));
    const int fibSize = FibLayoutSize(DocVersion);
    if (main.size() < fibSize)
        throw EDocumentError(QStringLiteral("%1: the document's main stream holds %2 bytes, less than its "
                                            "%3-byte file information block")
                                 .arg(kReadError)
                                 .arg(main.size())
                                 .arg(fibSize));
    FIB = ReadFib(main, DocVersion);
    if (FIB.fEncrypted())
        throw EDocumentError(QStringLiteral("Could not read the password protected file"));
    if (!ParseItems.Contains(wpiText))
        return;

    if (FIB.fWhichTblStm() && table)
        ReadPieceTable(*table);
    if (m_pieces.isEmpty()) {
        // The whole text as one piece of 16-bit characters.
        m_positions = {0, FIB.fcMac - FIB.fcMin};
        m_pieces = {TPieceDescriptor{0, 0, FIB.fcMin, 0}};
    }

    const int codePage = DocumentCodePage();
    qint64 position = 0;
    // The pieces (or the text between fcMin and fcMac of the oldest layout) hold every story
    // one after another: the body, then the footnotes, headers and footers, macros, comments,
    // endnotes, text boxes and the text boxes of headers.
    QString all;
    if (DocVersion > 2) {
        all = BuildBody(main, codePage);
        position = FIB.ccpText == 0 ? qint64(FIB.fcMac) : qint64(FIB.fcMin) + FIB.ccpText;
    } else {
        const qint64 from = qMin<qint64>(FIB.fcMin, main.size());
        const qint64 to = qBound<qint64>(from, FIB.fcMac, main.size());
        all = Decode8Bit(main.sliced(from, to - from), codePage);
        position = FIB.fcMac;
    }
    const uint64_t stories = uint64_t(FIB.ccpFtn) + FIB.ccpHdr + FIB.ccpMcr + FIB.ccpAtn + FIB.ccpEdn +
                             FIB.ccpTxbx + FIB.ccpHdrTxbx;
    const bool split =
        stories > 0 && FIB.ccpText > 0 && uint64_t(FIB.ccpText) + stories <= uint64_t(all.size());
    AddText(split ? all.left(qsizetype(FIB.ccpText)) : all, Text());
    Text().Insert(0, GetTextPrologue());
    Text().Add(GetTextEpilogue());
    if (split)
        FileSubDocuments(all, main, table, codePage);
    else
        ReadSubDocuments(main, position, codePage);
}

void TMSWordDocument::FileSubDocuments(const QString &all, QByteArrayView main, const QByteArray *table,
                                       int codePage)
{
    // Adds one story's text to its list and, as the reader shows it, to the story of that name.
    auto file = [this](const QString &raw, TWideStrings &list, const char16_t *name) {
        if (raw.isEmpty() || IsCancelExtract)
            return;
        const int before = list.Count();
        AddText(raw, list);
        if (list.Count() <= before)
            return;
        QString shown = list.Get(list.Count() - 1);
        // Separator marks of notes (3, 4) draw lines, not text.
        shown.remove(QChar(3));
        shown.remove(QChar(4));
        if (!shown.trimmed().isEmpty())
            AddStoryText(QString::fromUtf16(name), shown);
    };
    qsizetype at = qsizetype(FIB.ccpText);
    auto take = [&](uint32_t count) {
        const QString part = all.mid(at, qsizetype(count));
        at += qsizetype(count);
        return part;
    };
    file(take(FIB.ccpFtn), FootNoteText, story::Footnotes);
    const QString headers = take(FIB.ccpHdr);
    take(FIB.ccpMcr);
    const QString annotations = take(FIB.ccpAtn);
    const QString endnotes = take(FIB.ccpEdn);
    const QString textBoxes = take(FIB.ccpTxbx);
    const QString headerTextBoxes = take(FIB.ccpHdrTxbx);

    // The header story is cut by the table of its pieces: six separators of the notes, then for
    // each section its even, odd and first page headers and footers. Without the table it all
    // counts as headers.
    std::vector<qsizetype> cuts;
    if (table && FIB.lcbPlcfhdd >= 8 && uint64_t(FIB.fcPlcfhdd) + FIB.lcbPlcfhdd <= uint64_t(table->size())) {
        // Six positions and one for the end, and six for each section (at most one a
        // character of the story).
        const qsizetype n = qMin<qsizetype>(qsizetype(FIB.lcbPlcfhdd / 4), 6 * (headers.size() + 2) + 1);
        for (qsizetype i = 0; i < n; ++i) {
            const uint32_t cp = uint32_t(U16At(*table, qint64(FIB.fcPlcfhdd) + 4 * i)) |
                                (uint32_t(U16At(*table, qint64(FIB.fcPlcfhdd) + 4 * i + 2)) << 16);
            cuts.push_back(qsizetype(qMin<uint32_t>(cp, uint32_t(headers.size()))));
        }
    }
    if (cuts.size() >= 2) {
        // Positions that go back are damage: no text is taken twice.
        qsizetype done = 0;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const qsizetype from = qMax(cuts[i], done);
            if (cuts[i + 1] <= from)
                continue;
            done = cuts[i + 1];
            if (i < 6)
                continue;
            const QString part = headers.mid(from, cuts[i + 1] - from);
            // Per section: even header, odd header, even footer, odd footer, first header,
            // first footer.
            const size_t kind = (i - 6) % 6;
            if (kind == 2 || kind == 3 || kind == 5)
                file(part, FooterText, story::Footers);
            else
                file(part, HeaderText, story::Headers);
        }
    } else {
        file(headers, HeaderText, story::Headers);
    }
    file(annotations, AnnotationText, story::Comments);
    file(endnotes, EndNoteText, story::Endnotes);
    file(textBoxes, TextBoxText, story::TextBoxes);
    file(headerTextBoxes, TextBoxText, story::TextBoxes);
    // The macro field table of the older layouts (0 in Word 97 and later files).
    if (FIB.lcbPlcffldMcr > 0 && FIB.fcPlcffldMcr < uint64_t(main.size())) {
        const qint64 n = qMin<qint64>(FIB.lcbPlcffldMcr, main.size() - qint64(FIB.fcPlcffldMcr));
        AddText(Decode8Bit(main.sliced(FIB.fcPlcffldMcr, n), codePage), MacroText);
    }
}

void TMSWordDocument::ReadPieceTable(const QByteArray &table)
{
    if (FIB.lcbClx == 0)
        return;
    TStreamCursor c(table, FIB.fcClx);
    uint8_t type = c.U8();
    while (type == 1 && !c.AtEnd()) {
        const uint16_t size = c.U16();
        if (size <= kMaxModifierBytes)
            m_modifiers.append(c.Bytes(size));
        else
            c.Skip(size);
        type = c.U8();
    }
    if (type != 2)
        return;
    const uint32_t length = c.U32();
    const qint64 n = (qint64(length) - 4) / 12;
    if (length == 0 || n > kMaxPieces || n < 1)
        return;
    QList<uint32_t> positions;
    QList<TPieceDescriptor> pieces;
    positions.reserve(n + 1);
    pieces.reserve(n);
    for (qint64 i = 0; i <= n; ++i)
        positions.append(c.U32());
    for (qint64 i = 0; i < n; ++i) {
        TPieceDescriptor d;
        d.Para = c.U8();
        d.fn = c.U8();
        d.fc = c.U32();
        d.prm = c.U16();
        pieces.append(d);
    }
    m_positions = std::move(positions);
    m_pieces = std::move(pieces);
}

QString TMSWordDocument::BuildBody(QByteArrayView main, int codePage)
{
    struct TSpan {
        qint64 start, chars;
        int width;
    };
    const qint64 size = main.size();
    const bool single = m_pieces.size() == 1;
    // Pieces that overlap can name the same text many times; a body longer than the main
    // stream itself is damage, not a document.
    qint64 total = 0;
    QList<TSpan> spans;
    for (int i = 0; i < m_pieces.size(); ++i) {
        TScanBudgetScope::Poll();
        const uint32_t fc = m_pieces[i].fc;
        const bool eightBit = fc & kEightBitPiece;
        const qint64 start = eightBit ? qint64(fc & ~kEightBitPiece) / 2 : qint64(fc);
        const qint64 count = qint64(uint32_t(m_positions[i + 1] - m_positions[i]));
        if (start > size || start + count > size)
            throw EDocumentError(QStringLiteral("Piece Bounds out of range"));
        const int width = (!eightBit && DocVersion == 8) ? 2 : 1;
        qint64 chars = count;
        if (single) // the text of a single piece ends at fcMac
            chars = qMin(chars, qMax<qint64>(0, (qint64(FIB.fcMac) - start + width - 1) / width));
        if (start + chars * width > size)
            throw EDocumentError(kReadError);
        total += chars;
        if (total > size)
            throw EDocumentError(
                QStringLiteral("The pieces of the document's text overlap: they name more text than it holds"));
        spans.append({start, chars, width});
    }
    TScanBudgetScope::ChargeBytes(2 * total);
    QString body;
    body.reserve(qsizetype(total));
    for (const TSpan &span : spans) {
        if (IsCancelExtract)
            break;
        const char *from = main.data() + span.start;
        if (span.width == 2) {
            const qsizetype at = body.size();
            body.resize(at + span.chars);
            qFromLittleEndian<char16_t>(from, span.chars, body.data() + at);
        } else {
            AppendCodePageText(body, QByteArrayView(from, span.chars), codePage);
        }
    }
    return body;
}

void TMSWordDocument::ReadSubDocuments(QByteArrayView main, qint64 position, int codePage)
{
    auto read = [&](qint64 at, qint64 count, TWideStrings &list) {
        if (count <= 0 || at < 0 || at >= main.size())
            return at + qMax<qint64>(count, 0);
        const qint64 n = qMin(count, main.size() - at);
        AddText(Decode8Bit(main.sliced(at, n), codePage), list);
        return at + n;
    };
    const std::pair<uint32_t, TWideStrings *> stories[] = {
        {FIB.ccpFtn, &FootNoteText}, {FIB.ccpHdr, &HeaderText},   {FIB.ccpAtn, &AnnotationText},
        {FIB.ccpEdn, &EndNoteText},  {FIB.ccpTxbx, &TextBoxText},
    };
    for (const auto &[count, list] : stories)
        position = read(position, count, *list);
    read(FIB.fcPlcffldMcr, FIB.lcbPlcffldMcr, MacroText);
    // As the reader shows them, under their story names.
    const std::pair<const TWideStrings *, const char16_t *> named[] = {
        {&FootNoteText, story::Footnotes},  {&HeaderText, story::Headers},
        {&AnnotationText, story::Comments}, {&EndNoteText, story::Endnotes},
        {&TextBoxText, story::TextBoxes},
    };
    for (const auto &[list, name] : named) {
        for (QString item : list->Items()) {
            item.remove(QChar(3));
            item.remove(QChar(4));
            if (!item.trimmed().isEmpty())
                AddStoryText(QString::fromUtf16(name), item);
        }
    }
}

void TMSWordDocument::ReadMacros(const CompoundFile &cfb, int storage)
{
    // Every stream below the storage, depth first, in the order the file lists them.
    QList<int> streams;
    QList<std::pair<int, int>> pending{{storage, 0}};
    while (!pending.isEmpty()) {
        const auto [id, depth] = pending.takeLast();
        const QList<int> children = cfb.Children(id);
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (cfb.IsStorage(*it) && depth < kMaxMacroDepth)
                pending.append({*it, depth + 1});
        }
        for (int child : children)
            if (cfb.IsStream(child))
                streams.append(child);
    }
    for (int id : streams) {
        const QString &name = cfb.Entry(id).name;
        if (name == QLatin1String("PROJECT"))
            VBAProject = cfb.ReadStream(id);
        else if (name == QLatin1String("_VBA_PROJECT"))
            ReadVbaProjectStream(cfb.ReadStream(id), VBAProjectItems);
    }
    for (int id : streams) {
        const QString &name = cfb.Entry(id).name;
        for (TVBAProjectItem &item : VBAProjectItems) {
            if (item.ModuleName.isEmpty() || name.compare(item.ModuleName, Qt::CaseInsensitive) != 0)
                continue;
            const QByteArray content = cfb.ReadStream(id);
            if (item.Offset < uint32_t(content.size())) {
                const qsizetype limit = qsizetype(qMin<qint64>(TScanBudgetScope::MaxPartBytes(),
                                                               qMin<qint64>(TScanBudgetScope::BytesLeft(), kMaxDocumentSize)));
                item.Body = DecompressVbaContainer(QByteArrayView(content).sliced(item.Offset), limit);
                TScanBudgetScope::ChargeBytes(item.Body.size());
            }
            break;
        }
    }
    const QString separator = QStringLiteral("'") + QString(35, QLatin1Char('='));
    for (const TVBAProjectItem &item : VBAProjectItems) {
        if (item.Body.isEmpty())
            continue;
        MacroText.Add(separator);
        MacroText.Add(QStringLiteral("'  Macro(s) from ") + item.ModuleName);
        MacroText.Add(separator);
        MacroText.Add(DecodeAnsi(item.Body) + QStringLiteral("\r\n"));
    }
}

void TMSWordDocument::ReadPropertySets(const CompoundFile &cfb, int id, const QString &name)
{
    const QStringView bare = QStringView(name).mid(1);
    if (bare == QLatin1String("SummaryInformation"))
        ReadPropertySet(cfb.ReadStream(id), TPropertySetKind::Summary, SummaryInformation);
    else if (bare == QLatin1String("DocumentSummaryInformation"))
        ReadPropertySet(cfb.ReadStream(id), TPropertySetKind::DocumentSummary, SummaryInformation);
}

} // namespace qv
