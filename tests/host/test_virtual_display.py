"""The tests' virtual display (qv_support.virtual_display): a display is
given only once it has answered an X client's connection set-up, and a
number another server holds, or that answers no client, is passed over."""
import contextlib
import os
import shutil
import socket
import threading
import unittest

from tests.support import qv_support

# Opens the display as the engine does (libX11's XOpenDisplay): "opened" or "refused".
OPEN = ("import ctypes, os\nx = ctypes.CDLL('libX11.so.6')\nx.XOpenDisplay.restype = ctypes.c_void_p\n"
        "d = x.XOpenDisplay(os.environ['DISPLAY'].encode())\nprint('opened' if d else 'refused')\n")


def free_number():
    """A display number no server holds now (no lock file, no socket)."""
    for number in range(6000 + os.getpid() % 1000, 7100):
        if not os.path.exists("/tmp/.X%d-lock" % number) and not os.path.exists("/tmp/.X11-unix/X%d" % number):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                if probe.connect_ex("\0/tmp/.X11-unix/X%d" % number) != 0:
                    return number
    raise AssertionError("no free display number")


@contextlib.contextmanager
def stand_in_server(number, answer):
    """A server on display `number`'s abstract address that takes each
    connection, reads the set-up and sends `answer` (b"": closes at once)."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind("\0/tmp/.X11-unix/X%d" % number)
    listener.listen(8)

    def serve():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            with client:
                if answer:
                    client.recv(12)
                    client.sendall(answer)

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        yield
    finally:
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        thread.join(10)


class DisplayAnswers(unittest.TestCase):
    def test_what_counts_as_a_display_that_takes_clients(self):
        cases = [  # what the display's address does, whether it counts
            (None, False),                  # nobody listens
            (b"", False),                   # takes the connection and closes it (a server going away)
            (b"\x00" + bytes(7), False),    # the set-up failed
            (b"\x02" + bytes(7), False),    # asks for authentication
            (b"\x01" + bytes(7), True),     # the set-up succeeded
        ]
        for answer, counts in cases:
            with self.subTest(answer=answer):
                number = free_number()
                with stand_in_server(number, answer) if answer is not None else contextlib.nullcontext():
                    self.assertIs(qv_support._display_answers(number), counts)


@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
class VirtualDisplay(unittest.TestCase):
    def opens(self, display):
        proc = qv_support.run_python(OPEN, env=dict(qv_support.NO_FOREIGN_LEAK_REPORTS, DISPLAY=display))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return proc.stdout.strip()

    def test_two_at_once_are_two_displays_that_take_clients(self):
        with qv_support.virtual_display() as first, qv_support.virtual_display() as second:
            self.assertNotEqual(first, second)
            self.assertEqual([self.opens(first), self.opens(second)], ["opened", "opened"])

    def test_a_number_whose_address_answers_no_client_is_passed_over(self):
        first = 100 + os.getpid() % 800   # where virtual_display starts looking, from this process
        if os.path.exists("/tmp/.X%d-lock" % first):
            self.skipTest("display :%d is held by a server of its own" % first)
        with stand_in_server(first, b""):
            with qv_support.virtual_display() as display:
                self.assertNotEqual(display, ":%d" % first)
                self.assertEqual(self.opens(display), "opened")


if __name__ == "__main__":
    unittest.main()
