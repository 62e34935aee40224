#!/usr/bin/env bash
# Makes the Linux packages from a configured native build (the Qt program
# and tesmira-cli) and copies them to DIST_DIR:
#
#   tesmira_1.03_amd64.deb       for Debian, Astra Linux and the like
#   tesmira-1.03-1.x86_64.rpm    for RPM-based systems
#
# Both come from the same CMake install rules through CPack: the programs
# (stripped), the menu entry, the icons, the manual pages tesmira(1) and
# tesmira-cli(1), the copyright and the change log. CPack's own folders go to
# BUILD_DIR/linux-packages. scripts/check-linux-packages.sh checks the result.
#
#   scripts/package-linux.sh BUILD_DIR DIST_DIR
#   scripts/package-linux.sh build/native dist
#
# Needs (Debian): cmake dpkg-dev file rpm (scripts/deps.sh packages).
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: package-linux.sh BUILD_DIR DIST_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
dist=$(cd "$2" && pwd)
say() { printf 'package-linux: %s\n' "$*"; }

missing=()
for tool in cmake cpack dpkg-shlibdeps file rpmbuild gzip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "package-linux: missing ${missing[*]} (scripts/deps.sh packages installs them)" >&2
  exit 1
fi
if [[ ! -f "$build/CPackConfig.cmake" ]]; then
  echo "package-linux: $build has no CPackConfig.cmake: configure a native build with Qt" \
    "first (cmake -S . -B $1)" >&2
  exit 1
fi

say "building $build"
cmake --build "$build" -j2

out=$build/linux-packages
say "cpack -G DEB and -G RPM into $out"
rm -f "$out"/tesmira*.deb "$out"/tesmira*.rpm
for generator in DEB RPM; do
  if ! cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$out" \
      >"$out.$generator.log" 2>&1; then
    cat "$out.$generator.log" >&2
    echo "package-linux: cpack -G $generator failed (log: $out.$generator.log)" >&2
    exit 1
  fi
done

shopt -s nullglob
debs=("$out"/tesmira_*.deb)
rpms=("$out"/tesmira-*.rpm)
if [[ ${#debs[@]} -ne 1 || ${#rpms[@]} -ne 1 ]]; then
  echo "package-linux: expected one .deb and one .rpm in $out, found:" \
    "${debs[*]:-no .deb} ${rpms[*]:-no .rpm}" >&2
  exit 1
fi
rm -f "$dist"/tesmira_*.deb "$dist"/tesmira-*.rpm
cp "${debs[0]}" "${rpms[0]}" "$dist/"
say "$dist/$(basename "${debs[0]}")"
say "$dist/$(basename "${rpms[0]}")"
