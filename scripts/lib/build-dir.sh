# shellcheck shell=bash
# Each build folder belongs to one toolchain: a folder configured natively
# cannot build tesmira.exe, nor a MinGW one the Linux program. Sourced:
#
#   source "$root/scripts/lib/build-dir.sh"
#   build_dir_for NAME BUILD_DIR native || exit 2
#   build_dir_for NAME BUILD_DIR mingw-x86_64.cmake || exit 2
#
# Fails with a message when BUILD_DIR was configured for another toolchain;
# a folder not configured yet passes.
build_dir_for() {
  local name=$1 build=$2 want=$3 have
  [[ -f $build/CMakeCache.txt ]] || return 0
  have=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
  have=${have##*/}
  [[ -n $have ]] || have=native
  [[ $have == "$want" ]] && return 0
  echo "$name: $build is a $have build, not $want; give it a folder of its own" >&2
  return 1
}
