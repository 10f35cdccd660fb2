"""What scan_n_numbers_DC hands back on a trigger: the absent groups and the
progression steps fitted to them, in the caller's own list."""

import unittest

from tests.support.scan_runner import Expect, Quorvex, ScanTest

# A window for each set of absent groups (no zeros, so the window stays as
# given): every other dozen and column has a hit in it.
WINDOWS = {
    (2, 5): [1, 27],
    (2, 4): [2, 27],
    (5,): [1, 15, 25],
    (1, 4): [14, 27],
    (3,): [1, 2, 15],
    (6,): [1, 14, 25],
    (4, 5): [3, 15, 27],
}

# first_steps, absent groups, steps before, steps after.
STEP_RULE = [
    (True, (2, 5), [0, 0, 0, 0, 0, 0], [0, 1, 0, 0, 1, 0]),
    (True, (2, 5), [3, 2, 0, 0, 4, 1], [3, 1, 0, 0, 1, 1]),
    ("yes", (5,), [2, 0, 0, 0, 0, 0], [2, 0, 0, 0, 1, 0]),
    (False, (2, 4), [3, 0, 0, 0, 2, 0], [0, 1, 0, 1, 0, 0]),
    (False, (5,), [2, 0, 0, 0, 0, 0], [0, 0, 0, 0, 1, 0]),
    (False, (1, 4), [4, 0, 0, 0, 0, 3], [4, 0, 0, 1, 0, 0]),
    (0, (1, 4), [4, 0, 0, 0, 0, 3], [4, 0, 0, 1, 0, 0]),
    (False, (2, 5), [0, 0, 0, 0, 0, 0], [0, 1, 0, 0, 1, 0]),
    (False, (6,), [2, 0, 3, 0, 0, 4], [0, 0, 0, 0, 0, 4]),
    (False, (4, 5), [0, 0, 0, 2, 0, 5], [0, 0, 0, 2, 1, 0]),
    # No column absent: the column steps go to 0 as the dozens' do, so that
    # no stake is counted for columns that are not staked.
    (False, (3,), [2, 0, 0, 0, 5, 3], [0, 0, 1, 0, 0, 0]),
    (False, (3,), [0, 0, 0, 1, 0, 0], [0, 0, 1, 0, 0, 0]),
    # A staked half keeps a still-absent group's step as it is.
    (False, (2, 5), [0, 7, 1, 0, 3, 0], [0, 7, 0, 0, 3, 0]),
]


class StepRule(ScanTest):
    def trigger(self, absent, steps, first_steps, scales=None):
        window = WINDOWS[absent]
        self.script(result_check=[0])
        scales = [1] * 6 if scales is None else scales
        return self.dc(list(window), scan_times=len(window), steps=steps, scales=scales, first_steps=first_steps)

    def test_step_rule(self):
        for first_steps, absent, before, after in STEP_RULE:
            with self.subTest(first_steps=first_steps, absent=absent, steps=before):
                self.fresh()
                steps = list(before)
                result, _ = self.trigger(absent, steps, first_steps)
                self.assertEqual(result[0], list(absent))
                self.assertIs(result[1], steps)
                self.assertEqual(steps, after)

    def test_result_is_a_four_tuple_of_the_callers_objects(self):
        steps, scales, numbers = [0] * 6, object(), [1, 27]
        self.script(result_check=[0])
        result, lines = self.dc(numbers, scan_times=2, steps=steps, scales=scales)
        self.assertIs(type(result), tuple)
        self.assertEqual(len(result), 4)
        indexes, got_steps, got_scales, got_numbers = result
        self.assertEqual(indexes, [2, 5])
        self.assertIs(got_steps, steps)
        self.assertIs(got_scales, scales)
        self.assertIs(got_numbers, numbers)
        self.assertEqual(lines, ["[1, 27]", "hits:[1, 0, 1, 1, 0, 1]"])
        self.assertCalls(Expect().start().opening().read())

    def test_step_entries_are_compared_as_the_interpreter_does(self):
        # 0.0 equals 0 (so an absent group starts at 1); 2.5 is above 0.
        steps = [0.0, 2.5, 0, 0, 0, 0]
        result, _ = self.trigger((1, 4), steps, False)
        self.assertEqual(steps, [1, 0, 0, 1, 0, 0])
        self.assertIs(type(steps[0]), int)

    def test_steps_changed_through_the_lists_own_item_assignment(self):
        class Steps(list):
            def __init__(self, *args):
                super().__init__(*args)
                self.writes = []

            def __setitem__(self, key, value):
                self.writes.append((key, value))
                super().__setitem__(key, value)

        steps = Steps([3, 0, 0, 0, 2, 0])
        self.trigger((2, 4), steps, False)
        self.assertEqual(steps, [0, 1, 0, 1, 0, 0])
        self.assertEqual(steps.writes, [(0, 0), (1, 1), (2, 0), (3, 1), (4, 0), (5, 0)])

    def test_short_steps_is_an_index_error_at_the_trigger(self):
        for first_steps in [True, False]:
            with self.subTest(first_steps=first_steps):
                self.fresh()
                steps = [0, 0]
                error, lines = self.failing(Quorvex.scan_n_numbers_DC,
                                            ("Casino Royal", "Table 7", "USD", 95.5, 100, "v2", 3, False,
                                             [1, 15, 25], steps, [1] * 6, first_steps))
                self.assertIs(type(error), IndexError)
                # The check was made and printed before the steps were fitted.
                self.assertEqual(lines, ["[1, 15, 25]", "hits:[1, 1, 1, 2, 0, 1]"])


if __name__ == "__main__":
    unittest.main()
