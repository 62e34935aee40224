# shellcheck shell=bash disable=SC2154
# (session_name and session_dir come from scripts/lib/session.sh.)
# A headless Wayland compositor of the session's own, KWin or sway. Sourced
# after session.sh:
#
#   session_begin NAME DIR
#   session_folders wayland home
#   wayland_session_kwin [FAKE_KEY] || exit 1
#   wayland_session_sway || exit 1
#
# Each starts the session bus too, and returns once the compositor answers
# (KWin: also kglobalaccel, which KWin hosts, and the portal with its
# GlobalShortcuts interface; sway: its IPC and an output), or fails with a
# message and the log's end. Each exports WAYLAND_DISPLAY, QT_QPA_PLATFORM,
# XDG_CURRENT_DESKTOP and TESMIRA_WAYLAND_DESKTOP (kwin or sway).
#
# KWin offers its fake input only to the programs a .desktop file names, so
# wayland_session_kwin names the key injector FAKE_KEY in one under the
# session's XDG_DATA_HOME and exports TESMIRA_FAKE_KEY. XDG_CURRENT_DESKTOP=KDE
# makes the portal pick its KDE backend.
#
# sway reads DIR/sway.conf, which includes DIR/bindings.conf: the tests write
# their bindsym lines there and run `swaymsg reload` (SWAYSOCK is exported).
# sway refuses to run as root, so it runs as uid 65534 in a user namespace of
# its own that maps that uid onto the caller's: the commands its bindings run
# then act as the caller (the program's single-instance socket and the
# session bus accept them). Without user namespaces it runs as the real uid
# 65534 (setpriv), whose commands cannot reach the caller's sockets.
#
# TESMIRA_WAYLAND_START_LIMIT (seconds, default 30) bounds each wait.
# Needs (Debian): kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde sway
# dbus dbus-x11 util-linux (scripts/deps.sh wayland).

wayland_session_tenths() { echo $((${TESMIRA_WAYLAND_START_LIMIT:-30} * 10)); }

# KWin is ready once its socket is there and it hosts kglobalaccel.
wayland_session_kwin_ready() {
  [[ -S $XDG_RUNTIME_DIR/wayland-0 ]] && session_has_owner org.kde.kglobalaccel
}
wayland_session_backend_ready() { session_has_owner org.freedesktop.impl.portal.desktop.kde; }
wayland_session_portal_ready() {
  session_has_owner org.freedesktop.portal.Desktop &&
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
      /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.portal.GlobalShortcuts string:version > /dev/null
}
# sway is ready once it answers on its socket, named by its uid and process
# id, with an output.
wayland_session_sway_ready() {
  SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.$session_started_pid.sock" | head -n1)
  [[ -n $SWAYSOCK ]] && swaymsg -s "$SWAYSOCK" -t get_outputs | grep -q '"active": true'
}

wayland_session_kwin() {
  local fake_key=${1:-} tenths portal_kde
  tenths=$(wayland_session_tenths)
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  export TESMIRA_WAYLAND_DESKTOP=kwin
  session_bus || return 1
  # /usr/bin/kwin_wayland carries the file capability cap_sys_resource, and
  # where the bounding set lacks it exec fails ("Operation not permitted"):
  # a plain copy has none.
  mkdir -p "$session_dir/bin" "$XDG_DATA_HOME/applications"
  cp /usr/bin/kwin_wayland "$session_dir/bin/kwin_wayland"
  if [[ -n $fake_key ]]; then
    fake_key=$(realpath -m "$fake_key")
    [[ -x $fake_key ]] || echo "$session_name: warning: the key injector $fake_key is not there (yet)" >&2
    cat > "$XDG_DATA_HOME/applications/tesmira-kwin-fake-key.desktop" << DESKTOP
[Desktop Entry]
Type=Application
Name=Tesmira test key injector
Exec=$fake_key
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
DESKTOP
    export TESMIRA_FAKE_KEY=$fake_key
  fi
  QT_QPA_PLATFORM='' session_start kwin_wayland "$tenths" wayland_session_kwin_ready \
    "$session_dir/bin/kwin_wayland" --virtual --no-lockscreen --socket wayland-0 \
    --width 1024 --height 768 || return 1
  export WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland

  # The portal's KDE backend first: the frontend looks its backends up when
  # it starts. Each is waited for by name, so that no call activates a
  # second copy through the bus.
  portal_kde=(/usr/lib/*/libexec/xdg-desktop-portal-kde)
  session_start xdg-desktop-portal-kde "$tenths" wayland_session_backend_ready \
    "${portal_kde[0]}" || return 1
  session_start xdg-desktop-portal "$tenths" wayland_session_portal_ready \
    /usr/libexec/xdg-desktop-portal
}

wayland_session_sway() {
  local tenths as_nobody socket
  tenths=$(wayland_session_tenths)
  export XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland TESMIRA_WAYLAND_DESKTOP=sway
  export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
  export WLR_HEADLESS_OUTPUTS=1
  # sway's commands run in its user namespace, where the uid they claim
  # (65534) is not the one the bus's socket sees (the caller's): the bus lets
  # them in anonymously. Only the caller can enter the runtime folder.
  cat > "$session_dir/bus.conf" << CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <auth>ANONYMOUS</auth>
  <allow_anonymous/>
</busconfig>
CONF
  session_bus bus "$session_dir/bus.conf" || return 1
  : > "$session_dir/bindings.conf"
  # No swaynag: a test's wrong line must not start a program of its own.
  cat > "$session_dir/sway.conf" << CONF
xwayland disable
swaynag_command -
output HEADLESS-1 resolution 1024x768
include $session_dir/bindings.conf
CONF
  if unshare --user --map-user=65534 --map-group=65534 true 2> /dev/null; then
    as_nobody=(unshare --user --map-user=65534 --map-group=65534)
  else
    # sway's files must be its own; its commands then run as uid 65534 too.
    chown -R 65534:65534 "$XDG_RUNTIME_DIR" "$HOME"
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups \
      test -r "$session_dir/sway.conf" -a -w "$XDG_RUNTIME_DIR"; then
      echo "$session_name: uid 65534 cannot reach $session_dir; give it a folder others may enter" >&2
      return 1
    fi
  fi
  session_start sway "$tenths" wayland_session_sway_ready \
    "${as_nobody[@]}" sway -c "$session_dir/sway.conf" || return 1
  export SWAYSOCK
  WAYLAND_DISPLAY=
  for socket in "$XDG_RUNTIME_DIR"/wayland-[0-9]*; do
    [[ -S $socket ]] && WAYLAND_DISPLAY=${socket##*/}
  done
  [[ -n $WAYLAND_DISPLAY ]] || { echo "$session_name: sway made no Wayland socket" >&2; return 1; }
  export WAYLAND_DISPLAY
}
