#!/usr/bin/env bash
# A key's work to the words on the clipboard in headless Wayland sessions,
# the median and the 90th percentile of PRESSES rounds each:
#
#   KWin  the desktop portal's Activated, fired by kglobalaccel as for the
#         program's key (the selection key, the clipboard key);
#   sway  the command a key binding runs, tesmira --trigger selection, and
#         beside it one start of wl-paste (what reading the selection through
#         wl-clipboard would add to every press) and of /bin/true.
#
#   scripts/bench-hotkey-wayland.sh          # builds in build-bench-hotkey-wayland
#   BUILD_DIR=build/me PRESSES=100 scripts/bench-hotkey-wayland.sh
#
# tesmira_wayland_latency (tests/wayland/e2e/wayland_latency.cpp) owns the
# primary selection with a new date each round and waits for the words. The
# X11 figure is scripts/bench-hotkey-linux.sh's. Everything started here is
# stopped by the session script.
# Needs: scripts/deps.sh wayland bench.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-hotkey-wayland}
presses=${PRESSES:-50}

source "$root/scripts/lib/build-dir.sh"
build_dir_for bench-hotkey-wayland "$build" native || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log"
fi
cmake --build "$build" -j2 --target tesmira tesmira_wayland_latency > "$build.build.log"
program=$build/app/linux/tesmira
probe=$build/tests/wayland/e2e/tesmira_wayland_latency

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-bench-wayland.XXXXXX")
desktop=""
cleanup() {
  [[ -z $desktop ]] || "$root/scripts/session.sh" stop "$work/$desktop" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts the program in the session and waits until it has heard from the
# desktop about its keys (it then remembers what it told the user).
start_program() {
  export XDG_CONFIG_HOME=$work/$desktop-config
  mkdir -p "$XDG_CONFIG_HOME"
  "$program" > "$work/$desktop-tesmira.log" 2>&1 &
  program_pid=$!
  trap 'kill $program_pid 2> /dev/null || true' EXIT
  for _ in $(seq 150); do
    [[ -s $XDG_CONFIG_HOME/tesmira/said ]] && return 0
    sleep 0.1
  done
  echo "bench-hotkey-wayland: the program did not start on $desktop" >&2
  return 1
}

echo "bench-hotkey-wayland: $presses rounds each;$(grep -m1 'model name' /proc/cpuinfo |
  cut -d: -f2), $(nproc) cores"
rc=0
for desktop in kwin sway; do
  "$root/scripts/session.sh" start "$work/$desktop" "$desktop" > /dev/null
  (
    # shellcheck disable=SC1090,SC1091
    source "$work/$desktop/env"
    start_program
    if [[ $desktop == kwin ]]; then
      echo "KWin, portal, selection key: $("$probe" "$presses" --shortcut selection)"
      echo "KWin, portal, clipboard key: $("$probe" "$presses" --shortcut clipboard)"
    else
      echo "sway, tesmira --trigger selection: $("$probe" "$presses" --command "$program" \
        --trigger selection)"
      echo "sway, one start of (hyperfine, mean):"
      printf 'x' | wl-copy --primary 2> /dev/null
      hyperfine -N -w 3 -r "$presses" 'wl-paste --primary --no-newline' /bin/true 2>&1 |
        grep -E '^Benchmark|Time \(mean'
    fi
  ) || rc=1
  "$root/scripts/session.sh" stop "$work/$desktop" > /dev/null
  desktop=""
done
exit $rc
