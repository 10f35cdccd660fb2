"""The peer of the lab's speed: what a user would write instead of the lab,
a plain-Python simulation of the default strategy (dozens and columns,
Fibonacci stakes, a trigger window of 6 spins, base unit 1, balance 100,
goal 10, loss limit 50) with its own minimal table, a wheel of 37 pockets."""
import random

FIB = [1, 1]
while len(FIB) < 90:
    FIB.append(FIB[-1] + FIB[-2])
# pocket: the bits of its dozen (0-2) and its column (3-5); zero is in neither
MASK = [0] + [1 << (n - 1) // 12 | 8 << (n - 1) % 3 for n in range(1, 37)]
HALVES = ((0, 1, 2), (3, 4, 5))


def play(rng, balance=100.0, goal=10.0, max_loss=50.0, window=6, unit=1.0):
    """One run: True when it reached the goal."""
    spin = rng.randrange
    shown = [spin(37) for _ in range(window)]
    start = high = balance
    steps, first, stake = [0] * 6, True, 0.0
    while balance >= start - max_loss + stake and balance < start + goal:
        seen = 0
        for n in shown[-window:]:
            seen |= MASK[n]
        if seen == 63:
            shown.append(spin(37))      # no group absent: wait a spin
            continue
        for half in HALVES:
            staked = first or steps[half[0]] or steps[half[1]] or steps[half[2]]
            for g in half:
                steps[g] = 0 if seen >> g & 1 else (steps[g] or 1) if staked else 1
        first = False
        stake = sum(FIB[s - 1] for s in steps if s) * unit
        n = spin(37)
        shown.append(n)
        hit = MASK[n]
        balance = round(balance - stake + sum(3 * FIB[s - 1] for g, s in enumerate(steps) if s and hit >> g & 1) * unit, 2)
        if balance >= high:
            high, steps = balance, [0] * 6
        else:
            steps = [s + 1 if s and not hit >> g & 1 else 0 for g, s in enumerate(steps)]
        stake = sum(FIB[s - 1] for s in steps if s) * unit
    return balance >= start + goal


def won(seed, runs):
    """How many of `runs` runs, one wheel seeded `seed` for all, reached the goal."""
    rng = random.Random(seed)
    return sum(play(rng) for _ in range(runs))
