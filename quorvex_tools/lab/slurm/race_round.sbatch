#!/usr/bin/env bash
# The decision of one round of a raced lab study, run once every shard of
# the round's array has ended well (--dependency=afterok:ARRAY): joins the
# round's parts, decides which rows go on, and submits the next round or,
# after the last, writes STUDY/all.json and STUDY/summary.txt.
#
#   race_round.sbatch PYTHON ROOT STUDY ROUND
#SBATCH --job-name=quorvex-race-round
set -euo pipefail
python="$1" root="$2" study="$3" round="$4"
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
echo "round $round decided on $(hostname -s), job ${SLURM_JOB_ID:-?}"
"$python" -m quorvex_tools.lab.cluster_race decide "$study" "$round"
if [ -f "$study/summary.txt" ]; then cat "$study/summary.txt"; fi
