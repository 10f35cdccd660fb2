#!/usr/bin/env bash
# Cross-builds the modules for 64-bit Windows with mingw-w64 and checks what
# can be checked without a Windows interpreter: each module compiles with the
# project's warnings as errors and links; its file is a 64-bit DLL named for
# CPython 3.12 that exports only its PyInit_*; it imports python312.dll and
# Windows system DLLs only (the compiler's runtimes are linked in); and, with
# wine, Windows loads it next to a stand-in python312.dll and its PyInit_*
# returns the module definition of the right name.
#
# Usage: tools/cross_windows.sh [--python PYTHON3.12] [--jobs N] [--no-wine] BUILD_DIR
#   --python   the CPython 3.12 whose headers are used (default: $QV_PYTHON,
#              then pyenv's 3.12, then a python3.12 on PATH)
#   --jobs     parallel compile jobs (default 6)
#   --no-wine  leave out the load check
# Installs what it needs with apt-get (as root, or through sudo): the mingw-w64
# cross compiler, ninja, and wine for the load check (left out, with one line
# saying why, when it can't be installed or the disk is short).
#
# Exit codes: 0 every check held; 1 a check failed (one line each, naming
# the module and the check); 2 usage; 3 the cross compiler could not be had
# (nothing was checked); 130 interrupted.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tools="$root/tools/windows"
triplet=x86_64-w64-mingw32
modules=(Quorvex Add_strategy_Quorvex _quorvex_sizing)

refuse() {
  echo "cross_windows.sh: $1" >&2
  exit 2
}

python=""
jobs=6
wine_wanted=1
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --python) [ $# -ge 2 ] || refuse "--python takes the path of a CPython 3.12"; python="$2"; shift 2 ;;
    --jobs) [ $# -ge 2 ] || refuse "--jobs takes a whole number from 1 to 64"; jobs="$2"; shift 2 ;;
    --no-wine) wine_wanted=0; shift ;;
    -h|--help) sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) refuse "unknown flag $1: takes --python, --jobs, --no-wine and BUILD_DIR" ;;
    *) [ -z "$build" ] || refuse "BUILD_DIR takes one folder, not also $1"; build="$1"; shift ;;
  esac
done
[ -n "$build" ] || refuse "BUILD_DIR takes the folder for the cross build (made if missing)"
[[ "$jobs" =~ ^[0-9]+$ ]] && [ "$jobs" -ge 1 ] && [ "$jobs" -le 64 ] \
  || refuse "--jobs takes a whole number from 1 to 64, not '$jobs'"

is_python312() {
  [ -n "$1" ] && [ -x "$1" ] && [[ "$1" != */shims/* ]] \
    && [ "$("$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null)" = "3.12" ]
}
if [ -n "$python" ]; then
  is_python312 "$python" || refuse "--python takes the path of a runnable CPython 3.12, not '$python'"
else
  for candidate in "${QV_PYTHON:-}" "$HOME"/.pyenv/versions/3.12*/bin/python3.12 "$(command -v python3.12 || true)"; do
    if is_python312 "$candidate"; then python="$candidate"; break; fi
  done
  [ -n "$python" ] || refuse "--python takes the path of a CPython 3.12 (none found: \$QV_PYTHON, pyenv, PATH)"
fi

mkdir -p "$build" 2>/dev/null || refuse "BUILD_DIR takes a folder that can be made, not '$build'"
build="$(cd "$build" && pwd)"
stage="$build/python312-windows"   # the headers, python312.def, the import library
load_dir="$build/load-check"       # the stand-in python312.dll and copies of the modules

done_steps=()
child=""
exec 3>&2  # the script's own stderr, also while a command's goes to a log
interrupted() {
  [ -z "$child" ] || kill -TERM "$child" 2>/dev/null
  echo "cross_windows.sh: interrupted; finished: ${done_steps[*]:-nothing}" >&3
  exit 130
}
trap interrupted INT TERM
# Runs a long command in the background and waits for it, so that Ctrl-C
# reaches the trap at once (a foreground command that handles the signal
# itself, as ninja does, would leave the script going on).
long() {
  "$@" &
  child=$!
  wait "$child"
  local status=$?
  child=""
  return $status
}

step() { echo "cross_windows.sh: [$1/6] $2" >&2; }

# ------------------------------------------------------------ what it needs
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else return 1
  fi
}
apt_updated=0
apt_install() {
  command -v apt-get >/dev/null 2>&1 || return 1
  if [ "$apt_updated" -eq 0 ]; then
    long as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null 2>&1 || return 1
    apt_updated=1
  fi
  long as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null 2>&1
}
free_mb() { df -Pm "$1" 2>/dev/null | awk 'NR == 2 {print $4}'; }

step 1 "the cross compiler, ninja and wine"
if ! command -v $triplet-g++-posix >/dev/null 2>&1 || ! command -v $triplet-dlltool >/dev/null 2>&1; then
  if ! apt_install g++-mingw-w64-x86-64 mingw-w64-tools; then
    echo "cross_windows.sh: the mingw-w64 cross compiler is not installed and apt-get could not install it (g++-mingw-w64-x86-64 mingw-w64-tools: needs root or sudo, and the package archive)" >&2
    exit 3
  fi
fi
if ! command -v ninja >/dev/null 2>&1 && ! apt_install ninja-build; then
  echo "cross_windows.sh: ninja is not installed and apt-get could not install it (ninja-build)" >&2
  exit 3
fi
wine_skip=""
if [ "$wine_wanted" -eq 0 ]; then
  wine_skip="left out: --no-wine"
elif ! command -v wine >/dev/null 2>&1; then
  # The packages take about 1.5 GB, their first start another 0.7 GB.
  if [ "$(free_mb /usr)" -lt 2600 ] || [ "$(free_mb "$build")" -lt 900 ]; then
    wine_skip="skipped: too little free disk for wine (needs about 1.5 GB for the packages, 0.7 GB for its folder)"
  elif ! apt_install wine wine64; then
    wine_skip="skipped: wine is not installed and apt-get could not install it (wine wine64)"
  fi
elif [ ! -f "$load_dir/wine-prefix.ready" ] && [ "$(free_mb "$build")" -lt 900 ]; then
  wine_skip="skipped: too little free disk in $build for wine's folder (about 0.7 GB)"
fi
done_steps+=(tools)

# -------------------------------------------------- the interpreter's headers
# Windows' interpreter has the same C interface headers; only its
# configuration header differs, and the project's own takes its place.
step 2 "the 3.12 headers for Windows, from $python"
include="$("$python" -c 'import sysconfig; print(sysconfig.get_path("include"))')"
rm -rf "$stage/include"
mkdir -p "$stage/include"
# Times kept, so that a second run compiles nothing again.
cp -pR "$include/." "$stage/include/"
cp -p "$tools/pyconfig.h" "$stage/include/pyconfig.h"
# The configure step wants the import library to exist; it is written from
# the names the compiled modules use before anything links against it.
if [ ! -f "$stage/libpython312.a" ]; then
  printf 'LIBRARY python312.dll\nEXPORTS\n' >"$stage/empty.def"
  $triplet-dlltool -d "$stage/empty.def" -D python312.dll -l "$stage/libpython312.a"
fi
done_steps+=(headers)

failed=0
fail() { echo "$1"; failed=1; }
module_file() { echo "$build/python/$1.cp312-win_amd64.pyd"; }

# ------------------------------------------------------------------- compile
step 3 "compiling (warnings are errors, narrowing conversions included)"
log="$build/cross-build.log"
if ! long cmake -G Ninja -S "$root" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DPython_INCLUDE_DIR="$stage/include" -DPython_LIBRARY="$stage/libpython312.a" >"$log" 2>&1; then
  cat "$log" >&2
  for m in "${modules[@]}"; do fail "$m: configure: cmake failed (output above)"; done
  exit 1
fi
objects=$(ninja -C "$build" -t targets all | awk -F: '/\.obj:/ {print $1}')
if ! long ninja -C "$build" -k 0 -j "$jobs" $objects >"$log" 2>&1; then
  cat "$log" >&2
  for m in "${modules[@]}"; do
    grep -q "CMakeFiles/$m.dir/.*FAILED\|FAILED: CMakeFiles/$m.dir/" "$log" && fail "$m: compile: failed (errors above)"
  done
  grep -q 'FAILED: CMakeFiles/pylayer.dir/' "$log" && fail "pylayer (every module): compile: failed (errors above)"
  [ "$failed" -eq 1 ] || fail "compile: failed (errors above)"
  exit 1
fi
done_steps+=(compile)

# ---------------------------------------------------------------------- link
step 4 "python312.def from the names the modules use; linking"
# shellcheck disable=SC2086
if ! (cd "$build" && $triplet-nm -u --format=just-symbols $objects) \
    | PYTHONPATH="$root" "$python" -m tools.windows.python312_imports --include "$stage/include" \
        --def "$stage/python312.def" --stand-in "$stage/stand_in_python312.c" >&2; then
  for m in "${modules[@]}"; do fail "$m: import library: python312.def could not be made (above)"; done
  exit 1
fi
$triplet-dlltool -d "$stage/python312.def" -D python312.dll -l "$stage/libpython312.a.new" \
  && mv "$stage/libpython312.a.new" "$stage/libpython312.a"
if ! long ninja -C "$build" -j "$jobs" >"$log" 2>&1; then
  cat "$log" >&2
fi
for m in "${modules[@]}"; do
  [ -f "$(module_file "$m")" ] || fail "$m: link: no $(basename "$(module_file "$m")") (output above)"
done
done_steps+=(link)

# ----------------------------------------------------- exports and imports
step 5 "exports and imported DLLs"
for m in "${modules[@]}"; do
  [ -f "$(module_file "$m")" ] || continue
  PYTHONPATH="$root" "$python" -m tools.windows.check_pyd --objdump $triplet-objdump "$m" "$(module_file "$m")" || failed=1
done
done_steps+=(pe-checks)

# ---------------------------------------------------------- load under wine
step 6 "loading under wine with a stand-in python312.dll"
if [ -n "$wine_skip" ]; then
  echo "load check $wine_skip"
else
  mkdir -p "$load_dir"
  if ! $triplet-gcc -O2 -Wall -Wextra -Werror -shared -o "$load_dir/python312.dll" \
         "$stage/stand_in_python312.c" "$stage/python312.def" \
     || ! $triplet-gcc -O2 -Wall -Wextra -Werror -static -I"$stage/include" -o "$load_dir/load_check.exe" \
         "$tools/load_check.c"; then
    for m in "${modules[@]}"; do fail "$m: load: the stand-in python312.dll or the loader did not build (above)"; done
  else
    export WINEPREFIX="$load_dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Made once per build folder; one that was not finished is made afresh.
    if [ ! -f "$WINEPREFIX.ready" ]; then
      rm -rf "$WINEPREFIX"
      long timeout 300 wine wineboot -i >/dev/null 2>&1 && touch "$WINEPREFIX.ready"
    fi
    for m in "${modules[@]}"; do
      [ -f "$(module_file "$m")" ] || continue
      # A copy beside the stand-in, so that the stand-in never sits beside
      # the real build's modules.
      cp "$(module_file "$m")" "$load_dir/"
      result=$(cd "$load_dir" && timeout 120 wine load_check.exe "$m.cp312-win_amd64.pyd" "$m" 2>"$load_dir/$m.stderr" | tr -d '\r')
      if [ "$result" != "ok" ]; then
        fail "$m: ${result:-load: wine ended without an answer ($(tail -n 1 "$load_dir/$m.stderr"))}"
      fi
    done
  fi
fi
done_steps+=(load)

if [ "$failed" -eq 0 ]; then
  checked="compile, link, exports, imports, load"
  [ -z "$wine_skip" ] || checked="compile, link, exports, imports (load $wine_skip)"
  for m in "${modules[@]}"; do
    echo "$m: ok: $(basename "$(module_file "$m")"): $checked"
  done
  exit 0
fi
exit 1
