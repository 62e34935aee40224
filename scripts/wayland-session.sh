#!/usr/bin/env bash
# A private headless Wayland session for the tests, KWin or sway, with
# everything it needs under one folder: runtime folder, session bus,
# configuration, data and cache folders, logs and the process ids.
#
#   scripts/wayland-session.sh kwin|sway start DIR [FAKE_KEY]
#   . DIR/env        # WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, ...
#   scripts/wayland-session.sh kwin|sway stop DIR
#
# start returns once the compositor answers (KWin: also kglobalaccel, which
# KWin hosts, and the portal with its GlobalShortcuts interface; sway: its
# IPC and an output), or fails with a message and the log's end.
# stop ends the processes start recorded in DIR/pids, with what they started,
# and nothing else.
#
# KWin: offers its fake input only to the programs a .desktop file names, so
# start names the key injector (FAKE_KEY, or TESMIRA_FAKE_KEY) in one under
# DIR's XDG_DATA_HOME. XDG_CURRENT_DESKTOP=KDE makes the portal pick its KDE
# backend.
# sway: reads DIR/sway.conf, which includes DIR/bindings.conf: the tests write
# their bindsym lines there and run `swaymsg reload` (SWAYSOCK is in the env
# file). sway refuses to run as root, so it runs as uid 65534 in a user
# namespace of its own that maps that uid onto the caller's: the commands its
# bindings run then act as the caller (the program's single-instance socket
# and the session bus accept them). Without user namespaces it runs as the
# real uid 65534 (setpriv), whose commands cannot reach the caller's sockets.
#
# TESMIRA_WAYLAND_START_LIMIT (seconds, default 30) bounds each wait.
# Needs (Debian): kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde sway
# dbus dbus-x11 util-linux (scripts/deps.sh wayland).
set -euo pipefail

usage() {
  echo "usage: wayland-session.sh kwin|sway start|stop DIR [FAKE_KEY]" >&2
  exit 2
}
[[ $# -ge 3 ]] || usage
desktop=$1
action=$2
dir=$3
fake_key=${4:-${TESMIRA_FAKE_KEY:-}}
[[ $desktop == kwin || $desktop == sway ]] || usage
[[ $action == start || $action == stop ]] || usage
name="wayland-session $desktop"
limit=${TESMIRA_WAYLAND_START_LIMIT:-30}

# The start time (in clock ticks since boot) of a process: recorded with its
# id, so that stop never signals a process that merely got the same id later.
started_at() {
  local stat fields
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  # Field 22 of the line; the first two (id and name) are gone.
  read -r -a fields <<< "${stat##*) }"
  echo "${fields[19]}"
}

# The children of every process, read once (bash builtins only: a fork per
# process would make stop take seconds).
declare -A children=()
load_children() {
  local pid stat ppid
  children=()
  for pid in /proc/[0-9]*; do
    read -r stat 2> /dev/null < "$pid/stat" || continue
    read -r _ ppid _ <<< "${stat##*) }"
    children[$ppid]+=" ${pid#/proc/}"
  done
}

# Every descendant of a process, children before their parent.
descendants() {
  local child
  for child in ${children[$1]:-}; do
    descendants "$child"
    echo "$child"
  done
}

# Whether a process still runs. One that has ended stays a zombie until
# its parent, here whatever reaps orphans, collects it.
running() {
  local stat fields
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  read -r -a fields <<< "${stat##*) }"
  [[ ${fields[0]} != Z ]]
}

# A polite signal, three seconds, then KILL.
end_process() {
  local pid=$1
  kill "$pid" 2> /dev/null || return 0
  for _ in $(seq 30); do
    running "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
}

# The services this session's bus started (xdg-document-portal, the
# permission store, ...): the bus detaches them, but hands each its own
# address, unique by its guid, as DBUS_STARTER_ADDRESS.
activated_services() {
  local address pid
  address=$(head -n1 "$dir/bus.address" 2> /dev/null) || return 0
  [[ -n $address ]] || return 0
  grep -lsxzF "DBUS_STARTER_ADDRESS=$address" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/.*||'
  return 0
}

stop_session() {
  [[ -f $dir/pids ]] || return 0
  local lines pid since what i child program stat parent family
  mapfile -t lines < "$dir/pids"
  load_children
  local -A activated=()
  for pid in $(activated_services); do
    activated[$pid]=1
  done
  for pid in "${!activated[@]}"; do
    # Its children inherit the address; they go with it.
    read -r stat 2> /dev/null < "/proc/$pid/stat" || continue
    read -r _ parent _ <<< "${stat##*) }"
    [[ -z ${activated[$parent]:-} ]] || continue
    program=$(tr "\\0" "\\n" 2> /dev/null < "/proc/$pid/cmdline" | head -n1) || true
    lines+=("$pid $(started_at "$pid") ${program##*/} (started by the bus)")
  done
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    read -r pid since what <<< "${lines[i]}"
    [[ $(started_at "$pid" || true) == "$since" ]] || continue
    # The process first, then what it started and left behind: fusermount3
    # under the document portal ignores signals, but ends with it.
    family=$(descendants "$pid")
    end_process "$pid"
    for child in $family; do
      end_process "$child"
    done
    echo "$name: stopped $what ($pid)"
  done
  # One a service could still activate while the bus lived.
  for pid in $(activated_services); do
    end_process "$pid"
    echo "$name: stopped a late service of the bus ($pid)"
  done
  # The document portal's FUSE mount, if its owner could not take it down.
  if grep -qs " $dir/run/doc " /proc/mounts; then
    fusermount3 -u -z "$dir/run/doc" 2> /dev/null || umount -l "$dir/run/doc" 2> /dev/null || true
  fi
  rm -f "$dir/pids"
}

if [[ $action == stop ]]; then
  [[ -d $dir ]] || exit 0
  dir=$(cd "$dir" && pwd)
  stop_session
  exit 0
fi

# --- start ----------------------------------------------------------------------------

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [[ -f $dir/pids ]]; then
  echo "$name: $dir already holds a session; stop it first" >&2
  exit 1
fi
# A session that does not come up leaves nothing running.
on_exit() {
  local rc=$?
  [[ $rc -eq 0 ]] || stop_session > /dev/null
  exit "$rc"
}
trap on_exit EXIT

run=$dir/run
rm -rf "$run"
mkdir -p "$run" "$dir/home" "$dir/config" "$dir/data/applications" "$dir/cache" "$dir/state"
chmod 700 "$run"
: > "$dir/pids"

record() { echo "$1 $(started_at "$1") $2" >> "$dir/pids"; }

# Waits until the command succeeds, at most the limit; fails at once when the
# process that should answer is gone.
wait_for() {
  local pid=$1 what=$2 log=$3
  shift 3
  local end=$((SECONDS + limit))
  until "$@" 2> /dev/null; do
    if ! running "$pid" || [[ $SECONDS -ge $end ]]; then
      if running "$pid"; then
        echo "$name: no $what within $limit s; the end of $log:" >&2
      else
        echo "$name: $what: the process ended; the end of $log:" >&2
      fi
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
}

has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# A clean environment for the session: nothing of the caller's display.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK I3SOCK SESSION_MANAGER
export XDG_RUNTIME_DIR=$run HOME=$dir/home XDG_SESSION_TYPE=wayland
export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache
export XDG_STATE_HOME=$dir/state

# The session bus, on a socket in the runtime folder (only the caller can
# enter it). sway's commands run in its user namespace, where the uid they
# claim (65534) is not the one the socket sees (the caller's): the bus lets
# them in anonymously.
cat > "$dir/bus.conf" << EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
$([[ $desktop == sway ]] && printf '  <auth>ANONYMOUS</auth>\n  <allow_anonymous/>')
</busconfig>
EOF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --address="unix:path=$run/bus" \
  --print-address=3 3> "$dir/bus.address" < /dev/null > "$dir/bus.log" 2>&1 &
record $! dbus-daemon
bus_pid=$!
wait_for "$bus_pid" "session bus" "$dir/bus.log" test -s "$dir/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus.address")
export DBUS_SESSION_BUS_ADDRESS

t0=$(date +%s%N)
elapsed() { printf '%d.%d' $((($(date +%s%N) - t0) / 1000000000)) $((($(date +%s%N) - t0) / 100000000 % 10)); }

if [[ $desktop == kwin ]]; then
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  # /usr/bin/kwin_wayland carries the file capability cap_sys_resource, and
  # where the bounding set lacks it exec fails ("Operation not permitted"):
  # a plain copy has none.
  mkdir -p "$dir/bin"
  cp /usr/bin/kwin_wayland "$dir/bin/kwin_wayland"
  if [[ -n $fake_key ]]; then
    fake_key=$(realpath -m "$fake_key")
    [[ -x $fake_key ]] || echo "$name: warning: the key injector $fake_key is not there (yet)" >&2
    cat > "$dir/data/applications/tesmira-kwin-fake-key.desktop" << EOF
[Desktop Entry]
Type=Application
Name=Tesmira test key injector
Exec=$fake_key
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
  fi
  display=wayland-0
  QT_QPA_PLATFORM='' "$dir/bin/kwin_wayland" --virtual --no-lockscreen --socket "$display" \
    --width 1024 --height 768 < /dev/null > "$dir/kwin.log" 2>&1 &
  record $! kwin_wayland
  kwin_pid=$!
  wait_for "$kwin_pid" "Wayland socket" "$dir/kwin.log" test -S "$run/$display"
  wait_for "$kwin_pid" "org.kde.kglobalaccel" "$dir/kwin.log" has_owner org.kde.kglobalaccel
  compositor_ready=$(elapsed)
  export WAYLAND_DISPLAY=$display QT_QPA_PLATFORM=wayland

  # The portal's KDE backend first: the frontend looks its backends up when
  # it starts. Each is waited for by name, so that no call activates a
  # second copy through the bus.
  portal_kde=(/usr/lib/*/libexec/xdg-desktop-portal-kde)
  "${portal_kde[0]}" < /dev/null > "$dir/portal-kde.log" 2>&1 &
  record $! xdg-desktop-portal-kde
  wait_for $! "portal backend" "$dir/portal-kde.log" \
    has_owner org.freedesktop.impl.portal.desktop.kde
  /usr/libexec/xdg-desktop-portal < /dev/null > "$dir/portal.log" 2>&1 &
  record $! xdg-desktop-portal
  portal_pid=$!
  wait_for "$portal_pid" "portal" "$dir/portal.log" has_owner org.freedesktop.portal.Desktop
  wait_for "$portal_pid" "GlobalShortcuts portal" "$dir/portal.log" \
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.portal.GlobalShortcuts string:version > /dev/null
  extra=""
else
  export XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland
  export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
  export WLR_HEADLESS_OUTPUTS=1
  : > "$dir/bindings.conf"
  # No swaynag: a test's wrong line must not start a program of its own.
  cat > "$dir/sway.conf" << EOF
xwayland disable
swaynag_command -
output HEADLESS-1 resolution 1024x768
include $dir/bindings.conf
EOF
  if unshare --user --map-user=65534 --map-group=65534 true 2> /dev/null; then
    as_nobody=(unshare --user --map-user=65534 --map-group=65534)
  else
    # sway's files must be its own; its commands then run as uid 65534 too.
    chown -R 65534:65534 "$run" "$dir/home"
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$dir/sway.conf" -a -w "$run"; then
      echo "$name: uid 65534 cannot reach $dir; give it a folder others may enter" >&2
      exit 1
    fi
  fi
  "${as_nobody[@]}" sway -c "$dir/sway.conf" < /dev/null > "$dir/sway.log" 2>&1 &
  record $! sway
  sway_pid=$!
  # sway names its socket by its uid and process id.
  has_sway_socket() { compgen -G "$run/sway-ipc.*.$sway_pid.sock" > /dev/null; }
  wait_for "$sway_pid" "sway IPC socket" "$dir/sway.log" has_sway_socket
  SWAYSOCK=$(compgen -G "$run/sway-ipc.*.$sway_pid.sock" | head -n1)
  export SWAYSOCK
  has_output() { swaymsg -t get_outputs | grep -q '"active": true'; }
  wait_for "$sway_pid" "sway output" "$dir/sway.log" has_output
  display=""
  for socket in "$run"/wayland-[0-9]*; do
    [[ -S $socket ]] && display=${socket##*/}
  done
  [[ -n $display ]] || { echo "$name: sway made no Wayland socket" >&2; exit 1; }
  export WAYLAND_DISPLAY=$display
  compositor_ready=$(elapsed)
  extra=$(printf 'export SWAYSOCK=%q\n' "$SWAYSOCK")
fi

{
  echo "# The $desktop session of $dir: source this file."
  for var in XDG_RUNTIME_DIR WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP \
             XDG_SESSION_TYPE QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
             XDG_STATE_HOME; do
    printf 'export %s=%q\n' "$var" "${!var}"
  done
  printf 'export TESMIRA_WAYLAND_DESKTOP=%q TESMIRA_WAYLAND_SESSION=%q\n' "$desktop" "$dir"
  [[ -z $fake_key ]] || printf 'export TESMIRA_FAKE_KEY=%q\n' "$fake_key"
  [[ -z $extra ]] || echo "$extra"
  echo "unset DISPLAY WAYLAND_SOCKET"
} > "$dir/env"

if [[ $desktop == kwin ]]; then
  echo "$name: ready on $WAYLAND_DISPLAY (compositor after $compositor_ready s, portal after $(elapsed) s); . $dir/env"
else
  echo "$name: ready on $WAYLAND_DISPLAY (compositor after $compositor_ready s); . $dir/env"
fi
