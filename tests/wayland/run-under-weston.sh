#!/bin/sh
# Runs a command as a client of a private Wayland compositor: weston, with its
# x11 back end inside a private Xvfb, so that key presses sent to weston's
# window with xdotool reach the focused Wayland client, and so that the X
# server's root window shows what weston composed. The command sees
# WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland. Exit code 77 tells ctest the
# test was skipped because a tool is missing.
for tool in xvfb-run weston xdotool xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
# weston wants a private runtime directory; CI may have none at all.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/velpa-wayland.XXXXXX") || exit 1
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# The pixman renderer needs no GPU. Weston 12 and later (Debian 13) name the
# back end and the renderer by their own options.
if [ "$(weston --version | sed -n 's/^weston \([0-9]*\).*/\1/p')" -ge 12 ] 2>/dev/null; then
    WESTON_OUTPUT="--backend=x11 --renderer=pixman"
else
    WESTON_OUTPUT="--backend=x11-backend.so --use-pixman"
fi
export WESTON_OUTPUT
# No on-screen keyboard popping up over text fields (weston's input method).
printf '[input-method]\npath=/bin/true\n' >"$runtime/weston.ini"
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    # --debug lets weston-screenshooter in.
    weston --config="$XDG_RUNTIME_DIR/weston.ini" $WESTON_OUTPUT --debug --idle-time=0 \
        --width=1280 --height=800 --socket=velpa-wayland \
        >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
    compositor=$!
    i=0
    while [ $i -lt 200 ] && ! [ -S "$XDG_RUNTIME_DIR/velpa-wayland" ]; do
        sleep 0.05
        i=$((i + 1))
    done
    if ! [ -S "$XDG_RUNTIME_DIR/velpa-wayland" ]; then
        echo "weston did not start:"
        cat "$XDG_RUNTIME_DIR/weston.log"
        kill $compositor 2>/dev/null
        exit 1
    fi
    WAYLAND_DISPLAY=velpa-wayland QT_QPA_PLATFORM=wayland "$@"
    rc=$?
    kill $compositor 2>/dev/null
    wait $compositor 2>/dev/null
    exit $rc
' sh "$@"
