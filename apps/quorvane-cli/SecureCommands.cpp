// vault | passwords | notes: the secure storage from a terminal, behind the master password.

#include "Cli.h"
#include "TerminalPrompts.h"

#include "core/Common/LangText.h"
#include "core/Common/Shredder.h"
#include "core/Notes/NoteList.h"
#include "core/Passwords/PasswordList.h"
#include "core/Protection/MasterPassword.h"
#include "core/Vault/VaultList.h"
#include "platform/FileNames.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <unistd.h>

namespace qv::cli {

namespace {

// Printed when the sub-command is missing or unknown or has the wrong number of operands. The text
// is written by hand, so a sub-command or option added to the matching Run function has to be
// added here too.
constexpr char kVaultUsage[] =
    "vault takes: list [--json] | add FILE | encrypt N | decrypt N | remove N [--decrypt] | shred N | restore";
constexpr char kPasswordsUsage[] =
    "passwords takes: list [--json] | show N [--json] | add TITLE [--user NAME] [--url URL] [--generate] "
    "[--note] | edit N [--title TITLE] [--user NAME] [--url URL] [--password | --generate] [--note] | "
    "remove N | generate | restore";
constexpr char kNotesUsage[] =
    "notes takes: list [--json] | show N [--json] | add TITLE | edit N [--title TITLE] [--text] | remove N | "
    "restore";

// The options of a secure command, taken out of its arguments.
struct TSecureArgs {
    // words[0] is the sub-command, so "encrypt 3" has size 2. The Run functions test this size to
    // check the number of operands.
    QStringList words;          // the sub-command and its operands
    QString passwordFile;       // --password-file
    // Keyed by the option name with its dashes. An option that was not given has no key, while
    // "--url=" has a key with an empty value; edit relies on this difference.
    QMap<QString, QString> values; // --user, --url, --title
    QSet<QString> flags;        // --json, --decrypt, --generate, --note, --password, --text
    // Empty when the parsing succeeded. When it is set, parsing stopped half way and the other
    // fields hold just what came before, so callers test it first.
    QString error;
};

// Walks the arguments once and sorts them into operands, options with a value and flags. The
// caller passes the names its command knows, with dashes; --password-file is accepted whatever the
// lists hold. The first bad option ends the walk with error set.
TSecureArgs ParseSecureArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions)
{
    TSecureArgs out;
    bool operandsOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An argument with a single dash, such as "-x", counts as an operand, as does everything
        // after a bare "--". That is how a title or file name that starts with two dashes can be
        // given: add -- --odd.
        if (operandsOnly || !a.startsWith(QLatin1String("--"))) {
            out.words.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            operandsOnly = true;
            continue;
        }
        // Only the first '=' splits name and value, so "--title=a=b" gives the name "--title" and
        // the value "a=b". Without one, eq is -1 and the whole argument is the name.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? a : a.left(eq);
        if (name == QLatin1String("--password-file") || valueOptions.contains(name)) {
            QString value;
            if (eq >= 0) {
                value = a.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                // The value is the next argument as it stands, even if it begins with dashes, and
                // the increment keeps the loop from reading it again as an option or operand.
                value = args[++i];
            } else {
                out.error = QStringLiteral("%1 needs a value").arg(name);
                return out;
            }
            // An option given twice keeps its last value, here and in the map, where insert
            // replaces the earlier one.
            if (name == QLatin1String("--password-file"))
                out.passwordFile = value;
            else
                out.values.insert(name, value);
        } else if (flagOptions.contains(name) && eq < 0) {
            // A flag takes no value: "--json=1" has eq >= 0, fails the test above and is reported
            // as an unknown option.
            out.flags.insert(name);
        } else {
            out.error = QStringLiteral("unknown option '%1'").arg(a);
            return out;
        }
    }
    return out;
}

// Puts the terminal (or the password file) behind the process's master password for a command.
class TGateSession {
public:
    // Registers a pointer to the member m_prompts, so the session must be a named local that
    // outlives the list calls of the command; a temporary would withdraw its prompts at once.
    explicit TGateSession(const QString &passwordFile) : m_prompts(passwordFile)
    {
        // Called in the body and not in the initializer list because it writes to m_why, which is
        // declared after m_canAnswer and would not be constructed yet.
        m_canAnswer = m_prompts.CanAnswer(m_why);
        MasterPassword().SetPrompts(&m_prompts);
    }
    // Takes the pointer back before m_prompts is destroyed. Otherwise the process-wide master
    // password object would keep a pointer to a dead object after the command returns.
    ~TGateSession() { MasterPassword().SetPrompts(nullptr); }

    // What to say when the gate gave no password; exit status 2.
    int Refused() const
    {
        // With m_canAnswer false there was no way to ask, and m_why holds the reason. Otherwise a
        // password could have been asked for, and either none came or it did not fit.
        if (!m_canAnswer)
            Err() << "quorvane-cli: " << m_why << "\n";
        else
            Err() << "quorvane-cli: no master password: it was not given, or it is not the right one\n";
        return kExitError;
    }

private:
    TTerminalPrompts m_prompts;
    bool m_canAnswer = false;
    QString m_why;
};

// Turns the number the user typed, counted from 1 as the list sub-commands print it, into an index
// from 0. With 5 entries "3" gives 2, while "0", "6" and "abc" are reported and give nullopt; with
// an empty list each number is refused. The message is already printed then, so callers just
// return kExitError.
std::optional<qsizetype> ItemNumber(const QString &text, qsizetype count, const char *what)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > count) {
        UsageError(QStringLiteral("no %1 number '%2' (there are %3)").arg(QLatin1String(what), text).arg(count));
        return std::nullopt;
    }
    // The range check above comes before the subtraction and the cast, so the result lies between
    // 0 and count - 1 and can be passed to at() directly.
    return qsizetype(n - 1);
}

// The compact form has no line breaks, so a list comes out as one JSON object per line and not as
// one array. Text from entries is passed raw because the JSON writer does the quoting.
void PrintJson(const QJsonObject &object)
{
    Out() << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << "\n";
}

QString FailText()
{
    return ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully");
}

// Prints why, or the general failure text when why is empty. Callers can therefore pass Problem()
// without testing it first. The return value is the exit status, so a command can end with "return
// Failed(...)".
int Failed(const QString &why = QString())
{
    Err() << "quorvane-cli: " << (why.isEmpty() ? FailText() : EscapeForTerminal(why)) << "\n";
    return kExitError;
}

bool StdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

// A secret of an entry (its password): typed on the terminal without echo, or the first line of
// standard input when that is not a terminal.
std::optional<QString> ReadSecret(const QString &prompt)
{
    if (StdinIsTerminal())
        return TTerminalPrompts::ReadHidden(prompt);
    // Read character by character up to the line end, so that whatever follows stays in stdin for
    // a later ReadText. Reading a larger block here would swallow the note.
    QByteArray line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.append(char(c));
    // End of input before any character means no secret was given. An empty line is different: it
    // gives an empty string, and a last line without a line break is still accepted.
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    // Input with Windows line ends leaves a carriage return before the line break, which would
    // otherwise become part of the secret.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// A text (a note): the rest of standard input, or lines typed on the terminal up to a line
// holding a single "." or the end of input (Ctrl-D).
QString ReadText(const QString &what)
{
    QByteArray bytes;
    if (StdinIsTerminal()) {
        Err() << "Type the " << what << "; end with a line holding a single '.' or with Ctrl-D.\n";
        // The hint has to be on the screen before the read below blocks.
        Err().flush();
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, qsizetype(n));
        if (StdinIsTerminal() && (bytes.endsWith("\n.\n") || bytes == ".\n")) {
            bytes.chop(2);
            break;
        }
    }
    // Decoded once at the end and not block by block, since a UTF-8 character may be split between
    // two reads of the buffer.
    return QString::fromUtf8(bytes);
}

// ---- vault --------------------------------------------------------------------------------------

QString StatusText(const TVaultItem &item)
{
    return item.IsProtected ? ReadLangText("Vault", "Protected", "Encrypted")
                            : ReadLangText("Vault", "Unprotected", "Decrypted");
}

// A password or note list that could not be had though the password was given: the reason, and
// for a damaged file whose backup opens, the way back (asked on a terminal, told otherwise).
// True when the backup was put back (the caller reads the list again).
template <typename List> bool TellListProblem(List &list, const char *command)
{
    Err() << "quorvane-cli: " << EscapeForTerminal(list.Problem()) << "\n";
    // A backup is offered just for a damaged file. For other problems the message above is all
    // there is to say, and the caller gives up.
    if (!list.Damaged())
        return false;
    if (!list.BackupOpens()) {
        Err() << "quorvane-cli: its backup does not open either; nothing was changed\n";
        return false;
    }
    if (TTerminalPrompts::HasTerminal()) {
        const std::optional<QString> answer = TTerminalPrompts::ReadLine(
            QStringLiteral("Its backup opens. Put the backup back in its place? [y/N] "));
        // No answer, an empty line and anything but y or yes count as no, in line with the capital
        // N in the prompt.
        const QString a = answer ? answer->trimmed().toLower() : QString();
        if (a == QLatin1String("y") || a == QLatin1String("yes")) {
            QString why;
            if (list.RestoreFromBackup(&why)) {
                Err() << "quorvane-cli: restored from the backup\n";
                return true;
            }
            Err() << "quorvane-cli: not restored: " << EscapeForTerminal(why) << "\n";
            return false;
        }
    }
    // Reached without a terminal and also after a "no", so the user learns how to do it later. For
    // the vault the text names 'quorvane-cli vault restore'; command must therefore be the word
    // the user types.
    Err() << "quorvane-cli: its backup opens: 'quorvane-cli " << command
          << " restore' puts it back in its place; nothing was changed\n";
    return false;
}

// `restore`: the backup of a damaged list back in its place.
template <typename List> int RestoreList(List &list, TGateSession &gate)
{
    list.Forget();
    if (list.BackupOpens()) {
        QString why;
        if (!list.RestoreFromBackup(&why))
            return Failed(why);
        Out() << "restored from the backup\n";
        return kExitFound;
    }
    // A backup that does not open can mean that no password was given or that there is no usable
    // backup. Asking for the master password here tells the two apart, so that a refused password
    // is not reported as a missing backup.
    if (MasterPassword().GetMasterPassword(false).isEmpty())
        return gate.Refused();
    return Failed(QStringLiteral("there is no backup that opens with the master password"));
}

} // namespace

// Arguments are checked before the gate is set up, so a usage error asks for no password. Then
// come restore, the check for a damaged list, add, list and last the sub-commands that take an
// entry number. Each path returns its own exit status.
int RunVault(const QStringList &args)
{
    const TSecureArgs a = ParseSecureArgs(args, {}, {QStringLiteral("--json"), QStringLiteral("--decrypt")});
    if (!a.error.isEmpty())
        return UsageError(a.error);
    if (a.words.isEmpty())
        return UsageError(QString::fromLatin1(kVaultUsage));
    const QString sub = a.words.first();
    // Must stand before the first use of the list, because reading the list may need the master
    // password and asks for it through these prompts.
    TGateSession gate(a.passwordFile);
    TVaultList &vault = VaultList();
    // Handled before the list is read, since a damaged list would otherwise be caught by the check
    // below and restore could not run its own course.
    if (sub == QLatin1String("restore") && a.words.size() == 1)
        return RestoreList(vault, gate);
    // A missing list with an empty Problem() is let through here and dealt with later as a refused
    // password. When the backup was put back, TellListProblem returns true and the command goes on
    // with a fresh read of the list.
    if (!vault.GetVaultList(false) && !vault.Problem().isEmpty() && !TellListProblem(vault, "vault"))
        return kExitError;

    // Kept apart from the sub-commands below because its operand is a path and not an entry
    // number.
    if (sub == QLatin1String("add") && a.words.size() == 2) {
        const QFileInfo info(a.words[1]);
        if (!info.isFile())
            return Failed(QStringLiteral("not a regular file: %1").arg(a.words[1]));
        // The checks and AddToVault below get the absolute path, so the result does not depend on
        // the folder the command was started in.
        const QString path = info.absoluteFilePath();
        if (LiesInUserDataFolder(path)) {
            Err() << "quorvane-cli: "
                  << ReadLangText("Vault", "OwnDataFile",
                                  "This file belongs to the program's own data folder and cannot be moved to the "
                                  "document vault.")
                  << "\n";
            return kExitNothing;
        }
        auto *list = vault.GetVaultList(false);
        // The rule used throughout for a missing list: an empty Problem() means the password was
        // not given or not right, anything else is a fault of the list itself.
        if (!list)
            return vault.Problem().isEmpty() ? gate.Refused() : Failed(vault.Problem());
        // Encrypted vault files carry the ending ".protected" (see shred below), so a file with
        // that name in any letter case is treated as already in the vault, whether or not it is
        // listed.
        if (vault.FindVaultItem(path) || path.endsWith(QLatin1String(".protected"), Qt::CaseInsensitive)) {
            Err() << "quorvane-cli: "
                  << ReadLangText("Vault", "AlreadyProtected", "File was already moved to the document vault") << "\n";
            return kExitNothing;
        }
        QString why;
        if (!TVaultList::CanProtect(path, why)) {
            Err() << "quorvane-cli: not moved to the vault: " << EscapeForTerminal(path) << ": "
                  << EscapeForTerminal(why) << "\n";
            return kExitNothing;
        }
        if (!vault.AddToVault(path)) {
            // Three causes are told apart in order: a problem the list names, a master password
            // that is not there, and anything else, which gets the general failure text.
            if (!vault.Problem().isEmpty())
                return Failed(vault.Problem());
            return MasterPassword().GetMasterPassword(false).isEmpty() ? gate.Refused() : Failed();
        }
        Out() << ReadLangText("Vault", "AddSuccess", "File successfully moved to the document vault") << ": "
              << EscapeForTerminal(path) << "\n";
        return kExitFound;
    }

    auto *list = vault.GetVaultList(false);
    if (!list)
        return vault.Problem().isEmpty() ? gate.Refused() : Failed(vault.Problem());
    if (sub == QLatin1String("list") && a.words.size() == 1) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const TVaultItem &item = *list->at(i);
            // The JSON status is a fixed word that scripts can compare, while the plain line uses
            // StatusText, whose wording comes from ReadLangText.
            if (a.flags.contains(QStringLiteral("--json")))
                PrintJson({{"n", int(i + 1)},
                           {"path", item.FileName},
                           {"status", item.IsProtected ? "encrypted" : "decrypted"}});
            else
                Out() << (i + 1) << "  " << StatusText(item) << "  " << EscapeForTerminal(item.FileName) << "\n";
        }
        if (list->isEmpty()) {
            // Said, so that an empty list is not mistaken for a refused password; with no list
            // file yet nobody was asked for it.
            Err() << "quorvane-cli: the vault is empty\n";
            return kExitNothing;
        }
        return kExitFound;
    }
    // What is left takes exactly one entry number. An unknown sub-command with one operand passes
    // this test and ends in the usage error at the bottom, provided the number is valid.
    if (a.words.size() != 2)
        return UsageError(QString::fromLatin1(kVaultUsage));
    const std::optional<qsizetype> index = ItemNumber(a.words[1], list->size(), "vault entry");
    if (!index)
        return kExitError;
    // A shared pointer of its own, not a reference into the list: the file name is still needed
    // for the messages after RemoveFromVault has dropped the entry.
    const std::shared_ptr<TVaultItem> item = list->at(*index);
    if (sub == QLatin1String("encrypt") || sub == QLatin1String("decrypt")) {
        const bool encrypt = sub == QLatin1String("encrypt");
        // One test serves both directions. For decrypt, encrypt is false, so an entry with
        // IsProtected false matches and is reported as already decrypted.
        if (item->IsProtected == encrypt) {
            Err() << "quorvane-cli: already " << StatusText(*item).toLower() << ": " << EscapeForTerminal(item->FileName)
                  << "\n";
            return kExitNothing;
        }
        if (!(encrypt ? vault.ProtectVaultItem(*item) : vault.UnprotectVaultItem(*item)))
            return Failed(vault.Problem());
        Out() << (encrypt ? ReadLangText("Vault", "ProtectSuccess", "File successfully encrypted")
                          : ReadLangText("Vault", "UnprotectSuccess", "File successfully decrypted"))
              << ": " << EscapeForTerminal(item->FileName) << "\n";
        return kExitFound;
    }
    if (sub == QLatin1String("remove")) {
        if (!vault.RemoveFromVault(item, a.flags.contains(QStringLiteral("--decrypt"))))
            return Failed(vault.Problem());
        Out() << "removed from the vault: " << EscapeForTerminal(item->FileName) << "\n";
        return kExitFound;
    }
    if (sub == QLatin1String("shred")) {
        // FileName holds the plain name in both states. The content of an encrypted entry lies
        // beside it, so for /a/x.txt the file to shred is /a/x.txt.protected.
        const QString path =
            item->IsProtected ? item->FileName + QStringLiteral(".protected") : item->FileName;
        // As `shred`: a file the shredder refuses stays, and stays listed; it is never only unlinked.
        const TShredResult shred = ShredFile(path);
        if (!shred.Done) {
            // Written decides the exit status: kExitError when writing had started, kExitNothing
            // with "not shredded" when it had not. In both cases the entry stays in the list.
            if (shred.Written) {
                Err() << "quorvane-cli: " << EscapeForTerminal(path) << ": " << shred.Reason << "\n";
                return kExitError;
            }
            Err() << "quorvane-cli: not shredded: " << EscapeForTerminal(path) << ": " << shred.Reason
                  << "\n";
            return kExitNothing;
        }
        // The entry is dropped after the shredding, so a refused file keeps its entry. The file is
        // gone by now, so a list that cannot be written adds a message but does not change the
        // exit status.
        if (!vault.RemoveFromVault(item, false))
            Err() << "quorvane-cli: shredded, but the vault list could not be written: "
                  << EscapeForTerminal(vault.Problem()) << "\n";
        Out() << "shredded: " << EscapeForTerminal(path) << "\n";
        // Hard links are names for the same content, so overwriting it through one name shows
        // under the others, and removing this name leaves them in place.
        if (shred.OtherLinks > 0)
            Out() << "note: the file had " << shred.OtherLinks
                  << (shred.OtherLinks == 1 ? " other name" : " other names")
                  << " (hard links); they remain, holding the overwritten content\n";
        return kExitFound;
    }
    // Reached by an unknown sub-command with a valid number, and also by a known one with an
    // operand too many, such as "list 1".
    return UsageError(QString::fromLatin1(kVaultUsage));
}

// ---- passwords ----------------------------------------------------------------------------------

int RunPasswords(const QStringList &args)
{
    const TSecureArgs a = ParseSecureArgs(
        args, {QStringLiteral("--user"), QStringLiteral("--url"), QStringLiteral("--title")},
        {QStringLiteral("--json"), QStringLiteral("--generate"), QStringLiteral("--note"), QStringLiteral("--password")});
    if (!a.error.isEmpty())
        return UsageError(a.error);
    if (a.words.isEmpty())
        return UsageError(QString::fromLatin1(kPasswordsUsage));
    const QString sub = a.words.first();
    // Needs neither the list nor the master password, so it is answered before the gate is set up.
    if (sub == QLatin1String("generate") && a.words.size() == 1) {
        Out() << GeneratePassword() << "\n";
        return kExitFound;
    }
    TGateSession gate(a.passwordFile);
    TPasswordList &passwords = PasswordList();
    if (sub == QLatin1String("restore") && a.words.size() == 1)
        return RestoreList(passwords, gate);
    auto *list = passwords.GetPasswordList();
    if (!list && !passwords.Problem().isEmpty()) {
        if (!TellListProblem(passwords, "passwords"))
            return kExitError;
        // The first call gave a null pointer, so the list has to be fetched again after the backup
        // was put back.
        list = passwords.GetPasswordList();
    }
    if (!list)
        return passwords.Problem().isEmpty() ? gate.Refused() : Failed(passwords.Problem());
    const bool json = a.flags.contains(QStringLiteral("--json"));

    // Stores or deletes an entry and turns the outcome into an exit status. The two failures
    // arrive separately: a false result is treated as a missing master password, a text in error
    // as a save that failed.
    auto save = [&](const std::shared_ptr<TPasswordItem> &item, bool remove) {
        QString error;
        const bool given = remove ? passwords.DeletePasswordItem(item, &error) : passwords.StorePasswordItem(item, &error);
        if (!given)
            return gate.Refused();
        if (!error.isEmpty())
            return Failed(error);
        return kExitFound;
    };
    // The fields of add and edit: trimmed as the editor trims them; the password typed or generated.
    auto fill = [&](TPasswordItem &item, bool isNew) -> bool {
        // Tests whether the option was given, not whether its value is empty: "edit 2 --url="
        // clears the URL, and leaving --url out keeps it. With add, --title replaces the title
        // operand.
        if (a.values.contains(QStringLiteral("--title")))
            item.Title = a.values.value(QStringLiteral("--title")).trimmed();
        if (a.values.contains(QStringLiteral("--user")))
            item.Username = a.values.value(QStringLiteral("--user")).trimmed();
        if (a.values.contains(QStringLiteral("--url")))
            item.URL = a.values.value(QStringLiteral("--url")).trimmed();
        // --generate wins over --password. A new entry needs one or the other, so add reads a
        // password unless it is generated; edit without either option keeps the old one.
        if (a.flags.contains(QStringLiteral("--generate"))) {
            item.Password = GeneratePassword();
        } else if (isNew || a.flags.contains(QStringLiteral("--password"))) {
            const std::optional<QString> secret = ReadSecret(QStringLiteral("Password for %1: ").arg(item.Title));
            if (!secret) {
                Err() << "quorvane-cli: no password given\n";
                return false;
            }
            item.Password = secret->trimmed();
        }
        // Must follow the password, as both may come from the same input. For add --note, the
        // piped lines "abc", "one", "two" give the password "abc" and a note with the last two.
        // The whole text becomes a single string in the list.
        if (a.flags.contains(QStringLiteral("--note")))
            item.Text = QStringList{ReadText(QStringLiteral("note"))};
        // Checked after trimming, so a title of blanks counts as empty. Returning false here keeps
        // the caller from saving.
        if (item.Title.isEmpty()) {
            Err() << "quorvane-cli: " << ReadLangText("ID", "FillTitle", "Please fill in the title") << "\n";
            return false;
        }
        return true;
    };

    if (sub == QLatin1String("list") && a.words.size() == 1) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const TPasswordItem &e = *list->at(i);
            // Neither form prints the password; show is the sub-command that does.
            if (json)
                PrintJson({{"n", int(i + 1)}, {"title", e.Title}, {"user", e.Username}, {"url", e.URL}});
            else
                Out() << (i + 1) << "  " << EscapeForTerminal(e.Title) << "  " << EscapeForTerminal(e.Username) << "  "
                      << EscapeForTerminal(e.URL) << "\n";
        }
        if (list->isEmpty()) {
            // Said, so that an empty list is not mistaken for a refused password; with no list
            // file yet nobody was asked for it.
            Err() << "quorvane-cli: no passwords are stored\n";
            return kExitNothing;
        }
        return kExitFound;
    }
    if (sub == QLatin1String("add") && a.words.size() == 2) {
        auto item = std::make_shared<TPasswordItem>();
        item->Title = a.words[1].trimmed();
        if (!fill(*item, true))
            return kExitError;
        // On success the size of the list after the save is printed as the number of the new
        // entry, which holds as long as new entries are stored at the end.
        const int code = save(item, false);
        if (code == kExitFound)
            Out() << "added " << list->size() << ": " << EscapeForTerminal(item->Title) << "\n";
        return code;
    }
    if (a.words.size() != 2)
        return UsageError(QString::fromLatin1(kPasswordsUsage));
    const std::optional<qsizetype> index = ItemNumber(a.words[1], list->size(), "password entry");
    if (!index)
        return kExitError;
    const std::shared_ptr<TPasswordItem> item = list->at(*index);
    if (sub == QLatin1String("show")) {
        // Text is a list of strings, joined here with Windows line ends. A note entered through
        // this command is one string and keeps its own line breaks.
        const QString note = item->Text.join(QStringLiteral("\r\n"));
        if (json) {
            PrintJson({{"n", int(*index + 1)}, {"title", item->Title}, {"user", item->Username},
                       {"password", item->Password}, {"url", item->URL}, {"note", note}});
        } else {
            Out() << "Title: " << EscapeForTerminal(item->Title) << "\nUser name: " << EscapeForTerminal(item->Username)
                  << "\nPassword: " << EscapeForTerminal(item->Password) << "\nURL: " << EscapeForTerminal(item->URL)
                  << "\nNote:\n" << note << (note.endsWith(QLatin1Char('\n')) || note.isEmpty() ? "" : "\n");
        }
        return kExitFound;
    }
    if (sub == QLatin1String("edit")) {
        // The changes are made on a copy, so if no password is given or the title is empty the
        // entry in the list stays as it was.
        TPasswordItem edited = *item;
        if (!fill(edited, false))
            return kExitError;
        *item = edited;
        const int code = save(item, false);
        if (code == kExitFound)
            Out() << "saved " << (*index + 1) << ": " << EscapeForTerminal(item->Title) << "\n";
        return code;
    }
    if (sub == QLatin1String("remove")) {
        // The local shared pointer keeps the entry alive through the deletion, so its title can
        // still be printed. The number shown is the one it had before.
        const int code = save(item, true);
        if (code == kExitFound)
            Out() << "removed " << (*index + 1) << ": " << EscapeForTerminal(item->Title) << "\n";
        return code;
    }
    return UsageError(QString::fromLatin1(kPasswordsUsage));
}

// ---- notes --------------------------------------------------------------------------------------

int RunNotes(const QStringList &args)
{
    // --text is a flag and not an option with a value: the text itself comes from standard input
    // through ReadText.
    const TSecureArgs a =
        ParseSecureArgs(args, {QStringLiteral("--title")}, {QStringLiteral("--json"), QStringLiteral("--text")});
    if (!a.error.isEmpty())
        return UsageError(a.error);
    if (a.words.isEmpty())
        return UsageError(QString::fromLatin1(kNotesUsage));
    const QString sub = a.words.first();
    TGateSession gate(a.passwordFile);
    TNoteList &notes = NoteList();
    if (sub == QLatin1String("restore") && a.words.size() == 1)
        return RestoreList(notes, gate);
    auto *list = notes.GetNoteList();
    if (!list && !notes.Problem().isEmpty()) {
        if (!TellListProblem(notes, "notes"))
            return kExitError;
        list = notes.GetNoteList();
    }
    if (!list)
        return notes.Problem().isEmpty() ? gate.Refused() : Failed(notes.Problem());
    const bool json = a.flags.contains(QStringLiteral("--json"));
    // The same contract as in RunPasswords: false stands for a missing master password, a text in
    // error for a failed save.
    auto save = [&](const std::shared_ptr<TNoteItem> &note, bool remove) {
        QString error;
        const bool given = remove ? notes.DeleteNoteItem(note, &error) : notes.StoreNoteItem(note, &error);
        if (!given)
            return gate.Refused();
        if (!error.isEmpty())
            return Failed(error);
        return kExitFound;
    };
    // The editor's rule: a title and a text that are not blank.
    auto acceptable = [](const TNoteItem &note) {
        // The text is trimmed for this test alone and is stored with its blanks and line breaks.
        // The title has been trimmed by the callers, so isEmpty is enough for it.
        if (note.Title.isEmpty() || note.Text.join(QString()).trimmed().isEmpty()) {
            Err() << "quorvane-cli: " << ReadLangText("ID", "FillAll", "Please fill in all fields") << "\n";
            return false;
        }
        return true;
    };

    if (sub == QLatin1String("list") && a.words.size() == 1) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const TNoteItem &n = *list->at(i);
            if (json)
                PrintJson({{"n", int(i + 1)}, {"title", n.Title}, {"changed", n.Changed.toString(Qt::ISODate)}});
            else
                Out() << (i + 1) << "  " << TNoteList::ChangedText(n.Changed) << "  " << EscapeForTerminal(n.Title) << "\n";
        }
        if (list->isEmpty()) {
            // Said, so that an empty list is not mistaken for a refused password; with no list
            // file yet nobody was asked for it.
            Err() << "quorvane-cli: no notes are stored\n";
            return kExitNothing;
        }
        return kExitFound;
    }
    if (sub == QLatin1String("add") && a.words.size() == 2) {
        auto note = std::make_shared<TNoteItem>();
        note->Title = a.words[1].trimmed();
        note->Text = QStringList{ReadText(QStringLiteral("note"))};
        // Set here for a new note and again on each edit; list and show print this time.
        note->Changed = QDateTime::currentDateTime();
        if (!acceptable(*note))
            return kExitError;
        const int code = save(note, false);
        if (code == kExitFound)
            Out() << "added " << list->size() << ": " << EscapeForTerminal(note->Title) << "\n";
        return code;
    }
    if (a.words.size() != 2)
        return UsageError(QString::fromLatin1(kNotesUsage));
    const std::optional<qsizetype> index = ItemNumber(a.words[1], list->size(), "note");
    if (!index)
        return kExitError;
    const std::shared_ptr<TNoteItem> note = list->at(*index);
    if (sub == QLatin1String("show")) {
        // Joined as in the passwords command, so a note made of several strings gets a line break
        // between them in both output forms.
        const QString text = note->Text.join(QStringLiteral("\r\n"));
        if (json)
            PrintJson({{"n", int(*index + 1)}, {"title", note->Title},
                       {"changed", note->Changed.toString(Qt::ISODate)}, {"text", text}});
        else
            Out() << "Title: " << EscapeForTerminal(note->Title) << "\nChanged: " << TNoteList::ChangedText(note->Changed)
                  << "\n\n" << text << (text.endsWith(QLatin1Char('\n')) || text.isEmpty() ? "" : "\n");
        return kExitFound;
    }
    if (sub == QLatin1String("edit")) {
        // A copy again, so that a blank title or text is refused before the listed note is
        // touched.
        TNoteItem edited = *note;
        if (a.values.contains(QStringLiteral("--title")))
            edited.Title = a.values.value(QStringLiteral("--title")).trimmed();
        // Without options, edit means a new text. "edit 2 --title X" changes the title and keeps
        // the text without reading any input; with --text as well, both are replaced.
        if (a.flags.contains(QStringLiteral("--text")) || !a.values.contains(QStringLiteral("--title")))
            edited.Text = QStringList{ReadText(QStringLiteral("note"))};
        edited.Changed = QDateTime::currentDateTime();
        if (!acceptable(edited))
            return kExitError;
        *note = edited;
        const int code = save(note, false);
        if (code == kExitFound)
            Out() << "saved " << (*index + 1) << ": " << EscapeForTerminal(note->Title) << "\n";
        return code;
    }
    if (sub == QLatin1String("remove")) {
        const int code = save(note, true);
        if (code == kExitFound)
            Out() << "removed " << (*index + 1) << ": " << EscapeForTerminal(note->Title) << "\n";
        return code;
    }
    return UsageError(QString::fromLatin1(kNotesUsage));
}

} // namespace qv::cli
