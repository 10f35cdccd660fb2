"""Runs a part of one test module as `python -m unittest -v` runs a module:
one class of it, or all its tests but those of the classes named. For a
module whose slow classes run as CTest tests of their own (`QV_SPLIT_TESTS`
in cmake/Tests.cmake); the module's other classes, also those added later,
run in the part `--without` the named ones.

    python -m tests.support.run_part tests.lab.test_lab_slurm RacedSweepOnCluster
    python -m tests.support.run_part tests.lab.test_lab_slurm --without RacedSweepOnCluster ...

Exit 0 when every test of the part passed or was skipped (a class skipped
whole in one build is no failure), 1 when one failed, 5 when the part holds
no test at all, 2 when a class named is not in the module.
"""
import importlib
import sys
import unittest


def flattened(suite):
    """The suite's tests in the loader's order (each class's tests stay
    together, so that its class fixtures run once)."""
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flattened(item)
        else:
            yield item


def part(module, names, without):
    """The suite of the classes `names` of `module`, or with `without` of all
    its tests but theirs."""
    classes = {getattr(module, name) for name in names}
    loaded = unittest.defaultTestLoader.loadTestsFromModule(module)
    return unittest.TestSuite(test for test in flattened(loaded) if (type(test) in classes) != without)


def main(argv):
    without = "--without" in argv[1:2]
    module_name, names = (argv[0], argv[2:]) if without else (argv[0] if argv else None, argv[1:])
    if not module_name or not names or (not without and len(names) != 1):
        print("run_part: takes a test module and one of its classes, or --without and classes", file=sys.stderr)
        return 2
    module = importlib.import_module(module_name)
    missing = [name for name in names if not isinstance(getattr(module, name, None), type)]
    if missing:
        print("run_part: %s has no class %s" % (module_name, ", ".join(missing)), file=sys.stderr)
        return 2
    result = unittest.TextTestRunner(verbosity=2).run(part(module, names, without))
    if result.testsRun == 0 and not result.skipped:
        return 5
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
