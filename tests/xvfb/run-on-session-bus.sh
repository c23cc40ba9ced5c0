#!/bin/sh
# Runs a test program on a private session bus under Xvfb with a window
# manager, for the tests that drive the real player through a desktop
# client: "run-on-session-bus.sh TOOL COMMAND...". Exit code 77 tells ctest
# the test was skipped because TOOL or dbus-run-session is missing.
tool=$1
shift
for t in "$tool" dbus-run-session; do
    if ! command -v "$t" >/dev/null 2>&1; then
        echo "$t is not installed: skipped"
        exit 77
    fi
done
exec dbus-run-session -- sh "$(dirname "$0")/run-with-window-manager.sh" "$@"
