#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the normal build, then
# the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure
"$root/tools/setup.sh" "$root/build-sanitize" -DQUORVEX_SANITIZE=ON
ctest --test-dir "$root/build-sanitize" --output-on-failure
