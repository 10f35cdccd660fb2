#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the normal build, then
# the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
case "${1-}" in
  "") ;;
  -h|--help) sed -n 's/^# //p' "$0" | head -2; exit 0 ;;
  *) echo "test.sh: takes no arguments, not '$1'" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure
"$root/tools/setup.sh" "$root/build-sanitize" -DQUORVEX_SANITIZE=ON
ctest --test-dir "$root/build-sanitize" --output-on-failure
