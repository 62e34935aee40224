# shellcheck shell=bash disable=SC2154
# (session_name and session_dir come from scripts/lib/session.sh.)
# An X server of the session's own, and when asked a window manager (openbox)
# on it. Sourced after session.sh:
#
#   session_begin NAME DIR
#   session_folders x11
#   x_session_xvfb 1280x800x24 || exit 1   # exports DISPLAY
#   x_session_wm || exit 1                 # returns once openbox manages the screen
#
# The server takes a display number no other server holds (-displayfd), and
# -noreset keeps it, with its keymap, when its last client leaves. Needs
# Xvfb; openbox and xprop for x_session_wm.

# x_session_xvfb [SCREEN [Xvfb options...]]
x_session_xvfb() {
  local screen=${1:-1280x800x24} pid
  shift || true
  rm -f "$session_dir/display"
  # The server writes the display number it took to fd 3 once it accepts
  # connections.
  Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp "$@" \
    3> "$session_dir/display" < /dev/null > "$session_dir/xvfb.log" 2>&1 &
  pid=$!
  session_adopt "$pid" Xvfb
  for _ in $(seq 100); do
    [[ -s $session_dir/display ]] && break
    session_running "$pid" || break
    sleep 0.1
  done
  if [[ ! -s $session_dir/display ]]; then
    cat "$session_dir/xvfb.log" >&2
    echo "$session_name: Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$session_dir/display")
  export DISPLAY
}

# Whether a window manager manages the screen.
x_session_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; }

x_session_wm() {
  session_start openbox 100 x_session_wm_ready openbox --sm-disable
}
