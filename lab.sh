#!/usr/bin/env bash
# Sets everything up quietly (installs what is missing, builds) and plays
# many live runs of the strategy at the simulated table: the strategy lab.
# Flags go to `python -m quorvex_tools.lab` and are checked before anything is built;
# ./lab.sh --help lists them.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/quiet_build.sh
. "$root/tools/quiet_build.sh"
name_the_command_after_this_script
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
check_flags "$QUORVEX_SCRIPT" "$root/build" lab "$@"
on_interrupt_while_setting_up "$QUORVEX_SCRIPT"
[ -f "$root/build/CMakeCache.txt" ] || echo "$QUORVEX_SCRIPT: setting up and building first (once; it takes a while)" >&2
log="$(mktemp "${TMPDIR:-/tmp}/quorvex-lab-setup.XXXXXX")"
setup_files+=("$log")
if ! quiet_step "$log" "$root/tools/setup.sh" "$root/build"; then
  rm -f "$log"
  echo "$QUORVEX_SCRIPT: setting up or building failed (the output above)" >&2
  exit 3
fi
rm -f "$log"
exec_built_python "$QUORVEX_SCRIPT" "$root/build" lab --module-dir "$root/build/python" "$@"
