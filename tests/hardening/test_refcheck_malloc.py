"""The reference and memory fuzzer tells a leak of malloc'd memory (what a
leak of the modules' C++ side is) from the allocators' own growth of the
resident set: a form that keeps a malloc'd block each call is a finding,
one that frees it is not."""
import ctypes
import ctypes.util
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fuzz"))
import refcheck  # noqa: E402

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]
kept = []


def leaks(size):
    kept.append(libc.malloc(size))  # the address as an int: no Python object grows with it


def frees(size):
    libc.free(libc.malloc(size))


@unittest.skipIf(os.environ.get("PYTHONMALLOC") == "malloc", "the sanitizer's malloc keeps freed memory")
class MallocGrowth(unittest.TestCase):
    def tearDown(self):
        while kept:
            libc.free(kept.pop())

    def test_a_kept_block_a_call_is_found_and_a_freed_one_is_not(self):
        cases = [(leaks, 64, True), (leaks, 16, True), (frees, 64, False), (frees, 4096, False)]
        for fn, size, found in cases:
            with self.subTest(fn=fn.__name__, size=size):
                fig = refcheck.check_form(fn, lambda: ((size,), None), 4000, 20)
                bad = refcheck.judge(fig, 4000, check_rss=False)
                self.assertEqual(any("malloc'd bytes grew" in b for b in bad), found, (fig["malloc"], bad))
                while kept:
                    libc.free(kept.pop())


if __name__ == "__main__":
    unittest.main()
