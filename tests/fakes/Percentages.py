"""Scripted stand-in for Rulvanta's wheel simulator, for the tests.

`results` is consumed front to back; when it is empty, `fallback()` answers.
"""
import random

results = []
calls = 0
_rng = random.Random(1)


def fallback():
    return _rng.randint(0, 36)


def seed(value):
    _rng.seed(value)


def spin_wheel():
    global calls
    calls += 1
    if results:
        value = results.pop(0)
        if isinstance(value, BaseException):
            raise value
        return value
    return fallback()
