#!/usr/bin/env bash
# Runs one Windows program under Wine on a private X server, the way the
# end-to-end tests need it:
#
#   scripts/wine-session.sh [--prefix DIR] [--dpi N] [--keep-prefix] [--timeout S]
#                           [--screenshot FILE.png --shot-after S] -- prog.exe [args...]
#
# - starts Xvfb on a free display (Xvfb picks it itself through -displayfd);
# - creates a fresh Wine prefix in DIR (default: <folder of prog.exe>/wineprefix),
#   boots it once and configures it: a Wine virtual desktop of 1280x1024 (Xvfb has
#   no window manager; without the desktop Wine waits up to 2 s on every hide or
#   destroy of a managed window, and focus would not behave as on Windows) and,
#   with --dpi, the system DPI (HKCU\Control Panel\Desktop LogPixels, which
#   Wine's user32 reads when a process starts);
# - keeps one wineserver running for the whole session (a cold wineserver costs
#   over a second per program start);
# - runs the program with `wine` and exits with the program's exit code;
# - on exit stops the Xvfb and the wineserver it started, and nothing else.
#
# --keep-prefix reuses DIR if it has already been booted (only the registry
# settings are refreshed). --timeout kills the program after S seconds (exit 124).
# --screenshot saves a PNG of the whole X screen --shot-after S seconds (default 2)
# after the program started. The session exports DISPLAY, WINEPREFIX and
# TESMIRA_WINE_DPI (the DPI asked for, if any) to the program.
# Environment: WINE (the loader, default `wine`), WINEDEBUG (default -all),
# TESMIRA_SCREEN (Xvfb screen, default 1280x1024x24).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=""
dpi=""
keep=0
timeout_s=""
shot=""
shot_after=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --keep-prefix) keep=1; shift ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --screenshot) shot=$2; shift 2 ;;
    --shot-after) shot_after=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "wine-session: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: wine-session.sh [--prefix DIR] [--dpi N] [--keep-prefix] -- prog.exe [args]" >&2
  exit 2
fi
if [[ -n "$dpi" && ! "$dpi" =~ ^[0-9]+$ ]]; then
  echo "wine-session: --dpi wants a number, got '$dpi'" >&2
  exit 2
fi

wine_cmd=${WINE:-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko installer dialogs during wineboot, no menu entries or file
# associations written into the user's desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
if [[ -z "$prefix" ]]; then
  prog_dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd || pwd)
  prefix=$prog_dir/wineprefix
fi
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEPREFIX=$prefix

xvfb_pid=""
server_pid=""
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-session.XXXXXX")
cleanup() {
  local rc=$?
  set +e
  if [[ -n "$server_pid" ]]; then
    # -k only reaches the wineserver of this WINEPREFIX, which is ours.
    wineserver -k 2>/dev/null
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# --- X server -------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 "${TESMIRA_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    cat "$work/xvfb.log" >&2
    echo "wine-session: Xvfb failed" >&2
    exit 1
  fi
  sleep 0.05
done
display_no=$(head -n1 "$work/display")
if [[ -z "$display_no" ]]; then
  echo "wine-session: Xvfb gave no display" >&2
  exit 1
fi
export DISPLAY=:$display_no

# --- Wine prefix and server ---------------------------------------------------------
booted=0
[[ -f "$prefix/system.reg" && -f "$prefix/user.reg" ]] && booted=1
if [[ $keep -eq 0 || $booted -eq 0 ]]; then
  # A leftover server of an earlier run in this prefix would keep the old files.
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  mkdir -p "$prefix"
  booted=0
fi

# The server in the foreground (-f) so that its PID is ours, in a session of its
# own so that a signal to our process group reaches it only through the trap;
# -p keeps it alive between the programs of the session.
start_server() {
  setsid wineserver -f -p >"$work/wineserver.log" 2>&1 &
  server_pid=$!
  sleep 0.1
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$work/wineserver.log" >&2
    echo "wine-session: wineserver did not start (another one running in $prefix?)" >&2
    server_pid=""
    exit 1
  fi
}
stop_server() {
  wineserver -k 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
start_server

if [[ $booted -eq 0 ]]; then
  t0=$(now)
  "$wine_cmd" wineboot -i >"$work/boot.log" 2>&1 || { cat "$work/boot.log" >&2; exit 1; }
  echo "wine-session: booted $prefix in $(elapsed "$t0") s" >&2
fi
# Debian's Wine ships Marlett, the font of the title-bar buttons, without
# installing it in new prefixes: without it the buttons draw as letters.
if [[ -f /usr/share/wine/fonts/marlett.ttf && ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]]; then
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi

# One reg.exe run for all settings: every Wine process start costs a fraction
# of a second. LogPixels="-" removes a DPI left by an earlier session.
if [[ -n "$dpi" ]]; then
  logpixels=$(printf 'dword:%08x' "$dpi")
  export TESMIRA_WINE_DPI=$dpi
else
  logpixels=-
fi
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x1024"' '' \
  '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=$logpixels" '' >"$work/session.reg"
reg_file=$work/session.reg
"$wine_cmd" reg import "Z:${reg_file//\//\\}" \
  >"$work/reg.log" 2>&1 || { cat "$work/reg.log" >&2; echo "wine-session: reg failed" >&2; exit 1; }

if [[ $booted -eq 0 ]]; then
  # wineboot started the desktop process before the settings above existed, and
  # it would stay a plain (window-manager-less) desktop for the whole server.
  t0=$(now)
  stop_server
  start_server
  echo "wine-session: restarted wineserver in $(elapsed "$t0") s" >&2
fi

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
