#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
#   scripts/deps.sh [native] [linux] [qt5] [windows] [fuzz] [bench] [packages] [wayland]
#   (no argument: all)
# Runs apt-get as root (through sudo when not root).
set -euo pipefail

native=(cmake make g++ pkg-config googletest libgtest-dev)
# The Linux desktop program (Qt 6), its X11 hot keys, and the tools its tests drive.
linux=(qt6-base-dev libx11-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libxcb-xtest0-dev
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
# Headless Wayland sessions for the tests (scripts/wayland-session.sh): KWin with its portals,
# sway, the clipboard and typing tools, and the KWin key injector's build (wayland-scanner).
wayland=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde wl-clipboard wtype sway
         qt6-wayland dbus dbus-x11 wayland-utils plasma-wayland-protocols libwayland-dev
         pkg-config util-linux)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(native linux qt5 windows fuzz bench packages wayland)

wanted=()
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
    *) echo "deps.sh: unknown group '$g' (native, linux, qt5, windows, fuzz, bench, packages, wayland)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "deps.sh: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
