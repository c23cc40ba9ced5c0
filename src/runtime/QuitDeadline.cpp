#include "runtime/QuitDeadline.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

void FlushIfFree(std::FILE *stream) {
    // A thread stuck while writing holds the stream's lock.
    if (ftrylockfile(stream) != 0)
        return;
    fflush_unlocked(stream);
    funlockfile(stream);
}

} // namespace

void EndProcessBy(std::chrono::steady_clock::time_point deadline) {
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    // steady_clock is CLOCK_MONOTONIC; the thread shares nothing with the
    // rest of the program, so it may sleep on while the program ends.
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec until{};
    until.tv_sec = time_t(seconds.count());
    until.tv_nsec = long(std::chrono::nanoseconds(sinceEpoch - seconds).count());
    std::thread([until] {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        FlushIfFree(stdout);
        FlushIfFree(stderr);
        static const char said[] =
            "velpa-player: the end took too long; what was left of it is abandoned\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, said, sizeof said - 1);
        _exit(0);
    }).detach();
}
