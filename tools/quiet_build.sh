# shellcheck shell=bash
# Sourced by play.sh and lab.sh: the name the commands take from the script
# (QUORVEX_SCRIPT, read by quorvex_tools.cli), the build's interpreter, the flags checked
# before anything is built, a set-up or build step whose output is kept in a
# log and shown only when it fails, and the hand-over to a Python command
# under the build's interpreter. The caller puts the repository root on
# PYTHONPATH, where the package quorvex_tools is.
#
# Ctrl-C: a script that hands over to a command traps SIGINT on its first
# line, so that from its first moment a Ctrl-C ends it with one line and
# exit 130. Until the hand-over the script runs no command substitution:
# bash can lose a SIGINT that comes while it waits for one, or run the trap
# while it parses one. It waits for its children with `wait`, which a
# trapped SIGINT ends at once. Where SIGINT was ignored when the script
# started (a job started with & by another script), the trap does not take
# and SIGINT stays ignored, for the script and for what it starts.

# Called by a script that hands over to a command (play.sh, lab.sh): the
# script's name as the user typed it, which every line of its command then
# starts with. tools/python, which sources this file too, names nothing.
name_the_command_after_this_script() {
  export QUORVEX_SCRIPT="${0##*/}"
}

# find_built_python BUILD: sets built_python to the Python the build in
# folder BUILD was configured with; empty when unbuilt.
find_built_python() {
  local line
  built_python=""
  [ -f "$1/CMakeCache.txt" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      Python_EXECUTABLE:*=*) built_python="${line#*=}"; return 0 ;;
    esac
  done <"$1/CMakeCache.txt"
}

# Whether SIGINT was ignored when this shell started (read from the kernel:
# `trap -p` would need a command substitution).
sigint_ignored() {
  local key value
  [ -r /proc/$$/status ] || return 1
  while read -r key value; do
    if [ "$key" = "SigIgn:" ]; then
      (( 16#$value & 2 ))
      return
    fi
  done </proc/$$/status
  return 1
}

# A child that the script waits for (check_flags, quiet_step); the traps
# wait for it before the script ends.
child_pid=""

# check_flags NAME BUILD COMMAND ARGS...: any Python 3 reads the flags (the
# run itself needs the build's 3.12): --help is answered at once, and a bad
# flag ends the shell with the refusal of the command (the module
# quorvex_tools.COMMAND; exit 2) before anything is built. The check takes
# a moment and ignores Ctrl-C: the script's trap waits for it and gives the
# one line.
check_flags() {
  local name="$1" build="$2" command="quorvex_tools.$3" checker="" candidate arg status=0
  shift 3
  find_built_python "$build"
  hash python3 2>/dev/null || true
  for candidate in "$built_python" "${PYENV_ROOT:-$HOME/.pyenv}/versions/3.12.1/bin/python3.12" \
                   "${BASH_CMDS[python3]:-}"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then checker="$candidate"; break; fi
  done
  if [ -z "$checker" ]; then
    echo "$name: no Python 3 interpreter found to read the flags" >&2
    exit 3
  fi
  for arg in "$@"; do
    case "$arg" in
      -h|--help) exec "$checker" -m "$command" --help ;;
    esac
  done
  env --ignore-signal=INT "$checker" -m "$command" --check-only "$@" <&0 &
  child_pid=$!
  wait "$child_pid" || status=$?
  child_pid=""
  [ "$status" -eq 0 ] || exit "$status"
}

# interrupted_while_starting: the trap of the script's first line, named by
# the script (whose name it takes from $0, as the trap runs before anything
# else is known).
interrupted_while_starting() {
  trap '' INT
  [ -z "$child_pid" ] || wait "$child_pid" 2>/dev/null || true
  echo "${0##*/}: interrupted while starting; nothing was played" >&2
  exit 130
}

# on_interrupt_while_setting_up NAME: from here on Ctrl-C ends the script with
# one line and exit 130, once the set-up step ended, after removing the files
# listed in setup_files (the set-up's temporary files). A Ctrl-C at a
# terminal reaches the step's processes as it reaches the script; a SIGINT
# sent to the script's own process is handed on to them.
setup_files=()
on_interrupt_while_setting_up() {
  local quoted
  printf -v quoted '%q' "$1"
  # shellcheck disable=SC2064  # the name is put in now
  sigint_ignored || trap "interrupted_while_setting_up $quoted" INT
}
interrupted_while_setting_up() {
  trap '' INT
  if [ -n "$child_pid" ]; then
    # shellcheck disable=SC2046  # one pid per word
    kill -INT "$child_pid" $(descendants "$child_pid") 2>/dev/null || true
    wait "$child_pid" 2>/dev/null || true
  fi
  [ "${#setup_files[@]}" -eq 0 ] || rm -f -- "${setup_files[@]}"
  echo "$1: interrupted while setting up" >&2
  exit 130
}

# descendants PID: the pids of the processes PID started, and of theirs.
descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

# quiet_step LOG COMMAND...: runs COMMAND with its output in LOG; when it
# fails, shows LOG on stderr and fails. COMMAND keeps the script's standard
# input (a password prompt of sudo) and takes Ctrl-C as the script does.
quiet_step() {
  local log="$1" status=0
  shift
  if sigint_ignored; then
    "$@" <&0 >"$log" 2>&1 &
  else
    env --default-signal=INT "$@" <&0 >"$log" 2>&1 &
  fi
  child_pid=$!
  wait "$child_pid" || status=$?
  child_pid=""
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    return 1
  fi
}

# exec_built_python NAME BUILD COMMAND ARGS...: replaces the shell with
# `python -m quorvex_tools.COMMAND ARGS` under the interpreter of BUILD; NAME
# heads the refusal when the build names none (exit 3). The command starts
# with SIGINT blocked: a Ctrl-C while the interpreter starts waits until the
# command can end with its own line (quorvex_tools/command_start.py lets it in).
exec_built_python() {
  local name="$1" build="$2" command="quorvex_tools.$3"
  shift 3
  find_built_python "$build"
  if [ -z "$built_python" ] || [ ! -x "$built_python" ]; then
    echo "$name: the build names no Python 3.12 interpreter (build/CMakeCache.txt)" >&2
    exit 3
  fi
  exec env --block-signal=INT "$built_python" -m "$command" "$@"
}
