#!/usr/bin/env bash
# Builds the Linux program and its end-to-end suite, and runs the suite in a
# desktop session of its own: Xvfb on a free display, openbox as window
# manager, a private session bus, and runtime, configuration, data and cache
# folders in a temporary folder. Everything it starts is ended by process id
# and the folder removed when it ends.
#
#   scripts/run-linux-e2e.sh BUILD_DIR [gtest flags...]
#   scripts/run-linux-e2e.sh build-le2e --gtest_filter='Tray.*'
#
# TESMIRA_E2E_LIMIT (seconds, default 280) bounds the whole suite.
# Needs (Debian): xvfb openbox xdotool xclip xterm trayer x11-xserver-utils
# x11-xkb-utils x11-utils dbus libglib2.0-bin desktop-file-utils at-spi2-core
# python3-pyatspi haskell-gtk-sni-tray-utils zenity, and libxcb-xfixes0-dev
# libxcb-xtest0-dev libxcb-xkb-dev to build the suite.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: run-linux-e2e.sh BUILD_DIR [gtest flags...]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
limit=${TESMIRA_E2E_LIMIT:-280}

missing=()
for tool in Xvfb openbox xdotool xclip xterm trayer xset xprop xwininfo setxkbmap \
            dbus-daemon gdbus gio desktop-file-validate zenity; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
[[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import pyatspi' 2> /dev/null ||
  missing+=("python3-pyatspi")
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "run-linux-e2e: missing ${missing[*]} (scripts/deps.sh linux installs them)" >&2
  exit 2
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
source "$root/scripts/lib/build-dir.sh"
build_dir_for run-linux-e2e "$build" native || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DTESMIRA_WERROR=ON > "$build/configure.log"
fi
cmake --build "$build" -j2 --target tesmira tesmira_linux_e2e
program=$build/app/linux/tesmira
suite=$build/tests/linux/e2e/tesmira_linux_e2e

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-e2e.XXXXXX")
source "$root/scripts/lib/session.sh"
source "$root/scripts/lib/x-session.sh"
session_begin run-linux-e2e "$work"
cleanup() {
  session_end
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

session_folders x11
mkdir -p "$work/tests"
x_session_xvfb 1280x800x24 || exit 1
# The session bus; the accessibility bus is started on it when first asked.
session_bus || exit 1
x_session_wm || exit 1

export TESMIRA_E2E_PROGRAM=$program TESMIRA_E2E_WORK=$work/tests
export TESMIRA_E2E_ATSPI=$root/tests/linux/e2e/atspi_control.py
export TESMIRA_E2E_EDITOR=$build/tests/linux/e2e/tesmira_cached_clipboard_editor
echo "run-linux-e2e: display $DISPLAY, session folder $work"
set +e
timeout -k 10 "$limit" "$suite" "$@"
rc=$?
set -e
if [[ $rc -eq 124 || $rc -eq 137 ]]; then
  echo "run-linux-e2e: the suite did not finish within $limit s"
  echo "0 passed, 1 failed"
  rc=1
fi
exit $rc
