#pragma once
// What the shell asks of the desktop: opening a web address or a file with the user's default
// program, the folder the program runs from, and where the help file is.

#include <QString>
#include <QUrl>

#include <functional>

class QLabel;

namespace qv {

// Opens the address with the user's default program (browser, help viewer). A failure to start
// it is not reported to the user; the result only says whether the desktop accepted the request.
bool OpenWebAddress(const QUrl &url);

// Opens a file on disk with the user's default program for its kind (the desktop's opener,
// xdg-open). When the opener cannot be started or ends saying it could not open the file,
// OnFailure gets the reason, for the user, later on the GUI thread, unless Context has gone by
// then. An opener that is still running (it waits for the program it started) says nothing.
// Under a handler set by SetOpenWebAddressHandler the file's address goes to the handler, and a
// false answer is a failure at once.
void OpenLocalFile(const QString &Path, QObject *Context, std::function<void(const QString &Reason)> OnFailure);

// Every OpenWebAddress (and OpenLocalFile) goes through this handler (by default the desktop's own opening).
// Returns the handler that was in place; an empty handler restores the desktop's opening.
using TOpenWebAddressHandler = std::function<bool(const QUrl &)>;
TOpenWebAddressHandler SetOpenWebAddressHandler(TOpenWebAddressHandler handler);

// The folder of the running program, without a trailing '/': set by the main window when it
// is created; the executable's own folder until then.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// "quorvane-help.html"
QString HelpFileName();
// The help file beside the program, else in <prefix>/share/quorvane (where an installed program
// keeps its resources, the program being in <prefix>/bin); empty when neither exists.
QString FindHelpFile(const QString &programFolder);

// Calls handler when the label is clicked with the left button (pressed and released over it),
// and, once MakeLabelKeyboardButton made it take the focus, on Space, Return or Enter.
void OnLabelClick(QLabel *label, std::function<void()> handler);
// Lets a label that acts as a button or link take the focus by Tab (not by a click, which acts at
// once); it shows the focus with a frame in its text's colour.
void MakeLabelKeyboardButton(QLabel *label);
// The look of a link: accent colour, underlined, hand cursor.
void StyleAsLink(QLabel *label);

// The colours of the program's look.
inline constexpr unsigned kAccentColor = 0x1F8A70; // teal: buttons and links
inline constexpr unsigned kTitleColor = 0x1E2B3C;  // navy: title strips
inline constexpr unsigned kSubtleColor = 0x5B6675; // grey: secondary text
inline constexpr unsigned kRuleColor = 0xD5DBE1;   // light grey: rules and frames
inline constexpr unsigned kStripColor = 0xEEF2F5;  // very light grey: header strips

} // namespace qv
