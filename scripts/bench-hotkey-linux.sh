#!/usr/bin/env bash
# Hot key to words on the clipboard, for the Linux program under a private
# Xvfb: the median and the 90th percentile of PRESSES presses of
# Ctrl+Alt+Shift+F11 (the clipboard holding «1999») and of Ctrl+Alt+Shift+F10
# (PRIMARY holding «13.04.1999», set by xclip); then, with "вставлять сразу"
# ticked, Ctrl+Alt+Shift+F10 to the words in a text field that has
# «13.04.1999» selected (the clipboard's «my text» put back after each).
#
#   scripts/bench-hotkey-linux.sh                  # builds in build-bench-hotkey-linux
#   BUILD_DIR=build-le2e PRESSES=100 scripts/bench-hotkey-linux.sh
#
# tesmira_hotkey_latency (tests/linux/e2e/hotkey_latency.cpp) presses the keys
# through XTEST and waits for the XFixes notice that the program took
# CLIPBOARD, or for its own field to have read the words. Everything started
# here is ended by process id.
# Needs: xvfb, xdotool, xclip, dbus, libxcb-xfixes0-dev, libxcb-xtest0-dev.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-hotkey-linux}
presses=${PRESSES:-50}

source "$root/scripts/lib/build-dir.sh"
build_dir_for bench-hotkey "$build" native || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log"
fi
cmake --build "$build" -j2 --target tesmira tesmira_hotkey_latency > "$build.build.log"
program=$build/app/linux/tesmira
probe=$build/tests/linux/e2e/tesmira_hotkey_latency

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-hotkey.XXXXXX")
source "$root/scripts/lib/session.sh"
source "$root/scripts/lib/x-session.sh"
session_begin bench-hotkey "$work"
cleanup() {
  session_end
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

session_folders x11
x_session_xvfb 1280x800x24 || exit 1
session_bus || exit 1

date_words="тринадцатое апреля тысяча девятьсот девяносто девятого года"
start_program() {
  "$program" > "$work/tesmira.log" 2>&1 &
  program_pid=$!
  session_adopt $program_pid tesmira
  if ! timeout 15 xdotool search --sync --name '^Tesmira 1\.03$' > /dev/null; then
    echo "bench-hotkey: the program showed no window" >&2
    exit 1
  fi
  sleep 0.5  # the keys are grabbed once the window is up
}
start_program

echo "bench-hotkey: $presses presses each;$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)," \
  "$(nproc) cores, display $DISPLAY"
rc=0
timeout 120 "$probe" --key F11 --presses "$presses" --clipboard 1999 || rc=1
words=$(timeout 5 xclip -o -selection clipboard || true)
[[ $words == "тысяча девятьсот девяносто девятого года" ]] ||
  { echo "bench-hotkey: F11 left \"$words\" on the clipboard" >&2; rc=1; }

printf '%s' 13.04.1999 | xclip -quiet -i -selection primary > /dev/null 2>&1 &
session_adopt $! xclip
for _ in $(seq 30); do
  [[ $(timeout 5 xclip -o -selection primary 2> /dev/null) == 13.04.1999 ]] && break
  sleep 0.1
done
timeout 120 "$probe" --key F10 --presses "$presses" || rc=1
words=$(timeout 5 xclip -o -selection clipboard || true)
[[ $words == "$date_words" ]] ||
  { echo "bench-hotkey: F10 left \"$words\" on the clipboard" >&2; rc=1; }

# "вставлять сразу" is read at start-up: the program again, with it ticked.
kill "$program_pid"
wait "$program_pid" 2> /dev/null || true
mkdir -p "$XDG_CONFIG_HOME/tesmira"
printf '[Options]\r\nautoPaste=1\r\n' > "$XDG_CONFIG_HOME/tesmira/tesmira.ini"
start_program
timeout 180 "$probe" --key F10 --presses "$presses" --selection 13.04.1999 \
  --clipboard "my text" --paste "$date_words" || rc=1
words=$(timeout 5 xclip -o -selection clipboard || true)
[[ $words == "my text" ]] ||
  { echo "bench-hotkey: the paste left \"$words\" on the clipboard" >&2; rc=1; }
exit $rc
