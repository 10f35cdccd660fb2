"""The lab's rows: summarised once per combination with its own model,
then, for a sweep, ranked; the rows come best first with the rank, the
race and the ranking's labels of their own combination."""
import dataclasses
import unittest

from quorvex_tools import run_settings
from quorvex_tools.lab import parts, ranking, rows, summary
from quorvex_tools.lab.ranking_record import Race
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.lab.summary_record import SizingModel

WINDOWS = (3, 4, 5, 6)
WON = (50, 150, 145, 25)          # of 200 runs, per window


def runs(won, total=200):
    return [RunResult(seed, outcome="Won" if k < won else "Lost", final_balance=110 if k < won else 50, spins=9,
                      lowest_cents=5000, table_cents=11000 if k < won else 5000)
            for k, seed in enumerate(range(7, 7 + total))]


def sweep(windows=WINDOWS, won=WON):
    combinations = [dataclasses.replace(run_settings.DEFAULTS, window=w) for w in windows]
    return combinations, parts.tally_of([runs(n) for n in won[:len(windows)]])


def chance(index):
    return SizingModel(chance=index / 10)


class SummariseAndRank(unittest.TestCase):
    def test_a_sweep(self):
        combinations, found = sweep()
        dropped = {3: 1}
        for raced in (False, True):
            with self.subTest(raced=raced):
                got = rows.summarise_and_rank(combinations, ["window"], found, "won", chance, dropped, raced)
                starts = [summary.start_cents(c) for c in combinations]
                ranked = ranking.rank_rows(found, starts, "won", dropped)
                self.assertEqual([row.index for row in got.rows], ranked.order)
                self.assertEqual([row.settings.window for row in got.rows], [4, 5, 3, 6])
                for row in got.rows:
                    self.assertIs(row.settings, combinations[row.index])
                    self.assertEqual(dataclasses.replace(row.rank, on_frontier=False), ranked.ranks[row.index])
                    # 4 and 5 are each far better on both figures than 3 and 6, and not on both than each other
                    self.assertEqual(row.rank.on_frontier, row.settings.window in (4, 5))
                    self.assertEqual(row.summary.model, chance(row.index))
                    self.assertEqual(row.summary, summary.summarize(row.settings, found.tallies[row.index],
                                                                    chance(row.index)))
                    # without the race's rounds the comparison that dropped a row is not known
                    self.assertEqual(row.race, Race(dropped.get(row.index), 200, None) if raced else None)
                    self.assertIsNone(row.runs)
                self.assertEqual(got.ranking.by, "won")
                self.assertEqual(got.ranking.tied, ("window 4", "window 5"))
                self.assertIsNone(got.ranking.best)
                self.assertEqual(got.ranking.frontier, ("window 4", "window 5"))

    def test_one_combination_is_not_ranked(self):
        combinations, found = sweep(windows=(6,))
        got = rows.summarise_and_rank(combinations, [], found, "won", chance)
        self.assertIsNone(got.ranking)
        self.assertEqual([(row.index, row.rank, row.race) for row in got.rows], [(0, None, None)])
        # one value of a swept flag is still a sweep of one row, ranked
        got = rows.summarise_and_rank(combinations, ["window"], found, "won", chance)
        self.assertEqual((got.ranking.by, got.ranking.best, got.ranking.tied, got.ranking.frontier),
                         ("won", "window 6", (), ("window 6",)))

    def test_the_summary_with_its_rank(self):
        combinations, found = sweep()
        got = rows.summarise_and_rank(combinations, ["window"], found, "gain", chance, {}, True)
        for row in got.rows:
            carried = row.summary_json()
            self.assertEqual(list(carried)[-2:], ["rank", "race"])
            self.assertEqual((carried.pop("rank"), carried.pop("race")), (row.rank.to_json(), row.race.to_json()))
            self.assertEqual(carried, row.summary.to_json())


class Order(unittest.TestCase):
    def test_in_rank_order_and_the_ranking_told(self):
        combinations, found = sweep()
        ranked = rows.summarise_and_rank(combinations, ["window"], found, "won", chance)
        shuffled = ranked.rows[::-1]
        self.assertEqual(rows.in_rank_order(shuffled), ranked.rows)
        told = rows.ranking_told(ranked.rows, ["window"])
        self.assertEqual((told.by, told.best), (ranked.ranking.by, ranked.ranking.best))
        self.assertEqual(told.tied, ("window 4", "window 5"))          # the top row first, as the ranking names them
        unranked = [dataclasses.replace(row, rank=None) for row in shuffled]
        self.assertEqual(rows.in_rank_order(unranked), unranked)


if __name__ == "__main__":
    unittest.main()
