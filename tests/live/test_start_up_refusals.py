"""A live run that could not play is refused at start-up, before the table
is touched: no host call, no sleep, no clock reading, no screen query, no
window. A bad base unit is refused even before the settings file is read,
so that the settings Rulvanta wrote stay for the next run; a window that is
no number of spins above 0 is refused after the settings were taken."""
import json
import random
import unittest

from tests.support import live_runner as lt
from tests.support import qv_support
import Rulvanta
from tests.support import strategy_tables as st

Stop = lt.Stop


def watched(answers=None):
    """The scripted host with every clock reading, screen query and date
    reading logged too."""
    lt.reset_host(answers)
    lt.bind(clock=Rulvanta.Clock(logged=True), screen=Rulvanta.Screen(logged=True),
            today=Rulvanta.Today(lt.TODAY, logged=True))


def seeded_table(seed, calls=3000):
    """Results of a seeded wheel, for runs that play on to their end; more
    than `calls` readings end the run with an error."""
    rng = random.Random(seed)
    count = [0]

    def result_check(casino, table, position):
        count[0] += 1
        if count[0] > calls:
            raise AssertionError("the run did not end within %d results" % calls)
        return rng.randint(0, 36)

    return {"result_check": result_check, "is_there_a_difference": lambda *a: rng.random() < 0.7}


# settings, amounts, error, a word of its text
REFUSED = [
    # Under an unknown option the dozens and columns never stake and
    # the run would never end; the sections fail at their first stake.
    (["Foo", 2, st.DC], {}, ValueError, "prog_option"),
    (["Foo", 2, st.SECTIONS_TYPE], {}, ValueError, "prog_option"),
    ([None, 2, st.DC], {}, ValueError, "prog_option"),
    (["fibonacci", 2, st.DC], {}, ValueError, "prog_option"),
    # A window that is no whole number fails in the scan, after clicks.
    ([st.FIBONACCI, 2.5, st.DC], {}, TypeError, "scan_times"),
    # No stake moves the balance with a base unit of 0; a negative one
    # turns losses into gains.
    ([st.FIBONACCI, 2, st.DC], {"base_unit": 0}, ValueError, "base_unit"),
    ([st.FIBONACCI, 2, st.DC], {"base_unit": -1}, ValueError, "base_unit"),
    ([st.FIBONACCI, 2, st.DC], {"base_unit": float("nan")}, ValueError, "base_unit"),
    ([st.FIBONACCI, 2, st.DC], {"base_unit": float("inf")}, ValueError, "base_unit"),
    ([st.FIBONACCI, 2, st.DC], {"base_unit": "x"}, TypeError, None),
]


class RefusedSettings(lt.LiveRunCase):
    def test_refused_before_any_host_call(self):
        for settings, amounts, kind, word in REFUSED:
            with self.subTest(settings=settings, amounts=amounts):
                watched()
                played = lt.play(qv_support.strategy_args(settings, **amounts))
                self.assertIsInstance(played.error, kind)
                if word:
                    self.assertIn(word, str(played.error))
                self.assertEqual(played.calls, [])

    def test_the_rendering_refuses_alike(self):
        # The plain rendering of the run refuses the same settings with the
        # same error, word for word, and as early.
        for settings, amounts, _, _ in REFUSED:
            with self.subTest(settings=settings, amounts=amounts):
                played = []
                for runner in (lt.play, lt.play_model):
                    watched()
                    played.append(runner(qv_support.strategy_args(settings, **amounts)))
                engine, rendering = played
                self.assertEqual(repr(rendering.error), repr(engine.error))
                self.assertEqual(rendering.calls, engine.calls)

    def test_good_settings_still_play(self):
        for settings, amounts in (([st.SCALED_C, 2, st.DC], {"base_unit": 0.5}),
                                  ([st.FIBONACCI, True, st.SECTIONS_TYPE], {}),
                                  ([st.SCALED_A, 3, st.DC], {"base_unit": 2})):
            with self.subTest(settings=settings):
                watched(seeded_table(1))
                played = lt.play(qv_support.strategy_args(settings, **amounts))
                self.assertIsNone(played.error)
                self.assertIn("send_email", played.names())

    def test_window_of_zero_or_less_is_refused(self):
        for scan_times in (0, -3):
            with self.subTest(scan_times=scan_times):
                played = self.play(number=(st.FIBONACCI, scan_times, st.DC), live_stats=True)
                self.assertIsInstance(played.error, ValueError)
                self.assertIn("scan_times", str(played.error))
                self.assertEqual(played.calls, [])


class RefusedSettingsFromTheFile(lt.SettingsFileCase):
    def test_a_bad_base_unit_leaves_the_settings_file_for_the_next_run(self):
        text = json.dumps({"Quorvex_prog": st.FIBONACCI, "wait": "2", "Quorvex_type": st.DC})
        self.write(text)
        args = list(qv_support.strategy_args([], base_unit=0))
        args[7] = 0  # settings from the file
        watched()
        played = lt.play(args)
        self.assertIsInstance(played.error, ValueError)
        with open(self.file) as f:
            self.assertEqual(f.read(), text)
        self.assertEqual(played.calls, [])

    def test_no_window_refused_after_the_file_is_emptied(self):
        for settings in [{"wait": " "}, {"wait": ""}, {"wait": False}, {"wait": None}, {}, {"wait": 0},
                         {"wait": "0"}, {"wait": 0.0}, {"wait": -2}, {"wait": "-4"}]:
            with self.subTest(settings=settings):
                self.write(dict({"Quorvex_prog": st.FIBONACCI, "Quorvex_type": st.DC}, **settings))
                played = self.play()
                self.assertIsInstance(played.error, ValueError)
                self.assertIn("scan_times", str(played.error))
                self.assertEqual(self.size(), 0)
                self.assertEqual(played.calls, [])

    def test_wait_that_is_no_number(self):
        self.write({"Quorvex_prog": st.FIBONACCI, "wait": "abc", "Quorvex_type": st.DC})
        played = self.play()
        self.assertIsInstance(played.error, ValueError)
        self.assertIn("invalid literal for int()", str(played.error))
        self.assertEqual(self.size(), 0)
        self.assertEqual(played.calls, [])


if __name__ == "__main__":
    unittest.main()
