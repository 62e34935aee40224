#!/usr/bin/env bash
# Runs the tests labelled "wayland" once in a headless KWin session and once
# in a headless sway session (scripts/session.sh), each in a fresh
# temporary folder, with TESMIRA_WAYLAND_DESKTOP=kwin or sway. The second
# desktop runs even when the first fails; the exit status is non-zero when
# either did. Every session is stopped and its folder removed at the end.
#
#   scripts/run-wayland-e2e.sh BUILD_DIR [ctest flags...]
#   scripts/run-wayland-e2e.sh build/native -R wayland_e2e
#
# The build folder is configured if new and brought up to date first.
# TESMIRA_WAYLAND_DESKTOPS (default "kwin sway") picks the desktops;
# TESMIRA_WAYLAND_LIMIT (seconds, default 80) bounds each desktop's tests.
# The last line counts the tests of both: "N passed, M failed".
# Needs (Debian): scripts/deps.sh wayland.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: run-wayland-e2e.sh BUILD_DIR [ctest flags...]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
limit=${TESMIRA_WAYLAND_LIMIT:-80}
read -r -a desktops <<< "${TESMIRA_WAYLAND_DESKTOPS:-kwin sway}"

missing=()
for tool in kwin_wayland sway swaymsg dbus-daemon dbus-send wl-copy wl-paste wtype ctest; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
[[ -x /usr/libexec/xdg-desktop-portal ]] || missing+=(xdg-desktop-portal)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "run-wayland-e2e: missing ${missing[*]} (scripts/deps.sh wayland installs them)" >&2
  exit 2
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
source "$root/scripts/lib/build-dir.sh"
build_dir_for run-wayland-e2e "$build" native || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DTESMIRA_WERROR=ON > "$build/configure.log"
fi
cmake --build "$build" -j2 > "$build/run-wayland-e2e-build.log" 2>&1 ||
  { tail -n 30 "$build/run-wayland-e2e-build.log" >&2; exit 1; }
fake_key=$build/tests/wayland/tools/tesmira_kwin_fake_key
[[ -x $fake_key ]] || fake_key=""

# Others may enter the folder: without user namespaces sway runs as uid 65534.
work=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-wayland.XXXXXX")
chmod 755 "$work"
running=()
cleanup() {
  local desktop
  for desktop in "${running[@]}"; do
    "$root/scripts/session.sh" stop "$work/$desktop" > /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

passed=0
failed=0
status=0
for desktop in "${desktops[@]}"; do
  session=$work/$desktop
  if ! "$root/scripts/session.sh" start "$session" "$desktop" --fake-key "$fake_key"; then
    echo "run-wayland-e2e: $desktop: FAILED, the session did not start"
    failed=$((failed + 1))
    status=1
    continue
  fi
  running+=("$desktop")
  set +e
  (
    # shellcheck source=/dev/null
    source "$session/env"
    export TESMIRA_WAYLAND_DESKTOP=$desktop
    timeout -k 10 "$limit" ctest --test-dir "$build" -L wayland --no-tests=error \
      --output-on-failure "$@"
  ) 2>&1 | tee "$work/$desktop.log"
  rc=${PIPESTATUS[0]}
  set -e
  "$root/scripts/session.sh" stop "$session" > /dev/null
  running=()

  # ctest: "80% tests passed, 1 tests failed out of 5"
  counts=$(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' \
    "$work/$desktop.log" | tail -n 1)
  read -r failed_here total_here <<< "${counts:-0 0}"
  if [[ $rc -eq 124 || $rc -eq 137 ]]; then
    echo "run-wayland-e2e: $desktop: FAILED, the tests did not finish within $limit s"
    failed_here=$((failed_here > 0 ? failed_here : 1))
  elif [[ $rc -ne 0 && $total_here -eq 0 ]]; then
    echo "run-wayland-e2e: $desktop: FAILED, no test ran (ctest exit $rc)"
    failed_here=1
  elif [[ $rc -ne 0 ]]; then
    echo "run-wayland-e2e: $desktop: FAILED, $failed_here of $total_here tests (ctest exit $rc)"
    failed_here=$((failed_here > 0 ? failed_here : 1))
  else
    echo "run-wayland-e2e: $desktop: passed, $total_here tests"
  fi
  [[ $rc -eq 0 ]] || status=1
  passed=$((passed + (total_here > failed_here ? total_here - failed_here : 0)))
  failed=$((failed + failed_here))
done
echo "$passed passed, $failed failed"
exit $status
