/*
 * Turns the messages between a scan and its reader into byte frames and back. Each encoder writes
 * the kind byte and then its fields through TWriter; the matching decoder reads them through
 * TReader in the same order, so a field added or moved on one side must change on the other as
 * well. No field names travel, and a decoder refuses a frame of another kind, a value out of range
 * or bytes left over. Requests carry the scan limits along, and character set names pass one
 * shared check.
 */
#include "core/Privacy/ReaderProtocol.h"

#include "core/Scan/ByteRecords.h"

namespace qv {

namespace {

// Bounds on what a message may hold.
constexpr quint32 kMaxCriteria = 100000;
constexpr quint32 kMaxTextUnits = 1 << 20;

// A message: its kind, then its fields.
class TWriter : public TByteWriter {
public:
    explicit TWriter(TReaderMessage Kind) : TByteWriter(QByteArray(1, char(Kind))) {}
};

class TReader : public TByteReader<EReaderMessage> {
public:
    TReader(QByteArrayView Frame, TReaderMessage Kind) : TByteReader(Frame, "reader message", "message")
    {
        // The kind is consumed here, so each decoder starts at its first field.
        if (U8() != Kind)
            Fail("not of the kind expected");
    }
    bool Bool()
    {
        // Only 0 and 1 pass; a 2, which would otherwise read as set, points to fields out of step.
        const quint8 v = U8();
        if (v > 1)
            Fail("a flag that is neither set nor clear");
        return v == 1;
    }
    // A count or size that may not be negative.
    qint64 Size()
    {
        const qint64 v = I64();
        if (v < 0)
            Fail("a negative bound");
        return v;
    }
    QString Text() { return TByteReader::Text(kMaxTextUnits); }
    void End() const
    {
        if (!AtEnd())
            Fail("bytes after its end");
    }
};

// Six 64-bit values, then a flag. GetLimits must read them in this order: two of them swapped
// would still pass its checks and quietly exchange their bounds.
void PutLimits(TWriter &w, const TScanLimits &l)
{
    w.I64(l.MaxInflatedBytes);
    w.I64(l.MaxMemoryBytes);
    w.I64(l.MaxEntries);
    w.I64(l.MaxPartBytes);
    w.I64(l.MaxMilliseconds);
    w.I64(l.TextBlockBytes);
    w.U8(l.Ocr ? 1 : 0);
}

TScanLimits GetLimits(TReader &r)
{
    TScanLimits l;
    l.MaxInflatedBytes = r.Size();
    l.MaxMemoryBytes = r.Size();
    l.MaxEntries = r.Size();
    l.MaxPartBytes = r.Size();
    l.MaxMilliseconds = r.Size();
    l.TextBlockBytes = r.Size();
    // The other limits may be 0; this one has to be positive.
    if (l.TextBlockBytes == 0)
        throw EReaderMessage("reader message: text blocks of no bytes");
    l.Ocr = r.Bool();
    return l;
}

// A character set's name, as text of Latin-1 characters.
QByteArray CharsetField(TReader &r)
{
    // The base class's Text is named outright because TReader::Text hides it and would allow the
    // far larger kMaxTextUnits.
    const QString text = r.TByteReader<EReaderMessage>::Text(quint32(kMaxCharsetNameBytes));
    const QByteArray name = text.toLatin1();
    // A character outside Latin-1 is lost in toLatin1, so the name is converted back and compared;
    // otherwise a different text could pass as a valid name.
    if (!IsCharsetName(name) || QString::fromLatin1(name) != text)
        throw EReaderMessage("reader message: not a character set's name");
    return name;
}

} // namespace

// Compares plain ASCII ranges, so the locale has no say. A slash is refused: "KOI8-R" passes,
// "KOI8-R//TRANSLIT" does not, and callers cut the suffix off first.
bool IsCharsetName(QByteArrayView Name)
{
    if (Name.isEmpty() || Name.size() > kMaxCharsetNameBytes)
        return false;
    for (const char c : Name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              QByteArrayView("-_.:+()").contains(c)))
            return false;
    return true;
}

QByteArray EncodeCharset(QByteArrayView Name)
{
    TWriter w(rmCharset);
    w.Text(QString::fromLatin1(Name));
    return w.Take();
}

QByteArray DecodeCharset(QByteArrayView Frame)
{
    TReader r(Frame, rmCharset);
    QByteArray name = CharsetField(r);
    r.End();
    return name;
}

QByteArray EncodeSetup(const TReaderSetup &Setup)
{
    TWriter w(rmSetup);
    w.U8(Setup.Ocr ? 1 : 0);
    w.I64(Setup.MoreAddressSpace);
    w.U32(quint32(Setup.SearchItems.size()));
    for (const TPrivacySearchItem &item : Setup.SearchItems) {
        w.U8(quint8(item.ItemType));
        w.U8(item.Enabled ? 1 : 0);
        w.Text(item.text());
    }
    w.U32(quint32(Setup.Charsets.size()));
    for (const QByteArray &name : Setup.Charsets)
        w.Text(QString::fromLatin1(name));
    return w.Take();
}

TReaderSetup DecodeSetup(QByteArrayView Frame)
{
    TReader r(Frame, rmSetup);
    TReaderSetup setup;
    setup.Ocr = r.Bool();
    setup.MoreAddressSpace = r.Size();
    const quint32 count = r.U32();
    // Checked before the loop, so an absurd count fails at once instead of after many appended
    // items.
    if (count > kMaxCriteria)
        throw EReaderMessage("reader message: too many criteria");
    for (quint32 i = 0; i < count; ++i) {
        TPrivacySearchItem item;
        item.ItemType = TPrivacySearchItemType(r.U8()); // any value: an unknown type finds nothing
        item.Enabled = r.Bool();
        item.setText(r.Text());
        setup.SearchItems.append(item);
    }
    // Up to kMaxExtraCharsets (16) names pass; a count of 17 throws before any name is read.
    const quint32 charsets = r.U32();
    if (charsets > quint32(kMaxExtraCharsets))
        throw EReaderMessage("reader message: too many character sets");
    for (quint32 i = 0; i < charsets; ++i)
        setup.Charsets.append(CharsetField(r));
    r.End();
    return setup;
}

// Both request kinds share this layout. The descriptor is not part of the frame; HasDescriptor
// only tells the receiver to expect one beside it.
QByteArray EncodeFileRequest(const TFileRequest &Request, TReaderMessage Kind)
{
    TWriter w(Kind);
    PutLimits(w, Request.Limits);
    w.Text(Request.Extension);
    w.Text(Request.Path);
    w.Text(Request.OpenError);
    w.U8(Request.HasDescriptor ? 1 : 0);
    return w.Take();
}

// Kind must be the frame's own, so a receiver that takes both kinds looks at MessageKind first.
TFileRequest DecodeFileRequest(QByteArrayView Frame, TReaderMessage Kind)
{
    TReader r(Frame, Kind);
    TFileRequest request;
    request.Limits = GetLimits(r);
    request.Extension = r.Text();
    request.Path = r.Text();
    request.OpenError = r.Text();
    request.HasDescriptor = r.Bool();
    r.End();
    return request;
}

QByteArray EncodeLines(const TLinesMessage &Lines)
{
    TWriter w(rmLines);
    w.U8(Lines.Member ? 1 : 0);
    w.U8(Lines.Continued ? 1 : 0);
    w.Text(Lines.Location);
    w.U32(quint32(Lines.Lines.size()));
    for (const QString &line : Lines.Lines)
        w.Text(line);
    return w.Take();
}

TLinesMessage DecodeLines(QByteArrayView Frame)
{
    TReader r(Frame, rmLines);
    TLinesMessage lines;
    lines.Member = r.Bool();
    lines.Continued = r.Bool();
    lines.Location = r.Text();
    const quint32 count = r.U32();
    // Every line takes at least its four bytes of length.
    if (count > quint32(Frame.size()) / 4)
        throw EReaderMessage("reader message: more lines than the message holds");
    // Bounded by the check above: a frame of 4000 bytes reserves room for 1000 lines at most,
    // whatever count it claims.
    lines.Lines.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        lines.Lines.append(r.Text());
    r.End();
    return lines;
}

QByteArray EncodeError(const QString &Message)
{
    TWriter w(rmError);
    w.Text(Message);
    return w.Take();
}

QString DecodeError(QByteArrayView Frame)
{
    TReader r(Frame, rmError);
    QString message = r.Text();
    r.End();
    return message;
}

} // namespace qv
