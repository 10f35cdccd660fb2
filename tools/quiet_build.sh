# shellcheck shell=bash
# Sourced by play.sh and lab.sh: the name the commands take from the script
# (QUORVEX_SCRIPT, read by quorvex_tools.cli), the build's interpreter, the flags checked
# before anything is built, a set-up or build step whose output is kept in a
# log and shown only when it fails, and the hand-over to a Python command
# under the build's interpreter. The caller puts the repository root on
# PYTHONPATH, where the package quorvex_tools is.

# Called by a script that hands over to a command (play.sh, lab.sh): the
# script's name as the user typed it, which every line of its command then
# starts with. tools/python, which sources this file too, names nothing.
name_the_command_after_this_script() {
  export QUORVEX_SCRIPT="$(basename "$0")"
}

# The Python the build in folder $1 was configured with; nothing when unbuilt.
built_python() {
  [ -f "$1/CMakeCache.txt" ] && sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$1/CMakeCache.txt" | head -n 1
  return 0
}

# check_flags NAME BUILD COMMAND ARGS...: any Python 3 reads the flags (the
# run itself needs the build's 3.12): --help is answered at once, and a bad
# flag ends the shell with the refusal of the command (the module
# quorvex_tools.COMMAND; exit 2) before anything is built.
check_flags() {
  local name="$1" build="$2" command="quorvex_tools.$3" checker candidate arg
  shift 3
  checker=""
  for candidate in "$(built_python "$build")" "${PYENV_ROOT:-$HOME/.pyenv}/versions/3.12.1/bin/python3.12" \
                   "$(command -v python3 || true)"; do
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
  "$checker" -m "$command" --check-only "$@"
}

# on_interrupt_while_setting_up NAME: from here on Ctrl-C ends the script with
# one line and exit 130, after removing the files listed in setup_files (the
# set-up's temporary files). The set-up's own processes get the Ctrl-C from
# the terminal, as the script does; the script runs its trap once they ended.
setup_files=()
on_interrupt_while_setting_up() {
  trap "interrupted_while_setting_up $(printf '%q' "$1")" INT
}
interrupted_while_setting_up() {
  trap - INT
  [ "${#setup_files[@]}" -eq 0 ] || rm -f -- "${setup_files[@]}"
  echo "$1: interrupted while setting up" >&2
  exit 130
}

# quiet_step LOG COMMAND...: runs COMMAND with its output in LOG; when it
# fails, shows LOG on stderr and fails.
quiet_step() {
  local log="$1"
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}

# exec_built_python NAME BUILD COMMAND ARGS...: replaces the shell with
# `python -m quorvex_tools.COMMAND ARGS` under the interpreter of BUILD; NAME
# heads the refusal when the build names none (exit 3).
exec_built_python() {
  local name="$1" build="$2" command="quorvex_tools.$3" python
  shift 3
  python="$(built_python "$build")"
  if [ -z "$python" ] || [ ! -x "$python" ]; then
    echo "$name: the build names no Python 3.12 interpreter (build/CMakeCache.txt)" >&2
    exit 3
  fi
  exec "$python" -m "$command" "$@"
}
