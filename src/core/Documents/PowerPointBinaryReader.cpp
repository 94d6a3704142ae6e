#include "core/Documents/PowerPointBinaryReader.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/CompoundFile.h"
#include "core/Documents/PropertySet.h"
#include "core/Scan/ScanBudget.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace qv {

namespace {

// Record types read here.
enum : uint16_t {
    rtDocument = 0x03E8,
    rtSlide = 0x03EE,
    rtSlideAtom = 0x03EF,
    rtNotes = 0x03F0,
    rtNotesAtom = 0x03F1,
    rtSlidePersistAtom = 0x03F3,
    rtMainMaster = 0x03F8,
    rtOutlineTextRefAtom = 0x0F9E,
    rtTextCharsAtom = 0x0FA0,
    rtTextBytesAtom = 0x0FA8,
    rtCString = 0x0FBA,
    rtHeadersFooters = 0x0FD9,
    rtSlideListWithText = 0x0FF0,
    rtUserEditAtom = 0x0FF5,
    rtPersistDirectoryAtom = 0x1772,
    rtComment10 = 0x2EE0,
};

// The header tokens of the current user's atom.
constexpr uint32_t kPlainToken = 0xE391C05F;
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;

// The instances of a slide list and of a HeadersFooters container's strings.
constexpr uint16_t kSlideList = 0, kNotesList = 2;
constexpr uint16_t kHeaderText = 1, kFooterText = 2;
// The instances of a comment's strings.
constexpr uint16_t kCommentAuthor = 0, kCommentText = 1;

uint16_t U16(QByteArrayView d, qsizetype at)
{
    return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8));
}

uint32_t U32(QByteArrayView d, qsizetype at)
{
    return uint32_t(U16(d, at)) | (uint32_t(U16(d, at + 2)) << 16);
}

struct Record {
    uint16_t version = 0;
    uint16_t instance = 0;
    uint16_t type = 0;
    qsizetype begin = 0; // the body, after the 8-byte header
    qsizetype end = 0;
    qsizetype length() const { return end - begin; }
    bool container() const { return version == 0xF; }
};

// The records of the "PowerPoint Document" stream; every record is checked to lie inside what
// holds it, and every record looked at counts towards the bound.
class Records {
public:
    explicit Records(QByteArrayView data) : m_data(data) {}

    QByteArrayView data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

    // The record whose header begins at offset and which ends at or before limit.
    std::optional<Record> at(qint64 offset, qsizetype limit)
    {
        if (offset < 0 || limit > m_data.size() || offset > qint64(limit) - 8)
            return std::nullopt;
        if (++m_visits > kMaxPresentationRecordVisits)
            throw EDocumentError(QStringLiteral("The presentation holds too many records"));
        const qsizetype at = qsizetype(offset);
        const uint16_t verInst = U16(m_data, at);
        const uint32_t length = U32(m_data, at + 4);
        if (length > uint64_t(limit - at - 8))
            return std::nullopt;
        Record r;
        r.version = verInst & 0xF;
        r.instance = verInst >> 4;
        r.type = U16(m_data, at + 2);
        r.begin = at + 8;
        r.end = r.begin + qsizetype(length);
        return r;
    }

    // Calls f for each record inside a container, in order. False when one runs past its
    // container (the rest is not read).
    template <class F> bool children(const Record &parent, F &&f)
    {
        for (qsizetype off = parent.begin; off < parent.end;) {
            const std::optional<Record> child = at(off, parent.end);
            if (!child)
                return false;
            f(*child);
            off = child->end;
        }
        return true;
    }

private:
    QByteArrayView m_data;
    qint64 m_visits = 0;
};

// The text of a text atom or string: paragraph ends (CR) and line breaks (vertical tab) as
// line breaks.
QString AtomText(QByteArrayView d, const Record &r)
{
    const bool wide = r.type != rtTextBytesAtom;
    const qsizetype units = wide ? r.length() / 2 : r.length();
    TScanBudgetScope::ChargeBytes(2 * qint64(units));
    QString s;
    s.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = wide ? U16(d, r.begin + 2 * i) : char16_t(uint8_t(d[r.begin + i]));
        if (c == u'\r' || c == u'\v')
            s.append(QLatin1String("\r\n"));
        else
            s.append(QChar(c));
    }
    while (s.endsWith(QLatin1String("\r\n")))
        s.chop(2);
    return s;
}

// What one slide or notes page shows.
struct PageText {
    QStringList body;
    QStringList comments;
    QStringList headers;
    QStringList footers;
    uint32_t notesId = 0; // of a slide: its notes page
};

// A text worth keeping: not empty, and not the lone "*" that stands for a slide number field.
void Keep(QStringList &list, QString text)
{
    if (!text.trimmed().isEmpty() && text != QLatin1String("*"))
        list.append(std::move(text));
}

class Presentation {
public:
    explicit Presentation(QByteArrayView stream) : m_recs(stream) {}

    // The slides' texts, the notes and the other stories, in the order they are shown.
    QStringList slides;
    QStringList notes;
    QStringList comments;
    QStringList headers;
    QStringList footers;
    bool damaged = false;

    // Through the current user's last edit and the persist directory. False when that way
    // cannot even begin (nothing read then).
    bool readByDirectory(QByteArrayView currentUser)
    {
        if (currentUser.size() < 20)
            return false;
        const uint32_t token = U32(currentUser, 12);
        if (token == kEncryptedToken)
            throw EDocumentError(QStringLiteral("The presentation is encrypted"));
        if (token != kPlainToken)
            return false;
        if (!readEdits(U32(currentUser, 16)))
            return false;
        const std::optional<Record> doc = persisted(m_docRef, rtDocument);
        if (!doc)
            return false;
        std::vector<ListEntry> slideList, notesList;
        const bool whole = m_recs.children(*doc, [&](const Record &r) {
            if (r.type == rtSlideListWithText && r.container()) {
                if (r.instance == kSlideList)
                    readList(r, slideList);
                else if (r.instance == kNotesList)
                    readList(r, notesList);
            } else if (r.type == rtHeadersFooters && r.container()) {
                PageText page;
                collect(r, 0, {}, page);
                addUnique(headers, m_headersSeen, page.headers);
                addUnique(footers, m_footersSeen, page.footers);
            }
        });
        if (!whole)
            damaged = true;
        QHash<uint32_t, uint32_t> notesById; // notes page id -> its persist reference
        for (const ListEntry &n : notesList)
            notesById.insert(n.slideId, n.persistRef);
        for (const ListEntry &s : slideList) {
            const std::optional<Record> slide = persisted(s.persistRef, rtSlide);
            if (!slide) {
                damaged = true;
                continue;
            }
            PageText page;
            readPage(*slide, s.texts, page);
            slides += page.body;
            comments += page.comments;
            addUnique(headers, m_headersSeen, page.headers);
            addUnique(footers, m_footersSeen, page.footers);
            const auto n = notesById.constFind(page.notesId);
            if (page.notesId == 0 || n == notesById.constEnd())
                continue;
            const std::optional<Record> notesPage = persisted(*n, rtNotes);
            if (!notesPage) {
                damaged = true;
                continue;
            }
            PageText notesText;
            readPage(*notesPage, {}, notesText);
            notes += notesText.body;
            comments += notesText.comments;
        }
        return true;
    }

    // Every slide and notes page in the order the stream holds them (older versions of an
    // edited slide included), for a file whose directory cannot be followed.
    void readRecordByRecord()
    {
        qsizetype off = 0;
        while (off < m_recs.size()) {
            const std::optional<Record> r = m_recs.at(off, m_recs.size());
            if (!r) {
                damaged = true;
                return;
            }
            off = r->end;
            if (!r->container())
                continue;
            if (r->type == rtDocument) {
                // Placeholder texts kept in the slide list, in slide order.
                m_recs.children(*r, [&](const Record &list) {
                    if (list.type != rtSlideListWithText || list.instance != kSlideList || !list.container())
                        return;
                    std::vector<ListEntry> entries;
                    readList(list, entries);
                    for (const ListEntry &e : entries)
                        slides += e.texts;
                });
            } else if (r->type == rtSlide) {
                PageText page;
                readPage(*r, {}, page);
                slides += page.body;
                comments += page.comments;
            } else if (r->type == rtNotes && !isNotesMaster(*r)) {
                PageText page;
                readPage(*r, {}, page);
                notes += page.body;
            }
        }
    }

private:
    struct ListEntry {
        uint32_t persistRef = 0;
        uint32_t slideId = 0;
        QStringList texts; // the placeholder texts that follow its persist atom
    };

    // Headers and footers repeat on every slide: each text once.
    static void addUnique(QStringList &to, QSet<QString> &seen, const QStringList &from)
    {
        for (const QString &s : from) {
            if (seen.contains(s))
                continue;
            seen.insert(s);
            to.append(s);
        }
    }

    // Follows the chain of edits from the newest: the newest location of each persist object
    // wins. False when not even the newest edit can be read.
    bool readEdits(uint32_t offset)
    {
        QSet<uint32_t> seen;
        for (int n = 0; n < kMaxPresentationEdits && !seen.contains(offset); ++n) {
            seen.insert(offset);
            const std::optional<Record> edit = m_recs.at(offset, m_recs.size());
            if (!edit || edit->type != rtUserEditAtom || edit->length() < 20) {
                damaged = damaged || n > 0;
                return n > 0;
            }
            const QByteArrayView d = m_recs.data();
            if (n == 0)
                m_docRef = U32(d, edit->begin + 16);
            const std::optional<Record> dir = m_recs.at(U32(d, edit->begin + 12), m_recs.size());
            if (!dir || dir->type != rtPersistDirectoryAtom) {
                damaged = damaged || n > 0;
                return n > 0;
            }
            for (qsizetype at = dir->begin; at + 4 <= dir->end;) {
                const uint32_t head = U32(d, at);
                at += 4;
                const uint32_t first = head & 0xFFFFF, count = head >> 20;
                for (uint32_t k = 0; k < count && at + 4 <= dir->end; ++k, at += 4)
                    if (!m_persist.contains(first + k))
                        m_persist.insert(first + k, U32(d, at));
            }
            offset = U32(d, edit->begin + 8);
            if (offset == 0)
                break;
        }
        return true;
    }

    // The container a persist reference locates, when it is one of this type.
    std::optional<Record> persisted(uint32_t ref, uint16_t type)
    {
        const auto it = m_persist.constFind(ref);
        if (it == m_persist.constEnd())
            return std::nullopt;
        std::optional<Record> r = m_recs.at(*it, m_recs.size());
        if (!r || r->type != type || !r->container())
            return std::nullopt;
        return r;
    }

    void readList(const Record &list, std::vector<ListEntry> &entries)
    {
        const bool whole = m_recs.children(list, [&](const Record &r) {
            if (r.type == rtSlidePersistAtom && r.length() >= 16) {
                if (int(entries.size()) >= kMaxPresentationSlides)
                    throw EDocumentError(QStringLiteral("The presentation holds too many slides"));
                ListEntry e;
                e.persistRef = U32(m_recs.data(), r.begin);
                e.slideId = U32(m_recs.data(), r.begin + 12);
                entries.push_back(std::move(e));
            } else if ((r.type == rtTextCharsAtom || r.type == rtTextBytesAtom) && !entries.empty()) {
                entries.back().texts.append(AtomText(m_recs.data(), r));
            }
        });
        if (!whole)
            damaged = true;
    }

    // A slide's or notes page's texts in the order of its drawing; the placeholder texts it
    // refers to stand where it refers to them, those it does not refer to follow.
    void readPage(const Record &page, const QStringList &outline, PageText &out)
    {
        TScanBudgetScope::ChargeEntry();
        QSet<qsizetype> used;
        collect(page, 0, outline, out, &used);
        for (qsizetype i = 0; i < outline.size(); ++i)
            if (!used.contains(i))
                Keep(out.body, outline[i]);
    }

    void collect(const Record &container, int depth, const QStringList &outline, PageText &out,
                 QSet<qsizetype> *used = nullptr)
    {
        if (depth >= kMaxPresentationRecordDepth) {
            damaged = true;
            return;
        }
        const QByteArrayView d = m_recs.data();
        const bool whole = m_recs.children(container, [&](const Record &r) {
            switch (r.type) {
            case rtTextCharsAtom:
            case rtTextBytesAtom:
                Keep(out.body, AtomText(d, r));
                return;
            case rtOutlineTextRefAtom:
                if (r.length() >= 4) {
                    const uint32_t index = U32(d, r.begin);
                    if (index < uint32_t(outline.size())) {
                        // Each reference is one more copy of the text in what is scanned.
                        TScanBudgetScope::ChargeBytes(2 * qint64(outline[qsizetype(index)].size()));
                        Keep(out.body, outline[qsizetype(index)]);
                        if (used)
                            used->insert(qsizetype(index));
                    }
                }
                return;
            case rtSlideAtom:
                if (r.length() >= 20)
                    out.notesId = U32(d, r.begin + 16);
                return;
            case rtCString:
                // Strings are names and tags, except in the containers below.
                if (container.type == rtHeadersFooters && r.instance == kHeaderText)
                    Keep(out.headers, AtomText(d, r));
                else if (container.type == rtHeadersFooters && r.instance == kFooterText)
                    Keep(out.footers, AtomText(d, r));
                else if (container.type == rtComment10 &&
                         (r.instance == kCommentAuthor || r.instance == kCommentText))
                    Keep(out.comments, AtomText(d, r));
                return;
            default:
                break;
            }
            // Masters nested in a page are templates.
            if (r.container() && r.type != rtMainMaster)
                collect(r, depth + 1, outline, out, used);
        });
        if (!whole)
            damaged = true;
    }

    // The notes master is a notes container that belongs to no slide.
    bool isNotesMaster(const Record &notes)
    {
        bool master = false;
        m_recs.children(notes, [&](const Record &r) {
            if (r.type == rtNotesAtom && r.length() >= 4) {
                const uint32_t slide = U32(m_recs.data(), r.begin);
                master = slide == 0 || (slide & 0x80000000u);
            }
        });
        return master;
    }

    Records m_recs;
    QHash<uint32_t, uint32_t> m_persist; // persist id -> offset in the stream
    QSet<QString> m_headersSeen, m_footersSeen;
    uint32_t m_docRef = 0;
};

// The stream of the root storage with this name, or -1.
int RootStream(const CompoundFile &cfb, QStringView name)
{
    const int id = cfb.Find(CompoundFile::RootId, name);
    return id >= 0 && cfb.IsStream(id) ? id : -1;
}

} // namespace

void TPowerPointDocument::ClearDocument()
{
    TMSWBaseDocument::ClearDocument();
    SummaryInformation.Clear();
}

void TPowerPointDocument::LoadFromFile(const QString &aFileName)
{
    TMSWBaseDocument::LoadFromFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromStream(file);
}

void TPowerPointDocument::LoadFromStream(QIODevice &stream)
{
    TMSWBaseDocument::LoadFromStream(stream); // ClearDocument
    if (!stream.isSequential() && stream.size() - stream.pos() > kMaxPresentationBytes)
        throw EDocumentError(QStringLiteral("The presentation is too large."));
    // A presentation handed over in memory is read where it lies.
    const auto *buffer = qobject_cast<const QBuffer *>(&stream);
    const QByteArray content =
        buffer && stream.pos() == 0 ? buffer->data() : ReadStreamLimited(stream, kMaxPresentationBytes);
    if (!CompoundFile::HasSignature(content))
        throw EDocumentError(QStringLiteral("Not a PowerPoint presentation: not a compound file"));
    const CompoundFile cfb(content);
    const int docId = RootStream(cfb, u"PowerPoint Document");
    if (docId < 0)
        throw EDocumentError(
            QStringLiteral("Not a PowerPoint presentation: no \"PowerPoint Document\" stream"));
    QByteArray holder;
    const QByteArrayView data = cfb.StreamView(docId, holder);
    const int userId = RootStream(cfb, u"Current User");
    const QByteArray currentUser =
        userId >= 0 && cfb.Entry(userId).size <= 4096 ? cfb.ReadStream(userId) : QByteArray();

    Presentation p(data);
    if (!p.readByDirectory(currentUser)) {
        p = Presentation(data);
        p.readRecordByRecord();
    }
    for (const QString &s : std::as_const(p.slides))
        AddText(s, Text());
    for (const QString &s : std::as_const(p.notes))
        AddStoryText(QString::fromUtf16(story::Notes), s);
    for (const QString &s : std::as_const(p.comments))
        AddStoryText(QString::fromUtf16(story::Comments), s);
    for (const QString &s : std::as_const(p.headers))
        AddStoryText(QString::fromUtf16(story::Headers), s);
    for (const QString &s : std::as_const(p.footers))
        AddStoryText(QString::fromUtf16(story::Footers), s);

    if (ParseItems.Contains(wpiSummaryInformation)) {
        const int summary = RootStream(cfb, u"\u0005SummaryInformation");
        if (summary >= 0)
            ReadPropertySet(cfb.ReadStream(summary), TPropertySetKind::Summary, SummaryInformation);
        const int docSummary = RootStream(cfb, u"\u0005DocumentSummaryInformation");
        if (docSummary >= 0)
            ReadPropertySet(cfb.ReadStream(docSummary), TPropertySetKind::DocumentSummary,
                            SummaryInformation);
        const TSMWordSummaryInformation &i = SummaryInformation;
        QStringList shown;
        for (const QString *text : {&i.Title, &i.Subject, &i.Author, &i.LastAuthor, &i.Keywords, &i.Comments,
                                    &i.Category, &i.Manager, &i.Company})
            if (!text->trimmed().isEmpty() && !shown.contains(*text))
                shown.append(*text);
        for (const QString &s : std::as_const(shown))
            AddStoryText(QString::fromUtf16(story::Properties), s);
    }
    if (p.damaged)
        NoteIncomplete(QStringLiteral("Part of the presentation is damaged"));
}

} // namespace qv
