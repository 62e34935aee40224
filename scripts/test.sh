#!/usr/bin/env bash
# Every test of the project, from a fresh Debian 12 machine:
#   native unit tests (engine, window logic, command-line tool), the fuzz
#   target for a bounded time, the Windows builds (x86_64 and i686), and the
#   end-to-end suite that drives the real tesmira.exe under Wine.
# FUZZ_SECONDS (default 60) bounds the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh

echo "== native build and unit tests"
cmake -S . -B build/native -DTESMIRA_WERROR=ON -DTESMIRA_BENCH=ON >/dev/null
cmake --build build/native -j2
ctest --test-dir build/native --output-on-failure -j2

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

if [ -f app/win/CMakeLists.txt ]; then
  echo "== Windows build, i686 (compiled and linked; this machine cannot run 32-bit code)"
  cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-i686.cmake" \
    -DTESMIRA_WERROR=ON >/dev/null
  cmake --build build/win32 -j2

  echo "== Windows build, x86_64, and the end-to-end suite under Wine"
  scripts/run-e2e.sh build/win64
fi
