#!/usr/bin/env bash
# Start-up of tesmira.exe under Wine, side by side with a minimal Win32 program
# (bench/startup_baseline_win.cpp: a window with the same 33 controls, shown,
# then ended at once).
#
#   scripts/bench-start-win.sh [BUILD_DIR]     (default: build-bench-win)
#
# Builds tesmira.exe (MinGW x86_64, Release), its start probe
# (tesmira_start_probe.exe: the same program, built to end right after its
# window shows the first conversion) and the baseline, then, in one Wine
# session with a warm wineserver (scripts/lib/wine-session.sh, as in the
# end-to-end suite; the prefix is kept in BUILD_DIR/wineprefix), times the
# probe and the baseline with hyperfine. Prints mean ± σ of each, the ratio,
# each program's peak working set (reported by the program itself, median of
# 5 runs) and the sizes of tesmira.exe and the baseline. BENCH_RUNS (default
# 40) sets hyperfine's runs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench-win}
runs=${BENCH_RUNS:-40}
mkdir -p "$build"
build=$(cd "$build" && pwd)

for tool in hyperfine Xvfb wine wineserver x86_64-w64-mingw32-g++-posix python3; do
  command -v "$tool" >/dev/null || { echo "bench-start-win: $tool is missing" >&2; exit 1; }
done

# --- build -------------------------------------------------------------------------
source "$root/scripts/lib/build-dir.sh"
build_dir_for bench-start-win "$build" mingw-x86_64.cmake || exit 2
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMIRA_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" >/dev/null
fi
cmake --build "$build" -j2 --target tesmira tesmira_start_probe
tesmira_exe=$build/app/win/tesmira.exe
probe_exe=$build/app/win/tesmira_start_probe.exe

# The baseline gets the same manifest (common controls 6, DPI awareness) and
# the same compiler flags and static linking as tesmira.exe.
baseline_exe=$build/startup-baseline.exe
printf '1 24 "%s"\n' "$root/app/win/tesmira.exe.manifest" >"$build/startup-baseline.rc"
x86_64-w64-mingw32-windres "$build/startup-baseline.rc" -O coff -o "$build/startup-baseline.res"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast \
  -I"$root" "$root/bench/startup_baseline_win.cpp" "$build/startup-baseline.res" \
  -o "$baseline_exe" -municode -mwindows -static -s -lcomctl32

# Each program runs from a folder of its own (tesmira.exe would find a
# settings file beside it otherwise); the probe under the program's name.
run_dir=$build/bench-run
rm -rf "$run_dir"
mkdir -p "$run_dir/tesmira" "$run_dir/baseline"
cp "$probe_exe" "$run_dir/tesmira/tesmira.exe"
cp "$baseline_exe" "$run_dir/baseline/"

# --- Wine session --------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-start-win.XXXXXX")
source "$root/scripts/lib/session.sh"
source "$root/scripts/lib/x-session.sh"
source "$root/scripts/lib/wine-session.sh"
session_begin bench-start-win "$work"
cleanup() {
  local rc=$?
  set +e
  session_end
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

wine_session_start "$build/wineprefix" 1 || exit 1
# Warm up the server and the desktop before anything is timed.
(cd "$run_dir/baseline" && "$wine_cmd" startup-baseline.exe >/dev/null)

# --- timing ---------------------------------------------------------------------------
hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/times.json" \
  -n baseline "wine $run_dir/baseline/startup-baseline.exe" \
  -n tesmira "wine $run_dir/tesmira/tesmira.exe"

peak() {  # program folder, exe name -> median peak working set in bytes
  local values=()
  for _ in 1 2 3 4 5; do
    values+=("$(cd "$1" && wine "$2" | sed -n 's/^peak_working_set_bytes=//p' | tr -d '\r')")
  done
  printf '%s\n' "${values[@]}" | sort -n | sed -n 3p
}
base_peak=$(peak "$run_dir/baseline" startup-baseline.exe)
tesmira_peak=$(peak "$run_dir/tesmira" tesmira.exe)

python3 - "$work/times.json" "$base_peak" "$tesmira_peak" "$baseline_exe" "$tesmira_exe" <<'EOF'
import json, os, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base, tes = times["baseline"], times["tesmira"]
base_peak, tes_peak = int(sys.argv[2] or 0), int(sys.argv[3] or 0)
print()
print(f"start-up   baseline {base['mean']*1000:7.1f} ± {base['stddev']*1000:5.1f} ms"
      f"   tesmira {tes['mean']*1000:7.1f} ± {tes['stddev']*1000:5.1f} ms"
      f"   ratio {tes['mean']/base['mean']:.2f} (target ≤ 1.30)")
# A loaded machine stretches single runs; the median and the fastest run show
# the programs' own difference more steadily.
print(f"           median {base['median']*1000:7.1f} ms / {tes['median']*1000:7.1f} ms"
      f" ratio {tes['median']/base['median']:.2f};"
      f"   min {base['min']*1000:7.1f} ms / {tes['min']*1000:7.1f} ms"
      f" ratio {tes['min']/base['min']:.2f}")
if base_peak and tes_peak:
    print(f"peak WS    baseline {base_peak/2**20:7.1f} MiB          tesmira {tes_peak/2**20:7.1f} MiB"
          f"            ratio {tes_peak/base_peak:.2f} (target ≤ 1.20)")
print(f"exe size   baseline {os.path.getsize(sys.argv[4])/1024:7.1f} KiB          "
      f"tesmira {os.path.getsize(sys.argv[5])/1024:7.1f} KiB")
EOF
