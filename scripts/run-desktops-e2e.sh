#!/usr/bin/env bash
# Runs the heart of the Linux program's end-to-end suite under the window
# managers and panels of the desktops people use, each on an Xvfb of its own
# with a private session bus and runtime, configuration, data and cache
# folders, one desktop after the other:
#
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
# TESMIRA_DESKTOPS_LIMIT (seconds, default 150) bounds each desktop;
# TESMIRA_DESKTOPS_KEEP=1 keeps the folder with the sessions' logs. One line
# per desktop, then the tests of all: "N passed, M failed". Everything
# started is ended by process id (with what the session bus started for it)
# and the folder removed. Needs (Debian): scripts/deps.sh linux desktops.
set -euo pipefail

all=(gnome-x11 kde-x11 xfce mate)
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
cmake --build "$build" -j2 --target tesmira tesmira_linux_e2e > "$build/run-desktops-build.log" 2>&1 ||
  { tail -n 30 "$build/run-desktops-build.log" >&2; exit 1; }
program=$build/app/linux/tesmira
suite=$build/tests/linux/e2e/tesmira_linux_e2e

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
# writes "PASSED FAILED" to $dir/counts.
run_desktop() {
  local desktop=$1 dir=$2
  source "$root/scripts/lib/x-session.sh"
  x_session_begin "run-desktops-e2e $desktop" "$dir"
  trap 'end_desktop' EXIT
  x_session_xvfb 1280x800x24 || return 1
  x_session_runtime_dir
  mkdir -p "$dir/config" "$dir/data" "$dir/cache" "$dir/state" "$dir/t"
  export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
  export XDG_CACHE_HOME=$dir/cache XDG_STATE_HOME=$dir/state XDG_SESSION_TYPE=x11
  export LANG=C.UTF-8
  unset WAYLAND_DISPLAY SESSION_MANAGER DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN
  x_session_bus || return 1
  export TESMIRA_E2E_PROGRAM=$program TESMIRA_E2E_WORK=$dir/t
  export TESMIRA_E2E_ATSPI=$root/tests/linux/e2e/atspi_control.py
  export TESMIRA_E2E_EDITOR=$build/tests/linux/e2e/tesmira_cached_clipboard_editor

  local tray=desktop
  deadline=$((SECONDS + limit))
  case $desktop in
    gnome-x11)
      export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
      # GNOME Shell asks logind for the session over the system bus, and stops
      # where there is none: a bus of its own stands in, without logind.
      dbus-daemon --session --nofork --nopidfile --print-address=3 \
        3> "$dir/system-bus" 2> "$dir/system-bus.log" &
      x_session_adopt $!
      x_session_wait 100 test -s "$dir/system-bus" || return 1
      desktop_start gnome-shell env DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$dir/system-bus")" \
        gnome-shell --x11 --replace --sm-disable || return 1
      # It starts in the overview, where no window has the focus.
      x_session_wait 300 overview_shown && x_session_wait 100 overview_hidden || {
        echo "run-desktops-e2e: GNOME Shell did not leave its overview" >&2
        return 1
      }
      tray=
      ;;
    kde-x11)
      export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true
      desktop_start kwin_x11 kwin_x11 --replace || return 1
      ;;
    xfce)
      export XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_DESKTOP=xfce
      desktop_start xfwm4 xfwm4 --replace --compositor=off || return 1
      ;;
    mate)
      export XDG_CURRENT_DESKTOP=MATE XDG_SESSION_DESKTOP=mate
      desktop_start marco marco --replace --no-composite || return 1
      ;;
  esac

  suite_pass alone "$alone"
  if [[ -n $tray ]]; then
    case $desktop in
      kde-x11)
        # kded hosts the StatusNotifierItem watcher that Plasma's tray registers
        # with; outside a full session (ksmserver's start-up phases) it is loaded
        # by hand.
        kded5 > "$x_session_dir/kded5.log" 2>&1 &
        x_session_adopt $!
        x_session_wait 200 gdbus call --session -t 2 -d org.kde.kded5 -o /kded \
          -m org.kde.kded5.loadModule statusnotifierwatcher > /dev/null 2>&1 || {
          echo "run-desktops-e2e: kded5 did not load its StatusNotifierItem watcher" >&2
          return 1
        }
        panel_start plasmashell plasmashell || return 1
        ;;
      xfce) panel_start xfce4-panel xfce4-panel --disable-wm-check || return 1 ;;
      mate) panel_start mate-panel mate-panel || return 1 ;;
    esac
    export TESMIRA_E2E_TRAY=desktop
    suite_pass panel "$with_panel"
  else
    suite_pass trayer "$with_panel"
  fi
}

# Starts a part of the desktop and waits (tenths of a second) until READY
# holds: the window manager until it manages the screen, the panel until its
# notification area has registered as a StatusNotifierItem host.
#   part NAME TENTHS READY WHAT command...
part() {
  local name=$1 tenths=$2 ready=$3 what=$4
  shift 4
  "$@" > "$x_session_dir/$name.log" 2>&1 &
  x_session_adopt $!
  if ! x_session_wait "$tenths" "$ready"; then
    echo "run-desktops-e2e: $name $what; the end of its log:" >&2
    tail -n 15 "$x_session_dir/$name.log" >&2
    return 1
  fi
}
desktop_start() { part "$1" 200 x_session_wm_ready "did not start" "${@:2}"; }
panel_start() { part "$1" 300 host_registered "showed no notification area" "${@:2}"; }

overview() {
  gdbus call --session -t 2 -d org.gnome.Shell -o /org/gnome/Shell \
    -m org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive "${@:2}" 2> /dev/null
}
overview_shown() { overview Get | grep -q true; }
overview_hidden() { overview Set '<false>' > /dev/null && overview Get | grep -q false; }

host_registered() {
  gdbus call --session -t 2 -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2> /dev/null | grep -q true
}

# One run of the suite over these tests; its output in $dir/NAME.log.
suite_pass() {
  local name=$1 filter=$2 left=$((deadline - SECONDS))
  [[ $left -gt 0 ]] || return 0
  timeout -k 5 "$left" "$suite" --gtest_filter="$filter" > "$x_session_dir/$name.log" 2>&1 ||
    true
}

# The services the session bus started (the panels' plugins and settings
# daemons): each has the bus's own address as DBUS_STARTER_ADDRESS.
bus_services() {
  [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || return 0
  grep -lsxzF "DBUS_STARTER_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" /proc/[0-9]*/environ |
    sed 's|^/proc/||; s|/.*||'
  return 0
}

end_desktop() {
  local services
  services=$(bus_services)
  x_session_end
  # shellcheck disable=SC2086
  [[ -z $services ]] || kill $services 2> /dev/null || true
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
  for log in "$dir"/alone.log "$dir"/panel.log "$dir"/trayer.log; do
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
    for log in "$dir"/alone.log "$dir"/panel.log "$dir"/trayer.log; do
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
