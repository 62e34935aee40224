# shellcheck shell=bash disable=SC2154
# (session_name and session_dir come from scripts/lib/session.sh.)
# The desktops people use, on the session's own X server or headless on
# Wayland. Sourced after session.sh and x-session.sh:
#
#   session_begin NAME DIR
#   session_folders x11
#   x_session_xvfb 1280x800x24 && session_bus
#   desktop_session_wm gnome-x11|kde-x11|xfce|mate || exit 1
#   desktop_session_panel kde-x11|xfce|mate || exit 1   # its notification area
#
#   session_folders wayland home
#   desktop_session_gnome_wayland CONTROL || exit 1
#
# desktop_session_wm starts the desktop's window manager (GNOME: GNOME Shell
# in its X11 session, which has no notification area) and returns once it
# manages the screen; desktop_session_panel starts the desktop's panel and
# returns once its notification area has registered as a StatusNotifierItem
# host. Both export the desktop's XDG_CURRENT_DESKTOP and XDG_SESSION_DESKTOP.
#
# desktop_session_gnome_wayland: GNOME Shell 43 headless on Wayland
# (--virtual-monitor), gsd-media-keys running the custom shortcuts bound with
# gsettings, and a keyboard of mutter's remote desktop (CONTROL keyboard, the
# tests' tests/wayland/e2e/gnome_control.py), without which a headless seat
# gives no window the focus. It starts the session bus too and exports
# WAYLAND_DISPLAY, QT_QPA_PLATFORM and GDK_BACKEND.
#
# GNOME Shell asks logind for the session over the system bus, and stops
# where there is none: a bus of the session's own stands in, without logind.
# It starts in the overview, where no window has the focus: both GNOMEs are
# ready once they have left it.
# Needs (Debian): scripts/deps.sh linux desktops.

desktop_session_system_bus() {
  session_bus system-bus || return 1
  DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$session_dir/system-bus.address")
}

desktop_session_overview() {
  gdbus call --session -t 2 -d org.gnome.Shell -o /org/gnome/Shell \
    -m org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive "${@:2}" 2> /dev/null
}
desktop_session_overview_shown() { desktop_session_overview Get | grep -q true; }
desktop_session_overview_left() {
  desktop_session_overview Set '<false>' > /dev/null && desktop_session_overview Get | grep -q false
}

desktop_session_leave_overview() {
  if ! session_wait 300 desktop_session_overview_shown ||
    ! session_wait 100 desktop_session_overview_left; then
    echo "$session_name: GNOME Shell did not leave its overview; the end of its log:" >&2
    tail -n 15 "$session_dir/gnome-shell.log" >&2
    return 1
  fi
}

desktop_session_host_registered() {
  gdbus call --session -t 2 -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2> /dev/null | grep -q true
}

desktop_session_wm() {
  case $1 in
    gnome-x11)
      export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
      desktop_session_system_bus || return 1
      DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS session_start gnome-shell 200 \
        x_session_wm_ready gnome-shell --x11 --replace --sm-disable || return 1
      desktop_session_leave_overview
      ;;
    kde-x11)
      export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true
      session_start kwin_x11 200 x_session_wm_ready kwin_x11 --replace
      ;;
    xfce)
      export XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_DESKTOP=xfce
      session_start xfwm4 200 x_session_wm_ready xfwm4 --replace --compositor=off
      ;;
    mate)
      export XDG_CURRENT_DESKTOP=MATE XDG_SESSION_DESKTOP=mate
      session_start marco 200 x_session_wm_ready marco --replace --no-composite
      ;;
    *)
      echo "$session_name: no desktop $1" >&2
      return 1
      ;;
  esac
}

desktop_session_kded_watcher() {
  gdbus call --session -t 2 -d org.kde.kded5 -o /kded \
    -m org.kde.kded5.loadModule statusnotifierwatcher > /dev/null 2>&1
}

desktop_session_panel() {
  case $1 in
    kde-x11)
      # kded hosts the StatusNotifierItem watcher that Plasma's tray registers
      # with; outside a full session (ksmserver's start-up phases) it is
      # loaded by hand.
      session_start kded5 200 desktop_session_kded_watcher kded5 || return 1
      session_start plasmashell 300 desktop_session_host_registered plasmashell
      ;;
    xfce)
      session_start xfce4-panel 300 desktop_session_host_registered \
        xfce4-panel --disable-wm-check
      ;;
    mate) session_start mate-panel 300 desktop_session_host_registered mate-panel ;;
    *)
      echo "$session_name: $1 has no panel of its own here" >&2
      return 1
      ;;
  esac
}

desktop_session_keyboard_ready() { grep -q ready "$session_dir/keyboard.log"; }
desktop_session_media_keys_ready() { session_has_owner org.gnome.SettingsDaemon.MediaKeys; }

desktop_session_gnome_wayland() {
  local control=$1
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
  session_bus || return 1
  desktop_session_system_bus || return 1
  # Ready once it has shown its overview: left below.
  DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS session_start gnome-shell 300 \
    desktop_session_overview_shown \
    gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 || return 1
  desktop_session_leave_overview || return 1
  export WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland GDK_BACKEND=wayland
  [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] || {
    echo "$session_name: GNOME Shell made no $WAYLAND_DISPLAY" >&2
    return 1
  }
  session_start keyboard 100 desktop_session_keyboard_ready /usr/bin/python3 "$control" keyboard ||
    return 1
  DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS session_start gsd-media-keys 100 \
    desktop_session_media_keys_ready /usr/libexec/gsd-media-keys
}
