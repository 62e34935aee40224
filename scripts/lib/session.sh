# shellcheck shell=bash
# A private session of processes for the tests, the benchmarks and the
# scripts, kept in one folder: its logs, its runtime, configuration, data and
# cache folders, and the record of what it started. Every session of the
# project is built on this: an X server (scripts/lib/x-session.sh), a Wine
# session (wine-session.sh), a Wayland compositor (wayland-session.sh) and a
# desktop (desktop-session.sh); scripts/session.sh is its command form.
#
#   source "$root/scripts/lib/session.sh"
#   session_begin NAME DIR      # NAME starts the messages; DIR holds it all
#   trap session_end EXIT       # or session_end in the script's own cleanup
#   session_folders x11         # private XDG folders, XDG_SESSION_TYPE=x11
#   session_bus || exit 1       # exports DBUS_SESSION_BUS_ADDRESS
#   session_start NAME TENTHS READY command...   # a process, waited for
#   prog & session_adopt $! prog                  # a process started by hand
#   session_on_end command...   # run first when the session ends
#   session_write_env           # DIR/env: what a later shell sources
#
# Each start is written to DIR/pids (process id, start time, name), so that
# the session can be ended from another process too (scripts/session.sh stop
# DIR). session_end ends what the record names, last started first, each
# with what it started, then the services the session's buses started for
# it; a process whose id was since taken by another is left alone. A polite
# signal first, then KILL after three seconds.

session_name=session
session_dir=
# The process the last session_start started, for its READY command.
# shellcheck disable=SC2034
session_started_pid=0

session_begin() {
  session_name=$1
  mkdir -p "$2"
  session_dir=$(cd "$2" && pwd)
}

# The start time (in clock ticks since boot) of a process: kept with its id,
# so that the end never signals a process that merely got the same id later.
session_started_at() {
  local stat fields
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  # Field 22 of the line; the first two (id and name) are gone.
  read -r -a fields <<< "${stat##*) }"
  echo "${fields[19]}"
}

# Whether a process still runs. One that has ended stays a zombie until
# its parent collects it.
session_running() {
  local stat fields
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  read -r -a fields <<< "${stat##*) }"
  [[ ${fields[0]} != Z ]]
}

# Ends with the session.
session_adopt() {
  echo "$1 $(session_started_at "$1" || echo 0) ${2:-process}" >> "$session_dir/pids"
}

# A command the end runs first, before it ends any process: a server's own
# way to stop with its clients (wineserver -k).
session_on_end() {
  printf '%q ' "$@" >> "$session_dir/on-end"
  echo >> "$session_dir/on-end"
}

# Waits (bounded, tenths of a second) until the command succeeds.
session_wait() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" 2> /dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Starts a command in the background, its output in DIR/NAME.log, and waits
# at most TENTHS tenths of a second until READY (a command) succeeds. Fails
# with the log's end when it does not, or at once when the process ended.
#   session_start NAME TENTHS READY command...
session_start() {
  local name=$1 tenths=$2 ready=$3 pid
  shift 3
  "$@" < /dev/null > "$session_dir/$name.log" 2>&1 &
  pid=$!
  session_adopt "$pid" "$name"
  # shellcheck disable=SC2034
  session_started_pid=$pid
  for _ in $(seq "$tenths"); do
    "$ready" 2> /dev/null && return 0
    if ! session_running "$pid"; then
      echo "$session_name: $name ended before it was ready; the end of its log:" >&2
      tail -n 20 "$session_dir/$name.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$session_name: $name was not ready within $((tenths / 10)) s; the end of its log:" >&2
  tail -n 20 "$session_dir/$name.log" >&2
  return 1
}

# A runtime folder only the user may enter, DIR/run.
session_runtime_dir() {
  mkdir -p "$session_dir/run"
  chmod 700 "$session_dir/run"
  export XDG_RUNTIME_DIR=$session_dir/run
}

# The session's own folders, and nothing of the caller's desktop: a runtime
# folder only the user may enter (DIR/run), configuration, data, cache and
# state folders, and with `home` a home folder too. TYPE is x11 or wayland.
session_folders() {
  local type=$1 home=${2:-}
  session_runtime_dir
  mkdir -p "$session_dir/config" "$session_dir/data" "$session_dir/cache" "$session_dir/state"
  export XDG_CONFIG_HOME=$session_dir/config
  export XDG_DATA_HOME=$session_dir/data XDG_CACHE_HOME=$session_dir/cache
  export XDG_STATE_HOME=$session_dir/state XDG_SESSION_TYPE=$type LANG=C.UTF-8
  if [[ $home == home ]]; then
    mkdir -p "$session_dir/home"
    export HOME=$session_dir/home
  fi
  unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK I3SOCK SESSION_MANAGER \
    DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN DBUS_SESSION_BUS_ADDRESS
}

# A session bus (or, as NAME, another bus such as a stand-in for the system
# bus), with an optional configuration file, on a socket in the runtime
# folder, which only the user may enter (an abstract socket, where the path
# would be too long). The address is in DIR/NAME.address; the session bus's
# is exported.
#   session_bus [NAME [CONFIG]]
session_bus() {
  local name=${1:-bus} config=${2:-} address socket=$session_dir/run/${1:-bus}
  local args=(--session)
  [[ -z $config ]] || args=(--config-file="$config")
  if [[ ${#socket} -lt 100 ]]; then
    mkdir -p "$session_dir/run"
    chmod 700 "$session_dir/run"
    rm -f "$socket"
    args+=(--address="unix:path=$socket")
  fi
  rm -f "$session_dir/$name.address"
  dbus-daemon "${args[@]}" --nofork --nopidfile --print-address=3 \
    3> "$session_dir/$name.address" < /dev/null > "$session_dir/$name.log" 2>&1 &
  session_adopt $! "$name"
  if ! session_wait 100 test -s "$session_dir/$name.address"; then
    echo "$session_name: the bus $name did not start" >&2
    return 1
  fi
  address=$(head -n1 "$session_dir/$name.address")
  if [[ $name == bus ]]; then
    export DBUS_SESSION_BUS_ADDRESS=$address
  fi
}

# Whether a name has an owner on the session bus.
session_has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2> /dev/null | grep -q 'boolean true'
}

# DIR/env: the session's environment, for a shell to source.
session_write_env() {
  local var
  {
    echo "# The session of $session_dir: source this file."
    for var in DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS \
               XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE QT_QPA_PLATFORM \
               GDK_BACKEND XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
               LANG "$@"; do
      [[ -n ${!var+set} ]] && printf 'export %s=%q\n' "$var" "${!var}"
    done
    [[ -n ${DISPLAY+set} ]] || echo "unset DISPLAY"
    [[ -n ${WAYLAND_DISPLAY+set} ]] || echo "unset WAYLAND_DISPLAY"
    echo "unset WAYLAND_SOCKET"
  } > "$session_dir/env"
}

# The children of every process, read once (bash builtins only: a fork per
# process would make the end take seconds).
declare -A session_children=()
session_load_children() {
  local pid stat ppid
  session_children=()
  for pid in /proc/[0-9]*; do
    read -r stat 2> /dev/null < "$pid/stat" || continue
    read -r _ ppid _ <<< "${stat##*) }"
    session_children[$ppid]+=" ${pid#/proc/}"
  done
}

# Every descendant of a process, children before their parent.
session_descendants() {
  local child
  for child in ${session_children[$1]:-}; do
    session_descendants "$child"
    echo "$child"
  done
}

session_end_process() {
  local pid=$1
  kill "$pid" 2> /dev/null || return 0
  for _ in $(seq 30); do
    session_running "$pid" || break
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
  # Collected here when it is this shell's child.
  wait "$pid" 2> /dev/null || true
}

# The services the session's buses started (portals, the permission store,
# a panel's plugins): the bus detaches them, but hands each its own address,
# unique by its guid, as DBUS_STARTER_ADDRESS.
session_bus_services() {
  local file address
  for file in "$session_dir"/*.address; do
    [[ -f $file ]] || continue
    address=$(head -n1 "$file")
    [[ -n $address ]] || continue
    grep -lsxzF "DBUS_STARTER_ADDRESS=$address" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/.*||'
  done
  return 0
}

session_end() {
  [[ -n $session_dir && -f $session_dir/pids ]] || return 0
  local lines pid since i child stat parent family program command
  if [[ -f $session_dir/on-end ]]; then
    while IFS= read -r command; do
      eval "$command" > /dev/null 2>&1 || true
    done < "$session_dir/on-end"
    rm -f "$session_dir/on-end"
  fi
  mapfile -t lines < "$session_dir/pids"
  session_load_children
  local -A activated=()
  for pid in $(session_bus_services); do
    activated[$pid]=1
  done
  for pid in "${!activated[@]}"; do
    # Their children inherit the address; they go with them.
    read -r stat 2> /dev/null < "/proc/$pid/stat" || continue
    read -r _ parent _ <<< "${stat##*) }"
    [[ -z ${activated[$parent]:-} ]] || continue
    program=$(tr "\\0" "\\n" 2> /dev/null < "/proc/$pid/cmdline" | head -n1) || true
    lines+=("$pid $(session_started_at "$pid" || echo 0) ${program##*/}")
  done
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    read -r pid since _ <<< "${lines[i]}"
    [[ $(session_started_at "$pid" || true) == "$since" ]] || continue
    # The process first, then what it started and left behind (fusermount3
    # under the document portal ignores signals, but ends with it).
    family=$(session_descendants "$pid")
    session_end_process "$pid"
    for child in $family; do
      session_end_process "$child"
    done
  done
  # One a bus could still start while it lived.
  for pid in $(session_bus_services); do
    session_end_process "$pid"
  done
  # The document portal's FUSE mount, should its owner have left it.
  if grep -qs " $session_dir/run/doc " /proc/mounts; then
    fusermount3 -u -z "$session_dir/run/doc" 2> /dev/null ||
      umount -l "$session_dir/run/doc" 2> /dev/null || true
  fi
  rm -f "$session_dir/pids"
}
