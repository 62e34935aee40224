#!/usr/bin/env bash
# Runs one Windows program under Wine on a private X server, the way the
# end-to-end tests need it:
#
#   scripts/wine-session.sh [--prefix DIR] [--dpi N] [--wm openbox] [--keep-prefix]
#                           [--timeout S] [--screenshot FILE.png --shot-after S]
#                           -- prog.exe [args...]
#
# - starts Xvfb on a free display (Xvfb picks it itself through -displayfd);
# - creates a fresh Wine prefix in DIR (default: <folder of prog.exe>/wineprefix),
#   boots it once and configures it: a Wine virtual desktop of 1280x1024 (Xvfb has
#   no window manager; without the desktop Wine waits up to 2 s on every hide or
#   destroy of a managed window, and focus would not behave as on Windows) and,
#   with --dpi, the system DPI (HKCU\Control Panel\Desktop LogPixels, which
#   Wine's user32 reads when a process starts);
# - with --wm openbox, runs openbox and no virtual desktop instead: every Wine
#   window is an X window of its own, stacked and focused by openbox;
# - keeps one wineserver running for the whole session (a cold wineserver costs
#   over a second per program start);
# - runs the program with `wine` and exits with the program's exit code;
# - on exit stops the Xvfb, the window manager and the wineserver it started,
#   and nothing else.
#
# --keep-prefix reuses DIR if it has already been booted (only the registry
# settings are refreshed). --timeout kills the program after S seconds (exit 124).
# --screenshot saves a PNG of the whole X screen --shot-after S seconds (default 2)
# after the program started. The session exports DISPLAY, WINEPREFIX,
# TESMIRA_WINE_DPI (the DPI asked for, if any) and TESMIRA_WINE_WM (the window
# manager, if any) to the program.
# Environment: WINE (the loader, default `wine`), WINEDEBUG (default -all),
# TESMIRA_SCREEN (Xvfb screen, default 1280x1024x24).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=""
dpi=""
wm=""
keep=0
timeout_s=""
shot=""
shot_after=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --wm) wm=$2; shift 2 ;;
    --keep-prefix) keep=1; shift ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --screenshot) shot=$2; shift 2 ;;
    --shot-after) shot_after=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,31p' "$0"; exit 0 ;;
    *) echo "wine-session: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: wine-session.sh [--prefix DIR] [--dpi N] [--wm openbox] [--keep-prefix] -- prog.exe [args]" >&2
  exit 2
fi
if [[ -n "$dpi" && ! "$dpi" =~ ^[0-9]+$ ]]; then
  echo "wine-session: --dpi wants a number, got '$dpi'" >&2
  exit 2
fi
if [[ -n "$wm" && "$wm" != openbox ]]; then
  echo "wine-session: --wm knows only openbox, got '$wm'" >&2
  exit 2
fi

if [[ -z "$prefix" ]]; then
  prog_dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd || pwd)
  prefix=$prog_dir/wineprefix
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-session.XXXXXX")
source "$here/lib/session.sh"
source "$here/lib/x-session.sh"
source "$here/lib/wine-session.sh"
session_begin wine-session "$work"
cleanup() {
  local rc=$?
  set +e
  session_end
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wine_session_start "$prefix" "$keep" "$dpi" "$wm" || exit 1

# --- the program ----------------------------------------------------------------------
run=("$wine_cmd" "$@")
[[ -n "$timeout_s" ]] && run=(timeout "$timeout_s" "${run[@]}")
if [[ -n "$shot" ]]; then
  (sleep "$shot_after"; "$here/screenshot.sh" "$DISPLAY" "$shot" || true) &
  shot_pid=$!
fi
set +e
"${run[@]}"
rc=$?
set -e
[[ $rc -eq 124 ]] && echo "wine-session: killed after $timeout_s s" >&2
[[ -n "${shot_pid:-}" ]] && wait "$shot_pid" 2>/dev/null
exit "$rc"
