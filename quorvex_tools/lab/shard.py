"""One shard of a batch: `--shard K/N` plays the K-th of N contiguous seed
ranges that together make first..first+runs-1, in order, their sizes
differing by at most one (the first runs % N shards hold one seed more)."""
import re

from ..cli import UsageError

FLAG = "--shard"
ACCEPTS = "K/N, two whole numbers with 1 <= K <= N <= the runs (%s)"
_FORM = re.compile(r"\s*([0-9]+)\s*/\s*([0-9]+)\s*\Z")


def parse(text, runs):
    """(K, N) of the flag's text for a batch of `runs` seeds; UsageError
    unless 1 <= K <= N <= runs (a shard of no seeds plays nothing)."""
    matched = _FORM.match(str(text))
    accepts = ACCEPTS % ("here at most %d" % runs)
    if matched is None:
        raise UsageError(FLAG, accepts, text)
    k, n = int(matched.group(1)), int(matched.group(2))
    if not 1 <= k <= n <= runs:
        raise UsageError(FLAG, accepts, text)
    return k, n


def seed_range(first, runs, k, n):
    """(first seed, runs) of shard k of n of the seeds first..first+runs-1."""
    if not 1 <= k <= n <= runs:
        raise ValueError("shard %d of %d of %d runs" % (k, n, runs))
    size, larger = divmod(runs, n)
    start = first + (k - 1) * size + min(k - 1, larger)
    return start, size + (1 if k <= larger else 0)
