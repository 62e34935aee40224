#!/usr/bin/env bash
# Builds tesmira-fuzz (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time from the seed corpus in fuzz/corpus/:
#
#   scripts/fuzz.sh [SECONDS]      (default 60)
#
# - needs clang, the sanitizer runtimes and llvm-symbolizer (Debian's clang-14,
#   libclang-rt-14-dev and llvm-14, installed by the project's dependency
#   script); installs nothing itself;
# - configures build-fuzz/ with clang, TESMIRA_FUZZ=ON and TESMIRA_TESTS=OFF and
#   builds only the fuzz target;
# - fuzzes a copy of the seed corpus in build-fuzz/corpus/ (the repository's
#   corpus is never written), keeping any crashing input in
#   build-fuzz/artifacts/;
# - exits non-zero on a crash, a broken property or any sanitizer report,
#   printing the crashing input in hex.
# Environment: FUZZ_JOBS (build parallelism, default 2).
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz

# Debian's clang-14 package installs only the versioned names; the unversioned
# ones come with the "clang" package, if at all.
cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z $cc || -z $cxx ]]; then
  echo "fuzz: clang not found; install clang-14, libclang-rt-14-dev and llvm-14" \
    "(scripts/deps.sh fuzz)" >&2
  exit 2
fi
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)

# A build folder configured with another compiler cannot be reused.
cache=$build/CMakeCache.txt
if [[ -f $cache ]] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$cache"; then
  rm -rf "$build"
fi

CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESMIRA_FUZZ=ON -DTESMIRA_TESTS=OFF -DTESMIRA_BENCH=OFF >/dev/null
cmake --build "$build" --target tesmira-fuzz -j "${FUZZ_JOBS:-2}"

corpus=$build/corpus
artifacts=$build/artifacts
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$root"/fuzz/corpus/* "$corpus"/

symbolize="symbolize=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:$symbolize"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:$symbolize"

# The binary sits in the fuzz/ subfolder unless the build gathers all binaries.
fuzzer=$build/fuzz/tesmira-fuzz
[[ -x $fuzzer ]] || fuzzer=$build/tesmira-fuzz
[[ -x $fuzzer ]] || fuzzer=$build/bin/tesmira-fuzz

log=$build/fuzz.log
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>&1 | tee "$log" ||
  status=$?

# A report without a non-zero exit would still be a finding.
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|property broken' \
  "$log"; then
  [[ $status != 0 ]] || status=1
fi

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
files=$(find "$corpus" -type f | wc -l)
if [[ $status != 0 ]]; then
  for crash in "$artifacts"/*; do
    [[ -f $crash ]] || continue
    echo "fuzz: input $(basename "$crash") (hex): $(od -An -v -tx1 "$crash" | tr -d ' \n')"
  done
  echo "fuzz: FAILED (exit $status) after ${runs:-?} runs; see $log and $artifacts/"
  exit 1
fi
echo "fuzz: OK, ${runs:-?} runs in ${seconds} s, no crash or sanitizer report" \
  "(coverage ${cov:-?}, corpus ${files} files)"
