// The picture button every window's push buttons are made of.
#include "gui/Framework/ImageButton.h"

#include "gui/Framework/Pictures.h"

#include "GuiTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// A new QPixmap has undefined contents until it is filled, so the fill is what makes two pictures
// comparable.
QPixmap Plain(QSize size, QColor color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// Compares the pixels through QImage. A null picture matches nothing, not even another null one,
// so two failed loads cannot pass for the same picture.
bool SamePicture(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && !b.isNull() && a.toImage() == b.toImage();
}

// A button on a shown window, so the mouse can be moved over it.
class ImageButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The mouse starts away from the window, whatever an earlier test left it over.
        QCursor::setPos(QPoint(2, 2));
        // Delivers the events of the cursor move before the window exists, so that they cannot
        // reach the new button.
        QCoreApplication::processEvents();
        host = std::make_unique<QWidget>();
        // The window starts at 100,100, clear of the cursor parked at 2,2, so the button is not
        // under the mouse when it is shown.
        host->setGeometry(100, 100, 900, 300);
        button = new TImageButton(host.get());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        ASSERT_FALSE(button->Active());
    }

    // Distinct plain pictures for the two states, so the one shown can be told apart.
    void TwoPictures()
    {
        active = Plain({80, 24}, Qt::red);
        inactive = Plain({80, 24}, Qt::blue);
        button->SetImageActive(active);
        button->SetImageInactive(inactive);
    }

    // Keyboard focus needs an active window, so the host is activated first. Returns false on a
    // timeout instead of asserting, which lets the caller stop its own test with ASSERT_TRUE.
    // Passing the host takes the focus away from the button.
    bool GiveFocus(QWidget *widget)
    {
        host->activateWindow();
        if (!QTest::qWaitForWindowActive(host.get()))
            return false;
        widget->setFocus();
        return qvtest::WaitFor([&] { return widget->hasFocus(); }, 5000);
    }

    // The picture the user sees at this moment, as opposed to ImageActive and ImageInactive, which
    // give the stored picture of one state.
    QPixmap Shown() const { return button->ImageLabel()->pixmap(); }

    void MouseOver() { QTest::mouseMove(button, button->rect().center()); }
    // The point is near the bottom right corner of the 900 by 300 host. The pointer leaves the
    // button, which sits at the top left in the mouse tests, but stays inside the window.
    void MouseAway() { QTest::mouseMove(host.get(), QPoint(890, 290)); }

    // Owns the button, which is its child and is deleted with it, so the raw pointer below is
    // never deleted by hand.
    std::unique_ptr<QWidget> host;
    TImageButton *button = nullptr;
    QPixmap active, inactive;
};

} // namespace

// --- Pictures by resource name -----------------------------------------------------------

struct ResizeCase {
    const char *name;
    QRect before;
    const char *picture;
    // The geometry expected once the picture name has been set.
    QRect after;
    bool loads; // the name is a picture of the program
};

// Joins the shown window of ImageButtonTest with a table of cases. Every row gets its own SetUp
// and so a fresh button.
class ImageButtonResize : public ImageButtonTest, public testing::WithParamInterface<ResizeCase> {};

// The right edge stays, the left edge moves and the height follows the picture. For Wider the edge
// is at 500 + 120 = 620, so a picture 157 wide puts x at 620 - 157 = 463. For Narrower it is 100 +
// 200 = 300, and 300 - 120 gives 180. The top never moves.
TEST_P(ImageButtonResize, TakesThePictureSizeKeepingTheRightEdge)
{
    const ResizeCase &c = GetParam();
    button->setGeometry(c.before);
    button->SetImageActiveResID(QString::fromLatin1(c.picture));
    EXPECT_EQ(button->geometry(), c.after);
    // The name is kept even when it loads nothing, as with NoSuchPicture.
    EXPECT_EQ(button->ImageActiveResID(), QString::fromLatin1(c.picture));
    // For the unknown name both pictures are null, which SamePicture reports as different,
    // matching loads being false.
    EXPECT_EQ(SamePicture(button->ImageActive(), PngResource(QString::fromLatin1(c.picture))), c.loads);
    EXPECT_EQ(button->ImageActive().isNull(), !c.loads);
    // The picture fills the button.
    EXPECT_EQ(button->ImageLabel()->geometry(), QRect(QPoint(0, 0), c.after.size()));
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageButtonResize,
                         testing::Values(ResizeCase{"Wider", QRect(500, 40, 120, 20), "Button157x31",
                                                    QRect(463, 40, 157, 31), true},
                                         ResizeCase{"Narrower", QRect(100, 10, 200, 40), "Button120x20",
                                                    QRect(180, 10, 120, 20), true},
                                         ResizeCase{"SameWidth", QRect(500, 40, 120, 20), "Button120x32",
                                                    QRect(500, 40, 120, 32), true},
                                         ResizeCase{"UnknownNameLeavesIt", QRect(500, 40, 120, 20),
                                                    "NoSuchPicture", QRect(500, 40, 120, 20), false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Setting an empty name is not a way to clear the button: the stored picture, the shown one and
// the geometry all stay as the earlier name left them.
TEST_F(ImageButtonTest, EmptyActiveNameLoadsNothing)
{
    button->SetImageActiveResID(QStringLiteral("Button120x32"));
    const QRect geometry = button->geometry();
    button->SetImageActiveResID(QString());
    EXPECT_EQ(button->geometry(), geometry);
    EXPECT_TRUE(SamePicture(button->ImageActive(), PngResource(QStringLiteral("Button120x32"))));
    EXPECT_TRUE(SamePicture(Shown(), PngResource(QStringLiteral("Button120x32"))));
}

// Setting only the active name fills both states, so a button given one picture is not blank while
// the mouse is elsewhere.
TEST_F(ImageButtonTest, InactiveNameComesFromTheActiveOneWhenEmpty)
{
    button->SetImageActiveResID(QStringLiteral("Button120x32"));
    EXPECT_EQ(button->ImageInactiveResID(), QStringLiteral("Button120x32"));
    EXPECT_TRUE(SamePicture(button->ImageInactive(), PngResource(QStringLiteral("Button120x32"))));
    // Shown at once, the mouse being elsewhere.
    EXPECT_TRUE(SamePicture(Shown(), PngResource(QStringLiteral("Button120x32"))));
}

// The red name is given first, so the active setter has to leave it alone. Emptying it afterwards
// takes over the current active name at once, without waiting for another change of the active
// one.
TEST_F(ImageButtonTest, EmptyInactiveNameTakesTheActiveName)
{
    button->SetImageInactiveResID(QStringLiteral("ButtonRed120x32"));
    button->SetImageActiveResID(QStringLiteral("Button120x32"));
    EXPECT_EQ(button->ImageInactiveResID(), QStringLiteral("ButtonRed120x32"));
    button->SetImageInactiveResID(QString());
    EXPECT_EQ(button->ImageInactiveResID(), QStringLiteral("Button120x32"));
    EXPECT_TRUE(SamePicture(Shown(), PngResource(QStringLiteral("Button120x32"))));
}

TEST_F(ImageButtonTest, InactiveNameTakenFromTheActiveOneFollowsIt)
{
    // A button switched from one picture to another shows the new one in both states, not the
    // old one whenever the mouse is elsewhere.
    button->SetImageActiveResID(QStringLiteral("Button120x32"));
    button->SetImageActiveResID(QStringLiteral("ButtonRed120x32"));
    EXPECT_EQ(button->ImageInactiveResID(), QStringLiteral("ButtonRed120x32"));
    EXPECT_TRUE(SamePicture(Shown(), PngResource(QStringLiteral("ButtonRed120x32"))));
}

// The counterpart of the test above: an inactive name set by the caller survives two changes of
// the active name. The button must therefore tell a given name from a copied one, although
// ImageInactiveResID reads the same for both.
TEST_F(ImageButtonTest, InactiveNameGivenStaysWhenTheActiveOneChanges)
{
    button->SetImageInactiveResID(QStringLiteral("ButtonGrey100x26"));
    button->SetImageActiveResID(QStringLiteral("Button100x26"));
    button->SetImageActiveResID(QStringLiteral("Button120x32"));
    EXPECT_EQ(button->ImageInactiveResID(), QStringLiteral("ButtonGrey100x26"));
    EXPECT_TRUE(SamePicture(Shown(), PngResource(QStringLiteral("ButtonGrey100x26"))));
}

// --- Caption and margins ---------------------------------------------------------------------

TEST_F(ImageButtonTest, CaptionLabelHiddenUntilANonEmptyCaption)
{
    QLabel *label = button->CaptionLabel();
    EXPECT_TRUE(label->isHidden());
    button->SetCaption(QString());
    EXPECT_TRUE(label->isHidden());
    button->SetCaption(QStringLiteral("Scan"));
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Scan"));
    // An empty caption leaves the label as it was.
    button->SetCaption(QString());
    // Caption() returns what was set last while the label goes on showing Scan, so the two can
    // differ.
    EXPECT_EQ(button->Caption(), QString());
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Scan"));
    button->SetCaption(QStringLiteral("Stop"));
    EXPECT_EQ(label->text(), QStringLiteral("Stop"));
}

// One button with its margins and the caption rectangle expected from them, in the button's
// coordinates.
struct MarginCase {
    const char *name;
    const char *picture;
    int left, right;
    bool marginsFirst; // margins given before the picture, or after it
    QRect caption;
};

class ImageButtonMargins : public ImageButtonTest, public testing::WithParamInterface<MarginCase> {};

// Margins count only when the width is above 200, so Exactly200 keeps a caption of the full 200 by
// 40. PanelItemBack is 700 by 90: margins of 20 and 10 give x 20 and a width of 700 - 20 - 10 =
// 670, and a right margin of 15 alone gives 685.
TEST_P(ImageButtonMargins, InsetTheCaptionOnlyOfButtonsWiderThan200)
{
    const MarginCase &c = GetParam();
    button->SetCaption(QStringLiteral("Caption"));
    // Loading a picture and setting a margin must each lay the caption out again, since Wide and
    // WideMarginsAfter expect the same rectangle from opposite orders.
    if (c.marginsFirst) {
        button->SetMarginLeft(c.left);
        button->SetMarginRight(c.right);
    }
    button->SetImageActiveResID(QString::fromLatin1(c.picture));
    if (!c.marginsFirst) {
        button->SetMarginLeft(c.left);
        button->SetMarginRight(c.right);
    }
    EXPECT_EQ(button->CaptionLabel()->geometry(), c.caption);
}

// With neither margin above zero the caption keeps the whole 700 by 90. In WideNonePositive the
// left margin of -5 does not push it out past the button's edge.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ImageButtonMargins,
    testing::Values(MarginCase{"Exactly200", "Button200x40", 20, 10, true, QRect(0, 0, 200, 40)},
                    MarginCase{"Wide", "PanelItemBack", 20, 10, true, QRect(20, 0, 670, 90)},
                    MarginCase{"WideMarginsAfter", "PanelItemBack", 20, 10, false, QRect(20, 0, 670, 90)},
                    MarginCase{"WideRightOnly", "PanelItemBack", 0, 15, true, QRect(0, 0, 685, 90)},
                    MarginCase{"WideNoneGiven", "PanelItemBack", 0, 0, true, QRect(0, 0, 700, 90)},
                    MarginCase{"WideNonePositive", "PanelItemBack", -5, 0, true, QRect(0, 0, 700, 90)},
                    MarginCase{"Narrow", "Button157x31", 20, 10, true, QRect(0, 0, 157, 31)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImageButtonTest, CaptionShowsTheButtonFont)
{
    button->SetCaption(QStringLiteral("OK"));
    QFont bold = button->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    button->SetButtonFont(bold);
    EXPECT_TRUE(button->CaptionLabel()->font().bold());
    EXPECT_EQ(button->CaptionLabel()->font().pixelSize(), 17);
    // The button keeps its own font when its window's font changes.
    QFont small = bold;
    small.setPixelSize(11);
    small.setBold(false);
    // Qt hands a window's font down to its children only for the attributes they have not set
    // themselves. Size and weight were set through SetButtonFont, so the window's 11 pixels must
    // not replace the 17.
    host->setFont(small);
    EXPECT_EQ(button->font().pixelSize(), 17);
    EXPECT_EQ(button->CaptionLabel()->font().pixelSize(), 17);
}

// Here the button has no font of its own, so the caption must follow the window. The underline for
// the focus changes the label's font; when the focus goes, the label has to be left free to
// inherit again, or the later change to 21 pixels would not reach it.
TEST_F(ImageButtonTest, CaptionFollowsTheWindowFontAfterTheFocusCameAndWent)
{
    button->SetCaption(QStringLiteral("OK"));
    ASSERT_TRUE(GiveFocus(button));
    ASSERT_TRUE(GiveFocus(host.get()));
    QFont other = host->font();
    other.setPixelSize(21);
    other.setBold(true);
    host->setFont(other);
    EXPECT_EQ(button->CaptionLabel()->font().pixelSize(), 21);
    EXPECT_TRUE(button->CaptionLabel()->font().bold());
    EXPECT_FALSE(button->CaptionLabel()->font().underline());
}

// --- Mouse ---------------------------------------------------------------------------------

TEST_F(ImageButtonTest, EnterAndLeaveSetActiveAndRaiseTheirEvents)
{
    TwoPictures();
    QSignalSpy enters(button, &TImageButton::MouseEnter);
    QSignalSpy leaves(button, &TImageButton::MouseLeave);
    QSignalSpy moves(button, &TImageButton::MouseMove);
    // Starts from outside the button so that the next move is a real entry and is counted once.
    MouseAway();
    EXPECT_FALSE(button->Active());
    EXPECT_TRUE(SamePicture(Shown(), inactive));

    QTest::mouseMove(button, QPoint(10, 7));
    ASSERT_EQ(enters.count(), 1);
    EXPECT_EQ(enters.at(0).at(0).value<TImageButton *>(), button);
    EXPECT_TRUE(button->Active());
    EXPECT_TRUE(SamePicture(Shown(), active));
    // One move of the mouse may arrive as several events, so only the last is looked at. Its
    // arguments 2 and 3 are the position inside the button, here 10 and 7.
    ASSERT_GE(moves.count(), 1);
    const QList<QVariant> move = moves.last();
    EXPECT_EQ(move.at(0).value<TImageButton *>(), button);
    EXPECT_EQ(move.at(2).toInt(), 10);
    EXPECT_EQ(move.at(3).toInt(), 7);

    MouseAway();
    ASSERT_EQ(leaves.count(), 1);
    EXPECT_EQ(leaves.at(0).at(0).value<TImageButton *>(), button);
    EXPECT_FALSE(button->Active());
    EXPECT_TRUE(SamePicture(Shown(), inactive));
}

// The labels lie on the button as widgets of their own, so the widget under the pointer can change
// while the mouse is still over the button. That change must not count as leaving.
TEST_F(ImageButtonTest, MovingOverTheCaptionIsNoLeave)
{
    TwoPictures();
    button->SetCaption(QStringLiteral("Caption"));
    QSignalSpy leaves(button, &TImageButton::MouseLeave);
    MouseOver();
    QTest::mouseMove(button, QPoint(3, 3));
    QTest::mouseMove(button, button->CaptionLabel()->geometry().center());
    EXPECT_EQ(leaves.count(), 0);
    EXPECT_TRUE(button->Active());
}

TEST_F(ImageButtonTest, ClickRaisesClickWithTheButton)
{
    TwoPictures();
    QSignalSpy clicks(button, &TImageButton::Click);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<TImageButton *>(), button);
    // Over the caption too.
    button->SetCaption(QStringLiteral("Caption"));
    // The label's geometry is in the button's coordinates, so its centre can be passed on as it
    // is.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->CaptionLabel()->geometry().center());
    EXPECT_EQ(clicks.count(), 2);
    // Other buttons, and a press that ends outside the button, are no click.
    QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_EQ(clicks.count(), 2);
}

// Active follows the mouse and Enabled follows the setter, each without regard to the other; the
// active picture needs both. That is why enabling the button under a resting mouse has to swap the
// picture without a new enter event.
TEST_F(ImageButtonTest, DisabledIgnoresClicksAndKeepsItsInactivePicture)
{
    TwoPictures();
    button->SetCaption(QStringLiteral("Shred"));
    QSignalSpy clicks(button, &TImageButton::Click);
    QSignalSpy enters(button, &TImageButton::MouseEnter);
    button->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());

    MouseOver();
    EXPECT_EQ(enters.count(), 1); // the events still come
    EXPECT_TRUE(button->Active());
    EXPECT_TRUE(SamePicture(Shown(), inactive));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A click made in code is held back by the disabled state just like one made with the mouse.
    button->PerformClick();
    EXPECT_EQ(clicks.count(), 0);

    // Enabled again with the mouse still over it: active picture, clicks pass.
    button->SetEnabled(true);
    EXPECT_TRUE(SamePicture(Shown(), active));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);

    // Disabled under the mouse: back to the inactive picture at once.
    button->SetEnabled(false);
    EXPECT_TRUE(SamePicture(Shown(), inactive));
}

struct EnabledCase {
    bool enabled;
    Qt::CursorShape cursor;
};

class ImageButtonEnabled : public ImageButtonTest, public testing::WithParamInterface<EnabledCase> {};

// Runs once for each state and checks the button together with its two labels.
TEST_P(ImageButtonEnabled, CursorAndCaptionFollowTheState)
{
    button->SetCaption(QStringLiteral("Scan"));
    // Through the other state and back, so the setter's work shows.
    button->SetEnabled(!GetParam().enabled);
    button->SetEnabled(GetParam().enabled);
    // The labels cover the button, so the cursor the user sees can be that of a label. All three
    // must agree.
    EXPECT_EQ(button->cursor().shape(), GetParam().cursor);
    EXPECT_EQ(button->ImageLabel()->cursor().shape(), GetParam().cursor);
    EXPECT_EQ(button->CaptionLabel()->cursor().shape(), GetParam().cursor);
    QLabel *label = button->CaptionLabel();
    EXPECT_EQ(label->isEnabled(), GetParam().enabled);
    // The colour the caption is drawn in: white when enabled, greyed when not.
    const QColor drawn = label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                QPalette::WindowText);
    // Compares two truth values: an enabled caption must be exactly white, while a disabled one
    // may have any other colour.
    EXPECT_EQ(drawn == QColor(Qt::white), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(States, ImageButtonEnabled,
                         testing::Values(EnabledCase{true, Qt::PointingHandCursor},
                                         EnabledCase{false, Qt::ArrowCursor}),
                         [](const auto &info) { return info.param.enabled ? "Enabled" : "Disabled"; });

TEST_F(ImageButtonTest, NewButtonIsEnabledWithTheHandCursor)
{
    // The button lives on the stack although host is its parent. It is destroyed first and takes
    // itself off the host's list of children, so it is not deleted twice.
    TImageButton fresh(host.get());
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_EQ(fresh.cursor().shape(), Qt::PointingHandCursor);
    // The size of a button that has not been given a picture yet.
    EXPECT_EQ(fresh.size(), QSize(75, 25));
    EXPECT_TRUE(fresh.ImageActiveResID().isEmpty());
    EXPECT_TRUE(fresh.ImageInactiveResID().isEmpty());
}

// --- Keyboard ------------------------------------------------------------------------------

struct KeyCase {
    const char *name;
    Qt::Key key;
    bool enabled;
    // How many Click signals one stroke of the key must raise.
    int clicks;
};

class ImageButtonKeys : public ImageButtonTest, public testing::WithParamInterface<KeyCase> {};

// A stroke is a press and a release, and the two together must give one click, not two. Other keys
// and a disabled button give none.
TEST_P(ImageButtonKeys, SpaceAndEnterClick)
{
    button->SetEnabled(GetParam().enabled);
    QSignalSpy clicks(button, &TImageButton::Click);
    // QTest hands the key to the button directly, so the test does not have to give it the focus
    // first.
    QTest::keyClick(button, GetParam().key);
    EXPECT_EQ(clicks.count(), GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(Keys, ImageButtonKeys,
                         testing::Values(KeyCase{"Space", Qt::Key_Space, true, 1},
                                         KeyCase{"Return", Qt::Key_Return, true, 1},
                                         KeyCase{"Enter", Qt::Key_Enter, true, 1},
                                         KeyCase{"OtherKey", Qt::Key_A, true, 0},
                                         KeyCase{"SpaceDisabled", Qt::Key_Space, false, 0},
                                         KeyCase{"ReturnDisabled", Qt::Key_Return, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImageButtonTest, FocusUnderlinesTheCaption)
{
    button->SetCaption(QStringLiteral("OK"));
    ASSERT_TRUE(GiveFocus(button));
    EXPECT_TRUE(button->CaptionLabel()->font().underline());
    // Focusing the host is what takes the focus off the button, and the underline must go with it.
    ASSERT_TRUE(GiveFocus(host.get()));
    EXPECT_FALSE(button->CaptionLabel()->font().underline());
}
