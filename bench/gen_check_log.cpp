// Writes a made-up log of random numbers of one ID kind, each in one of the kind's layouts that
// has a published rule and ending in the criterion, for measuring how many of such numbers the
// scan marks "fail" (bench/check_figures.sh).
//
//   gen_check_log KIND CRITERION OUTDIR [COUNT]      (COUNT default 1000000)
//
// KIND is a command-line type name (credit-card, uk-nin, ...). The log goes to OUTDIR in parts
// of at most about 900 KB (the scan reads files up to 1 MiB), one number a line among words of
// a log line. The characters of a layout are random (digits for "N", A-Z for "A", either for
// "B") but for what a layout must begin with: an IBAN takes a random country of the registry and
// its BBAN layout, in compact or grouped form, an NIE one of X, Y and Z. Prints the number of numbers written
// and of the layouts used.

#include "core/Scan/IdLayouts.h"
#include "core/Scan/IdTypes.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <random>

using namespace qv;

namespace {

bool IsSeparator(QChar p)
{
    return p == QLatin1Char(' ') || p == QLatin1Char('-');
}

bool Fits(QChar p, QChar c)
{
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    return p == QLatin1Char('N') ? digit : p == QLatin1Char('A') ? letter : (digit || letter);
}

// Whether the criterion fits the last four letters and digits of the pattern.
bool CriterionFits(const QString &pattern, const QString &criterion)
{
    qsizetype k = criterion.size();
    for (qsizetype i = pattern.size() - 1; i >= 0 && k > 0; --i) {
        if (IsSeparator(pattern[i]))
            continue;
        if (!Fits(pattern[i], criterion[--k]))
            return false;
    }
    return k == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: gen_check_log KIND CRITERION OUTDIR [COUNT]\n");
        return 2;
    }
    const auto type = ParseTypeName(QString::fromLocal8Bit(argv[1]));
    const QString criterion = QString::fromLocal8Bit(argv[2]).toUpper();
    const QString outDir = QString::fromLocal8Bit(argv[3]);
    const long long count = argc > 4 ? std::atoll(argv[4]) : 1000000;
    if (!type || *type == ptCustom || criterion.size() != 4 || count <= 0) {
        std::fprintf(stderr, "gen_check_log: an ID type other than custom, four characters, a count\n");
        return 2;
    }

    // The layouts with a rule that the criterion can end.
    QStringList layouts;
    QStringList prefixes; // what the number begins with as it stands (an IBAN's country, an NIE's letter)
    for (const TIdLayout &layout : LayoutTable(*type)) {
        if (layout.Rule == irNone)
            continue;
        if (layout.Rule == irIban) {
            for (const TIbanCountry &country : IbanCountries())
                for (bool grouped : {false, true}) {
                    const QString pattern = country.pattern(grouped);
                    if (CriterionFits(pattern, criterion)) {
                        layouts.append(pattern);
                        prefixes.append(QString::fromLatin1(country.Code));
                    }
                }
            break; // every IBAN layout of the table is among these
        }
        if (!CriterionFits(layout.Pattern, criterion))
            continue;
        // A layout that must begin with one of a few letters (an NIE's X, Y, Z) once with each.
        for (const QString &lead : layout.Leads.isEmpty() ? QStringList{QString()} : layout.Leads) {
            layouts.append(layout.Pattern);
            prefixes.append(lead);
        }
    }
    if (layouts.isEmpty()) {
        std::fprintf(stderr, "gen_check_log: no layout with a rule ends in that criterion\n");
        return 2;
    }

    QDir().mkpath(outDir);
    std::mt19937_64 random(20270102);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char digits[] = "0123456789";
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char both[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char *const words[] = {"INFO order",    "WARN retry ref",  "INFO invoice",
                                        "DEBUG session", "INFO payment id", "ERROR job"};

    int part = 0;
    QFile file;
    QTextStream out;
    qint64 written = 0;
    for (long long n = 0; n < count; ++n) {
        if (!file.isOpen() || written > 900 * 1024) {
            if (file.isOpen()) {
                out.flush();
                file.close();
            }
            file.setFileName(
                QStringLiteral("%1/part-%2.log").arg(outDir).arg(part++, 4, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::fprintf(stderr, "gen_check_log: cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
            out.setDevice(&file);
            written = 0;
        }
        const int chosen = pick(static_cast<int>(layouts.size()));
        const QString &layout = layouts[chosen];
        const QString &prefix = prefixes[chosen];
        QString number(layout.size(), Qt::Uninitialized);
        // The last four letters and digits are the criterion, the rest random.
        qsizetype k = criterion.size();
        for (qsizetype i = layout.size() - 1; i >= 0; --i) {
            const QChar p = layout[i];
            if (i < prefix.size())
                number[i] = prefix[i];
            else if (IsSeparator(p))
                number[i] = p;
            else if (k > 0)
                number[i] = criterion[--k];
            else if (p == QLatin1Char('N'))
                number[i] = QLatin1Char(digits[pick(10)]);
            else if (p == QLatin1Char('A'))
                number[i] = QLatin1Char(letters[pick(26)]);
            else if (p == QLatin1Char('B'))
                number[i] = QLatin1Char(both[pick(36)]);
            else
                number[i] = p;
        }
        const QString line = QStringLiteral("2027-01-02 %1:%2:%3 %4 %5 done\n")
                                 .arg(pick(24), 2, 10, QLatin1Char('0'))
                                 .arg(pick(60), 2, 10, QLatin1Char('0'))
                                 .arg(pick(60), 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(words[pick(6)]), number);
        out << line;
        written += line.size();
    }
    out.flush();
    file.close();
    std::printf("%lld numbers in %lld layouts, %d parts\n", count, static_cast<long long>(layouts.size()),
                part);
    return 0;
}
