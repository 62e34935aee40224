#!/usr/bin/env bash
# Hot key to words on the clipboard, for the Linux program under a private
# Xvfb: the median and the 90th percentile of PRESSES presses of
# Ctrl+Alt+Shift+F11 (the clipboard holding «1999») and of Ctrl+Alt+Shift+F10
# (PRIMARY holding «13.04.1999», set by xclip).
#
#   scripts/bench-hotkey-linux.sh                  # builds in build-bench-hotkey
#   BUILD_DIR=build-le2e PRESSES=100 scripts/bench-hotkey-linux.sh
#
# tesmira_hotkey_latency (tests/linux/e2e/hotkey_latency.cpp) presses the keys
# through XTEST and waits for the XFixes notice that the program took
# CLIPBOARD. Everything started here is ended by process id.
# Needs: xvfb, xdotool, xclip, dbus, libxcb-xfixes0-dev, libxcb-xtest0-dev.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-hotkey}
presses=${PRESSES:-50}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log"
fi
cmake --build "$build" -j2 --target tesmira tesmira_hotkey_latency > "$build.build.log"
program=$build/app/linux/tesmira
probe=$build/tests/linux/e2e/tesmira_hotkey_latency

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-hotkey.XXXXXX")
started=()
cleanup() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill "$pid" 2> /dev/null || continue
    for _ in $(seq 30); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
wait_nonempty() {
  for _ in $(seq 100); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp 3> "$work/display" \
  > "$work/xvfb.log" 2>&1 &
started+=($!)
wait_nonempty "$work/display" || { echo "bench-hotkey: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config LANG=C.UTF-8
unset WAYLAND_DISPLAY
dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$work/bus" 2> /dev/null &
started+=($!)
wait_nonempty "$work/bus" || { echo "bench-hotkey: no session bus" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

"$program" > "$work/tesmira.log" 2>&1 &
started+=($!)
if ! timeout 15 xdotool search --sync --name '^Tesmira 1\.03$' > /dev/null; then
  echo "bench-hotkey: the program showed no window" >&2
  exit 1
fi
sleep 0.5  # the keys are grabbed once the window is up

echo "bench-hotkey: $presses presses each;$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)," \
  "$(nproc) cores, display $DISPLAY"
rc=0
timeout 120 "$probe" --key F11 --presses "$presses" --clipboard 1999 || rc=1
words=$(timeout 5 xclip -o -selection clipboard || true)
[[ $words == "тысяча девятьсот девяносто девятого года" ]] ||
  { echo "bench-hotkey: F11 left \"$words\" on the clipboard" >&2; rc=1; }

printf '%s' 13.04.1999 | xclip -quiet -i -selection primary > /dev/null 2>&1 &
started+=($!)
for _ in $(seq 30); do
  [[ $(timeout 5 xclip -o -selection primary 2> /dev/null) == 13.04.1999 ]] && break
  sleep 0.1
done
timeout 120 "$probe" --key F10 --presses "$presses" || rc=1
words=$(timeout 5 xclip -o -selection clipboard || true)
[[ $words == "тринадцатое апреля тысяча девятьсот девяносто девятого года" ]] ||
  { echo "bench-hotkey: F10 left \"$words\" on the clipboard" >&2; rc=1; }
exit $rc
