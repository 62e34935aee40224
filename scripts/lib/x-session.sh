# shellcheck shell=bash
# A private X session for the scripts: an Xvfb on a display it picks itself,
# and when asked a session bus and a window manager (openbox) of its own.
# Everything started here, and whatever the script hands over with
# x_session_adopt, is ended by process id, last started first.
#
#   source "$root/scripts/lib/x-session.sh"
#   x_session_begin NAME DIR       # NAME starts the messages; DIR keeps the logs
#   trap x_session_end EXIT        # or x_session_end in the script's own cleanup
#   x_session_xvfb 1280x800x24 || exit 1   # exports DISPLAY
#   x_session_runtime_dir          # exports XDG_RUNTIME_DIR (DIR/run, mode 700)
#   x_session_bus || exit 1        # exports DBUS_SESSION_BUS_ADDRESS
#   x_session_wm || exit 1         # returns once openbox manages the screen
#   prog & x_session_adopt $!
#
# Each start waits at most ten seconds and fails with a message on standard
# error. Needs Xvfb; dbus-daemon for x_session_bus; openbox and xprop for
# x_session_wm.

x_session_name=x-session
x_session_dir=
x_session_pids=()

x_session_begin() {
  x_session_name=$1
  x_session_dir=$2
  mkdir -p "$x_session_dir"
}

# Ends with the session.
x_session_adopt() { x_session_pids+=("$@"); }

# Waits (bounded, tenths of a second) until the command succeeds.
x_session_wait() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

x_session_xvfb() {
  local screen=${1:-1280x800x24} pid
  # The server writes the display number it took to fd 3; -noreset keeps it
  # alive when its last client leaves.
  Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp \
    3> "$x_session_dir/display" > "$x_session_dir/xvfb.log" 2>&1 &
  pid=$!
  x_session_pids+=("$pid")
  for _ in $(seq 100); do
    [[ -s $x_session_dir/display ]] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  if [[ ! -s $x_session_dir/display ]]; then
    cat "$x_session_dir/xvfb.log" >&2
    echo "$x_session_name: Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$x_session_dir/display")
  export DISPLAY
}

x_session_runtime_dir() {
  mkdir -p "$x_session_dir/run"
  chmod 700 "$x_session_dir/run"
  export XDG_RUNTIME_DIR=$x_session_dir/run
}

x_session_bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3> "$x_session_dir/bus" 2> "$x_session_dir/bus.log" &
  x_session_pids+=($!)
  if ! x_session_wait 100 test -s "$x_session_dir/bus"; then
    echo "$x_session_name: no session bus" >&2
    return 1
  fi
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$x_session_dir/bus")
  export DBUS_SESSION_BUS_ADDRESS
}

x_session_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; }

x_session_wm() {
  openbox --sm-disable > "$x_session_dir/openbox.log" 2>&1 &
  x_session_pids+=($!)
  if ! x_session_wait 100 x_session_wm_ready; then
    echo "$x_session_name: openbox did not start" >&2
    return 1
  fi
}

# Ends everything of the session: a polite signal, three seconds, then KILL.
x_session_end() {
  local i pid
  for ((i = ${#x_session_pids[@]} - 1; i >= 0; i--)); do
    pid=${x_session_pids[i]}
    kill "$pid" 2> /dev/null || continue
    for _ in $(seq 30); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  x_session_pids=()
}
