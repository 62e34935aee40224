#!/usr/bin/env bash
# Builds the portable release bundle dist/tesmira-1.03.zip:
#
#   tesmira-1.03/x64/tesmira.exe    the program for 64-bit Windows (MinGW x86_64)
#   tesmira-1.03/x86/tesmira.exe    the program for 32-bit Windows (MinGW i686)
#   tesmira-1.03/tesmira-cli.exe    the command-line tool (x86_64)
#   tesmira-1.03/guide-ru.txt       the user guide in Russian (docs/guide-ru.txt,
#                                   UTF-8 with a byte-order mark and CR LF, so
#                                   every Notepad shows it right)
#
# Both programs are called tesmira.exe so that the settings file beside each is
# tesmira.ini, whichever the user picks. Everything is built here from the
# tree with Debian's MinGW-w64 compilers (Release, warnings as errors) in
# build-release-x64/ and build-release-x86/; nothing is downloaded.
#
#   scripts/release.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^#define TESMIRA_VERSION_STRING "\(.*\)".*/\1/p' "$root/base/version.h")
name=tesmira-$version
dist=$root/dist

for tool in cmake zip x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || {
    echo "release: $tool is missing (Debian: cmake zip g++-mingw-w64-x86-64-posix" \
      "g++-mingw-w64-i686-posix)" >&2
    exit 1
  }
done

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
build "$root/build-release-x86" mingw-i686.cmake tesmira

stage=$dist/stage/$name
rm -rf "$dist/stage" "$dist/$name.zip"
mkdir -p "$stage/x64" "$stage/x86"
cp "$root/build-release-x64/app/win/tesmira.exe" "$stage/x64/tesmira.exe"
cp "$root/build-release-x86/app/win/tesmira.exe" "$stage/x86/tesmira.exe"
cp "$root/build-release-x64/app/cli/tesmira-cli.exe" "$stage/tesmira-cli.exe"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$root/docs/guide-ru.txt"; } >"$stage/guide-ru.txt"

# Fixed dates and no extra attributes: the same tree gives the same archive.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
find "$stage" -exec touch -d "@$stamp" {} +
(cd "$dist/stage" && find "$name" -type f | LC_ALL=C sort | zip -X -q -9 "$dist/$name.zip" -@)
rm -rf "$dist/stage"
echo "release: $dist/$name.zip"
unzip -l "$dist/$name.zip"
