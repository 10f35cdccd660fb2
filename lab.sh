#!/usr/bin/env bash
# Sets everything up quietly (installs what is missing, builds) and plays
# many live runs of the strategy at the simulated table: the strategy lab.
# Flags go to `python -m quorvex_tools.lab` and are checked before anything is built;
# ./lab.sh --help lists them.
trap 'echo "${0##*/}: interrupted while starting; nothing was played" >&2; exit 130' INT  # first of all
set -euo pipefail
case "$0" in */*) root="${0%/*}" ;; *) root=. ;; esac  # no command substitution before the hand-over (tools/quiet_build.sh)
case "$root" in /*) ;; *) root="$PWD/$root" ;; esac
# shellcheck source=tools/quiet_build.sh
. "$root/tools/quiet_build.sh"
trap interrupted_while_starting INT
name_the_command_after_this_script
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
check_flags "$QUORVEX_SCRIPT" "$root/build" lab "$@"
on_interrupt_while_setting_up "$QUORVEX_SCRIPT"
[ -f "$root/build/CMakeCache.txt" ] || echo "$QUORVEX_SCRIPT: setting up and building first (once; it takes a while)" >&2
log="${TMPDIR:-/tmp}/quorvex-lab-setup.$$.$RANDOM"
set -C; : >"$log"; set +C  # made new (noclobber opens it exclusively)
setup_files+=("$log")
if ! quiet_step "$log" "$root/tools/setup.sh" "$root/build"; then
  rm -f "$log"
  echo "$QUORVEX_SCRIPT: setting up or building failed (the output above)" >&2
  exit 3
fi
rm -f "$log"
exec_built_python "$QUORVEX_SCRIPT" "$root/build" lab --module-dir "$root/build/python" "$@"
