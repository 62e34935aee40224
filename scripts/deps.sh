#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
#   scripts/deps.sh [native] [linux] [qt5] [windows] [fuzz] [bench] [packages] [wayland] [desktops]
#   (no argument: all)
# Runs apt-get as root (through sudo when not root).
set -euo pipefail

native=(cmake make g++ pkg-config googletest libgtest-dev)
# The Linux desktop program (Qt 6), its X11 hot keys, and the tools its tests drive.
linux=(qt6-base-dev libx11-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libxcb-xtest0-dev libxcb-res0-dev
       libxkbcommon-x11-dev
       desktop-file-utils libglib2.0-bin dpkg-dev xvfb xauth dbus dbus-x11 openbox trayer
       xdotool xclip xterm x11-xserver-utils x11-xkb-utils x11-utils time
       libxcb-xfixes0-dev at-spi2-core python3-pyatspi haskell-gtk-sni-tray-utils zenity
       libwayland-dev)
# Fly desktops ship Qt 5: the program builds with it too.
qt5=(qtbase5-dev)
windows=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
         wine wine64 xvfb x11-apps imagemagick hyperfine zip nsis osslsigncode openssl
         fonts-wine fonts-dejavu-core fonts-liberation)
fuzz=(clang-14 libclang-rt-14-dev llvm-14)
bench=(libbenchmark-dev libicu-dev valgrind hyperfine)
# The Linux packages: CPack's .deb (dpkg-shlibdeps, file) and .rpm (rpmbuild), and their checks.
packages=(dpkg-dev file rpm lintian)
# Headless Wayland sessions for the tests (scripts/lib/wayland-session.sh): KWin with its portals,
# sway, the clipboard and typing tools, and the KWin key injector's build (wayland-scanner).
wayland=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde wl-clipboard wtype sway
         qt6-wayland dbus dbus-x11 wayland-utils plasma-wayland-protocols libwayland-dev
         pkg-config util-linux)
# The desktops people use, for scripts/run-desktops-e2e.sh: each one's window manager and panel
# (GNOME's shell, which also runs headless on Wayland, with the daemon that runs custom
# shortcuts, and Python's D-Bus and GTK bindings that press keys through mutter's remote
# desktop and copy and read its clipboard; KWin on X11 with Plasma's shell; Xfce's; MATE's).
# Installed without the packages they only recommend, which would pull in whole desktops.
desktops=(mutter gnome-shell gnome-settings-daemon gsettings-desktop-schemas kwin-x11
          plasma-workspace xfwm4 xfce4-panel marco mate-panel mate-settings-daemon-common
          dconf-gsettings-backend python3-dbus python3-gi gir1.2-gtk-3.0)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(native linux qt5 windows fuzz bench packages wayland desktops)

wanted=()
lean=()  # installed without recommends
for g in "${groups[@]}"; do
  case "$g" in
    native) wanted+=("${native[@]}") ;;
    linux) wanted+=("${linux[@]}") ;;
    qt5) wanted+=("${qt5[@]}") ;;
    windows) wanted+=("${windows[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    packages) wanted+=("${packages[@]}") ;;
    wayland) wanted+=("${wayland[@]}") ;;
    desktops) lean+=("${desktops[@]}") ;;
    *) echo "deps.sh: unknown group '$g' (native, linux, qt5, windows, fuzz, bench, packages, wayland, desktops)" >&2; exit 2 ;;
  esac
done

not_installed() {
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || echo "$p"
  done
}
mapfile -t missing < <(not_installed ${wanted[@]+"${wanted[@]}"})
mapfile -t missing_lean < <(not_installed ${lean[@]+"${lean[@]}"})
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing_lean[*]} (without recommends)"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing_lean[@]}" >/dev/null
fi
