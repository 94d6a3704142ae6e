/*
 * Opens files and web addresses through the desktop, finds the program's folder and help file, and
 * turns plain labels into buttons and links. A handler kept for the whole process, when set, takes
 * over both kinds of opening. Otherwise OpenLocalFile starts xdg-open and leaves an OpenerWatch
 * behind, which turns the exit code into a message for the caller. Label clicks go through an
 * event filter that each label owns.
 */
#include "gui/Framework/Desktop.h"

#include "core/Common/LangText.h"
#include "platform/DetachedLaunch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>

#include <unistd.h>

namespace qv {

namespace {

// The reference gives direct access to the one stored handler, which SetOpenWebAddressHandler
// replaces. An empty function means that the desktop does the opening.
TOpenWebAddressHandler &Handler()
{
    static TOpenWebAddressHandler handler;
    return handler;
}

QString &ProgramFolderStorage()
{
    static QString folder;
    return folder;
}

// Turns a press and release of the left button over the label into a click.
class LabelClickFilter : public QObject {
public:
    // The label is the filter's parent, so filter and handler last as long as the label. Qt asks
    // the filter installed last first, so a second one on the same label takes the left clicks
    // away from the first.
    LabelClickFilter(QLabel *label, std::function<void()> handler)
        : QObject(label), FLabel(label), FHandler(std::move(handler))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FLabel)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press. Counting it as a press makes two
        // quick clicks run the handler twice.
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                FPressed = true;
                return true;
            }
            break;
        case QEvent::KeyPress: {
            // Only a label that takes the focus gets keys (see MakeLabelKeyboardButton).
            auto *key = static_cast<QKeyEvent *>(event);
            // Auto-repeat is left out so that holding the key down runs the handler once.
            if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
                if (FLabel->isEnabled())
                    FHandler();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // A label being destroyed (no longer a QLabel by then) loses its focus too: it is
            // left alone.
            if (qobject_cast<QLabel *>(watched) && FLabel->focusPolicy() != Qt::NoFocus) {
                // A frame in the text's colour shows which label has the focus.
                const bool focused = event->type() == QEvent::FocusIn;
                FLabel->setFrameStyle(focused ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
                FLabel->setLineWidth(1);
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A release counts only after a press on this label. FPressed is cleared before the
            // handler runs, so a nested event loop started there finds no press pending, and it is
            // cleared too when the mouse was dragged off the label, which is no click.
            if (mouse->button() == Qt::LeftButton && FPressed) {
                FPressed = false;
                if (FLabel->rect().contains(mouse->position().toPoint()) && FLabel->isEnabled())
                    FHandler();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QLabel *FLabel;
    std::function<void()> FHandler;
    bool FPressed = false;
};

// Waits for the exit code of a launched opener, and owns the descriptor it comes through.
class OpenerWatch : public QObject {
public:
    // As a child of the context the watch is deleted along with it, so a failure is not reported
    // to a receiver that has gone.
    OpenerWatch(int fd, QObject *context, std::function<void(int)> onExit)
        : QObject(context), FFd(fd), FNotifier(fd, QSocketNotifier::Read, this), FOnExit(std::move(onExit))
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, [this] {
            unsigned char code = 0;
            const ssize_t n = ::read(FFd, &code, 1);
            // Nothing to read yet: the notifier stays on and the watch goes on waiting.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // A descriptor at its end stays readable, so the notifier would fire again and again
            // until the deletion, also inside an event loop that FOnExit may start.
            FNotifier.setEnabled(false);
            // End of data without a byte, or a read error, means that no exit code is known; the
            // watch then ends without a report.
            if (n == 1)
                FOnExit(code);
            // Deletion is put off because this code runs inside a signal of FNotifier, which is a
            // member of the watch.
            deleteLater();
        });
    }
    ~OpenerWatch() override { ::close(FFd); }

private:
    int FFd;
    QSocketNotifier FNotifier;
    std::function<void(int)> FOnExit;
};

// What the opener's exit code means for the user (the codes xdg-open documents).
QString OpenerFailure(int code)
{
    switch (code) {
    case 2:
        return ReadLangText("Messages", "OpenNoFile", "The file no longer exists.");
    case 3:
        return ReadLangText("Messages", "OpenNoProgram", "No program is set up to open files of this kind.");
    case 4:
        return ReadLangText("Messages", "OpenProgramFailed", "The program that opens files of this kind could not open it.");
    case kLaunchNotExecuted:
        return ReadLangText("Messages", "OpenNoOpener", "The desktop's file opener (xdg-open) could not be started.");
    default:
        // The number is put in by plain replacement, so code 1 gives "ended with code 1." and a
        // translation without %d simply shows no number.
        return ReadLangText("Messages", "OpenExitCode", "The desktop's file opener ended with code %d.")
            .replace(QLatin1String("%d"), QString::number(code));
    }
}

} // namespace

// Tries the handler, then the toolkit if xdg-open is not found, then a watched launch. Failures
// known at once are reported before this returns, and only the exit code arrives later. OnFailure
// must not be empty, as calling an empty std::function throws.
void OpenLocalFile(const QString &Path, QObject *Context, std::function<void(const QString &Reason)> OnFailure)
{
    const QString opening = ReadLangText("Messages", "OpenFailed", "The file could not be opened:") +
                            QLatin1Char(' ') + Path;
    // Captured by value because the watch keeps a copy after this function has returned. For
    // /tmp/a.pdf and exit code 2 the English text is "The file could not be opened: /tmp/a.pdf",
    // with "The file no longer exists." on the next line.
    const auto fail = [opening, OnFailure](const QString &why) { OnFailure(opening + QLatin1Char('\n') + why); };
    if (Handler()) {
        if (!Handler()(QUrl::fromLocalFile(Path)))
            fail(ReadLangText("Messages", "OpenRefused", "The desktop refused to open it."));
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // No opener of its own on the desktop: what the toolkit knows to do is all there is.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Path)))
            fail(OpenerFailure(kLaunchNotExecuted));
        return;
    }
    const int fd = LaunchDetachedWatched(opener, {Path});
    if (fd < 0) {
        fail(OpenerFailure(kLaunchNotExecuted));
        return;
    }
    // The pointer is not kept: the watch deletes itself after the exit code or goes with Context.
    // Code 0 is success and stays silent.
    new OpenerWatch(fd, Context, [fail](int code) {
        if (code != 0)
            fail(OpenerFailure(code));
    });
}

bool OpenWebAddress(const QUrl &url)
{
    if (Handler())
        return Handler()(url);
    return QDesktopServices::openUrl(url);
}

// The handler is swapped, not stacked: a caller who replaces it for a while passes the returned
// one back to restore it.
TOpenWebAddressHandler SetOpenWebAddressHandler(TOpenWebAddressHandler handler)
{
    TOpenWebAddressHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

QString ProgramFolder()
{
    if (ProgramFolderStorage().isEmpty())
        return QCoreApplication::applicationDirPath();
    return ProgramFolderStorage();
}

// An empty folder brings back the executable's own folder in ProgramFolder. The size test keeps
// the root "/" from being cut down to nothing.
void SetProgramFolder(const QString &folder)
{
    QString cleaned = QDir::cleanPath(folder);
    if (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    ProgramFolderStorage() = cleaned;
}

QString HelpFileName()
{
    return QStringLiteral("quorvane-help.html");
}

QString FindHelpFile(const QString &programFolder)
{
    const QString besideProgram = programFolder + QLatin1Char('/') + HelpFileName();
    // For the program folder /usr/bin this is /usr/bin/../share/quorvane, which cleanPath shortens
    // to /usr/share/quorvane in the result.
    const QString installed = programFolder + QLatin1String("/../share/quorvane/") + HelpFileName();
    for (const QString &candidate : {besideProgram, installed}) {
        const QFileInfo info(candidate);
        // A directory of that name does not count, and the search goes on to the next place.
        if (info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

void OnLabelClick(QLabel *label, std::function<void()> handler)
{
    new LabelClickFilter(label, std::move(handler));
}

// Sets the focus policy only; the keys act through the filter from OnLabelClick. That filter reads
// the policy when an event arrives, so the two calls may come in either order.
void MakeLabelKeyboardButton(QLabel *label)
{
    // Tab only: a click acts at once and leaves no focus frame behind.
    label->setFocusPolicy(Qt::TabFocus);
}

// Changes the look only; OnLabelClick makes the label act. Palette and font are copied, altered
// and set back, so the label's other colours and its text size remain.
void StyleAsLink(QLabel *label)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(kAccentColor));
    label->setPalette(pal);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace qv
