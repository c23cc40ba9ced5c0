#include "runtime/StartTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace {

double Milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The process's start on CLOCK_BOOTTIME, in ms: field 22 of /proc/self/stat,
// in clock ticks since boot. Negative when it cannot be read.
double ProcessStartMs() {
    std::FILE *stat = std::fopen("/proc/self/stat", "re");
    if (!stat)
        return -1;
    char buffer[1024] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[got] = '\0';
    // The command name, in parentheses, may hold blanks: fields are counted
    // after it, the state being field 3.
    const char *field = std::strrchr(buffer, ')');
    for (int i = 2; field && i < 22; ++i)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return -1;
    const unsigned long long ticks = std::strtoull(field + 1, nullptr, 10);
    const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? double(ticks) * 1e3 / double(perSecond) : -1;
}

} // namespace

bool StartTraceOn() {
    static const bool on = [] {
        const char *value = std::getenv("VELPA_TRACE_START");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

void TraceStart(const char *step) {
    if (!StartTraceOn())
        return;
    static std::mutex mutex;
    static std::set<std::string> written;
    static const double started = ProcessStartMs();
    const double monotonic = Milliseconds(CLOCK_MONOTONIC);
    const double sinceStart = started < 0 ? -1 : Milliseconds(CLOCK_BOOTTIME) - started;
    std::lock_guard lock(mutex);
    if (!written.insert(step).second)
        return;
    std::fprintf(stderr, "velpa-start: %.1f %.1f %s\n", monotonic, sinceStart, step);
}
