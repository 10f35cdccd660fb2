"""The engine's live run against a plain Python rendering of it (live_model),
on randomised scripted tables: every host call, sleep, scan call, window
call and console line must agree, values compared by repr so that 100 and
100.0, or two reals one bit apart, count as different."""
import unittest

from tests.support import live_runner as lt
import Rulvanta
from tests.support.random_tables import assert_same_run, play_both


class AgainstModel(unittest.TestCase):
    def tearDown(self):
        lt.restore()
        Rulvanta.reset()

    def test_random_tables(self):
        ended = {"report": 0, "error": 0}
        for seed in range(120):
            with self.subTest(seed=seed):
                engine, model = play_both(seed)
                assert_same_run(self, engine, model)
                ended["error" if engine.error else "report"] += 1
        # The tables must exercise both ways a run can end.
        self.assertGreater(ended["report"], 20)
        self.assertGreater(ended["error"], 5)


if __name__ == "__main__":
    unittest.main()
