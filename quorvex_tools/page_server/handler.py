"""The page server's HTTP side: on 127.0.0.1 only, it hands out the page's
own files, takes a Start only from its own page, and gives each run's
answer again by its number (GET /runs/N)."""
import contextlib
import http.server
import json
import os
import re
import sys
import traceback
import urllib.parse

from ..whole_file import WriteFailed
from .form import FormError, check_form, form_from_body
from .options import HOST, PROG
from .runner import Busy, Runner

MAX_BODY = 64 * 1024
RUN_PATH = re.compile(r"^/runs/([1-9][0-9]{0,8})$")

# What the server hands out of the page's folder, by the name's ending.
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
}


class PageHandler(http.server.BaseHTTPRequestHandler):
    server_version = "QuorvexPage/1"

    def log_message(self, format, *args):  # noqa: A002  (the base class's name)
        pass  # the run's own lines are what the console shows

    # -- checks every request passes

    def _own_host(self):
        """The request names this server as its host: a page of another
        site that reached 127.0.0.1 through its own name is turned away."""
        host = self.headers.get("Host", "")
        return host in self.server.own_hosts

    def _own_origin(self):
        origin = self.headers.get("Origin")
        return origin is None or origin in self.server.own_origins

    # -- answers

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _send_json(self, status, answer):
        self._send(status, json.dumps(answer).encode("utf-8"), "application/json")

    def _refuse(self, status, message, state="rejected"):
        self._send_json(status, {"state": state, "message": message})

    # -- the page's files, and the runs' answers

    def do_GET(self):
        if not self._own_host():
            return self._refuse(403, "This server answers only requests for %s." % self.server.own_hosts[0])
        request_path = urllib.parse.urlsplit(self.path).path
        run = RUN_PATH.match(request_path)
        if run:
            answer = self.server.runner.answer_of(int(run.group(1)))
            return self._send_json(answer.status, answer.body)
        name = urllib.parse.unquote(request_path).lstrip("/") or "index.html"
        if name == "favicon.ico" and not os.path.isfile(os.path.join(self.server.page_dir, name)):
            # The browser asks for an icon the page doesn't have: none, rather than an error.
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        suffix = os.path.splitext(name)[1].lower()
        page_dir = self.server.page_dir
        path = os.path.realpath(os.path.join(page_dir, name))
        # Only the page's own files: nothing in other folders, nothing hidden.
        if ("/" in name or "\\" in name or name.startswith(".") or suffix not in CONTENT_TYPES
                or os.path.dirname(path) != page_dir or not os.path.isfile(path)):
            return self._refuse(404, "No such file.")
        with open(path, "rb") as f:
            body = f.read()
        self._send(200, body, CONTENT_TYPES[suffix])

    do_HEAD = do_GET

    # -- Start

    def do_POST(self):
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            return self._refuse(411, "The settings come with their length.")
        if not 0 <= length <= MAX_BODY:
            return self._refuse(413, "The settings are longer than %d bytes." % MAX_BODY)
        # Read whole before any answer: a connection closed on unread data
        # is reset, and the answer would be lost on the way.
        body = self.rfile.read(length)
        if urllib.parse.urlsplit(self.path).path != "/start":
            return self._refuse(404, "No such place to send to.")
        if not self._own_host() or not self._own_origin():
            return self._refuse(403, "Runs are started only from the page this server serves.")
        if self.headers.get("Content-Type", "").split(";")[0].strip().lower() != "application/json":
            return self._refuse(415, "The settings come as application/json.")
        try:
            with self.server.runner.turn() as runner:
                try:
                    form = form_from_body(body)
                    settings = check_form(form, self.server.options.seed)
                except FormError as error:
                    print("%s: refused: %s" % (PROG, error), flush=True)
                    return self._refuse(422, str(error), state="refused")
                answer = runner.play(form, settings)
            if answer.body["state"] == "refused" and answer.body.get("message"):
                print("%s: refused: %s" % (PROG, answer.body["message"]), flush=True)
            try:
                self._send_json(answer.status, answer.body)
            except OSError:
                pass  # the page went away during the run; the console has the result
        except Busy as why:
            with contextlib.suppress(OSError):
                self._refuse(why.status, str(why))
        except WriteFailed as error:  # nothing was played; the next Start may find room again
            message = "The run was not played: %s." % error
            print("%s: %s" % (PROG, message), file=sys.stderr, flush=True)
            with contextlib.suppress(OSError):
                self._refuse(500, message, state="failed")
        except Exception as error:  # the page gets a line, not the server's traceback
            if self.server.options.traceback:
                traceback.print_exc()
            message = "The server failed: %s: %s" % (type(error).__name__, error)
            print("%s: %s" % (PROG, message), file=sys.stderr, flush=True)
            with contextlib.suppress(OSError):
                self._refuse(500, message, state="failed")


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, options):
        super().__init__((HOST, options.port), PageHandler)
        self.options = options
        self.page_dir = os.path.realpath(options.page_dir)
        self.runner = Runner(options)
        port = self.server_address[1]
        self.own_hosts = ["%s:%d" % (name, port) for name in (HOST, "localhost")]
        self.own_origins = ["http://" + host for host in self.own_hosts]
        self.url = "http://%s:%d/" % (HOST, port)

    def handle_error(self, request, client_address):
        # A request that failed in a way no answer covers (a connection
        # dropped halfway): one line, the traceback only when asked for.
        error = sys.exc_info()[1]
        if self.options.traceback:
            traceback.print_exc()
        print("%s: a request from %s failed: %s: %s" % (PROG, client_address[0], type(error).__name__, error),
              file=sys.stderr, flush=True)
