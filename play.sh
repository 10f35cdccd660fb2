#!/usr/bin/env bash
# Plays one live run of the strategy at the simulated table. Flags go to
# `python -m quorvex_tools.play`; ./play.sh --help lists them and the exit codes.
#
# The flags are checked before anything is built. The first time, this sets
# everything up (tools/setup.sh: what is missing is installed, then built);
# later it only brings the build up to date (cmake reconfigures by itself
# when a CMake file changed). The build's output goes to build/play-build.log
# and is shown only when the build fails.
trap 'echo "${0##*/}: interrupted while starting; nothing was played" >&2; exit 130' INT  # first of all
set -euo pipefail
case "$0" in */*) root="${0%/*}" ;; *) root=. ;; esac  # no command substitution before the hand-over (tools/quiet_build.sh)
case "$root" in /*) ;; *) root="$PWD/$root" ;; esac
build="$root/build"
log="$build/play-build.log"
pyenv_python="${PYENV_ROOT:-$HOME/.pyenv}/versions/3.12.1/bin/python3.12"
# shellcheck source=tools/quiet_build.sh
. "$root/tools/quiet_build.sh"
trap interrupted_while_starting INT
name_the_command_after_this_script

export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"

check_flags "$QUORVEX_SCRIPT" "$build" play "$@"

on_interrupt_while_setting_up "$QUORVEX_SCRIPT"

[ -f "$build/CMakeCache.txt" ] || echo "$QUORVEX_SCRIPT: setting up and building first (once; it takes a while)" >&2
mkdir -p "$build"
if [ -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2016  # expanded by the step's shell, not by this one
  step=(sh -c 'exec cmake --build "$1" -j"$(nproc)"' sh "$build")
else
  step=("$root/tools/setup.sh" "$build" "-DPython_EXECUTABLE=$pyenv_python")
  [ -x "$pyenv_python" ] || step=("$root/tools/setup.sh" "$build")
fi
if ! quiet_step "$log" "${step[@]}"; then
  echo "$QUORVEX_SCRIPT: the build failed (its output above, also in $log)" >&2
  exit 3
fi
exec_built_python "$QUORVEX_SCRIPT" "$build" play --module-dir "$build/python" "$@"
