"""Whole live runs through the engine's own trigger scans: the scans' host
calls and lines inside the run's sequence, and the history list that they
hand back carried on by the run."""
import unittest

from tests.support import live_runner as lt
import Rulvanta
from tests.support.live_runner import FOCUS, report, sleep
from tests.support.random_tables import assert_same_run, play_both
from tests.support import strategy_tables as st


class Stop(Exception):
    pass


class HistoryHandedBack(unittest.TestCase):
    """The run carries on with the history list that a scan hands back, also
    when it is a new list (as after an initial scan), and hands that very
    list to the next scan."""

    def tearDown(self):
        lt.restore()
        Rulvanta.reset()

    def test_returned_list_is_kept(self):
        seen = []

        def fresh_list(*args):
            seen.append(args[8])
            if len(seen) == 3:
                raise Stop()
            numbers = list(reversed(args[8])) + [len(seen)]
            return ([1, 4], args[9], args[10], numbers) if len(args) == 12 else (2, numbers)

        for type_, scans in [("DC", dict(dc_scan=lt.DCScan(fresh_list))),
                             ("Sections", dict(section_scan=lt.SectionScan(fresh_list)))]:
            with self.subTest(type_=type_):
                seen.clear()
                lt.reset_host({"result_check": [17, 13]})
                lt.bind(**scans)
                played = lt.play(lt.run_args(number=(st.SCALED_C, 3, type_), initial_balance=1000,
                                             goal=500, max_loss=500, casino="Stake_us"))
                self.assertIsInstance(played.error, Stop)
                # The first scan turns [] into [1]; the run appends 17 to
                # that list, the second scan makes [17, 1, 2] of it, and the
                # run appends 13 to the second scan's list.
                self.assertEqual(seen, [[], [1, 17], [17, 1, 2, 13]])


class ThroughRealScans(unittest.TestCase):
    def tearDown(self):
        lt.restore()
        Rulvanta.reset()

    def play(self, answers, **kw):
        lt.reset_host(answers)
        lt.bind()
        return lt.play(lt.run_args(**kw))

    def test_dozens_and_columns_initial_scan(self):
        # The initial scan reads 14 and 5 at once: [5, 14] leaves the third
        # dozen and the first and third columns without a hit.
        T = lt.table_call
        played = self.play({"result_check": [14, 5, 30]}, goal=3, number=(st.SCALED_A, 2, "DC"))
        self.assertIsNone(played.error)
        chips = lambda spot, where: [T("find_best_combination", "EUR", 1, "v3"),  # noqa: E731
                                     T("click_at_base_unit", "EUR", 1, 100, 100, "v3"), T(spot, where), sleep(0.01)]
        expected = ([T("max_bets"), T("is_light"), T("can_I_bet")] + FOCUS
                    + [T("save_last_results"), T("can_I_bet"), T("is_there_a_difference"), T("result_check", 1),
                       T("result_check", 2)]
                    + chips("click_on_twelve", 3) + chips("click_on_column", 1) + chips("click_on_column", 3)
                    + [T("bet_time_closed"), T("can_I_bet"), T("result_check", 1)]
                    + report([0, 2], [100, 103], "Won", 103, goal=3))
        self.assertEqual(repr(played.calls), repr(expected))
        self.assertEqual(played.lines, ["[5, 14]", "hits:[1, 1, 0, 0, 2, 0]", "indexes:[3, 4, 6]",
                                        "steps:[0, 0, 1, 1, 0, 1]", "scales:[1, 1, 1, 1, 1, 1]",
                                        "steps:[0, 0, 0, 0, 0, 0]", "scales:[1, 1, 1, 1, 1, 1]"])

    def test_sections_at_stake_us(self):
        casino = "Stake_us"
        T = lambda name, *a: (name, (casino, lt.TABLE) + a, {})  # noqa: E731
        played = self.play({"result_check": [0, 25, 29]}, casino=casino,
                           number=(st.SCALED_A, 2, "Sections"))
        self.assertIsNone(played.error)
        expected = ([T("max_bets"), T("is_light"), T("can_I_bet")] + FOCUS
                    + [T("save_last_results"),
                       T("can_I_bet"), T("is_there_a_difference"), T("save_last_results"), T("result_check", 1),
                       T("bet_time_closed"),
                       T("can_I_bet"), T("is_there_a_difference"), T("save_last_results"), T("result_check", 1)]
                    + [T("adjust_length_section", 11), T("find_best_combination", "EUR", 1.0, "v3"),
                       T("click_at_base_unit", "EUR", 1.0, 100, 100, "v3"),
                       T("click_on_the_wheel", 20), sleep(0.01), T("click_on_number", 29), sleep(0.01)]
                    + [T("bet_time_closed"), T("can_I_bet"), T("result_check", 1)])
        tail = report([0, 2], [100, 124.0], "Won", 124.0)
        tail[-1] = ("send_email", (casino,) + tail[-1][1][1:], tail[-1][2])
        tail[-2] = ("save_data", ([tail[-2][1][0][0], casino] + tail[-2][1][0][2:],), {})
        self.assertEqual(repr(played.calls), repr(expected + tail))
        self.assertEqual(played.lines, ["[0, 25]", "hits:[2, 1, 0]", "steps:[0, 0, 0, 0, 0, 0]",
                                        "scales:[1, 1, 1, 1, 1, 1]"])

    def test_random_tables_against_the_model(self):
        # Both the engine and the model run the engine's own scans; what the
        # run does with their results must agree.
        for seed in range(300, 360):
            with self.subTest(seed=seed):
                engine, model = play_both(seed, real_scans=True)
                assert_same_run(self, engine, model)
                self.assertTrue(engine.of("save_last_results") or engine.error)


if __name__ == "__main__":
    unittest.main()
