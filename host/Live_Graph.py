"""Rulvanta's live statistics window: the balance over the spins of a run.

With a display, `LiveGraph` opens a Tk window and redraws the plot at every
`update_graph`; `keep_alive` lets it handle its pending events and `run`
hands the thread to it until the user closes it. Without a display (or with
LIVE_GRAPH_HEADLESS=1) it only keeps the series. Either way `run` writes the
plot as an SVG file into `output_dir` (LIVE_GRAPH_DIR, else the working
folder) and keeps its path in `last_svg_path`.

`close_after` (LIVE_GRAPH_CLOSE_AFTER, in seconds) makes `run` close the
window by itself after that long, so that a run can end unattended.
"""
import datetime
import os
from xml.sax.saxutils import escape

try:
    import tkinter
except ImportError:  # an interpreter built without Tk
    tkinter = None


def _seconds(text):
    text = (text or "").strip()
    return float(text) if text else None


output_dir = os.environ.get("LIVE_GRAPH_DIR") or None
close_after = _seconds(os.environ.get("LIVE_GRAPH_CLOSE_AFTER"))
headless = os.environ.get("LIVE_GRAPH_HEADLESS", "").strip() not in ("", "0")
last_svg_path = None

WIDTH, HEIGHT = 760, 420
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 70, 20, 50, 40


def _number_text(value):
    if isinstance(value, float):
        return ("%.2f" % value).rstrip("0").rstrip(".") if value != int(value) else "%d" % value
    return str(value)


class _Frame:
    """Maps spin/balance pairs onto the drawing area."""

    def __init__(self, xs, ys, reference):
        self.x_low, self.x_high = (min(xs), max(xs)) if xs else (0, 1)
        values = list(ys) + [reference]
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
        self.xs = []
        self.ys = []
        self.stake = 0
        self.updates = 0
        self.svg_path = None
        self.root = None
        self.canvas = None
        if not headless and tkinter is not None:
            try:
                self.root = tkinter.Tk()
            except tkinter.TclError:  # no display to open a window on
                self.root = None
        if self.root is not None:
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

    def run(self):
        global last_svg_path
        self.svg_path = self.write_svg()
        last_svg_path = self.svg_path
        if self.root is None:
            return
        try:
            if close_after is not None:
                self.root.after(max(0, int(close_after * 1000)), self.destroy)
            self.root.mainloop()
        except tkinter.TclError:
            pass
        self.destroy()

    def destroy(self):
        root, self.root = self.root, None
        if root is not None:
            try:
                root.destroy()
            except tkinter.TclError:
                pass

    # drawing -------------------------------------------------------------------
    def _points(self):
        count = min(len(self.xs), len(self.ys))
        return list(zip(self.xs[:count], self.ys[:count]))

    def _caption(self):
        points = self._points()
        balance = points[-1][1] if points else self.initial_balance
        return "%s: balance %s, stake %s" % (self.name, _number_text(balance), _number_text(self.stake))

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
        points = self._points()
        frame = _Frame([p[0] for p in points], [p[1] for p in points], self.initial_balance)
        canvas.create_text(WIDTH / 2, 20, text=self._caption(), font=("TkDefaultFont", 12))
        canvas.create_line(MARGIN_LEFT, HEIGHT - MARGIN_BOTTOM, WIDTH - MARGIN_RIGHT,
                           HEIGHT - MARGIN_BOTTOM)
        canvas.create_line(MARGIN_LEFT, MARGIN_TOP, MARGIN_LEFT, HEIGHT - MARGIN_BOTTOM)
        level = frame.y(self.initial_balance)
        canvas.create_line(MARGIN_LEFT, level, WIDTH - MARGIN_RIGHT, level, dash=(4, 4), fill="grey")
        for value in (frame.y_low, frame.y_high):
            canvas.create_text(MARGIN_LEFT - 6, frame.y(value), anchor="e",
                               text=_number_text(round(value, 2)))
        canvas.create_text(WIDTH / 2, HEIGHT - 15, text="spin")
        if len(points) >= 2:
            flat = []
            for x, y in points:
                flat += [frame.x(x), frame.y(y)]
            canvas.create_line(*flat, fill="#1f5fa8", width=2)
        for x, y in points[-1:]:
            canvas.create_oval(frame.x(x) - 3, frame.y(y) - 3, frame.x(x) + 3, frame.y(y) + 3,
                               fill="#1f5fa8", outline="")

    def svg(self):
        points = self._points()
        frame = _Frame([p[0] for p in points], [p[1] for p in points], self.initial_balance)
        level = frame.y(self.initial_balance)
        parts = [
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            % (WIDTH, HEIGHT, WIDTH, HEIGHT),
            "<title>%s</title>" % escape("%s - %s" % (self.title, self.strategy)),
            '<rect width="100%" height="100%" fill="white"/>',
            '<text x="%g" y="24" text-anchor="middle" font-family="sans-serif" font-size="15">%s</text>'
            % (WIDTH / 2, escape(self._caption())),
            '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>'
            % (MARGIN_LEFT, HEIGHT - MARGIN_BOTTOM, WIDTH - MARGIN_RIGHT, HEIGHT - MARGIN_BOTTOM),
            '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>'
            % (MARGIN_LEFT, MARGIN_TOP, MARGIN_LEFT, HEIGHT - MARGIN_BOTTOM),
            '<line x1="%d" y1="%.2f" x2="%d" y2="%.2f" stroke="grey" stroke-dasharray="4 4"/>'
            % (MARGIN_LEFT, level, WIDTH - MARGIN_RIGHT, level),
        ]
        for value in (frame.y_low, frame.y_high):
            parts.append('<text x="%d" y="%.2f" text-anchor="end" font-family="sans-serif" '
                         'font-size="11">%s</text>'
                         % (MARGIN_LEFT - 6, frame.y(value) + 4, escape(_number_text(round(value, 2)))))
        for value in (frame.x_low, frame.x_high):
            parts.append('<text x="%.2f" y="%d" text-anchor="middle" font-family="sans-serif" '
                         'font-size="11">%s</text>'
                         % (frame.x(value), HEIGHT - MARGIN_BOTTOM + 15, escape(_number_text(value))))
        if points:
            parts.append('<polyline fill="none" stroke="#1f5fa8" stroke-width="2" points="%s"/>'
                         % " ".join("%.2f,%.2f" % (frame.x(x), frame.y(y)) for x, y in points))
        parts.append("</svg>")
        return "\n".join(parts) + "\n"

    def write_svg(self, path=None):
        if path is None:
            folder = output_dir or os.getcwd()
            os.makedirs(folder, exist_ok=True)
            stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
            path = os.path.join(folder, "%s-%s.svg" % (self.strategy, stamp))
        with open(path, "w", encoding="utf-8") as out:
            out.write(self.svg())
        return path
