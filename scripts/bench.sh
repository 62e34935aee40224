#!/usr/bin/env bash
# Measures ConvertDate against the same words made with ICU, in time and in
# instructions, and tesmira-cli over all dates against plain copies of the
# same input.
#
#   scripts/bench.sh              build, run the benchmarks, count instructions
#   scripts/bench.sh --profile    ... and list where ConvertDate's instructions go
#
# Builds tesmira-bench (Release, -O2) in build-bench/ (BENCH_BUILD to change),
# runs Google Benchmark (BENCH_MIN_TIME seconds per benchmark, 3 repetitions,
# medians), then counts instructions per date for each side under callgrind,
# which repeats exactly where time on a shared machine does not. The same
# build's tesmira-cli then converts all dates, one per line on standard input
# to a file, counted whole (start-up included) beside `cat` and `head -n` over
# the same input. Missing Debian packages are installed first (as root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
min_time=${BENCH_MIN_TIME:-1}
profile=0
for arg in "$@"; do
  case $arg in
    --profile) profile=1 ;;
    *) echo "usage: scripts/bench.sh [--profile]" >&2; exit 2 ;;
  esac
done

dates=73049  # 01.01.1900 .. 31.12.2099

missing=()
for pkg in cmake make g++ libbenchmark-dev libicu-dev valgrind; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== building tesmira-bench in $build"
# -g only feeds callgrind_annotate; the code is the same -O2 code.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DTESMIRA_BENCH=ON -DTESMIRA_TESTS=OFF >/dev/null
cmake --build "$build" --target tesmira-bench tesmira-cli -j2
bin=$build/bench/tesmira-bench
cli=$build/app/cli/tesmira-cli
out=$build/bench-results
mkdir -p "$out"

echo
echo "== Google Benchmark (one iteration of the date benchmarks = all $dates dates)"
# Debian's libbenchmark announces itself as a DEBUG build; that concerns the
# library's own bookkeeping, not the code measured.
"$bin" --benchmark_min_time="$min_time" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/bench.csv" --benchmark_out_format=csv

# Median CPU time of a benchmark, in the unit it was reported in (ms). CPU
# time leaves out the time the process waited for a core on a busy machine.
median_ms() {
  awk -F, -v name="\"$1_median\"" '$1 == name { print $4 }' "$out/bench.csv"
}

# Instructions executed inside the counted passes (the setup and a warm-up
# pass are excluded by --toggle-collect).
count() {
  local file=$out/callgrind.$1
  shift
  valgrind --tool=callgrind --toggle-collect=tesmira_bench_counted_passes \
    --callgrind-out-file="$file" "$bin" "$@" >/dev/null 2>"$file.log"
  awk '/^(summary|totals):/ { print $2; exit }' "$file"
}

echo
echo "== instructions under callgrind (one pass over all dates per side)"
declare -A ns instr
for side in ours icu table; do
  case $side in
    ours) name=BM_ConvertDate ;;
    icu) name=BM_IcuWords ;;
    table) name=BM_TableLookupBaseline ;;
  esac
  total=$(count "$side" --count-instructions="$side")
  instr[$side]=$(awk -v t="$total" -v n="$dates" 'BEGIN { printf "%.0f", t / n }')
  ns[$side]=$(awk -v ms="$(median_ms "$name")" -v n="$dates" 'BEGIN { printf "%.1f", ms * 1e6 / n }')
done

echo
printf '%-36s %12s %18s\n' "side" "ns/date" "instructions/date"
printf '%-36s %12s %18s\n' "ConvertDate (whole conversion)" "${ns[ours]}" "${instr[ours]}"
printf '%-36s %12s %18s\n' "ICU words (RBNF + date symbols)" "${ns[icu]}" "${instr[icu]}"
printf '%-36s %12s %18s\n' "table lookup of the words" "${ns[table]}" "${instr[table]}"
echo
awk -v ni="${ns[icu]}" -v no="${ns[ours]}" -v ii="${instr[icu]}" -v io="${instr[ours]}" 'BEGIN {
  ti = ii / io; tt = ni / no
  printf "ICU / ConvertDate: %.1fx the instructions (target >= 10: %s), %.1fx the time (target >= 5: %s)\n",
    ti, (ti >= 10) ? "met" : "MISSED", tt, (tt >= 5) ? "met" : "MISSED"
  printf "ConvertDate: %.1f ns per conversion (target < 150: %s)\n", no,
    (no < 150) ? "met" : "MISSED"
}'

echo
echo "== long lines: a 1 MB line against a 64 KB line (linear cost gives about 16x)"
printf '%-12s %10s %10s %7s %14s %14s %7s\n' \
  "shape" "64K ms" "1M ms" "ratio" "64K instr" "1M instr" "ratio"
shapes=("spaces" "1.1.1..." "digits" "1  2  3...")
for shape in 0 1 2 3; do
  small=$(median_ms "BM_LongLine/shape:$shape/bytes:65536")
  large=$(median_ms "BM_LongLine/shape:$shape/bytes:1048576")
  small_i=$(count "line$shape-64k" --count-instructions=line --shape=$shape --bytes=65536)
  large_i=$(count "line$shape-1m" --count-instructions=line --shape=$shape --bytes=1048576)
  awk -v s="${shapes[$shape]}" -v a="$small" -v b="$large" -v c="$small_i" -v d="$large_i" \
    'BEGIN { printf "%-12s %10.3f %10.3f %7.1f %14d %14d %7.1f\n", s, a, b, b / a, c, d, d / c }'
done
echo "(instruction ratios of 16 show linear cost; time ratios above that come from the 1 MB"
echo " working set leaving the cache, and from other load on the machine)"

echo
echo "== tesmira-cli over all $dates dates, one per line on standard input, output to a file"
# «dd.mm.yyyy», 01.01.1900 .. 31.12.2099, as the conversion benchmark types them.
input=$out/dates.txt
awk 'BEGIN {
  split("31 28 31 30 31 30 31 31 30 31 30 31", days, " ")
  for (y = 1900; y <= 2099; y++) for (m = 1; m <= 12; m++) {
    n = days[m]
    if (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) n = 29
    for (d = 1; d <= n; d++) printf "%02d.%02d.%04d\n", d, m, y
  }
}' >"$input"
[[ $(wc -l <"$input") == "$dates" ]] || { echo "bench: the date list is not $dates lines" >&2; exit 1; }

# Instructions of one whole run of a program over the input, start-up included.
count_run() {
  local file=$out/callgrind.$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$file" "$@" <"$input" >"$file.out" 2>"$file.log"
  awk '/^(summary|totals):/ { print $2; exit }' "$file"
}
cli_total=$(count_run cli "$cli")
# Its messages would share the log with valgrind's.
if [[ $(wc -l <"$out/callgrind.cli.out") != "$dates" ]] ||
  grep -q '^line [0-9]*:' "$out/callgrind.cli.log"; then
  echo "bench: tesmira-cli did not convert every date (see $out/callgrind.cli.log)" >&2
  exit 1
fi
cat_total=$(count_run cat cat)
head_total=$(count_run head head -n "$dates")
printf '%-36s %14s %18s\n' "program" "instructions" "instructions/line"
for side in "tesmira-cli:$cli_total" "cat (copies the bytes):$cat_total" \
  "head -n (copies the lines):$head_total"; do
  awk -v name="${side%%:*}" -v t="${side##*:}" -v n="$dates" \
    'BEGIN { printf "%-36s %14d %18.0f\n", name, t, t / n }'
done
awk -v t="$cli_total" -v n="$dates" 'BEGIN {
  printf "tesmira-cli: %.0f instructions per line in all (target <= 900: %s)\n", t / n,
    (t / n <= 900) ? "met" : "MISSED"
}'
awk -v io="${instr[ours]}" 'BEGIN {
  printf "ConvertDate: %d instructions per date (target <= 400: %s)\n", io,
    (io <= 400) ? "met" : "MISSED"
}'

if ((profile)); then
  echo
  echo "== where ConvertDate's instructions go (inclusive, per pass of $dates dates)"
  callgrind_annotate --auto=no --inclusive=yes "$out/callgrind.ours" 2>/dev/null |
    grep -E '^ *[0-9,]+ \(' | sed -n '1,40p'
  echo
  echo "== self cost (inlined library code is listed under its header, per caller)"
  callgrind_annotate --auto=no "$out/callgrind.ours" 2>/dev/null |
    grep -E '^ *[0-9,]+ \(' | sed -n '1,25p'
  echo "(full data: callgrind_annotate --auto=yes $out/callgrind.ours)"
fi
