#pragma once

// What both probes share: the program under the probe, and X errors.

#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The program under a probe runs in a process group of its own with its
// output discarded, so that neither it nor anything it starts can hold the
// probe's pipes open after the probe has gone; it ends with its whole group.

// Starts argv[0] with argv; `closeFd` (the probe's X connection) is not
// passed on.
inline pid_t StartChild(char **argv, int closeFd) {
    const pid_t child = fork();
    if (child == 0) {
        close(closeFd);
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    if (child > 0)
        setpgid(child, child); // as well, so that no kill can come before it
    return child;
}

inline void KillChild(pid_t child) {
    if (child > 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
}

// Asks the program to end, gives it 2 s, then kills what is left of its group.
inline void EndChild(pid_t child) {
    kill(-child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(20'000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    kill(-child, SIGKILL); // whatever it started and left behind
}

// The program's windows may go at any time, between an event naming one and
// the probe's request about it.
inline int IgnoreErrors(Display *, XErrorEvent *) {
    return 0;
}
