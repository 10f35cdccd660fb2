"""Runs one test module's tests but those of the classes named, as
`python -m unittest -v MODULE` would run them all: for a module whose slow
classes run as CTest tests of their own (`qv_split_test` in
cmake/Tests.cmake), so that a class added to the module later runs here.

    python -m tests.support.run_without tests.lab.test_lab_slurm ShardedSweepOnCluster ...

Exit 0 when every test kept passed, 1 when one failed, 5 when none was
left to run (as unittest), 2 when a class named is not in the module.
"""
import importlib
import sys
import unittest


def flattened(suite):
    """The suite's tests in the loader's order (each class's tests stay
    together, so its class fixtures run once)."""
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flattened(item)
        else:
            yield item


def main(argv):
    if len(argv) < 2:
        print("run_without: takes a test module and the classes to leave out", file=sys.stderr)
        return 2
    module_name, names = argv[0], argv[1:]
    module = importlib.import_module(module_name)
    missing = [name for name in names if not isinstance(getattr(module, name, None), type)]
    if missing:
        print("run_without: %s has no class %s" % (module_name, ", ".join(missing)), file=sys.stderr)
        return 2
    left_out = {getattr(module, name) for name in names}
    loaded = unittest.defaultTestLoader.loadTestsFromModule(module)
    kept = unittest.TestSuite(test for test in flattened(loaded) if type(test) not in left_out)
    result = unittest.TextTestRunner(verbosity=2).run(kept)
    if result.testsRun == 0:
        return 5
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
