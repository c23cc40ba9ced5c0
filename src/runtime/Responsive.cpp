#include "runtime/Responsive.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <deque>

namespace Responsive {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEvery = std::chrono::milliseconds(20);
constexpr auto kModalRetry = std::chrono::milliseconds(100);

int g_depth = 0;
bool g_keepingAlive = false;
Clock::time_point g_lastKept;
std::deque<std::function<void()>> g_postponed;
bool g_runQueued = false;

bool OnGuiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunNextPostponed();

// One piece of postponed work per turn of the event loop, so that each runs
// as a handler of its own and input that came first is not overtaken twice.
void QueueRun() {
    if (g_runQueued || g_postponed.empty() || !QCoreApplication::instance())
        return;
    g_runQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &RunNextPostponed,
                              Qt::QueuedConnection);
}

void RunNextPostponed() {
    g_runQueued = false;
    // Delivered while a command keeps its windows alive: the command's end
    // queues it again.
    if (g_depth > 0 || g_postponed.empty())
        return;
    // A message box of the handler that ran the command (its error report,
    // say) is answered first, as the timers wait for it.
    if (QApplication::activeModalWidget()) {
        g_runQueued = true;
        QTimer::singleShot(kModalRetry, QCoreApplication::instance(), [] {
            g_runQueued = false;
            QueueRun();
        });
        return;
    }
    std::function<void()> work = std::move(g_postponed.front());
    g_postponed.pop_front();
    work();
    QueueRun();
}

} // namespace

Command::Command() {
    ++g_depth;
}

Command::~Command() {
    if (--g_depth == 0)
        QueueRun();
}

bool Running() {
    return g_depth > 0;
}

void KeepAlive() {
    if (g_depth == 0 || g_keepingAlive || !OnGuiThread())
        return;
    const Clock::time_point now = Clock::now();
    if (now - g_lastKept < kEvery)
        return;
    g_keepingAlive = true;
    // Timers wait (X11ExcludeTimers holds them back with the glib dispatcher
    // as with Qt's own), and so does user input, a window manager's close
    // request included; paints, exposures, moves and the window manager's
    // pings are handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    g_keepingAlive = false;
    g_lastKept = Clock::now();
}

void WhenIdle(std::function<void()> work) {
    // Work put off earlier goes first.
    if (g_depth == 0 && g_postponed.empty()) {
        work();
        return;
    }
    g_postponed.push_back(std::move(work));
    if (g_depth == 0)
        QueueRun();
}

} // namespace Responsive
