#!/usr/bin/env bash
# Start-up of the Linux program against a bare Qt window with the same
# controls, side by side, under a private Xvfb: time from exec to the shown
# window (the program has converted today's date by then), and peak resident
# memory.
#
#   scripts/bench-start-linux.sh           # Qt 6
#   QT=5 scripts/bench-start-linux.sh      # Qt 5.15 (loads no GL: QT_XCB_GL_INTEGRATION=none)
#   RUNS=50 scripts/bench-start-linux.sh
#
# Both programs end as soon as their shown window has been handled once
# (tesmira_start_probe is the program built with TESMIRA_START_PROBE).
# Needs: hyperfine, xvfb, dbus, cmake and the Qt development packages.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
qt=${QT:-6}
runs=${RUNS:-30}
build=${BUILD_DIR:-$root/build-bench-start-qt$qt}

source "$root/scripts/lib/build-dir.sh"
build_dir_for bench-start-linux "$build" native || exit 2

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMIRA_BENCH=ON \
  -DTESMIRA_TESTS=OFF -DTESMIRA_QT_VERSION="$qt" > "$build.configure.log"
cmake --build "$build" -j2 --target tesmira_start_probe tesmira_bare_window > "$build.build.log"
probe=$build/app/linux/tesmira_start_probe
bare=$build/bench/tesmira_bare_window

work=$(mktemp -d)
source "$root/scripts/lib/session.sh"
source "$root/scripts/lib/x-session.sh"
session_begin bench-start-linux "$work"
cleanup() {
  session_end
  rm -rf "$work"
}
trap cleanup EXIT

session_folders x11
x_session_xvfb 1280x800x24 || exit 1
export QT_XCB_GL_INTEGRATION=none  # no Mesa for a widgets window
# A session bus of the run's own, as every desktop has: without one, Qt
# tries to start a bus at each launch and both programs pay for it.
if command -v dbus-daemon > /dev/null; then
  session_bus || exit 1
fi

echo "Qt $qt, display $DISPLAY, $runs runs each"
hyperfine --warmup 3 --runs "$runs" -N \
  --command-name "bare Qt window" "$bare" \
  --command-name "tesmira" "$probe" \
  --export-json "$work/times.json"

python3 - "$work/times.json" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
bare, tesmira = results["bare Qt window"], results["tesmira"]
print("median: bare %.1f ms, tesmira %.1f ms, ratio %.2f" % (
    bare["median"] * 1e3, tesmira["median"] * 1e3, tesmira["median"] / bare["median"]))
EOF

# The smallest of five: other load on the machine only ever adds.
peak_rss() {
  local best=
  for _ in 1 2 3 4 5; do
    local kb
    kb=$(/usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -1)
    if [[ -z $best || $kb -lt $best ]]; then best=$kb; fi
  done
  echo "$best"
}
echo "peak RSS: bare $(peak_rss "$bare") KiB, tesmira $(peak_rss "$probe") KiB"
