#!/usr/bin/env bash
# Sets everything up (installs what is missing, builds) and plays one live
# run of the strategy at the simulated table. Flags go to tools/play.py;
# ./play.sh --help lists them.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh" "$root/build"
python="$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$root/build/CMakeCache.txt" | head -n 1)"
if [ -z "$python" ] || [ ! -x "$python" ]; then
  echo "play.sh: the build names no Python 3.12 interpreter (build/CMakeCache.txt)" >&2
  exit 1
fi
exec "$python" "$root/tools/play.py" --module-dir "$root/build/python" "$@"
