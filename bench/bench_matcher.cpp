// Speed of the matcher over 1 MiB texts (1,048,576 UTF-16 units, as a 1 MiB ASCII file gives):
// one criterion of each ID type alone, all 13 together, and the plain search. The text is
// generated here, deterministically: lines of words, numbers, dates and amounts with an ID
// number of some type now and then.

#include "core/Formats/TextHandler.h"
#include "core/Scan/IdLayouts.h"
#include "core/Scan/Matcher.h"

#include "../tests/core/Scan/ReferenceMatcher.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

using namespace qv;

namespace {

// Times the matcher and a plain substring search over one generated text. TheCorpus builds the
// text once and remembers, for each ID type, the end of a number planted in it; Criterion turns
// these into search criteria, so that the scans have something to find. Each benchmark fetches the
// corpus before its timing loop, so building it is not measured. ScanText and qvref::Scan are
// given the same text and criteria, which makes their figures comparable.
constexpr qsizetype kTextUnits = 1 << 20;

struct Corpus {
    QString text;
    // Per type: the last four characters of a number of that type planted in the text.
    QString last4[kPrivacySearchItemTypeCount];
};

const Corpus &TheCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        // The fixed seed gives the same text on each run of a build. One pick more or fewer shifts
        // all later draws, and timings from before no longer compare.
        std::mt19937 rng(12345);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        static const char *const words[] = {"invoice",  "account", "payment", "transfer", "customer", "order",
                                            "shipping", "address", "phone",   "total",    "balance",  "note",
                                            "meeting",  "report",  "budget",  "client",   "contract", "due"};
        const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const QString seps = QString::fromUtf16(u"--\u2013 \u00A0");
        c.text.reserve(kTextUnits + 200);
        // Checked between lines, so the text ends with a whole line and runs a little past
        // kTextUnits; the extra 200 units reserved are for that.
        while (c.text.size() < kTextUnits) {
            const int tokens = 3 + pick(12);
            for (int t = 0; t < tokens; ++t) {
                if (t)
                    c.text += QLatin1Char(' ');
                // Bands of 1000 decide the token: 0.3% ID numbers, 54.7% words, 15% whole numbers,
                // 10% dates, 15% amounts and 5% times.
                const int roll = pick(1000);
                if (roll < 3) {
                    // Adding 1 to the draw keeps type 0 out: with 13 types the result is 1 to 12.
                    const auto type =
                        static_cast<TPrivacySearchItemType>(1 + pick(kPrivacySearchItemTypeCount - 1));
                    const QStringList patterns = PatternsForType(type);
                    const QString pattern = patterns[pick(patterns.size())];
                    // number is what the text gets; plain leaves the separators out, so "12-34
                    // 567" is remembered as 4567.
                    QString number, plain;
                    for (QChar p : pattern) {
                        QChar ch;
                        // In a pattern N stands for a digit, A for a letter and B for either with
                        // equal chance. A space becomes a no-break space one time in three, and a
                        // hyphen an en dash one time in three.
                        if (p == 'N')
                            ch = QChar('0' + pick(10));
                        else if (p == 'A')
                            ch = letters[pick(26)];
                        else if (p == 'B')
                            ch = pick(2) ? QChar('0' + pick(10)) : letters[pick(26)];
                        else if (p == ' ')
                            ch = pick(3) ? QChar(' ') : QChar(0xA0);
                        else
                            ch = seps[pick(3)];
                        number += ch;
                        if (p != ' ' && p != '-')
                            plain += ch;
                    }
                    c.text += number;
                    // Overwritten each time the type comes up: the last number planted is the one
                    // searched for.
                    c.last4[type] = plain.right(4);
                } else if (roll < 550) {
                    c.text += QLatin1String(words[pick(std::size(words))]);
                } else if (roll < 700) {
                    c.text += QString::number(pick(100000));
                } else if (roll < 800) {
                    c.text +=
                        QString::asprintf("%04d-%02d-%02d", 1990 + pick(40), 1 + pick(12), 1 + pick(28));
                } else if (roll < 950) {
                    c.text += QString::asprintf("%d.%02d", pick(100000), pick(100));
                } else {
                    c.text += QString::asprintf("%02d:%02d", pick(24), pick(60));
                }
            }
            c.text += QLatin1String("\r\n");
        }
        // One of the words above, at about 3% of the tokens, so the custom criterion has many
        // places to match.
        c.last4[ptCustom] = "budget";
        // A type that was never drawn still needs a text to search for.
        for (int t = 1; t < kPrivacySearchItemTypeCount; ++t)
            if (c.last4[t].isEmpty())
                c.last4[t] = "1234";
        return c;
    }();
    return corpus;
}

TPrivacySearchItem Criterion(int type)
{
    TPrivacySearchItem item;
    item.ItemType = static_cast<TPrivacySearchItemType>(type);
    item.setText(TheCorpus().last4[type]);
    return item;
}

void RunScan(benchmark::State &state, const TSearchItems &items)
{
    const QString &text = TheCorpus().text;
    qint64 findings = 0;
    const TPrivacyScanCallback callback = [&](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &,
                                              bool &, int, const QString &) { ++findings; };
    for (auto _ : state) {
        ScanText(text, QStringLiteral("/bench/file.txt"), QString(), items, callback, true, true, true);
        benchmark::ClobberMemory();
    }
    // Counts one byte per UTF-16 unit, as for an ASCII file; in memory the QString takes two.
    state.SetBytesProcessed(state.iterations() * text.size());
    // The count is summed over all passes, so it is divided: 30 calls in 10 passes give 3. A
    // changed figure means different findings, not just a different speed.
    state.counters["findings"] = static_cast<double>(findings) / static_cast<double>(state.iterations());
}

void BM_ScanText_OneType(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    state.SetLabel(TypeName(static_cast<TPrivacySearchItemType>(type)).toStdString());
    RunScan(state, {Criterion(type)});
}
// DenseRange includes both ends, hence the - 1: 13 types give 0 to 12.
BENCHMARK(BM_ScanText_OneType)->DenseRange(0, kPrivacySearchItemTypeCount - 1)->Unit(benchmark::kMillisecond);

void BM_ScanText_AllTypes(benchmark::State &state)
{
    TSearchItems items;
    for (int t = 0; t < kPrivacySearchItemTypeCount; ++t)
        items.append(Criterion(t));
    RunScan(state, items);
}
BENCHMARK(BM_ScanText_AllTypes)->Unit(benchmark::kMillisecond);

// The straightforward matcher (every form of every pattern searched on its own), for comparison.
void BM_ScanText_AllTypes_Straightforward(benchmark::State &state)
{
    TSearchItems items;
    for (int t = 0; t < kPrivacySearchItemTypeCount; ++t)
        items.append(Criterion(t));
    const QString &text = TheCorpus().text;
    size_t findings = 0;
    for (auto _ : state)
        findings += qvref::Scan(text, items).size();
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["findings"] = static_cast<double>(findings) / static_cast<double>(state.iterations());
}
// Three passes are fixed here, instead of the library choosing the number from the time they take.
BENCHMARK(BM_ScanText_AllTypes_Straightforward)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindTextNoCase_Absent(benchmark::State &state)
{
    // No token in the corpus contains '#', so no match can end the search early.
    const QString &text = TheCorpus().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTextNoCase(u"zq#9", text, 1));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_FindTextNoCase_Absent)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
