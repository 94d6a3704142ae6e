/*
 * Searches a text for the wanted criteria, and runs that search over the text a format handler
 * draws from a file. CheckFile copies its arguments, sets aside the state of any outer file, has
 * the format fill Text through Load and LoadText, and passes the joined text to ScanText. ScanText
 * leaves the finding of places to ForEachMatch, which plans every form first, searches them
 * together and then replays the hits in the promised order. Positions are 1-based throughout, with
 * 0 for not found. The handler's fields belong to one file at a time, so nested calls depend on
 * StateGuard to put them back.
 */
#include "Formats/Common.h"

#include "Common/Errors.h"
#include "Formats/Finder.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

// ---- searching --------------------------------------------------------------------------------

namespace {

// Works on single UTF-16 units and never changes the length, so a position or length in lowered
// text is also valid in the original text.
inline char16_t LowerUnit(char16_t c)
{
    // ASCII skips the Unicode lookup: setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). The range
    // test is needed because the same bit would also change other characters, such as '@' into
    // '`'.
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c | 0x20) : c;
    return QChar::toLower(c);
}

// The first index in [from, to) whose unit is a or b, or -1.
qsizetype FindEitherUnit(const char16_t *p, qsizetype from, qsizetype to, char16_t a, char16_t b)
{
    // Shared by both loops: the vector loop advances it in steps of 16 and the plain loop finishes
    // the rest, or does all the work where SSE2 is not available.
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    // Two registers of eight units are tested per step. The bound keeps both loads inside the
    // range, so nothing at or beyond to is read.
    for (; i + 16 <= to; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8));
        const __m128i m0 = _mm_or_si128(_mm_cmpeq_epi16(x0, va), _mm_cmpeq_epi16(x0, vb));
        const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi16(x1, va), _mm_cmpeq_epi16(x1, vb));
        // The byte mask holds two bits per unit, the first register in the low half. A first match
        // at unit 9 sets bits 18 and 19, and 18 / 2 gives 9 again. A zero mask must be ruled out
        // first, because __builtin_ctz is undefined for 0.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m0)) |
                              (static_cast<unsigned>(_mm_movemask_epi8(m1)) << 16);
        if (mask)
            return i + __builtin_ctz(mask) / 2;
    }
#endif
    for (; i < to; ++i)
        if (p[i] == a || p[i] == b)
            return i;
    return -1;
}

// Whether the lowered needle (first unit already matched) agrees with text at i.
inline bool RestAgrees(const char16_t *text, qsizetype i, const char16_t *lowered, qsizetype n)
{
    // Has no bounds check of its own: the caller must make sure that i + n does not go past the
    // end of the text.
    for (qsizetype j = 1; j < n; ++j)
        if (LowerUnit(text[i + j]) != lowered[j])
            return false;
    return true;
}

} // namespace

// Jumps from one candidate first character to the next and compares the rest only there. For "ab"
// in "xAB" from 1, end is 2, the candidate is index 1, the rest agrees and the result is 2.
qsizetype FindTextNoCase(QStringView needle, QStringView text, qsizetype start)
{
    const qsizetype n = needle.size();
    const qsizetype L = text.size();
    if (n == 0 || n > L)
        return 0;
    // Lowered once up front, so each comparison lowers the text side only; needles of up to 64
    // units need no heap memory.
    QVarLengthArray<char16_t, 64> lowered(n);
    for (qsizetype j = 0; j < n; ++j)
        lowered[j] = LowerUnit(needle[j].unicode());
    const char16_t f = lowered[0];
    const char16_t F = QChar::toUpper(f);
    const auto *t = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype end = L - n + 1; // one past the last 0-based start
    // A start below 1 counts as 1. Stopping at end leaves room for the whole needle behind every
    // candidate, which RestAgrees relies on.
    for (qsizetype i = qMax<qsizetype>(start, 1) - 1; i < end;) {
        i = FindEitherUnit(t, i, end, f, F);
        if (i < 0)
            return 0;
        if (RestAgrees(t, i, lowered.data(), n))
            return i + 1;
        // Moves on by one unit, not by the needle's length, so occurrences that overlap a failed
        // candidate are still seen.
        ++i;
    }
    return 0;
}

// ---- findings ---------------------------------------------------------------------------------

QString TTextBasedPrivacyItem::Location() const
{
    if (m_params.ArchiveName.isEmpty())
        return m_params.Location;
    return m_params.Location + QLatin1Char('/') + m_params.ArchiveName;
}

// ---- the matcher ------------------------------------------------------------------------------

namespace {

// Every distinct form (by its lower-cased text) is searched once over the text; the forms that
// begin with the same unit are searched together in one pass. The literal order of the
// findings is then replayed over the stored occurrences.
class FormSearch {
public:
    // The id of a form, registering it on first sight.
    int add(const QString &form)
    {
        // Forms that differ only in case share one id and one list of hits, so the text is not
        // searched twice for them. The id is the index into m_forms, which is why forms are only
        // ever appended.
        QString lowered(form.size(), Qt::Uninitialized);
        for (qsizetype j = 0; j < form.size(); ++j)
            lowered[j] = QChar(LowerUnit(form[j].unicode()));
        const auto it = m_ids.constFind(lowered);
        if (it != m_ids.constEnd())
            return *it;
        const int id = static_cast<int>(m_forms.size());
        m_ids.insert(lowered, id);
        m_forms.push_back(Form{lowered, {}});
        return id;
    }

    // Meant to run once, after the last add: hits are appended, so a second run would list them
    // again. A form belongs to exactly one group and i only grows, which keeps its hits ascending.
    void run(QStringView text)
    {
        // Group by first unit.
        QHash<char16_t, std::vector<int>> groups;
        // Empty forms join no group, since they have no first unit; their list of hits stays
        // empty.
        for (int id = 0; id < static_cast<int>(m_forms.size()); ++id)
            if (!m_forms[id].lowered.isEmpty())
                groups[m_forms[id].lowered[0].unicode()].push_back(id);
        const auto *t = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype L = text.size();
        for (auto g = groups.constBegin(); g != groups.constEnd(); ++g) {
            const char16_t f = g.key();
            const char16_t F = QChar::toUpper(f);
            // Starting at L + 1 makes end 0 when every form of the group is longer than the text,
            // so the loop does not run at all.
            qsizetype shortest = L + 1;
            for (int id : g.value())
                shortest = qMin(shortest, m_forms[id].lowered.size());
            const qsizetype end = L - shortest + 1;
            for (qsizetype i = 0; i < end;) {
                i = FindEitherUnit(t, i, end, f, F);
                if (i < 0)
                    break;
                for (int id : g.value()) {
                    Form &form = m_forms[id];
                    const qsizetype n = form.lowered.size();
                    // The pass reaches as far as the shortest form allows, so longer ones need
                    // their own check. With "ab" and "abc" over "xab", index 1 is a hit for "ab",
                    // while "abc" would need 1 + 3 = 4 units of 3 and is passed over.
                    if (i + n <= L &&
                        RestAgrees(t, i, reinterpret_cast<const char16_t *>(form.lowered.utf16()), n))
                        form.hits.push_back(i + 1);
                }
                ++i;
            }
        }
    }

    // 1-based positions of the form's occurrences, ascending.
    const std::vector<qsizetype> &hits(int id) const { return m_forms[id].hits; }

private:
    struct Form {
        QString lowered;
        std::vector<qsizetype> hits;
    };
    // Maps the lowered text of a form to its index in m_forms.
    QHash<QString, int> m_ids;
    std::vector<Form> m_forms;
};

// One use of a form in the plan. Several entries, even of different criteria, may carry the same
// id and so read the same hits.
struct PlannedForm {
    int id;
    qsizetype length;
};
struct PlannedPattern {
    QString pattern;
    std::vector<PlannedForm> forms;
};
// Keeps the criterion's patterns and forms in the order they were produced, because the replay
// takes its order of findings from here.
struct PlannedCriterion {
    TPrivacySearchItemType type;
    QString text;
    std::vector<PlannedPattern> patterns;
};

} // namespace

void ForEachMatch(QStringView text, const TSearchItems &SearchItems,
                  const std::function<void(qsizetype criterion, qsizetype position)> &onMatch)
{
    // First half: every form of every criterion is registered before the text is touched, so one
    // run serves them all.
    FormSearch search;
    std::vector<PlannedCriterion> plan;
    plan.reserve(SearchItems.size());
    for (const TPrivacySearchItem &item : SearchItems) {
        PlannedCriterion c{item.ItemType, item.text(), {}};
        for (const QString &pattern : PatternTable(item.ItemType)) {
            PlannedPattern p{pattern, {}};
            for (const QString &form : MakeCriterionVariants(pattern, c.text, c.type))
                p.forms.push_back(PlannedForm{search.add(form), form.size()});
            c.patterns.push_back(std::move(p));
        }
        plan.push_back(std::move(c));
    }
    search.run(text);

    // The order of the straightforward search: per criterion, pattern after pattern, form after
    // form, occurrences ascending; the first acceptance of a position wins.
    const qsizetype L = text.size();
    for (qsizetype ci = 0; ci < static_cast<qsizetype>(plan.size()); ++ci) {
        const PlannedCriterion &c = plan[ci];
        // Made anew for each criterion: two criteria may report the same position, one criterion
        // reports it once.
        QSet<qsizetype> reported;
        for (const PlannedPattern &p : c.patterns) {
            for (const PlannedForm &form : p.forms) {
                for (const qsizetype pos : search.hits(form.id)) {
                    if (reported.contains(pos))
                        continue;
                    // A custom criterion accepts every hit; the other types must also satisfy the
                    // pattern the form came from. A refused position is not recorded, so a later
                    // form or pattern can still accept it.
                    if (c.type != ptCustom && !MatchesPattern(text, L, pos + form.length - 4, p.pattern))
                        continue;
                    reported.insert(pos);
                    onMatch(ci, pos);
                }
            }
        }
    }
}

void ScanText(QStringView text, const QString &Path, const QString &ArchiveName,
              const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback, bool AllowVault,
              bool AllowShred, bool AllowOpen)
{
    // Filled once with what all findings of this text have in common; type and value are set per
    // match, and each finding stores its own copy.
    TPrivacyItemParams params;
    params.Location = Path;
    params.ArchiveName = ArchiveName;
    params.AllowVault = AllowVault;
    params.AllowShred = AllowShred;
    params.AllowOpen = AllowOpen;
    ForEachMatch(text, SearchItems, [&](qsizetype criterion, qsizetype) {
        if (!Callback)
            return;
        const TPrivacySearchItem &item = SearchItems[criterion];
        params.ItemType = item.ItemType;
        params.Value = item.text();
        const IPrivacyItemPtr finding = std::make_shared<TTextBasedPrivacyItem>(params);
        bool cancel = false;
        Callback(drFound, Path, finding, cancel, 0);
    });
}

// ---- the text under test ----------------------------------------------------------------------

void TTextLines::clear()
{
    m_text.clear();
    m_ends.clear();
}

// Records the end before the CR LF is appended. After "ab" and "c" the text is "ab", CR LF, "c",
// CR LF and the ends are 2 and 5.
void TTextLines::add(QStringView line)
{
    m_text.append(line);
    m_ends.push_back(m_text.size());
    m_text.append(QLatin1String("\r\n"));
}

void TTextLines::addText(QStringView text)
{
    // Leaves a sixteenth of extra room for lone CR or LF breaks, which grow to two units; a text
    // with more breaks than that just reallocates.
    m_text.reserve(m_text.size() + text.size() + text.size() / 16 + 2);
    ForEachLine(text, [this](QStringView line) { add(line); });
}

void TTextLines::addText(QString &&text)
{
    // Text that already has CR LF line ends and no NUL is taken over as it is; anything else is
    // rebuilt line by line.
    if (!m_text.isEmpty() || text.contains(QChar(0))) {
        addText(QStringView(text));
        return;
    }
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    // Collected in a local list, so that turning to the line-by-line way halfway through leaves
    // the members untouched.
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') {
            ends.push_back(i);
            ++i;
        } else if (p[i] == u'\r' || p[i] == u'\n') {
            addText(QStringView(text));
            return;
        }
    }
    // Closes a last line that has no break. "ab" gets the end 2 and a CR LF; "ab" with its CR LF
    // has length 4 and last end 2, which is n - 2, so no empty line is added. An empty text adds
    // no entry.
    if (n > 0 && (ends.empty() || ends.back() != n - 2)) {
        ends.push_back(n);
        text.append(QLatin1String("\r\n"));
    }
    m_text = std::move(text);
    m_ends = std::move(ends);
}

QStringView TTextLines::line(qsizetype i) const
{
    // An entry starts two units after the end of the one before, past its CR LF. With ends 2 and
    // 5, entry 1 begins at 4 and has length 1. The index must be below count().
    const qsizetype begin = i == 0 ? 0 : m_ends[i - 1] + 2;
    return QStringView(m_text).sliced(begin, m_ends[i] - begin);
}

QStringList TTextLines::lines() const
{
    QStringList out;
    out.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        out.append(line(i).toString());
    return out;
}

// ---- the handler base -------------------------------------------------------------------------

QByteArray ReadStreamLimited(QIODevice &Stream, qint64 maxBytes)
{
    if (!Stream.isReadable())
        throw EDocumentError(QStringLiteral("Stream is not readable"));
    QByteArray out;
    constexpr qint64 chunk = 1 << 16;
    for (;;) {
        const qsizetype old = out.size();
        // Asks for up to one byte beyond the limit, to tell a stream that just fits from a longer
        // one. With a limit of 10, an 11-byte stream fills 11 and the next want is 0, which
        // throws; a 10-byte stream reads 0 bytes next and is returned.
        const qint64 want = qMin(chunk, maxBytes + 1 - old);
        if (want <= 0)
            throw EDocumentError(QStringLiteral("File is too large"));
        out.resize(old + want);
        const qint64 got = Stream.read(out.data() + old, want);
        if (got < 0)
            throw EDocumentError(QStringLiteral("Read error"));
        // Cuts the buffer back to what arrived, as a read may deliver less than was asked for.
        out.resize(old + got);
        if (got == 0)
            break;
    }
    if (out.size() > maxBytes)
        throw EDocumentError(QStringLiteral("File is too large"));
    return out;
}

void TTextBasedFormatHandler::Load(QIODevice &Stream)
{
    // Cleared ahead of the checks, so a failed load leaves no lines of an earlier file behind.
    Text.clear();
    if (!Stream.isReadable())
        throw EDocumentError(QStringLiteral("Stream is not readable"));
    // A stream that can seek is read from its start wherever it stood; a sequential one is read
    // from its current place.
    if (!Stream.isSequential())
        Stream.seek(0);
    LoadText(Stream);
}

// The handler's fields describe the file in progress. A format that hands parts of its file on
// to other handlers (a mail's attachments) may reach this very handler again (a mail attached
// to a mail); the outer file's state is kept aside meanwhile and restored afterwards.
class TTextBasedFormatHandler::StateGuard {
public:
    explicit StateGuard(TTextBasedFormatHandler &h)
        : m_h(h), m_callback(std::move(h.Callback)), m_text(std::move(h.Text)), m_path(std::move(h.Path)),
          m_extension(std::move(h.Extension)), m_items(std::move(h.SearchItems))
    {
        // A moved-from object has no promised content, so Text is emptied explicitly. The other
        // fields are assigned by the code that creates the guard.
        h.Text.clear();
    }
    // Runs on early returns and exceptions too, and drops whatever the inner file left in the
    // fields.
    ~StateGuard()
    {
        m_h.Callback = std::move(m_callback);
        m_h.Text = std::move(m_text);
        m_h.Path = std::move(m_path);
        m_h.Extension = std::move(m_extension);
        m_h.SearchItems = std::move(m_items);
    }
    StateGuard(const StateGuard &) = delete;
    StateGuard &operator=(const StateGuard &) = delete;

private:
    TTextBasedFormatHandler &m_h;
    TPrivacyScanCallback m_callback;
    TTextLines m_text;
    QString m_path;
    QString m_extension;
    TSearchItems m_items;
};

void TTextBasedFormatHandler::CheckFile(const QString &Extension, const QString &Path,
                                        const QString &ArchiveName, QIODevice *Stream,
                                        const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    // The arguments may be this handler's own fields (a format handing a part of its file back
    // to itself), which are set aside below: work on copies.
    CheckFileCopy(Extension, Path, ArchiveName, Stream, SearchItems, Callback);
}

void TTextBasedFormatHandler::CheckFileCopy(const QString Extension, const QString Path,
                                            const QString ArchiveName, QIODevice *Stream,
                                            const TSearchItems SearchItems,
                                            const TPrivacyScanCallback Callback)
{
    // Both skip rules look at Path alone, not at ArchiveName, and come before the first report.
    if (Path.contains(QLatin1String("Applications/Windows/edb.log")))
        return;
    if (Extension == QLatin1String(".log") && Path.contains(QLatin1String("/Microsoft/Windows/")))
        return;
    const QString location = ArchiveName.isEmpty() ? Path : Path + QLatin1Char('/') + ArchiveName;
    const auto report = [&](TPrivacyScanStatus status, bool &cancel) {
        if (Callback)
            Callback(status, location, IPrivacyItemPtr(), cancel, 0);
    };
    bool cancel = false;
    report(drScanning, cancel);
    if (cancel)
        return;

    StateGuard keep(*this);
    this->Path = Path;
    this->Extension = Extension;
    this->SearchItems = SearchItems;

    std::unique_ptr<QFile> file;
    // The file opened here is owned by this call and closed at its end; a stream passed in stays
    // the caller's.
    if (!Stream) {
        file = std::make_unique<QFile>(Path);
        if (!file->open(QIODevice::ReadOnly)) {
            report(drFailed, cancel);
            return;
        }
        Stream = file.get();
    }
    try {
        // Set before Load, because a format may report parts of its file through this field while
        // LoadText runs.
        this->Callback = Callback;
        Load(*Stream);
        // The text is scanned only after it has loaded completely. A file without any lines ends
        // here with neither a finding nor a failure.
        if (!Text.isEmpty())
            ScanText(Text.joined(), Path, ArchiveName, SearchItems, Callback, AllowVault(), AllowShred(),
                     AllowOpen());
    } catch (const std::exception &) {
        report(drFailed, cancel);
    }
}

QStringList TTextBasedFormatHandler::ExtractLines(const QString &Extension, const QString &Path,
                                                  QIODevice *Stream)
{
    const QString extension = Extension, path = Path; // may be our own fields, set aside below
    StateGuard keep(*this);
    this->Path = path;
    this->Extension = extension;
    // Without criteria, handlers given a part of this file have nothing to look for.
    this->SearchItems.clear();
    // Parts handed on to other handlers (mail attachments, archive members) report into nothing.
    this->Callback = [](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &, bool &, int) {};
    std::unique_ptr<QFile> file;
    if (!Stream) {
        file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw EDocumentError(QStringLiteral("Cannot open file"));
        Stream = file.get();
    }
    Load(*Stream);
    // The list is built before the guard puts the outer Text back, so it holds this file's lines.
    return Text.lines();
}

} // namespace qv
