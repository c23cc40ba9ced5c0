#include "runtime/Responsive.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace Responsive {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEvery = std::chrono::milliseconds(20);
constexpr auto kModalRetry = std::chrono::milliseconds(100);

struct Postponed {
    std::function<void()> work;
    bool input = false; // user input held back during a command
    Clock::time_point came = Clock::now();
};

int g_depth = 0;
bool g_keepingAlive = false;
Clock::time_point g_lastKept;
std::deque<Postponed> g_postponed;
bool g_runQueued = false;
// A close asked for during a command, waiting for the command's end.
std::function<void()> g_close;
bool g_closing = false;
QList<QPointer<QObject>> g_letThrough;
// Held input not handed on yet, and the one being handed on now.
int g_heldInput = 0;
const QEvent *g_handedOn = nullptr;
// When the postponed work that runs now came; unset outside of it.
std::optional<Clock::time_point> g_runningCame;

bool OnGuiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunNextPostponed();

// Whether the window that `receiver` belongs to (a window, a widget, or a
// shortcut or action of a widget) is shown. What belongs to no window counts
// as shown.
bool ShownWindowOf(const QObject *receiver) {
    for (const QObject *o = receiver; o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<const QWidget *>(o)->window()->isVisible();
        if (o->isWindowType())
            return static_cast<const QWindow *>(o)->isVisible();
    }
    return true;
}

void DropHeldInput() {
    std::erase_if(g_postponed, [](const Postponed &p) { return p.input; });
    g_heldInput = 0;
}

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
    // say) is answered first, as the timers wait for it. The input held for
    // the command was meant for windows the box now blocks: it goes, as Qt
    // drops input to a blocked window.
    if (QApplication::activeModalWidget()) {
        DropHeldInput();
        g_runQueued = true;
        QTimer::singleShot(kModalRetry, QCoreApplication::instance(), [] {
            g_runQueued = false;
            QueueRun();
        });
        return;
    }
    Postponed next = std::move(g_postponed.front());
    g_postponed.pop_front();
    const std::optional<Clock::time_point> outer = std::exchange(g_runningCame, next.came);
    struct Restore {
        std::optional<Clock::time_point> outer;
        ~Restore() { g_runningCame = outer; }
    } restore{outer};
    next.work();
    QueueRun();
}

bool LetThroughHolds(const QObject *object) {
    for (const QObject *o = object; o; o = o->parent()) {
        if (std::any_of(g_letThrough.cbegin(), g_letThrough.cend(),
                        [o](const QPointer<QObject> &p) { return p == o; }))
            return true;
    }
    return false;
}

// While a command keeps its windows alive, the user's input to them waits:
// it is held here and handed to its window once the command is over, in the
// order it came. Qt's own holding back would also hold the window manager's
// close, and could not tell the exit button's click from any other.
class InputGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override {
        // Input that comes after the command while held input still waits
        // to be handed on waits behind it, so that keys typed in a row keep
        // their order; not while a message box takes the input.
        const bool holding =
            g_keepingAlive || (g_heldInput > 0 && !QApplication::activeModalWidget());
        if (!holding || event == g_handedOn) {
            // A click on the exit button that ends outside a command.
            if (event->type() == QEvent::MouseButtonRelease)
                m_pressLetThrough = false;
            return false;
        }
        switch (event->type()) {
        case QEvent::Shortcut:
            // The shortcut map found a shortcut for a key (the focused
            // control did not claim it first).
            return LetThroughHolds(receiver) ? false : hold(receiver, *event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (!receiver->isWindowType())
                return false; // let through at its window
            if (mouseLetThrough(*static_cast<QMouseEvent *>(event)))
                return false;
            return hold(receiver, *event);
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return receiver->isWindowType() ? hold(receiver, *event) : false;
        default:
            return false;
        }
    }

private:
    // A press let through lets the rest of that click through wherever it
    // ends, so that the control is not left pressed.
    bool m_pressLetThrough = false;

    bool mouseLetThrough(const QMouseEvent &mouse) {
        const bool over = LetThroughHolds(QApplication::widgetAt(mouse.globalPosition().toPoint()));
        const bool pass = over || m_pressLetThrough;
        if (mouse.type() == QEvent::MouseButtonPress && over)
            m_pressLetThrough = true;
        if (mouse.type() == QEvent::MouseButtonRelease && mouse.buttons() == Qt::NoButton)
            m_pressLetThrough = false;
        return pass;
    }

    static bool hold(QObject *receiver, const QEvent &event) {
        std::shared_ptr<QEvent> copy(event.clone());
        g_postponed.push_back({[target = QPointer<QObject>(receiver), copy] {
                                   --g_heldInput;
                                   // Input for a window closed meanwhile
                                   // (the link window once its link
                                   // opened) goes, as it would have gone
                                   // had it come after the close.
                                   if (!target || !ShownWindowOf(target))
                                       return;
                                   g_handedOn = copy.get();
                                   QCoreApplication::sendEvent(target, copy.get());
                                   g_handedOn = nullptr;
                               },
                               true});
        ++g_heldInput;
        // Outside a command nothing else would hand it on.
        if (g_depth == 0)
            QueueRun();
        return true;
    }
};

void InstallGate() {
    static QPointer<InputGate> gate;
    QCoreApplication *app = QCoreApplication::instance();
    if (gate || !app)
        return;
    gate = new InputGate(app);
    app->installEventFilter(gate);
}

} // namespace

Command::Command() {
    ++g_depth;
}

Command::~Command() {
    if (--g_depth > 0)
        return;
    if (g_close) {
        // The program closes: the input that waited for the command is of
        // no use, and the close goes first.
        DropHeldInput();
        g_postponed.push_front({[close = std::move(g_close)] {
            g_closing = false;
            close();
        }});
        g_close = nullptr;
    }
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
    InstallGate();
    g_keepingAlive = true;
    // Timers wait (X11ExcludeTimers holds them back with the glib dispatcher
    // as with Qt's own), and so does user input, held by the gate; paints,
    // exposures, moves, the window manager's pings and its close request are
    // handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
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
    g_postponed.push_back({std::move(work)});
    if (g_depth == 0)
        QueueRun();
}

void CloseWhenIdle(std::function<void()> close) {
    if (g_depth == 0) {
        close();
        return;
    }
    if (g_closing)
        return;
    g_closing = true;
    g_close = std::move(close);
}

bool Closing() {
    return g_closing;
}

Clock::time_point AskedAt() {
    return g_runningCame.value_or(Clock::now());
}

void LetThrough(QObject *control) {
    g_letThrough.removeAll(nullptr);
    g_letThrough.append(control);
}

// --- the standing worker ---------------------------------------------------

namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job; // set while handed over, until taken
    bool busy = false;         // from the hand-over until the job is done
    std::uint64_t handed = 0;  // the number of the last job handed over
    std::uint64_t done = 0;    // and of the last one let go of
};

// Never destroyed: its thread waits on it until the process ends.
std::atomic<Worker *> g_worker{nullptr};

void Serve(Worker *worker) {
    std::unique_lock lock(worker->mutex);
    for (;;) {
        worker->wake.wait(lock, [worker] { return bool(worker->job); });
        std::function<void()> job = std::exchange(worker->job, nullptr);
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before the worker counts as free
        lock.lock();
        worker->busy = false;
        worker->done = worker->handed;
        worker->wake.notify_all();
    }
}

} // namespace

void StartWorker() {
    if (g_worker.load())
        return;
    auto *worker = new Worker;
    try {
        std::thread(Serve, worker).detach();
    } catch (const std::system_error &) {
        delete worker; // OffThread makes a thread each time, as without it
        return;
    }
    g_worker.store(worker);
}

std::uint64_t detail::RunOnWorker(std::function<void()> &job) {
    Worker *worker = g_worker.load();
    if (!worker)
        return 0;
    const std::lock_guard lock(worker->mutex);
    if (worker->busy)
        return 0;
    worker->busy = true;
    worker->job = std::move(job);
    worker->wake.notify_all();
    return ++worker->handed;
}

void detail::ReleaseWorker(std::uint64_t job) {
    Worker *worker = g_worker.load();
    std::unique_lock lock(worker->mutex);
    worker->wake.wait(lock, [worker, job] { return worker->done >= job; });
}

} // namespace Responsive
