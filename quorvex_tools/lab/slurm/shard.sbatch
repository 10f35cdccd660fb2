#!/usr/bin/env bash
# One shard of a lab study, run as one task of a Slurm job array that
# submit.sh submits with --array=0-(N-1): task T plays shard T+1 of N and
# writes its mergeable part to STUDY/parts/part-(T+1).json.
#
#   shard.sbatch PYTHON ROOT MODULE_DIR STUDY N JOBS [LAB FLAGS...]
#
# Slurm runs a copy of this file from its spool folder, so the repository's
# root comes as an argument rather than from the script's own place.
#SBATCH --job-name=quorvex-lab-shard
set -euo pipefail
python="$1" root="$2" module_dir="$3" study="$4" shards="$5" jobs="$6"
shift 6
: "${SLURM_ARRAY_TASK_ID:?shard.sbatch runs as a task of a job array (sbatch --array=0-N-1)}"
shard=$((SLURM_ARRAY_TASK_ID + 1))
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
echo "shard $shard of $shards on $(hostname -s), job ${SLURM_ARRAY_JOB_ID:-?}_${SLURM_ARRAY_TASK_ID}"
exec "$python" -m quorvex_tools.lab --module-dir "$module_dir" --jobs "$jobs" --shard "$shard/$shards" \
  --json "$study/parts/part-$shard.json" "$@"
