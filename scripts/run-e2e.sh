#!/usr/bin/env bash
# Builds the Windows (MinGW x86_64) build and runs the end-to-end tests under Wine.
#
#   scripts/run-e2e.sh BUILD_DIR [--fresh] [gtest flags...]
#
# Configures BUILD_DIR with cmake/toolchains/mingw-x86_64.cmake if it has no cache
# yet, builds tesmira-e2e (and tesmira.exe, when the build has it), and runs the
# test program in one Wine session (scripts/wine-session.sh) with the prefix
# BUILD_DIR/wineprefix, kept between runs; --fresh boots a new one.
# The program under test is TESMIRA_EXE if set, else BUILD_DIR/app/win/tesmira.exe.
# Screenshots (taken at a test's first failure, or by a test) are written to
# BUILD_DIR/e2e-artifacts as PNG. TESMIRA_E2E_DPI=144 runs with that system DPI.
# TESMIRA_E2E_WM=openbox runs the tests that need a window manager (gtest's
# UnderAWindowManager*, unless other flags name tests) with openbox managing
# Wine's windows and no virtual desktop, in the prefix BUILD_DIR/wineprefix-openbox.
# TESMIRA_E2E_SCREENSHOTS=DIR saves the window in its light and dark theme as
# DIR/screenshot-light.png and DIR/screenshot-dark.png, and the hot-key dialog
# as DIR/hotkeys-dialog.png (the README's pictures:
# TESMIRA_E2E_SCREENSHOTS=docs scripts/run-e2e.sh build-e2e --gtest_filter=WindowScreenshots*).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: run-e2e.sh BUILD_DIR [--fresh] [gtest flags...]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
keep=(--keep-prefix)
if [[ "${1:-}" == --fresh ]]; then
  keep=()
  shift
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)

source "$root/scripts/lib/build-dir.sh"
build_dir_for run-e2e "$build" mingw-x86_64.cmake || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake"
fi
cmake --build "$build" -j2 --target tesmira-e2e

e2e=$build/tests/e2e/tesmira-e2e.exe
[[ -f "$e2e" ]] || e2e=$(find "$build" -name tesmira-e2e.exe -print -quit)
if [[ -z "$e2e" || ! -f "$e2e" ]]; then
  echo "run-e2e: tesmira-e2e.exe was not built in $build" >&2
  exit 1
fi
if [[ -z "${TESMIRA_EXE:-}" ]]; then
  app=$build/app/win/tesmira.exe
  [[ -f "$app" ]] || app=$(find "$build" -name tesmira.exe -not -path '*/wineprefix/*' -print -quit)
  if [[ -n "$app" && -f "$app" ]]; then
    export TESMIRA_EXE=$app
  else
    echo "run-e2e: no tesmira.exe in $build; only the harness's own tests will run" >&2
  fi
fi
export TESMIRA_E2E_FIXTURE=${TESMIRA_E2E_FIXTURE:-$(dirname "$e2e")/tesmira-e2e-fixture.exe}
artifacts=$build/e2e-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
export TESMIRA_E2E_ARTIFACTS=$artifacts
if [[ -n "${TESMIRA_E2E_SCREENSHOTS:-}" ]]; then
  mkdir -p "$TESMIRA_E2E_SCREENSHOTS"
  TESMIRA_E2E_SCREENSHOTS=$(cd "$TESMIRA_E2E_SCREENSHOTS" && pwd)
  export TESMIRA_E2E_SCREENSHOTS
fi

prefix=$build/wineprefix
filter=()
if [[ -n "${TESMIRA_E2E_WM:-}" ]]; then
  # A prefix of its own: the one of the virtual desktop stays as it is, and
  # neither run restarts the other's wineserver to switch the desktop.
  prefix=$build/wineprefix-$TESMIRA_E2E_WM
  [[ " $* " == *" --gtest_filter="* ]] || filter=(--gtest_filter='UnderAWindowManager*')
fi
session=("$root/scripts/wine-session.sh" "${keep[@]}" --prefix "$prefix")
[[ -n "${TESMIRA_E2E_DPI:-}" ]] && session+=(--dpi "$TESMIRA_E2E_DPI")
[[ -n "${TESMIRA_E2E_WM:-}" ]] && session+=(--wm "$TESMIRA_E2E_WM")
set +e
"${session[@]}" -- "$e2e" "${filter[@]}" "$@"
rc=$?
set -e

shopt -s nullglob
for bmp in "$artifacts"/*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
if [[ -n "${TESMIRA_E2E_SCREENSHOTS:-}" ]]; then
  # -strip: no time stamps in the PNGs, so an unchanged window gives unchanged files.
  for bmp in "$TESMIRA_E2E_SCREENSHOTS"/screenshot-*.bmp "$TESMIRA_E2E_SCREENSHOTS"/hotkeys-dialog.bmp; do
    convert "$bmp" -strip "${bmp%.bmp}.png" && rm -f "$bmp"
  done
fi
pngs=("$artifacts"/*.png)
[[ ${#pngs[@]} -gt 0 ]] && echo "run-e2e: screenshots in $artifacts" >&2
exit "$rc"
