#!/usr/bin/env bash
# Builds the release into dist/:
#
#   tesmira-1.03.zip             the portable bundle:
#     tesmira-1.03/x64/tesmira.exe    the program for 64-bit Windows (MinGW x86_64)
#     tesmira-1.03/x86/tesmira.exe    the program for 32-bit Windows (MinGW i686)
#     tesmira-1.03/tesmira-cli.exe    the command-line tool (x86_64)
#     tesmira-1.03/guide-ru.txt       the user guide in Russian (docs/guide-ru.txt,
#                                     UTF-8 with a byte-order mark and CR LF, so
#                                     every Notepad shows it right)
#     tesmira-1.03/LICENSE.txt        the MIT licence (LICENSE, with CR LF)
#   tesmira-1.03-setup.exe       the setup (packaging/win/setup.nsi): one 32-bit
#                                setup that installs the x86_64 or the i686
#                                programs, as Windows is
#   tesmira_1.03_<arch>.deb      the Linux program and tesmira-cli, for Debian,
#   tesmira-1.03-1.<arch>.rpm    Astra Linux, ALT Linux, RED OS and the like
#
# Both Windows programs are called tesmira.exe so that the settings file beside
# each is tesmira.ini, whichever the user picks. Everything is built here from
# the tree with Debian's compilers (Release, warnings as errors) in
# build-release-x64/, build-release-x86/ and build-release-linux/; nothing is
# downloaded.
#
# Signing: with TESMIRA_SIGN_CERT and TESMIRA_SIGN_KEY (see
# scripts/lib/sign-file.sh) the Windows programs, the setup and its
# uninstaller are signed; without them the release is unsigned and says so.
#
#   scripts/release.sh [--no-linux]
#
# TESMIRA_TEST_SETUP=FILE also builds the setup as a 64-bit program into FILE,
# for a machine that cannot run 32-bit code (the tests under Wine here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^#define TESMIRA_VERSION_STRING "\(.*\)".*/\1/p' "$root/base/version.h")
name=tesmira-$version
dist=$root/dist
linux=1
[[ "${1:-}" == --no-linux ]] && linux=0

for tool in cmake zip makensis x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || {
    echo "release: $tool is missing (Debian: cmake zip nsis g++-mingw-w64-x86-64-posix" \
      "g++-mingw-w64-i686-posix; scripts/deps.sh installs them)" >&2
    exit 1
  }
done
sign=0
if [[ -n "${TESMIRA_SIGN_CERT:-}" || -n "${TESMIRA_SIGN_KEY:-}" ]]; then
  [[ -f "${TESMIRA_SIGN_CERT:-}" && -f "${TESMIRA_SIGN_KEY:-}" ]] || {
    echo "release: TESMIRA_SIGN_CERT and TESMIRA_SIGN_KEY must both name files" >&2
    exit 1
  }
  command -v osslsigncode >/dev/null || {
    echo "release: osslsigncode is missing (Debian: osslsigncode)" >&2
    exit 1
  }
  sign=1
fi

build() {  # build() FOLDER TOOLCHAIN TARGET...
  local dir=$1 toolchain=$2
  shift 2
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTESMIRA_WERROR=ON \
      -DTESMIRA_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain" >/dev/null
  fi
  cmake --build "$dir" -j2 --target "$@"
}
build "$root/build-release-x64" mingw-x86_64.cmake tesmira tesmira-cli
build "$root/build-release-x86" mingw-i686.cmake tesmira tesmira-cli

stage=$dist/stage
rm -rf "$stage" "$dist/$name.zip" "$dist/$name-setup.exe"
mkdir -p "$stage/x64" "$stage/x86"
cp "$root/build-release-x64/app/win/tesmira.exe" "$stage/x64/tesmira.exe"
cp "$root/build-release-x86/app/win/tesmira.exe" "$stage/x86/tesmira.exe"
cp "$root/build-release-x64/app/cli/tesmira-cli.exe" "$stage/x64/tesmira-cli.exe"
cp "$root/build-release-x86/app/cli/tesmira-cli.exe" "$stage/x86/tesmira-cli.exe"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$root/docs/guide-ru.txt"; } >"$stage/guide-ru.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
if [[ $sign == 1 ]]; then
  for exe in "$stage"/x64/*.exe "$stage"/x86/*.exe; do
    "$root/scripts/lib/sign-file.sh" "$exe"
  done
fi

# Fixed dates and no extra attributes: the same tree gives the same archive.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
zipped=$stage/zip/$name
mkdir -p "$zipped/x64" "$zipped/x86"
cp "$stage/x64/tesmira.exe" "$zipped/x64/"
cp "$stage/x86/tesmira.exe" "$zipped/x86/"
cp "$stage/x64/tesmira-cli.exe" "$stage/guide-ru.txt" "$stage/LICENSE.txt" "$zipped/"
find "$zipped" -exec touch -d "@$stamp" {} +
(cd "$stage/zip" && find "$name" -type f | LC_ALL=C sort | zip -X -q -9 "$dist/$name.zip" -@)
echo "release: $dist/$name.zip"
unzip -l "$dist/$name.zip"

setup() {  # setup() OUTFILE [TARGET]
  local defines=(-DVERSION="$version" -DOUTFILE="$1"
    -DEXE64="$stage/x64/tesmira.exe" -DEXE86="$stage/x86/tesmira.exe"
    -DCLI64="$stage/x64/tesmira-cli.exe" -DCLI86="$stage/x86/tesmira-cli.exe"
    -DGUIDE="$stage/guide-ru.txt" -DLICENSE="$stage/LICENSE.txt" -DICON="$root/build-release-x64/app/win/tesmira.ico")
  [[ -n "${2:-}" ]] && defines+=(-DTARGET="$2")
  [[ $sign == 1 ]] && defines+=(-DSIGN="$root/scripts/lib/sign-file.sh")
  # -V1: errors only (LogicLib leaves warnings about labels it did not use).
  makensis -V1 "${defines[@]}" "$root/packaging/win/setup.nsi"
}
setup "$dist/$name-setup.exe"
echo "release: $dist/$name-setup.exe"
if [[ -n "${TESMIRA_TEST_SETUP:-}" ]]; then
  setup "$TESMIRA_TEST_SETUP" amd64-unicode
  echo "release: $TESMIRA_TEST_SETUP (64-bit, for the tests)"
fi
rm -rf "$stage"

if [[ $linux == 1 ]]; then
  linux_build=$root/build-release-linux
  if [[ ! -f "$linux_build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DTESMIRA_WERROR=ON \
      -DTESMIRA_TESTS=OFF >/dev/null
  fi
  cmake --build "$linux_build" -j2 --target tesmira tesmira-cli
  "$root/scripts/package-linux.sh" "$linux_build" "$dist"
fi

if [[ $sign == 1 ]]; then
  echo "release: signed with $TESMIRA_SIGN_CERT"
else
  echo "release: not signed (set TESMIRA_SIGN_CERT and TESMIRA_SIGN_KEY to sign)"
fi
ls -l "$dist"
