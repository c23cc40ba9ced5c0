#include "app/Application.h"
#include "playback/PlayerState.h"
#include "runtime/Errors.h"
#include "runtime/Responsive.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/TestSupport.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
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

// Inside a command: keeps the windows alive for a while.
void KeepAliveFor(std::chrono::milliseconds span) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < span.count()) {
        Responsive::KeepAlive();
        std::this_thread::sleep_for(5ms);
    }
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

// Runs a command of its own from its next paint.
class PaintsWithACommand : public QWidget {
public:
    std::function<void()> onPaint;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        if (std::function<void()> run = std::exchange(onPaint, nullptr))
            run();
    }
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

// With the standing worker a command's work runs there, results and errors
// alike. A command that starts inside another one (from a paint) while the
// worker is busy gets a thread of its own: it never waits for the outer
// command's work, which here waits for it.
TEST(Responsive, TheStandingWorkerTakesWorkWhenFreeAndABusyOneIsNotWaitedFor) {
    Responsive::StartWorker();
    const std::thread::id gui = std::this_thread::get_id();
    const auto threadId = [] { return std::this_thread::get_id(); };
    const std::thread::id worker = Responsive::OffThread(threadId);
    EXPECT_NE(worker, gui);
    EXPECT_EQ(Responsive::OffThread(threadId), worker) << "the same thread again";
    EXPECT_THROW(
        Responsive::OffThread([]() -> int { throw AppError(QStringLiteral("Disk full")); }),
        AppError);

    PaintsWithACommand widget;
    widget.resize(100, 100);
    widget.show();
    RunLoopUntil([&] { return widget.paints > 0; });
    std::atomic<bool> innerDone{false};
    std::thread::id inner;
    widget.onPaint = [&] {
        inner = Responsive::OffThread(threadId);
        innerDone = true;
    };
    widget.update();
    const bool outerSawInner = Responsive::OffThread([&] {
        for (int i = 0; i < 500 && !innerDone; ++i)
            std::this_thread::sleep_for(10ms);
        return innerDone.load();
    });
    EXPECT_TRUE(outerSawInner) << "the inner command waited for the busy worker";
    EXPECT_NE(inner, worker);
    EXPECT_NE(inner, gui);
    EXPECT_EQ(Responsive::OffThread(threadId), worker) << "free again";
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

namespace {

// The player's windows over the fake engine, with one file in the list.
class ResponsiveWindows : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    const QString settings = TestDocuments() + "/Velpa.Player.settings.ini";

    void SetUp() override {
        WriteBytes(TestDocuments() + "/a.mp3", "x");
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   (TestDocuments() + "/a.mp3\r\n").toUtf8());
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        Form1->Timer1->stop();
        Form1->Timer2->stop();
        engine.calls.clear();
    }
    void TearDown() override { DestroyForms(); }

    // Input as the platform hands it to the main window.
    static void Post(QEvent *event) { QCoreApplication::postEvent(Form1->windowHandle(), event); }
    static void PostSpace() {
        Post(new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        Post(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    }
    static void PostClick(QWidget *control) {
        const QPointF local = control->mapTo(Form1, control->rect().center());
        const QPointF global = control->mapToGlobal(control->rect().center());
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            Post(new QMouseEvent(type, local, global, Qt::LeftButton,
                                 type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                 Qt::NoModifier));
        }
    }

    // A long command whose wait ends when the program is closing (as the
    // media engine's open does) or after ten seconds. True when it was cut
    // short.
    static bool CommandCutShortByClosing(const std::function<void()> &during) {
        const Responsive::Command command;
        during();
        QElapsedTimer t;
        t.start();
        try {
            while (t.elapsed() < 10'000) {
                Responsive::KeepAlive();
                if (Responsive::Closing())
                    throw Responsive::Cancelled();
                std::this_thread::sleep_for(5ms);
            }
        } catch (const Responsive::Cancelled &) {
            EXPECT_TRUE(Form1->isVisible()) << "closed inside the command";
            return true;
        }
        return false;
    }
};

// Input that comes during a command waits for it and is then handled as
// it came; nothing of it acts inside the command.
TEST_F(ResponsiveWindows, InputWaitsForTheCommandAndIsHandledAfterIt) {
    bool ranInside = false;
    {
        const Responsive::Command command;
        PostSpace();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) {
            Responsive::KeepAlive();
            std::this_thread::sleep_for(5ms);
        }
        ranInside = !engine.calls.isEmpty();
    }
    EXPECT_FALSE(ranInside) << engine.calls.join(", ").toStdString();
    // Space pauses (the engine is told to stop) whatever is loaded.
    ASSERT_TRUE(RunLoopUntil([&] { return engine.calls == QStringList{"stop"}; }))
        << "Space was not handled after the command: " << engine.calls.join(", ").toStdString();
}

// A request to close the program during a command, by the window manager or
// by the exit button, ends the command's wait and closes the program right
// after it, writing the settings as any close does; input that waited for
// the command is dropped.
TEST_F(ResponsiveWindows, ACloseDuringACommandCutsItShortAndClosesRightAfter) {
    const struct {
        const char *what;
        std::function<void()> ask;
    } ways[] = {
        {"the window manager's close", [] { Post(new QCloseEvent); }},
        {"the exit button", [] { PostClick(Form1->bExit); }},
        {"a call of the exit command", [] { Form1->exit(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        WriteBytes(settings, "[List]\r\nVolume=0.25\r\n");
        Form1->show();
        ASSERT_TRUE(RunLoopUntil([] { return Form1->isVisible(); }));
        engine.calls.clear();
        EXPECT_TRUE(CommandCutShortByClosing([&] {
            PostSpace(); // comes first, and is dropped
            way.ask();
        }));
        EXPECT_TRUE(RunLoopUntil([] { return !Form1->isVisible(); }));
        EXPECT_FALSE(Responsive::Closing());
        EXPECT_TRUE(ReadBytes(settings).contains("[Form]")) << "the close wrote no settings";
        std::this_thread::sleep_for(50ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(engine.calls, QStringList()) << "input held for the command was replayed";
    }
}

// Keys held for a window that closes before they are handed on go, as they
// would have gone had they come after the close: typed into the link window
// while its link opened, they do not land in its hidden field.
TEST_F(ResponsiveWindows, InputForAWindowClosedMeanwhileIsDropped) {
    Form4->showWindow();
    Form4->Edit1->setFocus();
    const QString typed = Form4->Edit1->text();
    {
        const Responsive::Command command;
        QCoreApplication::postEvent(
            Form4->windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        KeepAliveFor(100ms);
        Form4->close(); // the command's last step
    }
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form4->Edit1->text(), typed);
}

// A drop on the playlist window during a command, then F12 typed there: the
// window closes after the command, and the drop, which came first, is read
// and added all the same (hiding the window cancels only a drop the user saw
// being read).
TEST_F(ResponsiveWindows, AKeyTypedAfterADropDuringACommandDoesNotCancelIt) {
    QStringList songs;
    QDir().mkpath(TestDocuments() + "/Music");
    for (int i = 0; i < 20; ++i)
        WriteBytes(songs.emplace_back(TestDocuments() + QString("/Music/%1.mp3").arg(i)), "x");
    Form2->show();
    const QStringList before = Form2->state().list.allEntries();
    {
        const Responsive::Command command;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(TestDocuments() + "/Music")});
        const QPoint at = Form2->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form2, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form2, &drop);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(Form2->windowHandle(),
                                        new QKeyEvent(type, Qt::Key_F12, Qt::NoModifier));
        KeepAliveFor(100ms);
    }
    ASSERT_TRUE(RunLoopUntil([] { return !Form2->isVisible() && !Form2->intake().busy(); }));
    EXPECT_EQ(Form2->state().list.allEntries(), before + songs);
}
} // namespace
