#!/usr/bin/env bash
# Sets everything up quietly (installs what is missing, builds) and plays
# many live runs of the strategy at the simulated table: the strategy lab.
# Flags go to `python -m quorvex_tools.lab` and are checked before anything is built;
# ./lab.sh --help lists them.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/quiet_build.sh
. "$root/tools/quiet_build.sh"
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
check_flags lab.sh "$root/build" lab "$@"
[ -f "$root/build/CMakeCache.txt" ] || echo "lab.sh: setting up and building first (once; it takes a while)" >&2
log="$(mktemp "${TMPDIR:-/tmp}/quorvex-lab-setup.XXXXXX")"
if ! quiet_step "$log" "$root/tools/setup.sh" "$root/build"; then
  rm -f "$log"
  echo "lab.sh: setting up or building failed (the output above)" >&2
  exit 3
fi
rm -f "$log"
exec_built_python lab.sh "$root/build" lab --module-dir "$root/build/python" "$@"
