#!/usr/bin/env bash
# The merge of a lab study, run once every shard of its job array has ended
# well (submit.sh submits it with --dependency=afterok:ARRAY): joins
# STUDY/parts/part-1.json .. part-N.json into STUDY/all.json, and writes the
# summary the merge prints to STUDY/summary.txt.
#
#   merge.sbatch PYTHON ROOT STUDY N
#SBATCH --job-name=quorvex-lab-merge
set -euo pipefail
python="$1" root="$2" study="$3" shards="$4"
parts=()
for ((k = 1; k <= shards; k++)); do
  parts+=("$study/parts/part-$k.json")
done
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
# the summary appears under its name only when the merge has succeeded
"$python" -m quorvex_tools.merge "${parts[@]}" --json "$study/all.json" >"$study/summary.txt.part"
mv "$study/summary.txt.part" "$study/summary.txt"
cat "$study/summary.txt"
