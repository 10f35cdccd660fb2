#!/usr/bin/env bash
# One shard of one round of a raced lab study, run as one task of the
# round's job array (cluster_race submits it with --array=0-(N-1)): task T
# plays shard T+1 of N of the round's seeds at the rows still in the race
# and writes STUDY/race/round-R/part-(T+1).json.
#
#   race_shard.sbatch PYTHON ROOT STUDY ROUND
#SBATCH --job-name=quorvex-race-shard
set -euo pipefail
python="$1" root="$2" study="$3" round="$4"
: "${SLURM_ARRAY_TASK_ID:?race_shard.sbatch runs as a task of a job array (sbatch --array=0-N-1)}"
shard=$((SLURM_ARRAY_TASK_ID + 1))
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
echo "round $round, shard $shard on $(hostname -s), job ${SLURM_ARRAY_JOB_ID:-?}_${SLURM_ARRAY_TASK_ID}"
exec "$python" -m quorvex_tools.lab.cluster_race shard "$study" "$round" "$shard"
