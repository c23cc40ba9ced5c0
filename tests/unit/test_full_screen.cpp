/*
 * Tests the main window's full screen mode against a FakeEngine and FakeDialogs, with forms
 * created and the main form shown before each test and destroyed after it. Each test drives Form1
 * through FormKeyDown, ToolBar1DblClick, hideTimer or synthetic mouse moves. It then checks the
 * window state, border style, geometry and bar visibility. The isFull helper requires four
 * separate signs of full screen to agree, so a half-applied switch fails even when the checkbox
 * looks right.
 */
#include "app/Application.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FullScreen : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    void SetUp() override {
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
    }
    void TearDown() override { DestroyForms(); }

    // The toolbar and Rectangle3 must show and hide together; the toolbar's visibility is returned
    // as the answer for both.
    static bool barsVisible() {
        EXPECT_EQ(Form1->ToolBar1->isVisible(), Form1->Rectangle3->isVisible());
        return Form1->ToolBar1->isVisible();
    }
    // The checkbox, the player state, the running hide timer and fullScreenSwitch must all match,
    // so one stale flag fails the test even if the returned value is as expected.
    static bool isFull() {
        const bool on = Form1->fScreen->isChecked();
        EXPECT_EQ(on, Form1->state().fullScreen());
        EXPECT_EQ(on, Form1->hide->isActive());
        EXPECT_EQ(on, Form1->fullScreenSwitch());
        return on;
    }
    // A buttonless move at pos in window coordinates, with the global point mapped from it, so the
    // form sees a plain hover.
    static void move(QPoint pos) {
        QMouseEvent e(QEvent::MouseMove, pos, Form1->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(Form1, &e);
    }
};

TEST_F(FullScreen, F11EntersAndLeaves) {
    const QRect before = Form1->geometry();
    Form1->FormKeyDown(Qt::Key_F11);
    EXPECT_TRUE(isFull());
    EXPECT_TRUE(Form1->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::None);

    // Runs the auto-hide at once instead of waiting for the timer.
    Form1->hideTimer();
    EXPECT_FALSE(barsVisible());
    Form1->FormKeyDown(Qt::Key_F11);
    EXPECT_FALSE(isFull());
    EXPECT_TRUE(barsVisible());
    EXPECT_TRUE(Form1->windowStateNormal());
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Sizeable);
    // Leaving full screen brings back exactly the rectangle from before entering it.
    EXPECT_EQ(Form1->geometry(), before);
}

TEST_F(FullScreen, F11LooksAtTheWindowState) {
    Form1->showMaximized();
    ASSERT_FALSE(Form1->windowStateNormal());
    Form1->FormKeyDown(Qt::Key_F11); // a maximized window counts as full screen
    // So the first F11 only leaves the maximized state, and the second one enters full screen.
    EXPECT_FALSE(isFull());
    EXPECT_TRUE(Form1->windowStateNormal());
    Form1->FormKeyDown(Qt::Key_F11);
    EXPECT_TRUE(isFull());
}

TEST_F(FullScreen, DoubleClickOnTheToolBarFollowsTheSwitch) {
    Form1->showMaximized();
    Form1->ToolBar1DblClick();
    EXPECT_TRUE(isFull());
    Form1->ToolBar1DblClick();
    EXPECT_FALSE(isFull());
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Sizeable);
}

TEST_F(FullScreen, EscAlwaysLeavesToAFixedFrame) {
    Form1->FormKeyDown(Qt::Key_F11);
    Form1->hideTimer();
    Form1->FormKeyDown(Qt::Key_Escape);
    EXPECT_FALSE(isFull());
    EXPECT_TRUE(barsVisible());
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Single);
    // Equal minimum and maximum sizes are what make the Single frame fixed.
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize()) << "the user can no longer resize";

    // In the framed window too; F11 twice brings the sizeable frame back.
    Form1->FormKeyDown(Qt::Key_Escape);
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Single);
    Form1->FormKeyDown(Qt::Key_F11);
    Form1->FormKeyDown(Qt::Key_F11);
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Sizeable);
    // The sizeable frame restores this minimum of 817 by 366.
    EXPECT_EQ(Form1->minimumSize(), QSize(817, 366));
}

TEST_F(FullScreen, AVideoStartLeavesAFullOrMaximizedWindowAsItIs) {
    // The playback commands ask for half the video's height; where the
    // window manager holds the size the window keeps it, and leaving brings
    // back the place and size from before.
    PlayerState &state = Form1->state();
    const QRect before = Form1->geometry();
    // Capture-less lambdas convert to plain function pointers, so both ways fit one table.
    const std::pair<const char *, void (*)()> ways[] = {
        {"full screen", [] { Form1->FormKeyDown(Qt::Key_F11); }},
        {"maximized", [] { Form1->showMaximized(); }},
    };
    for (const auto &[name, enter] : ways) {
        SCOPED_TRACE(name);
        enter();
        ASSERT_FALSE(Form1->windowStateNormal());
        const QRect held = Form1->geometry();
        // While full screen or maximized, a height request must leave the geometry untouched.
        state.requestMainHeight(540);
        EXPECT_EQ(Form1->geometry(), held);
        EXPECT_FALSE(Form1->windowStateNormal());
        Form1->FormKeyDown(Qt::Key_F11);
        EXPECT_TRUE(Form1->windowStateNormal());
        EXPECT_FALSE(isFull());
        EXPECT_EQ(Form1->geometry(), before);
    }
    // The framed window follows the video.
    state.requestMainHeight(540);
    // In the normal window, the outer frame takes the requested 540 pixels exactly.
    EXPECT_EQ(Form1->frameGeometry().height(), 540);
}

TEST_F(FullScreen, BarsComeBackOnlyOverTheEdgeBand) {
    Form1->FormKeyDown(Qt::Key_F11);
    Form1->hideTimer();
    move(Form1->rect().center()); // over the video
    EXPECT_FALSE(barsVisible());
    // x = 1 lies inside the left edge band, while the centre lies outside it.
    move(QPoint(1, Form1->height() / 2)); // the 2-pixel band
    EXPECT_TRUE(barsVisible());
    EXPECT_TRUE(Form1->hide->isActive()) << "a move does not restart the timer";
}

// Esc on the playlist window is ignored unless the main window is full screen.
TEST_F(FullScreen, PlaylistWindowEscClosesItOnlyInFullScreen) {
    Form2->show();
    Form2->FormKeyDown(Qt::Key_Escape);
    EXPECT_TRUE(Form2->isVisible());
    Form1->FormKeyDown(Qt::Key_F11);
    Form2->FormKeyDown(Qt::Key_Escape);
    EXPECT_FALSE(Form2->isVisible());
}

} // namespace
