#include "core/Scan/Matcher.h"

#include "core/Scan/IdLayouts.h"
#include "core/Scan/RecognitionConfusions.h"
#include "core/Scan/ScanBudget.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace qv {

// ---- searching --------------------------------------------------------------------------------

namespace {

inline char16_t LowerUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c | 0x20) : c;
    return QChar::toLower(c);
}

// The first index in [from, to) whose unit is a or b, or -1.
qsizetype FindEitherUnit(const char16_t *p, qsizetype from, qsizetype to, char16_t a, char16_t b)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 16 <= to; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8));
        const __m128i m0 = _mm_or_si128(_mm_cmpeq_epi16(x0, va), _mm_cmpeq_epi16(x0, vb));
        const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi16(x1, va), _mm_cmpeq_epi16(x1, vb));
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
    for (qsizetype j = 1; j < n; ++j)
        if (LowerUnit(text[i + j]) != lowered[j])
            return false;
    return true;
}

} // namespace

qsizetype FindTextNoCase(QStringView needle, QStringView text, qsizetype start)
{
    const qsizetype n = needle.size();
    const qsizetype L = text.size();
    if (n == 0 || n > L)
        return 0;
    QVarLengthArray<char16_t, 64> lowered(n);
    for (qsizetype j = 0; j < n; ++j)
        lowered[j] = LowerUnit(needle[j].unicode());
    const char16_t f = lowered[0];
    const char16_t F = QChar::toUpper(f);
    const auto *t = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype end = L - n + 1; // one past the last 0-based start
    for (qsizetype i = qMax<qsizetype>(start, 1) - 1; i < end;) {
        i = FindEitherUnit(t, i, end, f, F);
        if (i < 0)
            return 0;
        if (RestAgrees(t, i, lowered.data(), n))
            return i + 1;
        ++i;
    }
    return 0;
}

// ---- the matcher ------------------------------------------------------------------------------

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The low and high nibbles of the filter bytes (see FilterByte) of the 16 units from p.
__attribute__((target("ssse3"))) inline void Nibbles(const char16_t *p, __m128i nibble, __m128i &l,
                                                     __m128i &h)
{
    const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)));
    l = _mm_and_si128(bytes, nibble);
    h = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
}
#endif

// The units whose lower case (LowerUnit) is not the unit itself, as (lower case, unit) pairs
// sorted by lower case: the text units that agree with a lower-cased needle unit besides the
// unit itself.
const std::vector<std::pair<char16_t, char16_t>> &LowerPreimages()
{
    static const std::vector<std::pair<char16_t, char16_t>> table = [] {
        std::vector<std::pair<char16_t, char16_t>> t;
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const char16_t lower = LowerUnit(static_cast<char16_t>(u));
            if (lower != u)
                t.emplace_back(lower, static_cast<char16_t>(u));
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// The byte a text unit stands for in the prefilter: Latin-1 units as they are, every other unit
// as 0xFF (U+0100..U+7FFF) or 0x00 (U+8000..U+FFFF), which is what a saturating pack of signed
// 16-bit lanes to unsigned bytes gives.
inline quint8 FilterByte(char16_t u)
{
    if (u <= 0xFF)
        return static_cast<quint8>(u);
    return u >= 0x8000 ? 0x00 : 0xFF;
}

// Every distinct form (by its lower-cased text) is searched once over the text, all of them in
// the same pass. Forms of three units or more go through a prefilter over their first three
// units: each form belongs to one of eight buckets, and per offset 0..2 two 16-entry tables
// (indexed by the low and by the high nibble of the unit's filter byte) hold the buckets that
// accept a unit there. A position is a candidate for a bucket when all six lookups have the
// bucket's bit; only then are the bucket's forms compared. The tables only ever accept more
// than the forms do, so every occurrence is a candidate. Shorter forms are searched on their
// first unit. The literal order of the findings is then replayed over the stored occurrences.
class FormSearch {
public:
    // The id of a form, registering it on first sight.
    int add(const QString &form)
    {
        QString lowered(form.size(), Qt::Uninitialized);
        for (qsizetype j = 0; j < form.size(); ++j)
            lowered[j] = QChar(LowerUnit(form[j].unicode()));
        const auto it = m_ids.constFind(lowered);
        if (it != m_ids.constEnd())
            return *it;
        const int id = static_cast<int>(m_forms.size());
        m_ids.insert(lowered, id);
        m_forms.push_back(Form{
            lowered,
            static_cast<char16_t>(QChar::toUpper(lowered.isEmpty() ? char16_t(0) : lowered[0].unicode())),
            {}});
        return id;
    }

    // Finds every form in the text; the forms are fixed by the first run (the prefilter is
    // built then) and each run starts from no hits.
    void run(QStringView text)
    {
        m_text = reinterpret_cast<const char16_t *>(text.utf16());
        m_length = text.size();
        if (!m_built) {
            buildFilter();
            m_built = true;
        }
        for (Form &form : m_forms)
            form.hits.clear();
        if (m_anyLong)
            runFilter();
        runShort();
    }

    // 1-based positions of the form's occurrences, ascending.
    const std::vector<qsizetype> &hits(int id) const { return m_forms[id].hits; }

    // Whether the form occurs at the 1-based position pos of the text of the last run.
    bool occursAt(int id, qsizetype pos) const
    {
        const Form &form = m_forms[id];
        const qsizetype n = form.lowered.size();
        if (n == 0 || pos < 1 || pos - 1 + n > m_length)
            return false;
        const char16_t c0 = m_text[pos - 1];
        return (c0 == form.lowered[0].unicode() || c0 == form.upperFirst) &&
               RestAgrees(m_text, pos - 1, reinterpret_cast<const char16_t *>(form.lowered.utf16()), n);
    }

private:
    static constexpr qsizetype kPrefix = 4; // units the prefilter looks at
    static constexpr int kBuckets = 16;     // two sets of tables of eight

    struct Form {
        QString lowered;
        char16_t upperFirst; // the other case the first unit may have in the text
        std::vector<qsizetype> hits;
    };

    void buildFilter()
    {
        std::vector<int> longForms;
        for (int id = 0; id < static_cast<int>(m_forms.size()); ++id)
            if (m_forms[id].lowered.size() >= kPrefix)
                longForms.push_back(id);
        m_anyLong = !longForms.empty();
        if (!m_anyLong)
            return;
        // Forms that begin alike share a bucket, so that each bucket's tables stay narrow. Forms
        // with a space or a dash among their first units are kept apart from the others and from
        // each other: a nibble table takes in the few bytes of one kind of separator well, but
        // mixed with letters or digits it lets through far more than they do.
        const auto kind = [this](int id) {
            int k = 0;
            for (QChar c : QStringView(m_forms[id].lowered).first(kPrefix))
                if (!c.isLetterOrNumber())
                    k = qMax(k, (c == QLatin1Char(' ') || c.unicode() == 0xA0) ? 1 : 2);
            return k;
        };
        std::sort(longForms.begin(), longForms.end(), [&](int a, int b) {
            const int ka = kind(a), kb = kind(b);
            if (ka != kb)
                return ka < kb;
            return QStringView(m_forms[a].lowered).first(kPrefix) <
                   QStringView(m_forms[b].lowered).first(kPrefix);
        });
        // Buckets per kind: in proportion to the number of forms, forms without a separator
        // (whose units are common in text) weighing twice, each kind present at least one.
        const qsizetype count = static_cast<qsizetype>(longForms.size());
        qsizetype perKind[3] = {}, first[3] = {};
        for (int id : longForms)
            ++perKind[kind(id)];
        first[1] = perKind[0];
        first[2] = perKind[0] + perKind[1];
        const qsizetype weight[3] = {2 * perKind[0], perKind[1], perKind[2]};
        const qsizetype totalWeight = weight[0] + weight[1] + weight[2];
        qsizetype buckets[3], given = 0;
        for (int k = 0; k < 3; ++k) {
            buckets[k] = perKind[k] == 0
                             ? 0
                             : qMin(perKind[k], qMax<qsizetype>(1, weight[k] * kBuckets / totalWeight));
            given += buckets[k];
        }
        // Rounding leaves some over (or takes too many): settle it on the largest kind.
        const int largest = static_cast<int>(std::max_element(weight, weight + 3) - weight);
        buckets[largest] = qMax<qsizetype>(1, qMin(perKind[largest], buckets[largest] + kBuckets - given));
        const qsizetype bucketBase[3] = {0, buckets[0], buckets[0] + buckets[1]};
        const auto &preimages = LowerPreimages();
        for (qsizetype k = 0; k < count; ++k) {
            const int id = longForms[k];
            const int kd = kind(id);
            const int bucket = static_cast<int>(bucketBase[kd] + (k - first[kd]) * buckets[kd] / perKind[kd]);
            const Form &form = m_forms[id];
            m_buckets[bucket].push_back(
                Candidate{reinterpret_cast<const char16_t *>(form.lowered.constData()), form.lowered.size(),
                          form.upperFirst, id});
            const int set = bucket >> 3;
            const quint8 bit = static_cast<quint8>(1u << (bucket & 7));
            const auto accept = [&](qsizetype j, char16_t unit) {
                const quint8 b = FilterByte(unit);
                m_lo[set][j][b & 0x0F] |= bit;
                m_hi[set][j][b >> 4] |= bit;
            };
            const char16_t first = form.lowered[0].unicode();
            accept(0, first);
            accept(0, form.upperFirst);
            for (qsizetype j = 1; j < kPrefix; ++j) {
                const char16_t unit = form.lowered[j].unicode();
                accept(j, unit);
                auto it =
                    std::lower_bound(preimages.begin(), preimages.end(), std::make_pair(unit, char16_t(0)));
                for (; it != preimages.end() && it->first == unit; ++it)
                    accept(j, it->second);
            }
        }
    }

    // The forms of the buckets in mask that occur at the 0-based position i.
    void verify(qsizetype i, unsigned mask)
    {
        const char16_t *t = m_text;
        const char16_t c0 = t[i];
        while (mask) {
            const int bucket = __builtin_ctz(mask);
            mask &= mask - 1;
            for (const Candidate &form : m_buckets[bucket]) {
                if ((c0 == form.lowered[0] || c0 == form.upperFirst) && i + form.length <= m_length &&
                    RestAgrees(t, i, form.lowered, form.length))
                    m_forms[form.id].hits.push_back(i + 1);
            }
        }
    }

    unsigned scalarMask(qsizetype i) const
    {
        unsigned m = 0xFFFF;
        for (qsizetype j = 0; j < kPrefix; ++j) {
            const quint8 b = FilterByte(m_text[i + j]);
            m &= static_cast<unsigned>(m_lo[0][j][b & 0x0F] & m_hi[0][j][b >> 4]) |
                 static_cast<unsigned>(m_lo[1][j][b & 0x0F] & m_hi[1][j][b >> 4]) << 8;
        }
        return m;
    }

    // Positions from `from` to the last one with kPrefix units after it, one by one.
    void runScalar(qsizetype from)
    {
        for (qsizetype i = from; i + kPrefix <= m_length; ++i) {
            if ((i & 0xFFFF) == 0)
                TScanBudgetScope::Poll();
            if (const unsigned m = scalarMask(i))
                verify(i, m);
        }
    }

#if defined(__x86_64__) || defined(__i386__)
    // Sixteen positions at a time; returns the first position it did not look at.
    __attribute__((target("ssse3"))) qsizetype runSsse3()
    {
        static_assert(kPrefix == 4);
        const char16_t *t = m_text;
        const qsizetype L = m_length;
        if (L < 32)
            return 0;
        const __m128i nibble = _mm_set1_epi8(0x0F);
        __m128i lo[2][kPrefix], hi[2][kPrefix];
        for (int set = 0; set < 2; ++set)
            for (qsizetype j = 0; j < kPrefix; ++j) {
                lo[set][j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_lo[set][j]));
                hi[set][j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_hi[set][j]));
            }
        __m128i l[kPrefix], h[kPrefix];
        Nibbles(t, nibble, l[0], h[0]);
        qsizetype i = 0;
        // Positions i..i+15 need the units up to i+18: the next block of 16 is loaded.
        for (; i + 32 <= L; i += 16) {
            if ((i & 0xFFFF) == 0)
                TScanBudgetScope::Poll(); // a cancel or the file's time limit ends a huge text too
            __m128i l1, h1;
            Nibbles(t + i + 16, nibble, l1, h1);
            l[1] = _mm_alignr_epi8(l1, l[0], 1);
            h[1] = _mm_alignr_epi8(h1, h[0], 1);
            l[2] = _mm_alignr_epi8(l1, l[0], 2);
            h[2] = _mm_alignr_epi8(h1, h[0], 2);
            l[3] = _mm_alignr_epi8(l1, l[0], 3);
            h[3] = _mm_alignr_epi8(h1, h[0], 3);
            __m128i m[2];
            for (int set = 0; set < 2; ++set) {
                m[set] =
                    _mm_and_si128(_mm_shuffle_epi8(lo[set][0], l[0]), _mm_shuffle_epi8(hi[set][0], h[0]));
                for (qsizetype j = 1; j < kPrefix; ++j)
                    m[set] = _mm_and_si128(m[set], _mm_and_si128(_mm_shuffle_epi8(lo[set][j], l[j]),
                                                                 _mm_shuffle_epi8(hi[set][j], h[j])));
            }
            l[0] = l1;
            h[0] = h1;
            unsigned candidates = ~static_cast<unsigned>(_mm_movemask_epi8(
                                      _mm_cmpeq_epi8(_mm_or_si128(m[0], m[1]), _mm_setzero_si128()))) &
                                  0xFFFF;
            if (!candidates)
                continue;
            alignas(16) quint8 masks[2][16];
            _mm_store_si128(reinterpret_cast<__m128i *>(masks[0]), m[0]);
            _mm_store_si128(reinterpret_cast<__m128i *>(masks[1]), m[1]);
            while (candidates) {
                const int lane = __builtin_ctz(candidates);
                candidates &= candidates - 1;
                verify(i + lane, masks[0][lane] | static_cast<unsigned>(masks[1][lane]) << 8);
            }
        }
        return i;
    }
#endif

    void runFilter()
    {
        qsizetype from = 0;
#if defined(__x86_64__) || defined(__i386__)
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3)
            from = runSsse3();
#endif
        runScalar(from);
    }

    // Forms shorter than the prefilter's window: one pass per first unit.
    void runShort()
    {
        const char16_t *t = m_text;
        const qsizetype L = m_length;
        std::vector<bool> done(m_forms.size());
        for (int first = 0; first < static_cast<int>(m_forms.size()); ++first) {
            const Form &lead = m_forms[first];
            const qsizetype n0 = lead.lowered.size();
            if (done[first] || n0 == 0 || n0 >= kPrefix)
                continue;
            const char16_t f = lead.lowered[0].unicode();
            std::vector<int> group;
            for (int id = first; id < static_cast<int>(m_forms.size()); ++id) {
                const qsizetype n = m_forms[id].lowered.size();
                if (!done[id] && n > 0 && n < kPrefix && m_forms[id].lowered[0].unicode() == f) {
                    group.push_back(id);
                    done[id] = true;
                }
            }
            const char16_t F = lead.upperFirst;
            for (qsizetype i = 0; i < L;) {
                i = FindEitherUnit(t, i, L, f, F);
                if (i < 0)
                    break;
                for (int id : group) {
                    Form &form = m_forms[id];
                    const qsizetype n = form.lowered.size();
                    if (i + n <= L &&
                        RestAgrees(t, i, reinterpret_cast<const char16_t *>(form.lowered.utf16()), n))
                        form.hits.push_back(i + 1);
                }
                ++i;
            }
        }
    }

    QHash<QString, int> m_ids;
    std::vector<Form> m_forms;
    // What the comparison of one form needs, kept together.
    struct Candidate {
        const char16_t *lowered;
        qsizetype length;
        char16_t upperFirst;
        int id;
    };
    std::vector<Candidate> m_buckets[kBuckets];
    // Per set of eight buckets, per offset: the buckets that accept a low (high) nibble there.
    quint8 m_lo[2][kPrefix][16] = {};
    quint8 m_hi[2][kPrefix][16] = {};
    bool m_anyLong = false;
    bool m_built = false;
    const char16_t *m_text = nullptr;
    qsizetype m_length = 0;
};

// A set of 1-based positions: open addressing, linear probing, 0 marks a free slot.
class PositionSet {
public:
    bool contains(qsizetype pos) const
    {
        for (size_t i = slot(pos);; i = (i + 1) & m_mask) {
            if (m_slots[i] == pos)
                return true;
            if (m_slots[i] == 0)
                return false;
        }
    }
    void insert(qsizetype pos)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        size_t i = slot(pos);
        while (m_slots[i] != 0 && m_slots[i] != pos)
            i = (i + 1) & m_mask;
        if (m_slots[i] == 0) {
            m_slots[i] = pos;
            ++m_count;
        }
    }
    void clear()
    {
        if (m_count)
            std::fill(m_slots.begin(), m_slots.end(), 0);
        m_count = 0;
    }

private:
    size_t slot(qsizetype pos) const
    {
        return (static_cast<size_t>(pos) * 0x9E3779B97F4A7C15ull >> 20) & m_mask;
    }
    void grow()
    {
        std::vector<qsizetype> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        m_count = 0;
        for (const qsizetype pos : old)
            if (pos != 0)
                insert(pos);
    }

    std::vector<qsizetype> m_slots = std::vector<qsizetype>(64, 0);
    size_t m_mask = 63;
    size_t m_count = 0;
};

struct PlannedForm {
    int id;
    qsizetype length;
};
struct PlannedPattern {
    TIdLayout layout;
    std::vector<PlannedForm> forms;
};
struct PlannedCriterion {
    TPrivacySearchItemType type;
    QString text;
    std::vector<PlannedPattern> patterns;
};

} // namespace

namespace {

// The forms of a set of criteria and the search built for them. A scan passes the same criteria
// for every file, so each thread keeps the last one it built.
struct PreparedSearch {
    TSearchItems items;
    FormSearch search;
    std::vector<PlannedCriterion> plan;
    bool busy = false; // in use by a ForEachMatch on this thread
};

bool SameCriteria(const TSearchItems &a, const TSearchItems &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].ItemType != b[i].ItemType || a[i].Text != b[i].Text)
            return false;
    return true;
}

std::unique_ptr<PreparedSearch> Prepare(const TSearchItems &SearchItems)
{
    auto prepared = std::make_unique<PreparedSearch>();
    prepared->items = SearchItems;
    prepared->plan.reserve(SearchItems.size());
    for (const TPrivacySearchItem &item : SearchItems) {
        PlannedCriterion c{item.ItemType, item.text(), {}};
        for (const TIdLayout &layout : LayoutTable(item.ItemType)) {
            PlannedPattern p{layout, {}};
            for (const QString &form : MakeCriterionVariants(layout.Pattern, c.text, c.type))
                p.forms.push_back(PlannedForm{prepared->search.add(form), form.size()});
            c.patterns.push_back(std::move(p));
        }
        prepared->plan.push_back(std::move(c));
    }
    return prepared;
}

thread_local std::unique_ptr<PreparedSearch> tPrepared;

// The verdict on the number at a reported position. The whole number is looked at here only
// and goes no further than this call. Every layout of the criterion that accepts the place has
// its say, not only the one that found it first: a number that one layout takes as a plain run
// of digits and another as an IBAN is judged as an IBAN. Any rule that passes makes it pass;
// else any rule that fails makes it fail; a place that only layouts without a rule accept has
// no verdict.
TFindingCheck Verdict(QStringView text, const FormSearch &search, const PlannedCriterion &c, qsizetype pos)
{
    bool failed = false;
    for (const PlannedPattern &p : c.patterns) {
        if (p.layout.Rule == irNone)
            continue;
        for (const PlannedForm &form : p.forms) {
            if (!search.occursAt(form.id, pos) ||
                !MatchesLayout(text, text.size(), pos + form.length - 4, p.layout))
                continue;
            const qsizetype length = p.layout.Pattern.size();
            const qsizetype start = pos + form.length - length; // 1-based
            const TFindingCheck check =
                CheckNumber(p.layout.Rule, text.sliced(start - 1, length), p.layout.Pattern);
            if (check == fcPass)
                return fcPass;
            failed = failed || check == fcFail;
            break; // the other forms of this layout put separators elsewhere
        }
    }
    return failed ? fcFail : fcNone;
}

} // namespace

namespace {

// The places of ForEachMatch, each with the index of the pattern form that accepted it among the
// criterion's forms (pattern after pattern, form after form): the order the reports follow.
void ForEachPlannedMatch(QStringView text, const TSearchItems &SearchItems,
                         const std::function<void(qsizetype criterion, int form, qsizetype position,
                                                  TFindingCheck check)> &onMatch)
{
    // The thread's search when it fits; a search of its own for a call made from inside a
    // report of another one.
    std::unique_ptr<PreparedSearch> own;
    PreparedSearch *prepared = nullptr;
    if (tPrepared && tPrepared->busy) {
        own = Prepare(SearchItems);
        prepared = own.get();
    } else {
        if (!tPrepared || !SameCriteria(tPrepared->items, SearchItems))
            tPrepared = Prepare(SearchItems);
        prepared = tPrepared.get();
    }
    struct Busy {
        PreparedSearch &p;
        explicit Busy(PreparedSearch &p) : p(p) { p.busy = true; }
        ~Busy() { p.busy = false; }
    } busy(*prepared);
    FormSearch &search = prepared->search;
    const std::vector<PlannedCriterion> &plan = prepared->plan;
    search.run(text);

    // The order of the straightforward search: per criterion, pattern after pattern, form after
    // form, occurrences ascending; the first acceptance of a position wins.
    const qsizetype L = text.size();
    PositionSet reported; // the positions reported for the criterion in progress
    for (qsizetype ci = 0; ci < static_cast<qsizetype>(plan.size()); ++ci) {
        const PlannedCriterion &c = plan[ci];
        // With a single form (a custom criterion) every position comes once, in order: no set.
        size_t forms = 0;
        for (const PlannedPattern &p : c.patterns)
            forms += p.forms.size();
        const bool single = forms == 1;
        int slot = -1;
        for (const PlannedPattern &p : c.patterns) {
            for (const PlannedForm &form : p.forms) {
                ++slot;
                for (const qsizetype pos : search.hits(form.id)) {
                    if (!single && reported.contains(pos))
                        continue;
                    if (c.type != ptCustom && !MatchesLayout(text, L, pos + form.length - 4, p.layout))
                        continue;
                    if (!single)
                        reported.insert(pos);
                    onMatch(ci, slot, pos, c.type == ptCustom ? fcNone : Verdict(text, search, c, pos));
                }
            }
        }
        reported.clear();
    }
}

} // namespace

void ForEachMatch(
    QStringView text, const TSearchItems &SearchItems,
    const std::function<void(qsizetype criterion, qsizetype position, TFindingCheck check)> &onMatch)
{
    ForEachPlannedMatch(text, SearchItems,
                        [&onMatch](qsizetype criterion, int, qsizetype position, TFindingCheck check) {
                            onMatch(criterion, position, check);
                        });
}

void ForEachMatch(QStringView text, const TSearchItems &SearchItems,
                  const std::function<void(qsizetype criterion, qsizetype position)> &onMatch)
{
    ForEachMatch(text, SearchItems, [&onMatch](qsizetype criterion, qsizetype position, TFindingCheck) {
        onMatch(criterion, position);
    });
}

void ScanText(QStringView text, const QString &Path, const QString &ArchiveName,
              const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback, bool AllowVault,
              bool AllowShred, bool AllowOpen, bool Recognised)
{
    TPrivacyItemParams params;
    params.Location = Path;
    params.ArchiveName = ArchiveName;
    params.AllowVault = AllowVault;
    params.AllowShred = AllowShred;
    params.AllowOpen = AllowOpen;
    params.Ocr = Recognised;
    QSet<QPair<qsizetype, qsizetype>> plain; // recognised text: the places found as they stand
    const auto report = [&](qsizetype criterion, qsizetype, TFindingCheck check) {
        if (!Callback)
            return;
        const TPrivacySearchItem &item = SearchItems[criterion];
        params.ItemType = item.ItemType;
        params.Value = item.text();
        params.Check = check;
        const IPrivacyItemPtr finding = std::make_shared<TTextBasedPrivacyItem>(params);
        bool cancel = false;
        Callback(drFound, Path, finding, cancel, 0, QString());
    };
    ForEachMatch(text, SearchItems, [&](qsizetype criterion, qsizetype position, TFindingCheck check) {
        if (Recognised)
            plain.insert({criterion, position});
        report(criterion, position, check);
    });
    if (Recognised)
        ForEachConfusedMatch(
            text, SearchItems,
            [&](qsizetype criterion, qsizetype position) { return plain.contains({criterion, position}); },
            report);
}

TBlockScan::TBlockScan(const QString &Path, const QString &ArchiveName, const TSearchItems &SearchItems,
                       const TPrivacyScanCallback &Callback, bool AllowVault, bool AllowShred, bool AllowOpen)
    : m_path(Path), m_archiveName(ArchiveName), m_searchItems(SearchItems), m_callback(Callback),
      m_allowVault(AllowVault), m_allowShred(AllowShred), m_allowOpen(AllowOpen),
      m_found(size_t(SearchItems.size()))
{
}

void TBlockScan::Add(QStringView Block)
{
    if (Block.isEmpty() || m_searchItems.isEmpty())
        return;
    ForEachPlannedMatch(Block, m_searchItems,
                        [this](qsizetype criterion, int form, qsizetype, TFindingCheck check) {
                            std::vector<std::vector<TRun>> &forms = m_found[size_t(criterion)];
                            if (forms.size() <= size_t(form))
                                forms.resize(size_t(form) + 1);
                            std::vector<TRun> &runs = forms[size_t(form)];
                            if (!runs.empty() && runs.back().Check == check)
                                ++runs.back().Count;
                            else
                                runs.push_back(TRun{check, 1});
                        });
}

void TBlockScan::Finish()
{
    TPrivacyItemParams params;
    params.Location = m_path;
    params.ArchiveName = m_archiveName;
    params.AllowVault = m_allowVault;
    params.AllowShred = m_allowShred;
    params.AllowOpen = m_allowOpen;
    for (size_t criterion = 0; criterion < m_found.size(); ++criterion) {
        const TPrivacySearchItem &item = m_searchItems[qsizetype(criterion)];
        params.ItemType = item.ItemType;
        params.Value = item.text();
        for (const std::vector<TRun> &runs : m_found[criterion]) {
            for (const TRun &run : runs) {
                params.Check = run.Check;
                for (qint64 k = 0; k < run.Count && m_callback; ++k) {
                    const IPrivacyItemPtr finding = std::make_shared<TTextBasedPrivacyItem>(params);
                    bool cancel = false;
                    m_callback(drFound, m_path, finding, cancel, 0, QString());
                }
            }
        }
    }
    m_found.assign(m_found.size(), {});
}

} // namespace qv
