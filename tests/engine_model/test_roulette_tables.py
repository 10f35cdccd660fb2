"""The roulette tables as the operations show them: the progressions a run
accepts (and the refusal that names them all), the stake of a wheel section
by its size, and the limits of each scaled progression's table."""
import unittest

from tests.support import live_runner as lt
from tests.support import qv_support  # noqa: F401  (the built modules first on the path)
from tests.support import strategy_tables as st
import Quorvex
import Rulvanta

# Scaled progressions: (scales, steps) of their tables, and the first value.
SCALED = {option: (len(rows), len(rows[0]), rows[0][0]) for option, rows in st.TABLES.items()}


class ProgressionOptions(unittest.TestCase):
    def tearDown(self):
        lt.restore()
        Rulvanta.reset()

    def test_an_unknown_option_is_refused_naming_every_option(self):
        lt.reset_host()
        lt.bind()
        played = lt.play(lt.run_args(number=["Martingale", 3, "DC"]))
        self.assertIsInstance(played.error, ValueError)
        self.assertEqual(
            str(played.error),
            "Quorvex_Strategy: the progression (prog_option, the \"Quorvex_prog\" setting) must be one of "
            "'Fibonacci', 'Scaled Progression A', 'Scaled Progression B' and 'Scaled Progression C', "
            "got 'Martingale'")
        self.assertNotIn("scan_n_numbers_DC", [c[0] for c in played.calls])

    def test_each_scaled_table_ends_at_its_size(self):
        for option, (scales, steps, first) in SCALED.items():
            with self.subTest(option=option):
                self.assertEqual(Quorvex.bet_amount_per_section(option, 1, 1, st.SECTION_LABELS[1]), first * 12)
                Quorvex.bet_amount_per_section(option, steps, scales, "Section B")  # the last cell
                for step, scale, what, limit in [(steps + 1, 1, "step", steps), (1, scales + 1, "scale", scales)]:
                    with self.assertRaises(IndexError) as caught:
                        Quorvex.bet_amount_per_section(option, step, scale, "Section B")
                    self.assertEqual(str(caught.exception),
                                     "%s has no %s %d: its %ss run from 1 to %d" % (option, what, limit + 1, what,
                                                                                   limit))


class SectionSizes(unittest.TestCase):
    def test_a_section_stake_covers_its_numbers(self):
        # Section A holds 13 numbers; B, C and any other label are sized as 12.
        for label, size in [("Section A", 13), ("Section B", 12), ("Section C", 12), ("Section D", 12), (0, 12)]:
            with self.subTest(label=label):
                self.assertEqual(Quorvex.bet_amount_per_section("Scaled Progression A", 2, 1, label), 2 * size)

    def test_labels_of_every_wheel_number(self):
        sections = [Quorvex.get_section(n) for n in range(37)]
        self.assertEqual([sections.count(s) for s in ("Section A", "Section B", "Section C")], [13, 12, 12])
        self.assertEqual(Quorvex.get_section(37), 0)


if __name__ == "__main__":
    unittest.main()
