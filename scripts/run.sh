#!/usr/bin/env bash
# Builds the program and starts it.
#
#   scripts/run.sh               the Linux desktop program (Qt)
#   scripts/run.sh --wine        the Windows program, tesmira.exe, under Wine
#   scripts/run.sh --cli ARGS    the command-line tool, e.g. --cli 13.04.1999
#
# With a display ($DISPLAY) the window opens there. Without one, the program
# runs for a few seconds on a private X server and a screenshot of it is saved
# in build/run-screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=linux
case ${1:-} in
  --cli) mode=cli; shift ;;
  --wine) mode=wine; shift ;;
  "") ;;
  *) echo "usage: scripts/run.sh [--wine | --cli ARGS...]" >&2; exit 2 ;;
esac

# Runs "$@" on a private Xvfb for a few seconds and saves a screenshot.
headless() {
  local log=build/run-xvfb.log
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$log")
  local xvfb=$! display
  read -r -t 15 display <&3
  DISPLAY=:$display openbox >/dev/null 2>&1 &
  local wm=$!
  DISPLAY=:$display "$@" &
  local app=$!
  sleep 8
  DISPLAY=:$display scripts/screenshot.sh ":$display" "$root/build/run-screenshot.png" || true
  kill "$app" "$wm" "$xvfb" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  echo "run.sh: no display; the program ran on a private X server, screenshot in build/run-screenshot.png" >&2
}

case $mode in
  cli)
    scripts/deps.sh native >&2
    cmake -S . -B build/native -DTESMIRA_TESTS=OFF >/dev/null
    cmake --build build/native -j2 --target tesmira-cli >/dev/null
    exec build/native/app/cli/tesmira-cli "$@"
    ;;
  linux)
    scripts/deps.sh native linux
    cmake -S . -B build/native >/dev/null
    cmake --build build/native -j2 --target tesmira
    app=$root/build/native/app/linux/tesmira
    if [[ -n ${DISPLAY:-} ]]; then exec "$app"; fi
    mkdir -p build
    XDG_CONFIG_HOME=$root/build/run-config XDG_RUNTIME_DIR=$(mktemp -d) headless "$app"
    ;;
  wine)
    scripts/deps.sh native windows
    cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" >/dev/null
    cmake --build build/win64 -j2 --target tesmira
    exe=$root/build/win64/app/win/tesmira.exe
    if [[ -n ${DISPLAY:-} ]]; then
      export WINEPREFIX=$root/build/win64/wineprefix-run WINEDEBUG=-all
      exec wine "$exe"
    fi
    scripts/wine-session.sh --prefix "$root/build/win64/wineprefix-run" --keep-prefix --timeout 12 \
      --screenshot "$root/build/run-screenshot.png" --shot-after 8 -- "$exe" || true
    echo "run.sh: no display; tesmira.exe ran on a private X server, screenshot in build/run-screenshot.png" >&2
    ;;
esac
