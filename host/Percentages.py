"""Rulvanta's wheel simulator: one uniform single-zero result per call.

The generator is seeded from PERCENTAGES_SEED when that is set at import,
or by `seed(n)`; without either it starts from fresh entropy.
"""
import os
import random

_rng = random.Random()


def seed(value):
    _rng.seed(value)


def spin_wheel():
    return _rng.randrange(37)


if os.environ.get("PERCENTAGES_SEED", "").strip():
    seed(int(os.environ["PERCENTAGES_SEED"]))
