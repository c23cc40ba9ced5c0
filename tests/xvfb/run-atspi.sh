#!/bin/sh
# Runs a test program on a private session bus, where the accessibility bus
# is started on demand, under Xvfb with a window manager. Exit code 77 tells
# ctest the test was skipped because AT-SPI or its Python binding is missing.
# The binding is the system's, so the system's Python runs the test.
if ! /usr/bin/python3 -c "import pyatspi" >/dev/null 2>&1; then
    echo "python3-pyatspi is not installed: skipped"
    exit 77
fi
if ! command -v dbus-run-session >/dev/null 2>&1 ||
    [ ! -e /usr/share/dbus-1/services/org.a11y.Bus.service ]; then
    echo "at-spi2-core or dbus is not installed: skipped"
    exit 77
fi
here=$(dirname "$0")
exec dbus-run-session -- sh "$here/run-with-window-manager.sh" /usr/bin/python3 "$@"
