// Where the Information, Confirmation and About windows appear: in the middle of the main window
// as it stands on the screen, also when the window manager places the main window only after the
// dialog was shown, and never with their top strip off the screen.
#include "gui/Framework/FormParent.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Shell/AboutWindow.h"
#include "GuiTestSupport.h"
#include "ShellTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// A stand-in for the main window: a top-level window of the main window's size.
class StandInMain {
public:
    StandInMain()
    {
        FPrevious = ApplicationMainWindow();
        Window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        Window.setFixedSize(765, 534);
        SetApplicationMainWindow(&Window);
    }
    ~StandInMain() { SetApplicationMainWindow(FPrevious); }
    QWidget Window;

private:
    QWidget *FPrevious = nullptr;
};

QPoint CentredOn(const QRect &area, const QSize &size)
{
    return area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

QRect OnScreen(const QWidget &window)
{
    return QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
}

struct DialogCase {
    const char *name;
    std::function<void()> show; // shows the dialog modally
};

class DialogPlacement : public qvtest::ProgramFolderFixture, public testing::WithParamInterface<DialogCase> {};

// The main window is shown at one place and moved to its real one while the dialog is up (as a
// window manager does when it places a window late): the dialog follows to the new middle.
TEST_P(DialogPlacement, FollowsTheMainWindowPlacedAfterTheDialogShowed)
{
    StandInMain main;
    main.Window.move(0, 0);
    main.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.Window));
    const QPoint placed(20, 40);
    bool centredFirst = false, followed = false;
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *dialog) {
        centredFirst = dialog->pos() == CentredOn(OnScreen(main.Window), dialog->size());
        main.Window.move(placed);
        followed = qvtest::WaitFor(
            [&] { return dialog->pos() == CentredOn(QRect(placed, main.Window.size()), dialog->size()); }, 5000);
        qobject_cast<TFormParent *>(dialog)->CloseModal(mrCancel);
    });
    GetParam().show();
    EXPECT_EQ(answers.Seen, 1);
    EXPECT_TRUE(centredFirst);
    EXPECT_TRUE(followed);
}

// A main window partly above the screen: the dialog keeps its top strip on the screen.
TEST_P(DialogPlacement, KeepsItsTopStripOnTheScreen)
{
    StandInMain main;
    main.Window.move(10, -300);
    main.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.Window));
    const QRect screen = main.Window.screen()->availableGeometry();
    QPoint at;
    QSize size;
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *dialog) {
        at = dialog->pos();
        size = dialog->size();
        qobject_cast<TFormParent *>(dialog)->CloseModal(mrCancel);
    });
    GetParam().show();
    ASSERT_EQ(answers.Seen, 1);
    EXPECT_EQ(at.y(), screen.top());
    EXPECT_EQ(at.x(), CentredOn(OnScreen(main.Window), size).x());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogPlacement,
    testing::Values(DialogCase{"Information", [] { MessageForm(QStringLiteral("Information"), kMessageInform); }},
                    DialogCase{"Confirmation", [] { MessageForm(QStringLiteral("Question?"), kMessageAsk); }},
                    DialogCase{"About", [] { ShowAboutWindow(); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
