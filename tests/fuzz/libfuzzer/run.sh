#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang 14, ASan + UBSan, the interpreter
# embedded) and runs each for a number of executions (default one million).
#   tests/fuzz/libfuzzer/run.sh [runs] [build-dir]
# Exit status 0 when neither harness found anything. Findings are written as
# crash-*/leak-* files in the build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
runs="${1:-1000000}"
build="${2:-$root/build-libfuzzer}"

CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

python="$(grep -m1 '^Python_EXECUTABLE' "$build/CMakeCache.txt" | cut -d= -f2)"
"$python" "$here/make_corpus.py" "$build/corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="${QV_FUZZ_JOBS:-$(nproc)}"
per_job=$(( (runs + jobs - 1) / jobs ))
status=0
for target in settings installer; do
  work="$build/work-$target"
  logs="$build/logs-$target"
  rm -rf "$logs"; mkdir -p "$work" "$logs"
  cp -rn "$build/corpus/$target/." "$work/" 2>/dev/null || true
  echo "== fuzz_$target: $jobs jobs x $per_job runs"
  (cd "$logs" && "$build/fuzz_$target" -runs="$per_job" -jobs="$jobs" -workers="$jobs" -max_len=4096 \
      -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$logs/" "$work" \
      >"$logs/supervisor.txt" 2>&1) || true
  # libFuzzer copies each job's log into its own output when the job ends.
  out="$logs/supervisor.txt"
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out" | awk '{s+=$1} END {print s+0}')
  findings=$(ls "$logs" | grep -E '^(crash|leak|timeout|oom)-' || true)
  jobs_ok=$(grep -c '^Done [0-9]* runs' "$out" || true)
  echo "fuzz_$target: ${done_runs:-0} executions in $jobs_ok/$jobs finished jobs; findings: ${findings:-none}"
  if [ -n "$findings" ] || [ "$jobs_ok" -ne "$jobs" ]; then
    status=1
    grep -h -A30 -E 'ERROR|Finding|harness:' "$out" | head -80 || true
  fi
done
exit $status
