#!/usr/bin/env bash
# Sets everything up quietly (installs what is missing, builds) and plays
# many live runs of the strategy at the simulated table: the strategy lab.
# Flags go to lab/lab.py; ./lab.sh --help lists them.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
[ -f "$root/build/CMakeCache.txt" ] || echo "lab.sh: setting up and building first (once; it takes a while)" >&2
log="$(mktemp "${TMPDIR:-/tmp}/quorvex-lab-setup.XXXXXX")"
if ! "$root/tools/setup.sh" "$root/build" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "lab.sh: setting up or building failed (the output above)" >&2
  exit 3
fi
rm -f "$log"
python="$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$root/build/CMakeCache.txt" | head -n 1)"
if [ -z "$python" ] || [ ! -x "$python" ]; then
  echo "lab.sh: the build names no Python 3.12 interpreter (build/CMakeCache.txt)" >&2
  exit 3
fi
exec "$python" "$root/lab/lab.py" --module-dir "$root/build/python" "$@"
