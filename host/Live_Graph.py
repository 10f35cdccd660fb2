"""Rulvanta's live statistics window: the balance over the spins of a run.

With a display, `LiveGraph` opens a Tk window and redraws the plot at every
`update_graph`; `keep_alive` lets it handle its pending events and `run`
hands the thread to it until the user closes it. Without a display (or with
LIVE_GRAPH_HEADLESS=1) it only keeps the series. Either way `run` writes the
plot as an SVG file into `output_dir` (LIVE_GRAPH_DIR, else the working
folder) and keeps its path in `last_svg_path`.

The plot has the engine's plot points (the spins it staked on) on the x axis and the balance (in `currency`) on the
y axis, both with ticks at round values, a dashed line at the starting
balance and one at each of `levels` (e.g. the goal and the loss floor, as
the driver of a run names them), and the run's outcome in its title once
`set_outcome` names it. `on_run`, when set, is called with the graph as
`run` begins, before the window waits: the driver can say how the run ended;
`on_wait`, when set, is called with the graph once the plot file is written
and the window is about to wait (only when there is a window).

`close_after` (LIVE_GRAPH_CLOSE_AFTER, in seconds) makes `run` close the
window by itself after that long, so that a run can end unattended.
"""
import datetime
import math
import os
from xml.sax.saxutils import escape

import sim_table as _table_model

try:
    import tkinter
except ImportError:  # an interpreter built without Tk
    tkinter = None

_whole_file = _table_model.project_module("whole_file")


def _seconds(text):
    text = (text or "").strip()
    return float(text) if text else None


output_dir = os.environ.get("LIVE_GRAPH_DIR") or None
close_after = _seconds(os.environ.get("LIVE_GRAPH_CLOSE_AFTER"))
headless = os.environ.get("LIVE_GRAPH_HEADLESS", "").strip() not in ("", "0")
last_svg_path = None
levels = {}       # name -> balance: dashed lines of the next graphs (goal, loss floor)
currency = None   # shown in the y axis title
on_run = None     # called with the graph when its run() begins
on_wait = None    # called with the graph when its window is about to wait (the plot file written)

# What the x axis counts: the engine's plot points, one per betting cycle it
# played (the spins of its trigger scans are not among them).
X_AXIS_TITLE = "spins the engine staked on"

WIDTH, HEIGHT = 760, 440
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 80, 90, 50, 55
# How often the window's loop comes back to the interpreter while it waits,
# so that Ctrl-C ends it at once rather than at the next window event.
SIGNAL_POLL_MS = 100

COLOURS = {"line": "#1f5fa8", "start": "grey", "goal": "#2e7d32", "loss floor": "#c62828"}


def _number_text(value):
    if isinstance(value, float):
        return ("%.2f" % value).rstrip("0").rstrip(".") if value != int(value) else "%d" % value
    return str(value)


def round_ticks(low, high, most=6, whole=False):
    """Ticks at round values (1, 2 or 5 times a power of ten) covering
    [low, high] with at most `most` of them; `whole` keeps steps whole."""
    span = high - low
    if span <= 0:
        return [low]
    raw = span / max(1, most - 1)
    power = 10 ** math.floor(math.log10(raw))
    step = next(m * power for m in (1, 2, 5, 10) if m * power >= raw)
    if whole:
        step = max(1, round(step))
    first = math.ceil(low / step - 1e-9)
    ticks = []
    k = first
    while k * step <= high + step * 1e-9:
        value = round(k * step, 10)
        ticks.append(int(value) if float(value).is_integer() else value)
        k += 1
    return ticks


class _Frame:
    """Maps spin/balance pairs onto the drawing area."""

    def __init__(self, xs, ys, references):
        self.x_low, self.x_high = (min(0, min(xs)), max(xs)) if xs else (0, 1)
        values = list(ys) + list(references)
        self.y_low, self.y_high = min(values), max(values)
        if self.x_high == self.x_low:
            self.x_high = self.x_low + 1
        if self.y_high == self.y_low:
            self.y_low, self.y_high = self.y_low - 1, self.y_high + 1
        pad = (self.y_high - self.y_low) * 0.05
        self.y_low -= pad
        self.y_high += pad

    def x(self, value):
        span = WIDTH - MARGIN_LEFT - MARGIN_RIGHT
        return MARGIN_LEFT + (value - self.x_low) / (self.x_high - self.x_low) * span

    def y(self, value):
        span = HEIGHT - MARGIN_TOP - MARGIN_BOTTOM
        return HEIGHT - MARGIN_BOTTOM - (value - self.y_low) / (self.y_high - self.y_low) * span


class LiveGraph:
    def __init__(self, title, strategy, icon_path, initial_balance):
        self.title = title
        self.strategy = strategy
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.name = strategy
        self.levels = dict(levels)
        self.currency = currency
        self.outcome = None
        self.outcome_text = None
        self.xs = []
        self.ys = []
        self.stake = 0
        self.updates = 0
        self.svg_path = None
        self.root = None
        self.canvas = None
        self._interrupted = False
        if not headless and tkinter is not None:
            try:
                self.root = tkinter.Tk()
            except tkinter.TclError:  # no display to open a window on
                self.root = None
        if self.root is not None:
            self._report_error = self.root.report_callback_exception
            self.root.report_callback_exception = self._report_callback_error
            self.root.title(title)
            if icon_path and os.path.exists(icon_path):
                try:
                    self.root.iconbitmap(icon_path)
                except tkinter.TclError:
                    pass  # not every platform's Tk reads .ico files
            self.canvas = tkinter.Canvas(self.root, width=WIDTH, height=HEIGHT, background="white")
            self.canvas.pack(fill="both", expand=True)
            self.root.protocol("WM_DELETE_WINDOW", self.destroy)
            self._draw()

    @property
    def has_window(self):
        return self.root is not None

    # what the engine calls ----------------------------------------------------
    def update_graph(self, name, xs, ys, stake):
        self.name = name
        self.xs = list(xs)
        self.ys = list(ys)
        self.stake = stake
        self.updates += 1
        self._draw()

    def keep_alive(self):
        if self.root is None:
            return
        try:
            self.root.update()
        except tkinter.TclError:  # the user closed the window meanwhile
            self.root = None
        self._raise_if_interrupted()

    def run(self):
        global last_svg_path
        if on_run is not None:
            on_run(self)
        self.svg_path = self.write_svg()
        last_svg_path = self.svg_path
        if self.root is None:
            return
        if on_wait is not None:
            on_wait(self)
        try:
            if close_after is not None:
                try:
                    self.root.after(max(0, int(close_after * 1000)), self.destroy)
                except tkinter.TclError:
                    if self.root is None:
                        raise
                    # A delay longer than Tk can count never comes: the window stays until it is closed.
            self._poll_signals()
            self.root.mainloop()
        except tkinter.TclError:
            pass
        finally:
            self.destroy()
        self._raise_if_interrupted()

    def _poll_signals(self):
        # A timer event now and then: Tk's loop hands control back to the
        # interpreter after each event, which then runs its signal handlers.
        if self.root is not None:
            try:
                self.root.after(SIGNAL_POLL_MS, self._poll_signals)
            except tkinter.TclError:
                pass

    def _report_callback_error(self, kind, value, trace):
        # Ctrl-C is often handled while one of the window's own callbacks
        # runs (the signal poll is what wakes the loop), where Tk would print
        # it and wait on. Instead the loop ends and the caller is interrupted.
        if not issubclass(kind, KeyboardInterrupt):
            self._report_error(kind, value, trace)
            return
        self._interrupted = True
        if self.root is not None:
            self.root.quit()

    def _raise_if_interrupted(self):
        if self._interrupted:
            self._interrupted = False
            raise KeyboardInterrupt

    def destroy(self):
        root, self.root = self.root, None
        if root is not None:
            try:
                root.destroy()
            except tkinter.TclError:
                pass

    # what the driver of the run tells ------------------------------------------
    def set_outcome(self, outcome, text=None):
        """Names the run's outcome (and why it stopped) in the title."""
        self.outcome, self.outcome_text = outcome, text
        if self.root is not None:
            try:
                self.root.title("%s - %s: %s" % (self.title, self.strategy, outcome))
            except tkinter.TclError:
                self.root = None
        self._draw()

    # drawing -------------------------------------------------------------------
    def _points(self):
        count = min(len(self.xs), len(self.ys))
        return list(zip(self.xs[:count], self.ys[:count]))

    def _caption(self):
        points = self._points()
        balance = points[-1][1] if points else self.initial_balance
        if self.outcome is not None:
            return "%s: %s, balance %s" % (self.name, self.outcome, _number_text(balance))
        return "%s: balance %s, stake %s" % (self.name, _number_text(balance), _number_text(self.stake))

    def _scene(self):
        """What the plot shows, as shapes both renderings draw: ("line",
        x1, y1, x2, y2, colour, dashed), ("text", x, y, text, anchor, size,
        colour), ("polyline", points, colour) and ("dot", x, y, colour)."""
        points = self._points()
        references = [self.initial_balance] + list(self.levels.values())
        frame = _Frame([p[0] for p in points], [p[1] for p in points], references)
        left, right = MARGIN_LEFT, WIDTH - MARGIN_RIGHT
        top, bottom = MARGIN_TOP, HEIGHT - MARGIN_BOTTOM
        shapes = [("text", WIDTH / 2, 22, self._caption(), "middle", 14, "black")]
        for value in round_ticks(frame.y_low, frame.y_high, most=8):
            y = frame.y(value)
            shapes.append(("line", left - 4, y, left, y, "black", False))
            shapes.append(("text", left - 7, y + 4, _number_text(value), "end", 11, "black"))
        for value in round_ticks(frame.x_low, frame.x_high, most=10, whole=True):
            x = frame.x(value)
            shapes.append(("line", x, bottom, x, bottom + 4, "black", False))
            shapes.append(("text", x, bottom + 16, _number_text(value), "middle", 11, "black"))
        shapes.append(("line", left, bottom, right, bottom, "black", False))
        shapes.append(("line", left, top, left, bottom, "black", False))
        shapes.append(("text", (left + right) / 2, HEIGHT - 12, X_AXIS_TITLE, "middle", 12, "black"))
        y_title = "balance (%s)" % self.currency if self.currency else "balance"
        shapes.append(("text", 14, (top + bottom) / 2, y_title, "vertical", 12, "black"))
        marks = [("start", self.initial_balance)] + sorted(self.levels.items(), key=lambda kv: -kv[1])
        for name, value in marks:
            y = frame.y(value)
            colour = COLOURS.get(name, "grey")
            shapes.append(("line", left, y, right, y, colour, True))
            shapes.append(("text", right + 5, y + 4, "%s %s" % (name, _number_text(round(value, 2))),
                           "start", 10, colour))
        if points:
            flat = [(frame.x(x), frame.y(y)) for x, y in points]
            shapes.append(("polyline", flat, COLOURS["line"]))
            shapes.append(("dot", flat[-1][0], flat[-1][1], COLOURS["line"]))
        return shapes

    def _draw(self):
        if self.root is None:
            return
        try:
            self._draw_on_canvas()
        except tkinter.TclError:
            self.root = None

    def _draw_on_canvas(self):
        canvas = self.canvas
        canvas.delete("all")
        anchors = {"middle": "center", "end": "e", "start": "w", "vertical": "center"}
        for shape in self._scene():
            kind = shape[0]
            if kind == "line":
                _, x1, y1, x2, y2, colour, dashed = shape
                canvas.create_line(x1, y1, x2, y2, fill=colour, dash=(4, 4) if dashed else ())
            elif kind == "text":
                _, x, y, text, anchor, size, colour = shape
                extra = {"angle": 90} if anchor == "vertical" else {}
                canvas.create_text(x, y - (4 if anchor in ("end", "start") else 0), text=text,
                                   anchor=anchors[anchor], fill=colour,
                                   font=("TkDefaultFont", size), **extra)
            elif kind == "polyline":
                _, flat, colour = shape
                if len(flat) >= 2:
                    canvas.create_line(*[c for point in flat for c in point], fill=colour, width=2)
            elif kind == "dot":
                _, x, y, colour = shape
                canvas.create_oval(x - 3, y - 3, x + 3, y + 3, fill=colour, outline="")

    def svg(self):
        title = "%s - %s" % (self.title, self.strategy)
        if self.outcome is not None:
            title += ": %s" % self.outcome
            if self.outcome_text:
                title += " (%s)" % self.outcome_text
        parts = [
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            % (WIDTH, HEIGHT, WIDTH, HEIGHT),
            "<title>%s</title>" % escape(title),
            '<rect width="100%" height="100%" fill="white"/>',
        ]
        for shape in self._scene():
            kind = shape[0]
            if kind == "line":
                _, x1, y1, x2, y2, colour, dashed = shape
                parts.append('<line x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f" stroke="%s"%s/>'
                             % (x1, y1, x2, y2, colour, ' stroke-dasharray="4 4"' if dashed else ""))
            elif kind == "text":
                _, x, y, text, anchor, size, colour = shape
                turn = ""
                if anchor == "vertical":
                    anchor, turn = "middle", ' transform="rotate(-90 %.2f %.2f)"' % (x, y)
                parts.append('<text x="%.2f" y="%.2f" text-anchor="%s" font-family="sans-serif" '
                             'font-size="%d" fill="%s"%s>%s</text>'
                             % (x, y, anchor, size, colour, turn, escape(text)))
            elif kind == "polyline":
                _, flat, colour = shape
                parts.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>'
                             % (colour, " ".join("%.2f,%.2f" % point for point in flat)))
            elif kind == "dot":
                _, x, y, colour = shape
                parts.append('<circle cx="%.2f" cy="%.2f" r="3" fill="%s"/>' % (x, y, colour))
        parts.append("</svg>")
        return "\n".join(parts) + "\n"

    def write_svg(self, path=None):
        if path is None:
            folder = output_dir or os.getcwd()
            os.makedirs(folder, exist_ok=True)
            stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
            path = os.path.join(folder, "%s-%s.svg" % (self.strategy, stamp))
        return _whole_file.write_text(path, self.svg())   # a full disk leaves no half of a plot
