// Full screen against a real window manager: F11, Esc and the double click
// on the tool bar, the bars hiding every 5 s and coming back at the edge.
#include "app/Application.h"
#include "integration/IntegrationSupport.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Notes where the mouse moved over a window, in screen coordinates.
class MouseMoves : public QObject {
public:
    QList<QPoint> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseMove)
            seen << static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return QObject::eventFilter(watched, event);
    }
};

class FullScreenWithWindowManager : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    QRect screen;

    void SetUp() override {
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        ASSERT_TRUE(WaitUntil([] { return Form1->windowHandle()->isExposed(); }));
        ASSERT_TRUE(WaitUntil(framed)) << "the window manager frames the window";
        screen = Form1->screen()->geometry();
    }
    void TearDown() override { DestroyForms(); }

    // The window manager's frame is around the window.
    static bool framed() { return Form1->frameGeometry() != Form1->geometry(); }
    static bool barsVisible() {
        return Form1->ToolBar1->isVisible() && Form1->Rectangle3->isVisible();
    }
    bool coversScreen() const { return Form1->geometry() == screen; }
    bool full() const { return Form1->fScreen->isChecked() && coversScreen(); }
    static void doubleClickToolBar() {
        const QPoint p(400, 20); // between the two button groups
        QMouseEvent e(QEvent::MouseButtonDblClick, p, Form1->ToolBar1->mapToGlobal(p),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form1->ToolBar1, &e);
    }
};

TEST_F(FullScreenWithWindowManager, F11EntersAndLeaves) {
    const QRect before = Form1->geometry();
    Form1->FormKeyDown(Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return full(); })) << "the window manager gave full screen";
    EXPECT_TRUE(Form1->hide->isActive());

    Form1->FormKeyDown(Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return Form1->geometry() == before; }));
    EXPECT_FALSE(Form1->fScreen->isChecked());
    EXPECT_FALSE(Form1->hide->isActive());
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Sizeable);
    EXPECT_FALSE(Form1->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(FullScreenWithWindowManager, DoubleClickAndEsc) {
    const QRect before = Form1->geometry();
    doubleClickToolBar();
    ASSERT_TRUE(WaitUntil([&] { return full(); }));
    doubleClickToolBar();
    ASSERT_TRUE(WaitUntil([&] { return Form1->geometry() == before; }));
    // A person does not switch back within milliseconds: the window manager
    // finishes the way back first.
    ASSERT_TRUE(WaitUntil([] { return Form1->windowHandle()->isExposed() && framed(); }));

    Form1->FormKeyDown(Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return full(); }));
    Form1->FormKeyDown(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return Form1->geometry() == before; }));
    EXPECT_FALSE(Form1->fScreen->isChecked());
    EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Single);
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize()) << "the frame is fixed";
}

TEST_F(FullScreenWithWindowManager, BarsHideAfterFiveSecondsAndComeBackAtTheEdge) {
    QCursor::setPos(screen.center());
    Form1->FormKeyDown(Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return full(); }));
    EXPECT_TRUE(barsVisible());
    EXPECT_TRUE(Form1->hide->isActive());
    EXPECT_EQ(Form1->hide->interval(), 5000);
    ASSERT_TRUE(WaitUntil([] { return !barsVisible(); }, 60s)) << "hidden by the timer";
    EXPECT_FALSE(Form1->ToolBar1->isVisible() || Form1->Rectangle3->isVisible());

    // Over the video nothing comes back; at the screen's edge both bars do.
    // The native window is told of every move over it.
    MouseMoves moves;
    Form1->windowHandle()->installEventFilter(&moves);
    const QPoint overVideo = screen.center() + QPoint(10, 10);
    QCursor::setPos(overVideo);
    ASSERT_TRUE(WaitUntil([&] { return moves.seen.contains(overVideo); }, 60s));
    EXPECT_FALSE(barsVisible());
    QCursor::setPos(QPoint(screen.left(), screen.center().y()));
    ASSERT_TRUE(WaitUntil([] { return barsVisible(); }, 60s));
    Form1->windowHandle()->removeEventFilter(&moves);
}

} // namespace
