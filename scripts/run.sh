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

# Runs "$@" on a private Xvfb (with openbox) for a few seconds and saves a
# screenshot; the session's logs stay in build/run-session.
headless() {
  source scripts/lib/session.sh
  source scripts/lib/x-session.sh
  rm -rf build/run-session
  session_begin run.sh "$root/build/run-session"
  trap session_end EXIT
  x_session_xvfb 1280x1024x24 || return 1
  session_runtime_dir
  x_session_wm || true  # the window shows without one too
  "$@" &
  session_adopt $! "$1"
  sleep 8
  scripts/screenshot.sh "$DISPLAY" "$root/build/run-screenshot.png" || true
  session_end
  echo "run.sh: no display; the program ran on a private X server, screenshot in build/run-screenshot.png" >&2
}

case $mode in
  cli)
    scripts/deps.sh native >&2
    # A folder of its own: without the tests, it must not be the one
    # scripts/test.sh runs them in.
    cmake -S . -B build/cli -DTESMIRA_TESTS=OFF >/dev/null
    cmake --build build/cli -j2 --target tesmira-cli >/dev/null
    exec build/cli/app/cli/tesmira-cli "$@"
    ;;
  linux)
    scripts/deps.sh native linux
    cmake -S . -B build/native >/dev/null
    cmake --build build/native -j2 --target tesmira
    app=$root/build/native/app/linux/tesmira
    if [[ -n ${DISPLAY:-} ]]; then exec "$app"; fi
    mkdir -p build
    XDG_CONFIG_HOME=$root/build/run-config headless "$app"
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
