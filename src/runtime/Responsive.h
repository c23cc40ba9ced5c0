#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

class QObject;

// Long commands that keep the windows alive.
//
// A command runs to completion before the next handler: no timer or input
// handler runs inside another. A command that takes long (a big playlist
// loaded or saved, a link whose server is slow) still lets the GUI thread
// do what keeps the windows alive: they paint, and they answer the window
// manager (its pings, its moves), so the desktop never marks the player as
// not responding. Timers, key presses and mouse clicks wait until the
// command is over, and are then handed on in the order they came, except to
// a window that has closed meanwhile; what else may arrive meanwhile (a
// media-control call on the bus, a drop, a queued start) is put off until
// then with WhenIdle.
//
// A request to close the program does not wait: the window manager's close
// reaches the window at once, and so do the controls let through with
// LetThrough (the exit button, its key). The window then asks with
// CloseWhenIdle: the command's waits that can stop do so, raising
// Cancelled, the input that waited is dropped, and the close runs as soon as
// the command is over, before anything else that was put off.
namespace Responsive {

// Raised by a wait that a close of the program cut short. It ends the
// handler like an error, without a report.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled: the program is closing"; }
};

// Marks a long command for as long as it lives. Commands nest; the outermost
// one's end lets what was put off run, each from the event loop in turn.
class Command {
public:
    Command();
    ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
};

// True while a command runs.
bool Running();

// Inside a command, on the GUI thread: lets the windows paint and answer the
// window manager, at most every 20 ms. Timers, user input and socket
// notifiers wait; the window manager's close and what LetThrough names do
// not. Elsewhere it does nothing.
void KeepAlive();

// Runs `work` now when no command is running; otherwise keeps it until the
// command is over and runs it then from the event loop. `work` is kept by
// value: whatever it uses must be copied into it, not referenced.
void WhenIdle(std::function<void()> work);

// Inside a command: the program is to close. Waits that can stop raise
// Cancelled from now on; `close` runs from the event loop once the command
// is over, ahead of all other work put off, while the input held back for
// the command is dropped. Outside a command `close` runs now. A second
// request while one waits adds nothing.
void CloseWhenIdle(std::function<void()> close);

// True from a close request made during a command until that close runs.
bool Closing();

// When what is being handled now was asked for: the moment input held for a
// command, or work put off until its end, came; otherwise now. What came
// before something else began cannot have been meant for it.
std::chrono::steady_clock::time_point AskedAt();

// Mouse input over `control` (a widget), or the activation of `control` (a
// shortcut), reaches it during a command instead of waiting: for the ways
// to close the program. Kept until `control` is destroyed.
void LetThrough(QObject *control);

// Runs `work` on a thread of its own inside a command, while the GUI thread
// keeps the windows alive; returns its result or raises what it raised. Where
// no thread can be had it runs on the calling thread.
template <class F> std::invoke_result_t<F &> OffThread(F &&work);

// Starts a standing thread that OffThread hands its work to whenever that
// thread is free (a busy one is never waited for: the work gets a thread of
// its own, as without it). A thread cannot be created while another thread
// loads a library; one made beforehand lets the start's work go on
// meanwhile. Later calls do nothing.
void StartWorker();

namespace detail {
// Waits for `done` while keeping the windows alive.
template <class T> void WaitFor(const std::future<T> &done) {
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        KeepAlive();
}
// Hands `job` to the standing worker if there is one and it is free: its
// number, else 0.
std::uint64_t RunOnWorker(std::function<void()> &job);
// Waits until the worker has let go of that job (a moment after its result
// is there), so that it is free again for the next command.
void ReleaseWorker(std::uint64_t job);
} // namespace detail

template <class F> std::invoke_result_t<F &> OffThread(F &&work) {
    using Result = std::invoke_result_t<F &>;
    Command command;
    // Shared with the worker, which may still hold it for a moment after
    // the result is there.
    auto shared =
        std::make_shared<std::packaged_task<Result()>>([&work]() -> Result { return work(); });
    std::future<Result> result = shared->get_future();
    std::function<void()> job = [shared] { (*shared)(); };
    if (const std::uint64_t handed = detail::RunOnWorker(job)) {
        detail::WaitFor(result);
        detail::ReleaseWorker(handed);
        return result.get();
    }
    std::thread thread;
    try {
        thread = std::thread([shared] { (*shared)(); });
    } catch (const std::system_error &) {
        return work();
    }
    struct Join {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join{thread};
    detail::WaitFor(result);
    return result.get();
}

} // namespace Responsive
