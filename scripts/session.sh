#!/usr/bin/env bash
# Starts a private session for tests and by hand, and stops it again: the
# command form of scripts/lib/session.sh, for programs that are no bash
# script (the X11 tests start their X servers with it) and for a shell.
#
#   scripts/session.sh start DIR KIND [--screen WxHxD] [--repeat DELAY RATE]
#                                     [--fake-key PROGRAM] [--panel]
#                                     [--prefix WINEPREFIX] [--dpi N] [--wm openbox]
#   . DIR/env          # DISPLAY or WAYLAND_DISPLAY, XDG_RUNTIME_DIR, the bus, ...
#   scripts/session.sh stop DIR
#
# KIND:
#   xvfb           an X server alone (--screen, default 1280x800x24; --repeat
#                  sets its key repeat delay and rate in ms/repeats per second)
#   openbox        an X server, a session bus and openbox
#   gnome-x11, kde-x11, xfce, mate
#                  an X server, a session bus and the desktop's window manager,
#                  with --panel its panel too (scripts/lib/desktop-session.sh)
#   gnome-wayland  GNOME Shell headless on Wayland with gsd-media-keys
#   kwin, sway     a headless Wayland compositor (scripts/lib/wayland-session.sh;
#                  --fake-key names KWin's key injector)
#   wine           an X server and a booted Wine prefix with its wineserver
#                  (scripts/lib/wine-session.sh; --prefix, default DIR/wineprefix,
#                  is kept when booted; --dpi, --wm openbox); then `wine prog.exe`
#
# start returns once the session is ready, or fails with a message and
# leaves nothing running. Everything lives in DIR: the logs, the runtime,
# configuration, data and cache folders, and DIR/pids, the record stop ends
# (with what those processes started, and nothing else).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
  sed -n '5,8p' "$0" >&2
  exit 2
}
[[ $# -ge 2 ]] || usage
action=$1
dir=$2
shift 2
source "$root/scripts/lib/session.sh"

if [[ $action == stop ]]; then
  [[ -d $dir ]] || exit 0
  session_begin session "$dir"
  session_end
  exit 0
fi
[[ $action == start && $# -ge 1 ]] || usage
kind=$1
shift
screen=1280x800x24
xvfb_args=()
fake_key=${TESMIRA_FAKE_KEY:-}
panel=0
prefix=
dpi=
wm=
while [[ $# -gt 0 ]]; do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --repeat) xvfb_args+=(-ardelay "$2" -arinterval "$3"); shift 3 ;;
    --fake-key) fake_key=$2; shift 2 ;;
    --panel) panel=1; shift ;;
    --prefix) prefix=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --wm) wm=$2; shift 2 ;;
    *) usage ;;
  esac
done

source "$root/scripts/lib/x-session.sh"
source "$root/scripts/lib/wayland-session.sh"
source "$root/scripts/lib/desktop-session.sh"
source "$root/scripts/lib/wine-session.sh"
session_begin "session $kind" "$dir"
if [[ -f $session_dir/pids ]]; then
  echo "$session_name: $session_dir already holds a session; stop it first" >&2
  exit 1
fi
# A session that does not come up leaves nothing running.
on_exit() {
  local rc=$?
  [[ $rc -eq 0 ]] || session_end
  exit "$rc"
}
trap on_exit EXIT

case $kind in
  xvfb)
    session_folders x11
    x_session_xvfb "$screen" "${xvfb_args[@]}"
    ;;
  openbox | gnome-x11 | kde-x11 | xfce | mate)
    session_folders x11
    x_session_xvfb "$screen" "${xvfb_args[@]}"
    session_bus
    if [[ $kind == openbox ]]; then
      x_session_wm
    else
      desktop_session_wm "$kind"
      [[ $panel -eq 0 ]] || desktop_session_panel "$kind"
    fi
    ;;
  gnome-wayland)
    session_folders wayland home
    desktop_session_gnome_wayland "$root/tests/wayland/e2e/gnome_control.py"
    ;;
  kwin | sway)
    session_folders wayland home
    "wayland_session_$kind" "$fake_key"
    ;;
  wine)
    session_folders x11
    wine_session_start "${prefix:-$session_dir/wineprefix}" 1 "$dpi" "$wm"
    ;;
  *) usage ;;
esac
export TESMIRA_SESSION=$session_dir
session_write_env TESMIRA_SESSION TESMIRA_WAYLAND_DESKTOP TESMIRA_FAKE_KEY SWAYSOCK WINEPREFIX \
  WINEDEBUG WINEDLLOVERRIDES FONTCONFIG_FILE TESMIRA_WINE_DPI TESMIRA_WINE_WM
echo "$session_name: ready (. $session_dir/env)"
