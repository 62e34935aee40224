#!/usr/bin/env bash
# Runs the heart of the Linux program's end-to-end suite under the window
# managers and panels of the desktops people use, each on an Xvfb of its own
# with a private session bus and runtime, configuration, data and cache
# folders, one desktop after the other:
#
#   gnome-wayland  GNOME Shell 43 headless on Wayland, with gsd-media-keys
#   gnome-x11  GNOME Shell's X11 session (gnome-shell --x11), no notification area
#   kde-x11    KWin (kwin_x11) with Plasma's shell and its notification area
#   xfce       xfwm4 with xfce4-panel and its notification area
#   mate       marco with mate-panel and its notification area
#
#   scripts/run-desktops-e2e.sh BUILD_DIR [DESKTOP...]   (default: all of them)
#
# Each desktop runs twice: first its window manager alone (a date selected
# in an xterm and in a GTK entry, "вставлять сразу", a second start, --trigger,
# minimising without a tray), then with its panel too, whose notification
# area is the tray (TESMIRA_E2E_TRAY=desktop): the window to the tray and
# back, a hot key's message box and the focus back in the user's program.
# A desktop without a notification area (GNOME) runs the latter with the
# suite's own trays (trayer, gtk-sni-tray).
#
# gnome-wayland runs the Wayland suite's GNOME test instead (no Xvfb):
# gnome-shell --headless --virtual-monitor, gsd-media-keys running the custom
# shortcuts the test binds with gsettings, and a keyboard of mutter's remote
# desktop (tests/wayland/e2e/gnome_control.py), without which a headless seat
# gives no window the focus.
#
# TESMIRA_DESKTOPS_LIMIT (seconds, default 150) bounds each desktop;
# TESMIRA_DESKTOPS_KEEP=1 keeps the folder with the sessions' logs. One line
# per desktop, then the tests of all: "N passed, M failed". Everything
# started is ended by process id (with what the session bus started for it)
# and the folder removed. Needs (Debian): scripts/deps.sh linux desktops.
set -euo pipefail

all=(gnome-wayland gnome-x11 kde-x11 xfce mate)
usage() {
  echo "usage: run-desktops-e2e.sh BUILD_DIR [${all[*]}]..." >&2
  exit 2
}
[[ $# -ge 1 ]] || usage
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
desktops=("$@")
[[ ${#desktops[@]} -gt 0 ]] || desktops=("${all[@]}")
limit=${TESMIRA_DESKTOPS_LIMIT:-150}

# What each desktop needs besides the Linux suite's own tools.
declare -A tools=(
  [gnome-wayland]="gnome-shell gsettings /usr/libexec/gsd-media-keys /usr/bin/python3"
  [gnome-x11]="gnome-shell"
  [kde-x11]="kwin_x11 plasmashell"
  [xfce]="xfwm4 xfce4-panel"
  [mate]="marco mate-panel"
)
missing=()
for desktop in "${desktops[@]}"; do
  [[ -n ${tools[$desktop]:-} ]] || usage
  for tool in ${tools[$desktop]}; do
    command -v "$tool" > /dev/null || missing+=("$tool")
  done
done
for tool in Xvfb xdotool xclip xterm trayer xprop dbus-daemon gdbus zenity; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "run-desktops-e2e: missing ${missing[*]} (scripts/deps.sh linux desktops installs them)" >&2
  exit 2
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
source "$root/scripts/lib/build-dir.sh"
build_dir_for run-desktops-e2e "$build" native || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DTESMIRA_WERROR=ON > "$build/configure.log"
fi
cmake --build "$build" -j2 --target tesmira tesmira_linux_e2e tesmira_wayland_e2e \
  > "$build/run-desktops-build.log" 2>&1 ||
  { tail -n 30 "$build/run-desktops-build.log" >&2; exit 1; }
program=$build/app/linux/tesmira
suite=$build/tests/linux/e2e/tesmira_linux_e2e
wayland_suite=$build/tests/wayland/e2e/tesmira_wayland_e2e

# Short: the tests' runtime folders, named after each test under it, hold
# the program's socket, whose path has at most 107 bytes.
work=$(mktemp -d /tmp/tesmira-dsk.XXXXXX)
if [[ -n ${TESMIRA_DESKTOPS_KEEP:-} ]]; then
  trap 'echo "run-desktops-e2e: the logs are kept in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
trap 'exit 130' INT
trap 'exit 143' TERM

# The window manager alone, then with the panel.
alone=HotKeys.SelectionInTerminalBecomesWordsOnClipboard
alone+=:Paste.SelectedDateInATextFieldBecomesTheWords
alone+=:SingleInstance.SecondLaunchBringsFirstForward
alone+=:Trigger.RunningCopyConvertsSelectionAndClipboard
alone+=:Tray.WithoutTrayMinimisingLeavesOrdinaryMinimisedWindow
with_panel=WorkingDay.HotKeyMessageGivesTheFocusBackToTheUsersProgram
with_panel+=:Tray.StatusNotifierHostActivateAndMenu

# Runs one desktop in a subshell of its own (its session ends with it);
# the suites' output goes to $dir/*.log.
run_desktop() {
  local desktop=$1 dir=$2
  source "$root/scripts/lib/session.sh"
  source "$root/scripts/lib/x-session.sh"
  source "$root/scripts/lib/desktop-session.sh"
  session_begin "run-desktops-e2e $desktop" "$dir"
  trap session_end EXIT
  mkdir -p "$dir/t"
  export TESMIRA_E2E_PROGRAM=$program TESMIRA_E2E_WORK=$dir/t
  export TESMIRA_E2E_ATSPI=$root/tests/linux/e2e/atspi_control.py
  if [[ $desktop == gnome-wayland ]]; then
    local control=$root/tests/wayland/e2e/gnome_control.py
    session_folders wayland home
    deadline=$((SECONDS + limit))
    desktop_session_gnome_wayland "$control" || return 1
    export TESMIRA_WAYLAND_DESKTOP=gnome TESMIRA_GNOME_CONTROL=$control
    suite_pass wayland 'Gnome.*' "$wayland_suite"
    return
  fi
  session_folders x11
  x_session_xvfb 1280x800x24 || return 1
  session_bus || return 1
  deadline=$((SECONDS + limit))
  export TESMIRA_E2E_EDITOR=$build/tests/linux/e2e/tesmira_cached_clipboard_editor
  desktop_session_wm "$desktop" || return 1
  suite_pass alone "$alone"
  # GNOME has no notification area: the suite's own trays stand in.
  if [[ $desktop == gnome-x11 ]]; then
    suite_pass trayer "$with_panel"
  else
    desktop_session_panel "$desktop" || return 1
    export TESMIRA_E2E_TRAY=desktop
    suite_pass panel "$with_panel"
  fi
}

# One run of a suite (the Linux one by default) over these tests, within
# what is left of the desktop's time; its output in $dir/NAME.log.
suite_pass() {
  local name=$1 filter=$2 run=${3:-$suite} left=$((deadline - SECONDS))
  [[ $left -gt 0 ]] || return 0
  timeout -k 5 "$left" "$run" --gtest_filter="$filter" > "$session_dir/$name.log" 2>&1 ||
    true
}

passed=0
failed=0
for desktop in "${desktops[@]}"; do
  dir=$work/$desktop
  start=$SECONDS
  rc=0
  ( run_desktop "$desktop" "$dir" ) > "$work/$desktop.out" 2>&1 || rc=$?
  here_passed=0
  here_failed=0
  for log in "$dir"/alone.log "$dir"/panel.log "$dir"/trayer.log "$dir"/wayland.log; do
    [[ -f $log ]] || continue
    n=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -n 1)
    here_passed=$((here_passed + ${n:-0}))
    n=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | tail -n 1)
    here_failed=$((here_failed + ${n:-0}))
    # A run cut off by the time limit.
    grep -q '^\[==========\] .* ran\.' "$log" || here_failed=$((here_failed + 1))
  done
  took=$((SECONDS - start))
  if [[ $rc -ne 0 || $here_failed -gt 0 || $here_passed -eq 0 ]]; then
    if [[ $rc -ne 0 ]]; then
      echo "run-desktops-e2e: $desktop: FAILED, the session did not start ($took s):"
      sed 's/^/    /' "$work/$desktop.out"
    else
      echo "run-desktops-e2e: $desktop: FAILED, $here_failed failed, $here_passed passed ($took s)"
    fi
    for log in "$dir"/alone.log "$dir"/panel.log "$dir"/trayer.log "$dir"/wayland.log; do
      grep -qsE '^\[  FAILED  \]|Failure' "$log" && sed 's/^/    /' "$log"
    done
    here_failed=$((here_failed > 0 ? here_failed : 1))
  else
    echo "run-desktops-e2e: $desktop: passed, $here_passed tests ($took s)"
  fi
  passed=$((passed + here_passed))
  failed=$((failed + here_failed))
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
