// criteria list | add TYPE TEXT [DESCRIPTION] | remove N | enable N | disable N

#include "Cli.h"

#include "core/Common/LangText.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Scan/CriterionShape.h"

#include <memory>

namespace qv::cli {

// Turns the criteria subcommands into reads and changes of the saved criteria list, and holds the
// text rule that the scan command's --criterion option shares. RunCriteria picks the subcommand:
// list prints the loaded criteria, while add, remove, enable and disable make their change inside
// a callback handed to UpdateCriteria. A callback that refuses returns false and sets a captured
// flag. The caller must test that flag before the saved result, or a refusal would be reported as
// a failed update.
std::optional<QString> AcceptCriterionText(TPrivacySearchItemType type, const QString &text, QString &message)
{
    // As the ID editor's OK: trim what is a space or a control character at either end, then
    // upper-case one code unit at a time.
    qsizetype begin = 0, end = text.size();
    // A text made up of nothing but such characters ends with begin equal to end, and the empty
    // result then fails the length rule below.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    QString upper = text.mid(begin, end - begin);
    for (QChar &c : upper) {
        // A control character inside the text could never be typed into the editor, and no
        // number holds one.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            message = QStringLiteral("a criterion may not hold control characters or line breaks");
            return std::nullopt;
        }
        // Working on single units keeps the length as typed: "ß" stays one character, where
        // QString::toUpper would make it "SS".
        c = c.toUpper();
    }
    // Lengths count UTF-16 units after trimming, so " 12ab " passes for a built-in type while
    // "123" and "12345" do not.
    if (type != ptCustom && upper.size() != 4) {
        message = ReadLangText(QStringLiteral("Privacy"), QStringLiteral("LenghtExact"),
                               QStringLiteral("Length of a criterion must be exactly 4 characters"));
        return std::nullopt;
    }
    if (type == ptCustom && upper.size() < 4) {
        message = ReadLangText(QStringLiteral("Privacy"), QStringLiteral("LenghtMore"),
                               QStringLiteral("Length of a criterion must be at least 4 characters"));
        return std::nullopt;
    }
    // Comes after the length tests, so that a text of the wrong length gets the message about its
    // length.
    if (!CriterionFitsLayouts(type, upper)) {
        message = ReadLangText(QStringLiteral("Privacy"), QStringLiteral("NoSuchEnding"),
                               QStringLiteral("No number of this kind ends in these characters"));
        return std::nullopt;
    }
    // Matters for custom types alone, as the others have exactly four units here. A longer text is
    // cut without a message.
    return upper.left(kCriterionTextUnits);
}

namespace {

// A criterion's number as the list shows it (from 1); -1 when it names no criterion.
qsizetype CriterionIndex(const QString &arg, const TCriteriaList &list)
{
    bool ok = false;
    const qlonglong n = arg.toLongLong(&ok);
    // With three criteria, "1" to "3" give 0 to 2, while "0", "4", "-1" and "abc" give -1. An
    // empty list refuses every number.
    if (!ok || n < 1 || n > qlonglong(list.size()))
        return -1;
    return qsizetype(n - 1);
}

// For failures that do not come from how the command was typed, hence without the usage hint that
// UsageError prints.
int Failed(const QString &error)
{
    Err() << "quorvane-cli: " << error << "\n";
    return kExitError;
}

int List()
{
    const TCriteriaList &list = GetCriteriaList();
    // Without this test, criteria that failed to load could pass for an empty list.
    if (!CriteriaLoadError().isEmpty())
        return Failed(CriteriaLoadError());
    int n = 0;
    for (const auto &item : list) {
        // These numbers are positions, not stored identifiers; CriterionIndex turns them back into
        // indexes.
        Out() << ++n << "  " << (item->Enabled ? "[x]" : "[ ]") << "  "
              << TypeName(item->ItemType).leftJustified(15) << "  " << item->text();
        if (!item->description().isEmpty())
            Out() << "  " << item->description();
        Out() << "\n";
    }
    // The hint goes to stderr, so that stdout carries criteria alone. An empty list still counts
    // as success.
    if (list.empty())
        Err() << "no criteria; add one with: quorvane-cli criteria add TYPE TEXT [DESCRIPTION]\n";
    return kExitFound;
}

int Add(const QStringList &args)
{
    // A description of several words has to arrive as one quoted argument.
    if (args.size() < 2 || args.size() > 3)
        return UsageError(QStringLiteral("criteria add takes TYPE TEXT [DESCRIPTION]"));
    const std::optional<TPrivacySearchItemType> type = ParseTypeName(args[0]);
    if (!type)
        return UsageError(QStringLiteral("unknown ID type '%1'").arg(args[0]));
    QString message;
    const std::optional<QString> text = AcceptCriterionText(*type, args[1], message);
    if (!text)
        return UsageError(message);
    auto item = std::make_unique<TPrivacySearchItem>();
    item->ItemType = *type;
    item->setText(*text);
    // Control characters are dealt with before the cut, so the limit applies to the text that is
    // stored.
    item->setDescription(args.size() > 2 ? WithoutControlCharacters(args[2]).left(kCriterionDescriptionUnits)
                                         : QString());
    item->Enabled = true;
    size_t number = 0;
    bool duplicate = false;
    QString error;
    const bool saved = UpdateCriteria(
        [&](TCriteriaList &list) {
            // Tested on the list the callback receives, the same one the item would join. Type and
            // text decide; a differing description does not make a new criterion.
            if (HoldsCriterion(list, item->ItemType, item->text())) {
                duplicate = true;
                return false;
            }
            list.push_back(std::move(item));
            // Read after the push, so it is the new item's number counted from 1: the third
            // criterion gets 3.
            number = list.size();
            return true;
        },
        &error);
    if (duplicate) {
        Err() << "quorvane-cli: "
              << ReadLangText("Privacy", "Duplicate", "This ID item is already in the list") << "\n";
        return kExitNothing;
    }
    if (!saved)
        return Failed(error);
    // Uses the local type and text because item was moved into the list and is null by now.
    Out() << "added " << number << ": " << TypeName(*type) << " " << *text << "\n";
    return kExitFound;
}

} // namespace

int RunCriteria(const QStringList &args)
{
    if (args.isEmpty())
        return UsageError(QStringLiteral("criteria needs list, add, remove, enable or disable"));
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("list")) {
        if (!rest.isEmpty())
            return UsageError(QStringLiteral("criteria list takes no arguments"));
        return List();
    }
    if (sub == QLatin1String("add"))
        return Add(rest);
    if (sub == QLatin1String("remove") || sub == QLatin1String("enable") || sub == QLatin1String("disable")) {
        if (rest.size() != 1)
            return UsageError(QStringLiteral("criteria %1 takes one number N").arg(sub));
        // The number names a criterion of the file as it is when the change is made.
        bool missing = false;
        size_t count = 0;
        QString what, error;
        const bool saved = UpdateCriteria(
            [&](TCriteriaList &list) {
                // Kept for the error message below, since the list is at hand only inside the
                // callback.
                count = list.size();
                const qsizetype i = CriterionIndex(rest.first(), list);
                if (i < 0) {
                    missing = true;
                    return false;
                }
                TPrivacySearchItem &item = *list[size_t(i)];
                // Must be taken before erase, after which the reference to the item may no longer
                // be used.
                what = TypeName(item.ItemType) + QLatin1Char(' ') + item.text();
                // Removing shifts the later numbers down: once 1 is gone, the old 2 answers to 1.
                // Several removals in a row should therefore start from the highest number.
                if (sub == QLatin1String("remove"))
                    list.erase(list.begin() + i);
                else
                    item.Enabled = sub == QLatin1String("enable");
                return true;
            },
            &error);
        if (missing)
            return UsageError(QStringLiteral("no criterion number '%1' (there are %2; see 'criteria list')")
                                  .arg(rest.first())
                                  .arg(count));
        if (!saved)
            return Failed(error);
        // Enable and disable succeed silently, also when the criterion was already in that state.
        if (sub == QLatin1String("remove"))
            Out() << "removed " << rest.first() << ": " << what << "\n";
        return kExitFound;
    }
    return UsageError(QStringLiteral("unknown criteria command '%1'").arg(sub));
}

} // namespace qv::cli
