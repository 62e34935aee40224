#!/usr/bin/env bash
# Every test of the project, from a fresh Debian 12 machine:
#   - native build (Qt 6) and unit tests: engine, window logic, command-line
#     tool, Linux program (Qt view, X11 hot keys, auto-start, single instance);
#   - the Linux program built with Qt 5 too;
#   - the end-to-end suite of the Linux program under Xvfb;
#   - the Wayland tests in headless KWin and sway sessions;
#   - the heart of the Linux end-to-end suite under GNOME's, KDE Plasma's,
#     Xfce's and MATE's own window managers and panels;
#   - the fuzz target for a bounded time (FUZZ_SECONDS, default 60);
#   - the Windows builds (i686 compiled and linked; x86_64 also run);
#   - the release, signed with a throwaway certificate: signatures, lintian,
#     the .deb installed and removed, the .rpm's files;
#   - the end-to-end suite that drives the real tesmira.exe and the setup
#     under Wine, at 150% too, and with openbox managing Wine's windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS
stage() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }
logs=build/test-logs
mkdir -p "$logs"

scripts/deps.sh

stage "native build (Qt 6) and unit tests"
cmake -S . -B build/native -DTESMIRA_WERROR=ON -DTESMIRA_BENCH=ON -DTESMIRA_TESTS=ON >/dev/null
cmake --build build/native -j2
# The tests labelled wayland need a session: their own stage runs them.
ctest --test-dir build/native --output-on-failure -j2 -LE wayland | tee "$logs/native.log"

stage "Linux program with Qt 5"
cmake -S . -B build/qt5 -DTESMIRA_WERROR=ON -DTESMIRA_QT_VERSION=5 -DTESMIRA_TESTS=OFF >/dev/null
cmake --build build/qt5 -j2 --target tesmira

if [[ -x scripts/run-linux-e2e.sh ]]; then
  stage "Linux end-to-end suite under Xvfb"
  scripts/run-linux-e2e.sh build/native | tee "$logs/linux-e2e.log"
fi

stage "Wayland tests in headless KWin and sway sessions"
scripts/run-wayland-e2e.sh build/native | tee "$logs/wayland-e2e.log"

stage "the desktops: GNOME on Wayland (headless), GNOME, KDE Plasma, Xfce and MATE under Xvfb"
scripts/run-desktops-e2e.sh build/native | tee "$logs/desktops-e2e.log"

stage "fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

stage "Windows build, i686 (compiled and linked; this machine cannot run 32-bit code)"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-i686.cmake" \
  -DTESMIRA_WERROR=ON >/dev/null
cmake --build build/win32 -j2

stage "the release (zip, setup, .deb, .rpm), signed with a throwaway certificate and checked"
scripts/check-release.sh

stage "Windows build, x86_64, and the end-to-end suite under Wine"
cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
  -DTESMIRA_WERROR=ON >/dev/null
TESMIRA_SETUP=$root/build/release-check/tesmira-setup-amd64.exe scripts/run-e2e.sh build/win64 \
  | tee "$logs/wine-e2e.log"

stage "the window at 150% (144 DPI) under Wine"
TESMIRA_E2E_DPI=144 scripts/run-e2e.sh build/win64 \
  --gtest_filter='WindowStart*:WindowInput*:WindowOptions*:WindowDpi*:HotKeyDialog*' \
  | tee "$logs/wine-e2e-144dpi.log"

stage "a hot key's message under Wine with a window manager (openbox)"
TESMIRA_E2E_WM=openbox scripts/run-e2e.sh build/win64 | tee "$logs/wine-e2e-openbox.log"

# One closing line over every suite: ctest's count, and gtest's for the
# end-to-end programs that run outside ctest.
passed=0
for log in "$logs"/*.log; do
  n=$(sed -nE -e 's/.*tests passed, 0 tests failed out of ([0-9]+).*/\1/p' \
              -e 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' \
              -e 's/^([0-9]+) passed, 0 failed.*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${n:-0}))
done
stage "done"
echo "$passed passed, 0 failed"
