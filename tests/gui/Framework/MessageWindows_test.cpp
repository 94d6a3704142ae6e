// The shared message windows and MessageForm.
#include "gui/Framework/MessageWindows.h"

#include "GuiTestSupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;

TEST(MessageForm, InformReturnsOneAndShowsTheText)
{
    // The answer is queued before the call, because MessageForm returns only after its window has
    // been closed.
    qvtest::ModalAnswerer answers;
    answers.Message();
    EXPECT_EQ(MessageForm(QStringLiteral("Saved."), kMessageInform), mrOk);
    ASSERT_EQ(answers.Texts, QStringList{QStringLiteral("Saved.")});
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

struct AskCase {
    const char *name;
    // Receives the window while it is open and closes it in one particular way.
    std::function<void(TConfirmationWindow *)> answer;
    int expected;
};

class MessageFormAsk : public testing::TestWithParam<AskCase> {};

// Cancel, the close picture and Escape all come back as mrNo, so a caller has only mrYes and mrNo
// to tell apart.
TEST_P(MessageFormAsk, ReturnsSixOnlyForYes)
{
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *w) { GetParam().answer(qobject_cast<TConfirmationWindow *>(w)); });
    EXPECT_EQ(MessageForm(QStringLiteral("Go on?"), kMessageAsk), GetParam().expected);
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("Go on?")});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageFormAsk,
    testing::Values(AskCase{"Yes", [](TConfirmationWindow *f) { Q_EMIT f->btnYes->Click(); }, mrYes},
                    AskCase{"Cancel", [](TConfirmationWindow *f) { Q_EMIT f->btnCancel->Click(); }, mrNo},
                    AskCase{"ClosePicture",
                            [](TConfirmationWindow *f) {
                                // The click goes to the window at the place of the picture, so it
                                // is the window's own mouse handling that has to close it.
                                QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier,
                                                  f->btnClose->geometry().center());
                            },
                            mrNo},
                    AskCase{"Escape", [](TConfirmationWindow *f) { QTest::keyClick(f, Qt::Key_Escape); },
                            mrNo}),
    [](const auto &info) { return std::string(info.param.name); });

// The confirmation window is shared between calls and still holds its Answer after closing: 1 for
// Yes, 2 otherwise. It therefore has to be set back to 2 on each showing.
TEST(MessageForm, AnswerStartsAtTwoOnEveryShowing)
{
    qvtest::ModalAnswerer answers;
    answers.Message(true).Message(false);
    EXPECT_EQ(MessageForm(QStringLiteral("first"), kMessageAsk), mrYes);
    EXPECT_EQ(ConfirmationWindow()->Answer, 1);
    // A Yes of the earlier showing must not carry over.
    EXPECT_EQ(MessageForm(QStringLiteral("second"), kMessageAsk), mrNo);
    EXPECT_EQ(ConfirmationWindow()->Answer, 2);
}

TEST(MessageForm, UnknownKindRaisesShowFormQuestion)
{
    // None of these kinds is accepted. The exception must come before a window opens, as no
    // answerer is set up here to close one.
    for (int kind : {1, 2, 3, 5, -1}) {
        try {
            MessageForm(QStringLiteral("x"), kind);
            FAIL() << "kind " << kind << " was accepted";
        } catch (const EMessageFormKind &e) {
            EXPECT_STREQ(e.what(), "ShowFormQuestion");
        }
    }
}

TEST(MessageForm, OnlyTheStripLeftOfTheClosePictureMovesTheWindow)
{
    // The window is moved by dragging the strip above the message, left of the close picture.
    struct Probe : TInformationWindow {
        using TInformationWindow::IsCaptionPoint;
    };
    // The using declaration in Probe makes IsCaptionPoint callable from the test.
    Probe probe;
    // Both limits belong to the strip: y up to 57 and x up to 316. One pixel further, at y 58 or x
    // 317, the window no longer moves.
    EXPECT_TRUE(probe.IsCaptionPoint({10, 57}));
    EXPECT_TRUE(probe.IsCaptionPoint({316, 5}));
    EXPECT_FALSE(probe.IsCaptionPoint({10, 58}));
    EXPECT_FALSE(probe.IsCaptionPoint({317, 5}));
}

// Shows the window directly instead of through MessageForm, so no modal loop runs and no answerer
// is needed.
TEST(MessageForm, HoveringAButtonHighlightsOnlyThatButton)
{
    TConfirmationWindow *form = ConfirmationWindow();
    form->show();
    QTest::mouseMove(form->btnYes, QPoint(5, 5));
    // The signal is also raised by hand, so the check does not depend on the mouse move being
    // delivered.
    Q_EMIT form->btnYes->Hovered(form->btnYes);
    EXPECT_TRUE(form->btnYes->Highlighted());
    Q_EMIT form->btnCancel->Hovered(form->btnCancel);
    EXPECT_FALSE(form->btnYes->Highlighted());
    EXPECT_TRUE(form->btnCancel->Highlighted());
    // Showing again puts every button back to normal.
    form->hide();
    // The same window object is shown again, so a highlight left from the last showing would still
    // be there unless showing cleared it.
    form->show();
    EXPECT_FALSE(form->btnCancel->Highlighted());
    form->hide();
}
