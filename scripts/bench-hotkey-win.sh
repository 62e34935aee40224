#!/usr/bin/env bash
# Measures hot key -> words on the clipboard for tesmira.exe under Wine:
# Ctrl+Alt+Shift+F11 with a date on the clipboard, and Ctrl+Alt+Shift+F10
# over a selected date in an edit control (the WM_COPY path); then, with
# "вставлять сразу" ticked, Ctrl+Alt+Shift+F10 -> the words in the edit
# control in place of the selected date.
#
#   scripts/bench-hotkey-win.sh [PRESSES]     (default 60 per hot key)
#
# Builds tesmira.exe (MinGW x86_64, Release) in build-bench-hotkey-win/ (or
# BENCH_HOTKEY_BUILD), compiles bench/hotkey_latency_win.cpp beside it and runs
# it in one Wine session on a private Xvfb (scripts/wine-session.sh). The
# program starts its own copy of tesmira.exe, presses each hot key PRESSES
# times (F10 once per way) and prints the median and the 90th percentile.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_HOTKEY_BUILD:-$root/build-bench-hotkey-win}
presses=${1:-60}

source "$root/scripts/lib/build-dir.sh"
build_dir_for bench-hotkey-win "$build" mingw-x86_64.cmake || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMIRA_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" >/dev/null
fi
cmake --build "$build" -j2 --target tesmira

bench=$build/hotkey_latency_win.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -DUNICODE -D_UNICODE \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast \
  -I"$root" "$root/bench/hotkey_latency_win.cpp" "$root/tests/e2e/app_driver.cpp" \
  -static -o "$bench" -luser32 -lgdi32 -lshell32 -ladvapi32

"$root/scripts/wine-session.sh" --keep-prefix --prefix "$build/wineprefix" -- \
  "$bench" "$build/app/win/tesmira.exe" "$presses"
