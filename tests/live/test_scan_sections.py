"""scan_n_sections: the pass loop counting the three wheel sections, and the
one section it hands back."""

import unittest

from tests.support.scan_runner import Expect, Quorvex, Rulvanta, ScanTest
from tests.support import strategy_tables as st

SCENARIOS = [
    dict(
        name="A and C absent: only A is named",
        numbers=[25, 17, 34],
        answers=dict(result_check=[0]),
        calls=lambda e: e.start().opening().read(),
        lines=["[25, 17, 34]", "hits:[0, 3, 0]"],
        index=1, returned=[25, 17, 34], same=True),
    dict(
        name="B and C absent: B is named",
        numbers=[7, 28], scan_times=2,
        answers=dict(result_check=[0]),
        calls=lambda e: e.start().opening().read(),
        lines=["[7, 28]", "hits:[2, 0, 0]"],
        index=2, returned=[7, 28], same=True),
    dict(
        name="zeros next to another result: no zero run, and zero hits A",
        numbers=[0, 0, 5],
        answers=dict(result_check=[0]),
        calls=lambda e: e.start().opening().read(),
        lines=["[0, 0, 5]", "hits:[2, 0, 1]"],
        index=2, returned=[0, 0, 5], same=True),
    dict(
        name="zero as the window's only A number counts as a hit for A",
        numbers=[0, 25, 5],
        answers=dict(result_check=[9, 17]),
        calls=lambda e: e.start().opening().read().gesture().close().opening().read(),
        lines=["[0, 25, 5]", "hits:[1, 1, 1]", "[0, 25, 5, 17]", "hits:[0, 2, 1]"],
        index=1, returned=[0, 25, 5, 17], same=True),
    dict(
        name="initial reading into an empty history",
        numbers=[], just_start=True,
        answers=dict(result_check=[17, 4, 32]),
        calls=lambda e: e.start().opening().read(1, 2, 3),
        lines=["[32, 4, 17]", "hits:[2, 1, 0]"],
        index=3, returned=[32, 4, 17], same=False, caller=[17, 4, 32]),
    dict(
        name="a window of zeros is widened although zero is an A number",
        numbers=[25, 5, 0, 0], scan_times=2,
        answers=dict(result_check=[36, 17, 12]),
        calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read()),
        lines=["[25, 5, 0, 0]", "hits:[2, 1, 1]", "[25, 5, 0, 0, 17]", "hits:[2, 1, 1]",
               "[25, 5, 0, 0, 17, 12]", "hits:[3, 1, 0]"],
        index=3, returned=[25, 5, 0, 0, 17, 12], same=True),
    dict(
        name="a short history counts on from pass to pass",
        numbers=[7], scan_times=3,
        answers=dict(result_check=[0, 25, 28]),
        calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read()),
        lines=["[7, 25, 28]", "hits:[4, 2, 0]"],
        index=3, returned=[7, 25, 28], same=True),
    dict(
        name="Stake_us pass without a difference makes no check",
        casino="Stake_us", numbers=[25, 5, 7],
        answers=dict(result_check=[17, 34], is_there_a_difference=[False, True]),
        calls=lambda e: (e.start().opening().close().opening(saves=True).read().close()
                         .opening(saves=True).read()),
        lines=["[25, 5, 7, 17]", "hits:[1, 1, 1]", "[25, 5, 7, 17, 34]", "hits:[1, 2, 0]"],
        index=3, returned=[25, 5, 7, 17, 34], same=True),
    dict(
        name="Stake_us first reading, no initial scan",
        casino="Stake_us", numbers=[5, 25], just_start=True,
        answers=dict(result_check=[7, 34], is_there_a_difference=[False, True]),
        calls=lambda e: e.start().opening().read().close().opening(saves=True).read(),
        lines=["[5, 25, 7]", "hits:[1, 1, 1]", "[5, 25, 7, 34]", "hits:[1, 2, 0]"],
        index=3, returned=[5, 25, 7, 34], same=True),
]


class SectionScan(ScanTest):
    def test_scenarios(self):
        def one_section(row, result):
            self.assertIs(type(result), tuple)
            self.assertEqual(len(result), 2)
            self.assertEqual(result[0], row["index"])
            self.assertIs(type(result[0]), int)

        self.play_scenarios(SCENARIOS, self.sections, history=lambda result: result[1], check=one_section)

    def test_each_section_asks_the_classifier_bound_now(self):
        asked = []
        section = Quorvex.get_section

        def recording(value):
            asked.append(value)
            return section(value)

        Quorvex.get_section = recording
        result, lines = self.sections([26, 13], scan_times=2)
        self.assertEqual(asked, [26, 26, 26, 13, 13, 13])
        self.assertEqual(lines, ["[26, 13]", "hits:[1, 1, 0]"])
        self.assertEqual(result[0], 3)

        Rulvanta.reset()
        Quorvex.get_section = lambda value: st.SECTION_C
        result, lines = self.sections([26, 13], scan_times=2)
        self.assertEqual(lines, ["[26, 13]", "hits:[0, 0, 2]"])
        self.assertEqual(result[0], 1)

    def test_host_errors_end_the_scan_and_keep_the_appends(self):
        lost = ConnectionError("table gone")
        self.script(result_check=[9, 7, lost])
        numbers = [0, 25, 5]
        error, lines = self.failing(Quorvex.scan_n_sections, self.sections_args(numbers))
        self.assertIs(error, lost)
        self.assertEqual(numbers, [0, 25, 5, 7])
        self.assertEqual(lines, ["[0, 25, 5]", "hits:[1, 1, 1]", "[0, 25, 5, 7]", "hits:[1, 1, 1]"])
        self.assertCalls(Expect().start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read())

    def test_call_form(self):
        self.script(result_check=[0])
        numbers = [7, 28]
        result, _ = self.sections(numbers, scan_times=2)
        self.assertEqual(result, (2, [7, 28]))
        Rulvanta.calls.clear()
        with self.assertRaises(TypeError) as caught:
            Quorvex.scan_n_sections(*self.sections_args([]), 1)
        self.assertEqual(str(caught.exception), "scan_n_sections() takes exactly 9 positional arguments (10 given)")
        self.assertEqual(Rulvanta.calls, [])


if __name__ == "__main__":
    unittest.main()
