"""quorvex_tools.engine_contract against the built engine: every name,
the record, the window rule and the settings file's place as the engine
really takes and hands them over in whole runs at the simulated table, so
that a change of the engine fails here and not in a user's run."""
import collections
import contextlib
import dataclasses
import io
import itertools
import json
import os
import tempfile
import unittest

from tests.support import qv_support  # noqa: F401  (the paths of the package and the built modules)
from quorvex_tools import engine_contract as contract
from quorvex_tools import first_stake, run_settings
from quorvex_tools.money import engine_amount
from quorvex_tools.lab import runner

DEFAULTS = run_settings.DEFAULTS


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class EngineContract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = runner.LabHost(qv_support.MODULE_DIR)
        cls.host.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)

    def play(self, settings, number=None):
        """(the record the engine handed over, the table) of one whole run."""
        arguments = self.host.start(settings)
        if number is not None:
            arguments = run_settings.strategy_arguments(settings, number, run_settings.TO_ADDR, False)
        with contextlib.redirect_stdout(io.StringIO()):  # the engine's console lines
            self.host.Quorvex.Quorvex_Strategy(*arguments)
        table = self.host.Rulvanta.tables()[(settings.casino, settings.table)]
        return self.host.capture.record, table

    def test_every_type_and_progression_plays_what_it_names(self):
        staked_on = {"DC": {"dozen", "column"}, "Sections": {"number"}}
        self.assertEqual(set(staked_on), set(contract.TYPES))
        for kind in contract.TYPES:
            for prog in contract.PROGRESSIONS:
                with self.subTest(type=kind, prog=prog):
                    record, table = self.play(dataclasses.replace(DEFAULTS, type=kind, prog=prog))
                    self.assertIn(contract.run_record(record).result, contract.OUTCOMES)
                    spots = {spot for entry in table.ledger for (spot, _), _ in entry["chips"]}
                    self.assertEqual(spots, staked_on[kind])

    def test_the_first_stake_on_each_spot_is_the_one_the_settings_are_checked_by(self):
        # run_settings refuses a table maximum below it: the table would refuse the stake mid-run
        for kind, prog, base_unit in itertools.product(contract.TYPES, contract.PROGRESSIONS, (1, 0.5, 2.3)):
            with self.subTest(type=kind, prog=prog, base_unit=base_unit):
                settings = dataclasses.replace(DEFAULTS, type=kind, prog=prog, base_unit=base_unit,
                                               balance=1000, max_loss=500, goal=50, chips=(0.1, 0.5, 1),
                                               max_spins=200)  # the first stakes are all this looks at
                arguments = self.host.start(settings)
                with contextlib.redirect_stdout(io.StringIO()), \
                        contextlib.suppress(self.host.Rulvanta.SpinLimitReached):
                    self.host.Quorvex.Quorvex_Strategy(*arguments)
                table = self.host.Rulvanta.tables()[(settings.casino, settings.table)]
                first = next(entry["chips"] for entry in table.ledger if entry["chips"])
                on_spot = collections.Counter()
                for spot, cents in first:
                    on_spot[spot] += cents
                spot_kind, stake = first_stake.first_stake(settings)
                self.assertEqual({spot[0] for spot in on_spot} - {"column"}, {spot_kind})
                self.assertEqual(set(on_spot.values()), {stake})

    def test_the_trigger_groups_cover_the_pockets_named(self):
        Q = self.host.Quorvex
        cases = [  # type, the engine's classifier of a result into its group
            ("DC", lambda n: ("dozen", Q.get_dozen(n))), ("DC", lambda n: ("column", Q.get_column(n))),
            ("Sections", Q.get_section),
        ]
        sizes = {kind: [] for kind in contract.TRIGGER_GROUP_POCKETS}
        for kind, group_of in cases:
            found = {}
            for pocket in range(contract.POCKETS):
                group = group_of(pocket)
                if group not in (0, None, ("dozen", 0), ("column", 0)):
                    found[group] = found.get(group, 0) + 1
            sizes[kind] += sorted(found.values(), reverse=True)
        for kind, pockets in contract.TRIGGER_GROUP_POCKETS.items():
            with self.subTest(type=kind):
                self.assertEqual(sorted(sizes[kind]), sorted(pockets))

    def test_the_spin_limit_leaves_the_engine_unchanged(self):
        cases = [  # settings, the spin the table ends the run at
            (dataclasses.replace(DEFAULTS, type="Sections", window=100, max_spins=7), 7),  # in the scans
            (dataclasses.replace(DEFAULTS, max_spins=3), 3),    # while stakes are on the layout
            (dataclasses.replace(DEFAULTS, window=1, balance=10000, goal=1000, max_loss=5000, max_spins=12), 12),
        ]
        for settings, spins in cases:
            with self.subTest(settings=settings):
                raised = []
                own = self.host.Rulvanta.get_table("x", "y").__class__.spin

                def spin(table):
                    try:
                        return own(table)
                    except self.host.Rulvanta.SpinLimitReached as error:
                        raised.append(error)
                        raise
                arguments = self.host.start(settings)
                table_class = type(self.host.Rulvanta.get_table(settings.casino, settings.table))
                table_class.spin = spin
                try:
                    with contextlib.redirect_stdout(io.StringIO()), \
                            self.assertRaises(self.host.Rulvanta.SpinLimitReached) as came_out:
                        self.host.Quorvex.Quorvex_Strategy(*arguments)
                finally:
                    table_class.spin = own
                self.assertEqual(len(raised), 1)
                self.assertIs(came_out.exception, raised[0])  # the very exception, not wrapped or replaced
                self.assertEqual(came_out.exception.spins, spins)
                self.assertIsNone(self.host.capture.record)

    def test_the_lab_counts_a_run_at_the_spin_limit_as_its_own_outcome(self):
        for settings in (dataclasses.replace(DEFAULTS, type="Sections", window=100, max_spins=30),
                         dataclasses.replace(DEFAULTS, max_spins=4, seed=3)):
            with self.subTest(settings=settings):
                result = self.host.play(settings, settings.seed, keep_path=True, keep_rows=True)
                table = self.host.Rulvanta.tables()[(settings.casino, settings.table)]
                self.assertEqual((result.outcome, result.error), (contract.SPIN_LIMIT, None))
                self.assertIn(result.outcome, contract.RUN_OUTCOMES)
                self.assertNotIn(result.outcome, contract.OUTCOMES)  # the driver's, not the engine's
                self.assertEqual(result.spins, settings.max_spins)
                self.assertEqual(round(result.final_balance * 100), table.balance_cents)
                self.assertEqual(result.path_cents[0], round(settings.balance * 100))
                self.assertEqual(result.lowest_cents, min(result.path_cents))
                self.assertEqual(len(result.spin_rows), settings.max_spins)

    def test_a_progression_outside_the_contract_is_refused(self):
        for prog in ("fibonacci", "Scaled Progression D", "Martingale"):
            with self.subTest(prog=prog), self.assertRaises(ValueError):
                self.play(dataclasses.replace(DEFAULTS, prog=prog))

    def test_the_record_holds_the_fields_in_the_engines_order(self):
        # amounts that differ from each other, so that a field out of place shows
        settings = dataclasses.replace(DEFAULTS, base_unit=2, balance=150, goal=12, max_loss=40,
                                       casino="Casino Nine", seed=11)
        record, table = self.play(settings)
        self.assertEqual(len(record), len(contract.RunRecord._fields))
        got = contract.run_record(record)
        self.assertEqual((got.casino, got.strategy, got.base_unit, got.initial_balance, got.goal),
                         ("Casino Nine", "Quorvex", 2, 150, 12))
        self.assertEqual(got.balance, self.host.capture.series[-1][-1])  # the last balance of the plot
        self.assertIn(got.result, contract.OUTCOMES)
        self.assertIsInstance(got.date, str)
        self.assertIsInstance(got.total_time, str)
        # the stand-in keeps the record in its table `history` by the same fields
        self.assertEqual(self.host.Rulvanta.RECORD_FIELDS, contract.RunRecord._fields)

    def test_run_record_refuses_a_list_of_another_length(self):
        fields = len(contract.RunRecord._fields)
        for values in ([], list(range(fields - 1)), list(range(fields + 1))):
            with self.subTest(length=len(values)), self.assertRaisesRegex(ValueError, "a run record has"):
                contract.run_record(values)

    def test_every_outcome_name_is_one_the_engine_writes(self):
        cases = [  # settings changes, the outcome the run ends with
            (dict(goal=10), contract.WON),
            (dict(goal=200, max_loss=20), contract.LOST),
            (dict(max_dozen=1, seed=10), contract.TIED),     # stopped by the limit at the start balance
            (dict(max_dozen=1), contract.TABLE_LIMIT),
        ]
        self.assertEqual({outcome for _, outcome in cases}, set(contract.OUTCOMES))
        for changes, outcome in cases:
            with self.subTest(**changes):
                settings = dataclasses.replace(DEFAULTS, **{k: engine_amount(v) for k, v in changes.items()})
                record, _ = self.play(settings)
                self.assertEqual(contract.run_record(record).result, outcome)

    def window_the_engine_takes(self, wait):
        """Plays the run whose settings file holds `wait`; the scan window the engine used."""
        appdata = tempfile.mkdtemp(prefix="contract-appdata-")
        self.addCleanup(__import__("shutil").rmtree, appdata, True)
        path = contract.settings_path(appdata)
        os.makedirs(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as out:
            json.dump({"Quorvex_prog": "Fibonacci", "wait": wait, "Quorvex_type": "DC"}, out)
        saved = os.environ.get("APPDATA")
        os.environ["APPDATA"] = appdata
        windows = []
        Q = self.host.Quorvex
        own = Q.scan_n_numbers_DC

        def scan(*args):
            windows.append(args[6])  # scan_times
            return own(*args)
        Q.scan_n_numbers_DC = scan
        try:
            self.play(DEFAULTS, number=0)
        finally:
            Q.scan_n_numbers_DC = own
            if saved is None:
                del os.environ["APPDATA"]
            else:
                os.environ["APPDATA"] = saved
        self.assertEqual(os.path.getsize(path), 0, "the engine read the file where the contract places it")
        return set(windows)

    def test_the_trigger_window_rule(self):
        for wait in ("3", 4, "8", 5.0):
            with self.subTest(wait=wait):
                self.assertEqual(self.window_the_engine_takes(wait), {contract.trigger_window(wait)})
        for wait in ("", " ", None, False, "0", 0):
            with self.subTest(wait=wait):
                self.assertEqual(contract.trigger_window(wait), 0)
                with self.assertRaisesRegex(ValueError, "window"):  # a window of 0 stops at start-up
                    self.window_the_engine_takes(wait)
        for wait in ("six", "2.5"):
            with self.subTest(wait=wait):
                with self.assertRaises(ValueError) as ours:
                    contract.trigger_window(wait)
                with self.assertRaises(ValueError) as engines:
                    self.window_the_engine_takes(wait)
                self.assertEqual(str(engines.exception), str(ours.exception))

    def test_the_table_defaults_are_the_stand_ins(self):
        R = self.host.Rulvanta
        R.configure(**run_settings.table_settings(DEFAULTS, R.settings()["max_bets"]))
        table = R.get_table(DEFAULTS.casino, DEFAULTS.table)
        self.assertEqual(len(table.display()), contract.DISPLAY_LENGTH)
        self.assertEqual(tuple(table.chips), tuple(contract.DEFAULT_CHIPS))
        self.assertEqual(DEFAULTS.max_dozen, contract.DEFAULT_MAX_BETS[contract.DOZEN_LIMIT_ENTRY])


if __name__ == "__main__":
    unittest.main()
