#!/usr/bin/env bash
# Submits a lab study to a Slurm cluster: a job array of N shards and a merge that runs when they all succeed.
# Usage: submit.sh --shards N --dir FOLDER [--build DIR] [--python PATH] [--cpus C] [--partition P] -- LAB FLAGS...
#
# Shard K of N (array task K-1) plays the K-th of N disjoint seed ranges of
# the study `python -m quorvex_tools.lab LAB FLAGS` describes, and writes
# FOLDER/parts/part-K.json; the merge then writes FOLDER/all.json and
# FOLDER/summary.txt, exactly what one batch of all the seeds gives. FOLDER,
# the repository and the build must be seen at the same paths on every node.
#
#   --shards N       the number of shards (array tasks), 1 or more
#   --dir FOLDER     a shared folder for the parts, the result and the logs;
#                    it must exist and hold no parts of an earlier study
#   --build DIR      the build whose python/ folder holds the modules (default: the repository's build/)
#   --python PATH    the interpreter (default: the one the build was configured with)
#   --cpus C         cores per shard: Slurm's --cpus-per-task and the lab's --jobs (default 1)
#   --partition P    the partition to run in (default: the cluster's default)
#   LAB FLAGS        the lab's settings and --runs/--seed; the jobs set --shard, --json,
#                    --jobs and --module-dir themselves
#
# With --race among the LAB FLAGS the study is raced round by round: each
# round a job array of N shards of the round's seeds at the rows still in
# the race, then a small job that joins the round, decides which rows go on
# and submits the next round (python -m quorvex_tools.lab.cluster_race);
# after the last round FOLDER/all.json and FOLDER/summary.txt are those a
# local `lab --race --store` gives, and FOLDER/race/jobs.txt lists each
# round's jobs. N is at most the seeds of one round (a tenth of --runs).
#
# Exit codes: 0 both jobs (of a race: round 1's) submitted; 2 bad usage (one line on stderr naming
# the flag); 3 sbatch is missing, the lab could not check its flags, or a
# submission failed (a submitted array is cancelled again); 4 a race's file
# could not be written (one line naming it and why); 130 interrupted.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/../../../tools/quiet_build.sh
. "$root/tools/quiet_build.sh"

me="submit.sh"
refuse() { echo "$me: $*" >&2; exit 2; }
fail() { echo "$me: $*" >&2; exit 3; }
whole() { [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]]; }

shards="" study="" build="$root/build" python="" cpus=1 partition=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    --) shift; break ;;
    --shards|--dir|--build|--python|--cpus|--partition)
      [ $# -ge 2 ] || refuse "$1 takes a value"
      case "$1" in
        --shards) shards="$2" ;; --dir) study="$2" ;; --build) build="$2" ;;
        --python) python="$2" ;; --cpus) cpus="$2" ;; --partition) partition="$2" ;;
      esac
      shift 2 ;;
    *) refuse "takes its own flags, then -- and the lab's flags, not '$1'" ;;
  esac
done
lab_flags=("$@")

[ -n "$shards" ] || refuse "--shards takes the number of shards, 1 or more; it is required"
whole "$shards" || refuse "--shards takes a whole number from 1 to 999999, not '$shards'"
[ -n "$study" ] || refuse "--dir takes a shared folder for the parts and the result; it is required"
[ -d "$study" ] || refuse "--dir takes an existing folder, not '$study'"
study="$(cd "$study" && pwd)"
probe="$(mktemp "$study/.submit-check.XXXXXX" 2>/dev/null)" || refuse "--dir takes a folder files can be written in, not '$study'"
rm -f "$probe"
if compgen -G "$study/parts/part-*.json" >/dev/null || [ -e "$study/all.json" ] || [ -e "$study/summary.txt" ] \
   || [ -e "$study/race" ]; then
  refuse "--dir takes a folder without the parts or result of an earlier study, not '$study'"
fi
[ -d "$build/python" ] || refuse "--build takes a build folder with the modules in python/, not '$build'"
build="$(cd "$build" && pwd)"
compgen -G "$build/python/Quorvex.*.so" >/dev/null || refuse "--build takes a build with the Quorvex module built, not '$build'"
if [ -z "$python" ]; then
  find_built_python "$build"
  python="$built_python"
  [ -n "$python" ] || refuse "--python takes the interpreter to run; '$build' names none (CMakeCache.txt)"
fi
{ [ -f "$python" ] && [ -x "$python" ]; } || refuse "--python takes an interpreter that can be run, not '$python'"
whole "$cpus" || refuse "--cpus takes a whole number of cores per shard, 1 or more, not '$cpus'"
[ -z "$partition" ] || [[ "$partition" =~ ^[A-Za-z0-9_.-]+$ ]] || refuse "--partition takes a partition's name, not '$partition'"
for flag in "${lab_flags[@]}"; do
  case "${flag%%=*}" in
    --shard|--json|--jobs|--module-dir|--csv|--report|--check-only|-h|--help)
      refuse "LAB FLAGS take the lab's settings and --runs/--seed; the jobs set ${flag%%=*} themselves" ;;
  esac
done

command -v sbatch >/dev/null 2>&1 || fail "sbatch not found: run this where Slurm's commands are (a login node)"

raced=""
for flag in "${lab_flags[@]}"; do
  [ "$flag" != "--race" ] || raced=1
done
if [ -n "$raced" ]; then
  # the race's first step checks the lab's flags itself, then submits round 1
  PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 exec "$python" -m quorvex_tools.lab.cluster_race \
    start --dir "$study" --shards "$shards" --cpus "$cpus" --python "$python" --module-dir "$build/python" \
    --partition "$partition" -- "${lab_flags[@]}"
fi

# The lab checks its own flags, with the shard count, before anything is submitted.
set +e
check="$(PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m quorvex_tools.lab --check-only --module-dir "$build/python" --shard "1/$shards" "${lab_flags[@]}" 2>&1)"
status=$?
set -e
if [ "$status" -eq 2 ]; then
  echo "$check" | tail -n 1 >&2
  exit 2
elif [ "$status" -ne 0 ]; then
  fail "the lab could not check its flags (exit $status): $(echo "$check" | tail -n 1)"
fi

array=""
cancel_array() {
  if [ -n "$array" ]; then scancel "$array" >/dev/null 2>&1 || true; fi
}
trap 'cancel_array; echo "$me: interrupted; nothing left submitted" >&2; exit 130' INT TERM

mkdir -p "$study/parts" "$study/logs"
where=(--chdir="$study")
[ -z "$partition" ] || where+=(--partition="$partition")
if ! out="$(sbatch --parsable "${where[@]}" --array="0-$((shards - 1))" --cpus-per-task="$cpus" \
              --output="$study/logs/shard-%a.out" \
              "$here/shard.sbatch" "$python" "$root" "$build/python" "$study" "$shards" "$cpus" "${lab_flags[@]}" 2>&1)"; then
  fail "sbatch refused the shards: $(echo "$out" | tail -n 1)"
fi
array="${out%%;*}"   # --parsable prints ID or ID;CLUSTER
if ! out="$(sbatch --parsable "${where[@]}" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
              --output="$study/logs/merge.out" \
              "$here/merge.sbatch" "$python" "$root" "$study" "$shards" 2>&1)"; then
  cancel_array
  fail "sbatch refused the merge (the shards were cancelled): $(echo "$out" | tail -n 1)"
fi
merge="${out%%;*}"
trap - INT TERM

echo "shards: job $array, array 0-$((shards - 1)), parts in $study/parts/part-K.json (K = 1..$shards)"
echo "merge:  job $merge, after every shard ends well"
echo "result: $study/summary.txt and $study/all.json; logs in $study/logs/"
echo "watch:  squeue -j $array,$merge   sacct -j $array,$merge"
