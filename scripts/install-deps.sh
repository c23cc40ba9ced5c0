#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or 13) that a task needs.
#   install-deps.sh [SET...]      SET: run (the default), test, bench, peers, package
#
#   run      building and running the player: compiler, CMake, Ninja, Qt
#            with its Wayland platform and its Russian texts, libmpv, the
#            OpenGL drivers and a font
#   bench    run, plus Google Benchmark, Xvfb, the X probe's headers, ffmpeg
#            and mpv to compare with
#   peers    bench, plus the players `make bench PEERS=1` compares with: VLC,
#            Celluloid and SMPlayer, each where the release has it
#   package  run, plus what CPack's Debian generator and lintian need
#   test     everything above, plus GoogleTest, the window manager and X tools
#            of the real-window tests (setxkbmap for a second keyboard
#            layout, XFixes to see whether the pointer shows), the Wayland
#            compositor (weston) of the Wayland tests, the desktop
#            validators, D-Bus, AT-SPI with its
#            Python binding for the screen-reader test, playerctl for the
#            media-controls test, clang
#            with its sanitizer and fuzzer runtimes, and MinGW and Wine for the
#            test that holds the settings file against Windows' profile functions
#
# Only what is missing is installed, so running it again changes nothing. A
# package that the package lists do not know stops the script before anything
# is installed, with its name. "a|b" names a package that one release calls a
# and the other b (or folds into b): the first that apt can install is taken.
# "a?" names a package that is left out where the release does not have it.
set -euo pipefail

run=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools 'libqt6opengl6-dev|qt6-base-dev' libgl-dev qt6-svg-dev
  qt6-wayland qt6-translations-l10n
  libmpv-dev libxcb1-dev
  libgl1-mesa-dri fonts-dejavu-core
)
bench=(
  libbenchmark-dev python3 ffmpeg mpv
  xvfb xauth libxdamage-dev libxtst-dev
)
peers=("${bench[@]}" 'vlc?' 'celluloid?' 'smplayer?')
package=(dpkg-dev file fakeroot lintian)
test=(
  "${bench[@]}" "${package[@]}"
  libgtest-dev
  openbox x11-utils x11-xkb-utils xdotool imagemagick libxfixes3
  weston
  dbus desktop-file-utils appstream
  at-spi2-core python3-pyatspi playerctl
  clang libclang-rt-dev llvm
  gcc-mingw-w64-x86-64 wine64
)

wanted=("${run[@]}")
for set in "${@:-run}"; do
  case $set in
  run) ;;
  bench) wanted+=("${bench[@]}") ;;
  peers) wanted+=("${peers[@]}") ;;
  package) wanted+=("${package[@]}") ;;
  test) wanted+=("${test[@]}") ;;
  *)
    echo "install-deps.sh: unknown set '$set' (run, test, bench, peers, package)" >&2
    exit 2
    ;;
  esac
done

# Whether any of the alternatives "a|b|..." is installed.
installed() {
  local alt p=${1%\?}
  for alt in ${p//|/ }; do
    dpkg-query -W -f='${Status}' "$alt" 2>/dev/null | grep -q "install ok installed" && return 0
  done
  return 1
}

missing=()
for p in "${wanted[@]}"; do
  if ! installed "$p" && [[ " ${missing[*]} " != *" $p "* ]]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || {
  echo "install-deps.sh: apt-get update failed; nothing was installed" >&2
  exit 1
}

# Every name must have an installation candidate before anything is
# installed: a half-installed set helps nobody.
has_candidate() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ {print $2}')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}
unknown=()
chosen=()
for p in "${missing[@]}"; do
  pick=""
  optional=""
  [[ $p == *\? ]] && optional=1 && p=${p%\?}
  for alt in ${p//|/ }; do
    if has_candidate "$alt"; then
      pick=$alt
      break
    fi
  done
  if [ -n "$pick" ]; then
    [[ " ${chosen[*]} " == *" $pick "* ]] || chosen+=("$pick")
  elif [ -n "$optional" ]; then
    echo "install-deps.sh: $p is not available here; left out" >&2
  else
    unknown+=("$p")
  fi
done
if [ ${#unknown[@]} -ne 0 ]; then
  . /etc/os-release 2>/dev/null || true
  echo "install-deps.sh: no package to install for: ${unknown[*]}" \
    "(on ${PRETTY_NAME:-this system}); nothing was installed." >&2
  echo "install-deps.sh: this project builds on Debian 12 and 13 with their main archive" \
    "in the apt sources." >&2
  exit 1
fi

[ ${#chosen[@]} -eq 0 ] && exit 0
echo "Installing: ${chosen[*]}"
$sudo apt-get install -y -qq --no-install-recommends "${chosen[@]}"
