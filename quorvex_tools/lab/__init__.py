"""The strategy lab's libraries: batches of live runs in worker processes,
their summary, sweeps, and the files written of them (JSON, CSV, a page of
charts). `python -m quorvex_tools.lab` is the command."""
