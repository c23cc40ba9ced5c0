#!/bin/sh
# Installs the build into a scratch prefix, as `make install PREFIX=...` does,
# and checks what a desktop needs of the installed tree.
#   check-install.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() {
    echo "FAIL: $*"
    exit 1
}

prefix=$work/root/opt/velpa
log=$work/install.log
cmake --install "$build" --prefix "$prefix" >"$log" || {
    cat "$log"
    fail "cmake --install"
}
# Everything lands below the prefix.
[ "$(ls "$work/root")" = opt ] || fail "files outside the prefix: $(ls "$work/root")"

share=$prefix/share
man=$share/man/man1/velpa-player.1.gz
doc=$share/doc/velpa-player
for f in bin/velpa-player share/applications/velpa-player.desktop \
    share/metainfo/org.example.velpa.Player.metainfo.xml \
    share/icons/hicolor/scalable/apps/velpa-player.svg; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in "$man" "$doc/copyright" "$doc/changelog.gz"; do
    [ -f "$f" ] || fail "${f#"$prefix"/} is not installed"
done
[ -x "$prefix/bin/velpa-player" ] || fail "the player is not executable"

# Each PNG is the size its folder names, and shows something.
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/velpa-player.png
    [ -f "$png" ] || fail "no ${size} pixel icon"
    python3 "$here/png-size.py" "$png" "$size" || fail "$png"
done

# The compressed files are made with gzip -9n: no name and no time stamp in
# the header (flags and time all zero), and the best compression (2).
for gz in "$man" "$doc/changelog.gz"; do
    header=$(od -An -tx1 -N10 "$gz" | tr -d ' \n')
    [ "$header" = 1f8b0800000000000203 ] || fail "$gz is not compressed with gzip -9n: $header"
done

# The manual page reads without a warning from groff, and names the page.
gzip -dc "$man" | groff -man -Tutf8 -ww -z >"$work/groff.log" 2>&1 &&
    [ ! -s "$work/groff.log" ] || {
    cat "$work/groff.log"
    fail "groff finds fault with the manual page"
}
gzip -dc "$man" | grep -q '^velpa-player \\- ' || fail "the manual page has no NAME line"

desktop-file-validate "$share/applications/velpa-player.desktop" ||
    fail "desktop-file-validate"
# appstreamcli fails on errors and warnings (0.16 and 1.0 alike); infos pass.
# Its report is searched too, so that a warning fails on any release.
validate() {
    "$@" >"$work/appstream.log" 2>&1 && ! grep -q '^[EW]: ' "$work/appstream.log" || {
        cat "$work/appstream.log"
        return 1
    }
}
validate appstreamcli validate --no-net --explain \
    "$share/metainfo/org.example.velpa.Player.metainfo.xml" || fail "appstreamcli validate"
validate appstreamcli validate-tree --no-net --explain "$prefix" ||
    fail "appstreamcli validate-tree"
echo "installed tree under $prefix is complete and valid"
