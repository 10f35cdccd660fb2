#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the normal build, then
# the AddressSanitizer + UndefinedBehaviorSanitizer build.
# The tests run side by side on every core (CTEST_PARALLEL_LEVEL sets fewer).
set -euo pipefail
case "${1-}" in
  "") ;;
  -h|--help) sed -n 's/^# //p' "$0" | head -3; exit 0 ;;
  *) echo "test.sh: takes no arguments, not '$1'" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")" && pwd)"
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: CTEST_PARALLEL_LEVEL takes a whole number from 1, not '$jobs'" >&2; exit 2; }
"$root/tools/setup.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
"$root/tools/setup.sh" "$root/build-sanitize" -DQUORVEX_SANITIZE=ON
ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
