#include "app/Application.h"
#include "runtime/Errors.h"
#include "runtime/Responsive.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/TestSupport.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds (or a generous bound passes).
template <class F> bool RunLoopUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A long command: work off the GUI thread until `release` is set.
void LongCommand(const std::atomic<bool> &release) {
    Responsive::OffThread([&release] {
        while (!release)
            std::this_thread::sleep_for(2ms);
    });
}

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// A timer that comes due and work that arrives during a long command run
// after it, never inside it; the windows still paint meanwhile.
TEST(Responsive, TimersAndPutOffWorkWaitWhileWindowsPaint) {
    PaintCounter widget;
    widget.resize(100, 100);
    widget.show();
    RunLoopUntil([&] { return widget.paints > 0; });

    bool inCommand = false;
    QStringList order;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        order << (inCommand ? "timer inside" : "timer after");
        timer.stop();
    });

    std::atomic<bool> release{false};
    std::thread releaser;
    {
        const Responsive::Command command;
        inCommand = true;
        timer.start();
        widget.paints = 0;
        widget.update(); // a repaint asked for while the command runs
        Responsive::WhenIdle([&] { order << (inCommand ? "work inside" : "work after"); });
        QTimer::singleShot(0, [&] {
            // A queued call delivered while the command keeps its windows
            // alive puts its work off as the player's queued calls do.
            Responsive::WhenIdle([&] { order << (inCommand ? "queued inside" : "queued after"); });
        });
        releaser = std::thread([&] {
            std::this_thread::sleep_for(300ms);
            release = true;
        });
        LongCommand(release);
        EXPECT_GT(widget.paints, 0) << "the window did not paint during the command";
        EXPECT_TRUE(order.isEmpty()) << order.join(", ").toStdString();
        inCommand = false;
    }
    releaser.join();
    ASSERT_TRUE(RunLoopUntil([&] { return order.size() == 3; }));
    EXPECT_TRUE(order.contains("timer after"));
    EXPECT_TRUE(order.contains("work after"));
    EXPECT_TRUE(order.contains("queued after"));
    // Work put off runs in the order it came.
    EXPECT_LT(order.indexOf("work after"), order.indexOf("queued after"));
}

// Outside a command the work runs at once; a command's result and error
// come back to the caller.
TEST(Responsive, OffThreadGivesBackResultsAndErrors) {
    bool ran = false;
    Responsive::WhenIdle([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Responsive::Running());

    EXPECT_EQ(Responsive::OffThread([] { return 42; }), 42);
    try {
        Responsive::OffThread([]() -> int { throw AppError(QStringLiteral("Disk full")); });
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Disk full"));
    }
    EXPECT_FALSE(Responsive::Running());
}

// A window's close that arrives while a command runs (the window manager's
// close is held back by Qt as input; a close from elsewhere is not) runs its
// handler once the command is over, not inside it.
TEST(Responsive, CloseDuringACommandIsCarriedOutAfterIt) {
    FakeDialogs dialogs;
    FakeEngine engine;
    WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini", "/m/a.mp3\r\n");
    CreateForms(&engine);
    ASSERT_TRUE(ShowMainForm());
    Form2->show();
    ASSERT_TRUE(Form2->isVisible());

    bool visibleAfterClose = false;
    {
        Responsive::Command command;
        Form2->close(); // as the window manager's close would arrive
        visibleAfterClose = Form2->isVisible();
    }
    EXPECT_TRUE(visibleAfterClose) << "the close handler ran inside the command";
    EXPECT_TRUE(RunLoopUntil([] { return !Form2->isVisible(); }));
    DestroyForms();
}
