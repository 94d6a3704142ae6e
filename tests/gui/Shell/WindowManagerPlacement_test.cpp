// Where the windows of the real program land on a real X display: a virtual X server (Xvfb) of
// its own, with the openbox window manager running and without any, the program started as a
// user starts it, and the positions read back from the X server (not from Qt, whose idea of a
// window's place is what went wrong before: a window placed from its show event was taken to be
// at the origin, so every dialog opened off the main window's centre by the main window's own
// position, and the first drag of the title bar threw the window as far again).
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>


namespace {

// The main window's controls, in its own coordinates (the title strip is 50 pixels high, the
// pages lie at (14, 76)).
const QPoint kAboutButton(673, 19);    // the "i" button of the title strip
const QPoint kCaption(200, 20);        // a free place on the title strip
const QPoint kHomeIDScan(290, 236);    // home page, "ID Scan"
const QPoint kCriteriaScan(656, 471);  // criteria page, "Scan"
const QPoint kQuestionYes(100, 180);   // the Confirmation window (350 x 230), "Yes"

qvtest::ProcessResult Tool(const QString &display, const QStringList &args)
{
    return qvtest::RunProgram(QStringLiteral("xdotool"), args, {QStringLiteral("DISPLAY=") + display}, 20000);
}

// A virtual X server with an optional window manager, ended with the object.
class TDisplay {
public:
    explicit TDisplay(bool windowManager)
    {
        FServer.setProgram(QStringLiteral("Xvfb"));
        // -displayfd 1: the server picks a free display and writes its number to its output.
        FServer.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        FServer.start();
        if (!FServer.waitForStarted(10000)) {
            FError = "Xvfb could not be started (scripts/install-deps.sh installs it)";
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QByteArray number;
        while (!number.contains('\n') && clock.elapsed() < 20000 && FServer.state() == QProcess::Running) {
            FServer.waitForReadyRead(200);
            number += FServer.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            FError = "Xvfb did not say which display it took";
            return;
        }
        Name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (!windowManager)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Name);
        FManager.setProcessEnvironment(env);
        FManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!FManager.waitForStarted(10000)) {
            FError = "openbox could not be started (scripts/install-deps.sh installs it)";
            return;
        }
        // The manager runs once it names the current desktop (an EWMH property it sets).
        while (Tool(Name, {QStringLiteral("get_desktop")}).exitCode != 0) {
            if (clock.elapsed() > 20000 || FManager.state() != QProcess::Running) {
                FError = "openbox did not take over the display";
                return;
            }
            QThread::msleep(100);
        }
    }
    ~TDisplay()
    {
        for (QProcess *p : {&FManager, &FServer}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }
    const std::string &Error() const { return FError; }
    QString Name;

private:
    QProcess FServer;
    QProcess FManager;
    std::string FError;
};

struct PlacementCase {
    const char *name;
    bool windowManager;
};
void PrintTo(const PlacementCase &c, std::ostream *os) { *os << c.name; }

class WindowManagerPlacement : public testing::TestWithParam<PlacementCase> {
protected:
    void SetUp() override
    {
        FDisplay = std::make_unique<TDisplay>(GetParam().windowManager);
        ASSERT_TRUE(FDisplay->Error().empty()) << FDisplay->Error();
        ASSERT_TRUE(home.isValid() && QDir().mkpath(home.path() + "/Documents"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", FDisplay->Name);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QUORVANE_DATA_DIR", home.path() + "/data");
        // The program is killed at the end: what it still holds then is no leak.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        FEnv = env;
        Prepare();
        FProgram.setProcessEnvironment(env);
        FProgram.start(qvtest::BinPath("quorvane"), {});
        ASSERT_TRUE(FProgram.waitForStarted(10000));
        const qvtest::ProcessResult found =
            Tool(FDisplay->Name, {"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"});
        ASSERT_EQ(found.exitCode, 0) << FProgram.readAllStandardError().constData();
        Main = found.out.trimmed().split('\n').value(0);
        // Wait until the window stands still where it was put.
        ASSERT_TRUE(Settled(Main, &MainAt));
    }
    void TearDown() override
    {
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.kill();
            FProgram.waitForFinished();
        }
        FDisplay.reset();
    }

    // The window's place and size on the screen, as the X server has it.
    QRect Geometry(const QByteArray &window) const
    {
        const qvtest::ProcessResult r = Tool(FDisplay->Name, {"getwindowgeometry", "--shell", window});
        QRect rect;
        int x = 0, y = 0, w = 0, h = 0;
        for (const QByteArray &line : r.out.split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X="))
                x = value;
            else if (line.startsWith("Y="))
                y = value;
            else if (line.startsWith("WIDTH="))
                w = value;
            else if (line.startsWith("HEIGHT="))
                h = value;
        }
        if (r.exitCode == 0 && w > 0 && h > 0)
            rect = QRect(x, y, w, h);
        return rect;
    }
    // Waits until two readings 200 ms apart agree.
    bool Settled(const QByteArray &window, QRect *rect) const
    {
        QRect last;
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(200);
            const QRect now = Geometry(window);
            if (now.isValid() && now == last) {
                *rect = now;
                return true;
            }
            last = now;
        }
        return false;
    }
    // The program's visible windows other than the main window.
    QList<QByteArray> Dialogs() const
    {
        const qvtest::ProcessResult r =
            Tool(FDisplay->Name, {"search", "--onlyvisible", "--pid", QString::number(FProgram.processId()), "."});
        QList<QByteArray> windows;
        for (const QByteArray &w : r.out.trimmed().split('\n'))
            if (!w.isEmpty() && w != Main && Geometry(w).width() > 50)
                windows << w;
        return windows;
    }
    // Waits for exactly one dialog to show and settle (up to about half a minute: a loaded
    // machine runs the sanitizer build slowly); returns its place. When none settles alone, the
    // windows seen last are named in the test's output.
    QRect OneDialog() const
    {
        QList<QByteArray> dialogs;
        for (int i = 0; i < 300; ++i) {
            dialogs = Dialogs();
            QRect rect;
            if (dialogs.size() == 1 && Settled(dialogs.front(), &rect))
                return rect;
            QThread::msleep(100);
        }
        for (const QByteArray &w : dialogs) {
            const QRect g = Geometry(w);
            const qvtest::ProcessResult name = Tool(FDisplay->Name, {"getwindowname", w});
            ADD_FAILURE() << "window " << w.toStdString() << " \"" << name.out.trimmed().toStdString() << "\" at "
                          << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        }
        return {};
    }
    void ClickInMain(const QPoint &at) const
    {
        const QPoint screen = MainAt.topLeft() + at;
        ASSERT_EQ(Tool(FDisplay->Name, {"mousemove", "--sync", QString::number(screen.x()),
                                        QString::number(screen.y()), "click", "1"})
                      .exitCode,
                  0);
        // The pointer leaves the window at once: resting on a control or a result row would
        // open its tool tip, one more window of the program's.
        ASSERT_EQ(Tool(FDisplay->Name, {"mousemove", "1365", "767"}).exitCode, 0);
    }
    void CloseDialogWithEscape() const
    {
        ASSERT_EQ(Tool(FDisplay->Name, {"key", "Escape"}).exitCode, 0);
        for (int i = 0; i < 50 && !Dialogs().isEmpty(); ++i)
            QThread::msleep(100);
        ASSERT_TRUE(Dialogs().isEmpty());
    }
    // Two clicks as a hand makes them: each press held a moment.
    void DoubleClickInMain(const QPoint &at) const
    {
        const QPoint screen = MainAt.topLeft() + at;
        ASSERT_EQ(Tool(FDisplay->Name, {"mousemove", "--sync", QString::number(screen.x()), QString::number(screen.y()),
                                        "mousedown", "1", "sleep", "0.08", "mouseup", "1", "sleep", "0.1",
                                        "mousedown", "1", "sleep", "0.08", "mouseup", "1"})
                      .exitCode,
                  0);
        ASSERT_EQ(Tool(FDisplay->Name, {"mousemove", "1365", "767"}).exitCode, 0);
    }
    void DragCaptionBy(const QPoint &by) const
    {
        const QPoint from = MainAt.topLeft() + kCaption;
        const QPoint to = from + by;
        const QString name = FDisplay->Name;
        ASSERT_EQ(Tool(name, {"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()),
                              "mousedown", "1"})
                      .exitCode,
                  0);
        QThread::msleep(300);
        // In steps, as a hand moves the mouse.
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + by * step / 5;
            ASSERT_EQ(Tool(name, {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}).exitCode,
                      0);
            QThread::msleep(60);
        }
        QThread::msleep(200);
        ASSERT_EQ(Tool(name, {"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"})
                      .exitCode,
                  0);
    }

    // What a test sets up in the profile before the program starts.
    virtual void Prepare() {}
    qvtest::ProcessResult Cli(const QStringList &args) const
    {
        QStringList env;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "QUORVANE_DATA_DIR"})
            env << QString::fromLatin1(name) + "=" + FEnv.value(QString::fromLatin1(name));
        return qvtest::RunProgram(qvtest::BinPath("quorvane-cli"), args, env);
    }
    QString Display() const { return FDisplay->Name; }
    bool ProgramEnded(int timeoutMs) { return FProgram.waitForFinished(timeoutMs); }

    QTemporaryDir home;
    QByteArray Main;
    QRect MainAt;

private:
    QProcessEnvironment FEnv;
    std::unique_ptr<TDisplay> FDisplay;
    QProcess FProgram;
};

// Centres within one pixel (odd differences of size round either way).
void ExpectCentredOn(const QRect &outer, const QRect &inner, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(inner.isValid()) << "no dialog showed";
    EXPECT_LE(std::abs(inner.center().x() - outer.center().x()), 1) << "dialog at " << inner.x() << "," << inner.y();
    EXPECT_LE(std::abs(inner.center().y() - outer.center().y()), 1) << "dialog at " << inner.x() << "," << inner.y();
}

// On the first showing, before the main window was ever moved: the main window in the middle of
// the screen, the About window and the ID editor in the middle of the main window.
TEST_P(WindowManagerPlacement, DialogsOpenCentredOnTheMainWindowFromTheStart)
{
    ExpectCentredOn(QRect(0, 0, 1366, 768), MainAt, "main window");
    ClickInMain(kAboutButton);
    ExpectCentredOn(MainAt, OneDialog(), "About");
    CloseDialogWithEscape();
    // Without criteria the criteria page opens the ID editor at once.
    ClickInMain(kHomeIDScan);
    ExpectCentredOn(MainAt, OneDialog(), "ID editor");
    CloseDialogWithEscape();
}

// The window carries the program's icon for the window manager's task list and switcher.
TEST_P(WindowManagerPlacement, TheMainWindowHasTheProgramsIcon)
{
    const qvtest::ProcessResult r = qvtest::RunProgram(QStringLiteral("xprop"), {"-id", Main, "-notype", "32c", "_NET_WM_ICON"},
                                                       {QStringLiteral("DISPLAY=") + Display()}, 20000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("_NET_WM_ICON = ")) << r.out.left(200).constData();
    // The first icon's width and height, then its pixels.
    const QList<QByteArray> numbers = r.out.mid(r.out.indexOf('=') + 1).split(',');
    ASSERT_GT(numbers.size(), 2);
    const int width = numbers[0].trimmed().toInt(), height = numbers[1].trimmed().toInt();
    EXPECT_GE(width, 48);
    EXPECT_EQ(width, height);
    EXPECT_GE(numbers.size(), 2 + width * height);
}

// The first drag of the title strip moves the window by the drag, not by the drag and its own
// place again; dialogs then open centred on the window where it went.
TEST_P(WindowManagerPlacement, TheFirstDragMovesTheWindowByTheDragAlone)
{
    const QRect before = MainAt;
    DragCaptionBy(QPoint(50, 40));
    QRect after;
    ASSERT_TRUE(Settled(Main, &after));
    EXPECT_EQ(after.x(), before.x() + 50);
    EXPECT_EQ(after.y(), before.y() + 40);
    MainAt = after;
    ClickInMain(kAboutButton);
    ExpectCentredOn(MainAt, OneDialog(), "About after the drag");
    CloseDialogWithEscape();
}

// Under a window manager the title strip maximises the window and gives it back its size and
// place: by a double click, and by its middle button, which keeps to the window's right edge.
class WindowManagerMaximize : public WindowManagerPlacement {};

TEST_P(WindowManagerMaximize, TheTitleStripMaximisesAndRestores)
{
    const QRect before = MainAt;
    DoubleClickInMain(kCaption);
    QRect now;
    ASSERT_TRUE(Settled(Main, &now));
    EXPECT_EQ(now, QRect(0, 0, 1366, 768));
    MainAt = now;
    DoubleClickInMain(kCaption);
    ASSERT_TRUE(Settled(Main, &now));
    EXPECT_EQ(now, before);
    MainAt = now;
    ClickInMain(QPoint(713 + 9, 19)); // the maximise button at the designed size
    ASSERT_TRUE(Settled(Main, &now));
    EXPECT_EQ(now, QRect(0, 0, 1366, 768));
    MainAt = now;
    ClickInMain(QPoint(1366 - 765 + 713 + 9, 19)); // where it went with the right edge
    ASSERT_TRUE(Settled(Main, &now));
    EXPECT_EQ(now, before);
}

// The window manager's close (Alt+F4 under openbox) asks before scan results are lost, as the
// close button does: "no" keeps the window, "Yes" ends the program.
class WindowManagerClose : public WindowManagerPlacement {
protected:
    void Prepare() override
    {
        qvtest::WriteFile(home.path() + "/Documents/statement.txt", "card 4111 1111 1111 1234\n");
        ASSERT_EQ(Cli({"criteria", "add", "credit-card", "1234"}).exitCode, 0);
    }
};

TEST_P(WindowManagerClose, AsksBeforeScanResultsAreLost)
{
    ClickInMain(kHomeIDScan);
    QThread::msleep(2000); // the criteria page, built on first use
    ClickInMain(kCriteriaScan);
    // The scan records its end in the settings.
    const QString settings = home.path() + "/.config/Quorvane/registry.reg";
    QElapsedTimer clock;
    clock.start();
    while (!qvtest::ReadFile(settings).contains("IDScanFound") && clock.elapsed() < 60000)
        QThread::msleep(200);
    ASSERT_TRUE(qvtest::ReadFile(settings).contains("IDScanFound")) << "the scan did not end";
    QThread::msleep(500);

    ASSERT_EQ(Tool(Display(), {"key", "alt+F4"}).exitCode, 0);
    const QRect question = OneDialog();
    ExpectCentredOn(MainAt, question, "the question");
    CloseDialogWithEscape(); // Cancel: the window stays
    EXPECT_FALSE(ProgramEnded(500));
    EXPECT_TRUE(Geometry(Main).isValid());

    ASSERT_EQ(Tool(Display(), {"key", "alt+F4"}).exitCode, 0);
    const QRect again = OneDialog();
    ASSERT_TRUE(again.isValid());
    const QPoint yes = again.topLeft() + kQuestionYes;
    ASSERT_EQ(Tool(Display(), {"mousemove", "--sync", QString::number(yes.x()), QString::number(yes.y()), "click",
                               "1"})
                  .exitCode,
              0);
    EXPECT_TRUE(ProgramEnded(20000));
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowManagerMaximize, testing::Values(PlacementCase{"UnderOpenbox", true}),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Displays, WindowManagerClose, testing::Values(PlacementCase{"UnderOpenbox", true}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Displays, WindowManagerPlacement,
                         testing::Values(PlacementCase{"UnderOpenbox", true}, PlacementCase{"OnABareDisplay", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
