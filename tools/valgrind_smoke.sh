#!/usr/bin/env bash
# Runs the smoke run of both modules (tests/fuzz/smoke.py) under valgrind,
# with the interpreter's allocator off so that every block is valgrind's.
#   tools/valgrind_smoke.sh [module-dir] [fuzz-cases]
# Exit status: 0 clean, 99 valgrind found an error, else the smoke run's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
module_dir="${1:-$root/build/python}"
cases="${2:-1500}"
python="${QV_PYTHON:-$(grep -m1 '^Python_EXECUTABLE' "$root/build/CMakeCache.txt" 2>/dev/null | cut -d= -f2)}"
python="${python:-python3.12}"
export QV_MODULE_DIR="$module_dir" QV_SOURCE_DIR="$root" PYTHONPATH="$module_dir" PYTHONMALLOC=malloc
exec valgrind -q --error-exitcode=99 "$python" "$root/tests/fuzz/smoke.py" "$cases"
