"""The summary of a batch as the terminal shows it."""
from ..money import engine_amount
from . import summary as summaries
from . import sweep as sweeps

MODEL_LABEL = ("the model of a different game: the first dozen on every spin, Fibonacci stakes; "
               "the same amounts")


def pct(share):
    return "%.2f%%" % (share * 100)


def interval(o):
    return "[%s, %s]" % (pct(o["low"]), pct(o["high"]))


def amount(value):
    return "-" if value is None else "%.2f" % value


def settings_line(settings):
    money = engine_amount
    return ("%s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, table limit %s "
            "on a dozen" % (settings.type, settings.prog, settings.window, money(settings.base_unit),
                            money(settings.balance), money(settings.goal), money(settings.max_loss),
                            money(settings.max_dozen)))


def seeds_text(s):
    if not s["runs"]:
        return "no run finished"
    text = "seeds %d..%d" % (s["first_seed"], s["last_seed"])
    if s["last_seed"] - s["first_seed"] + 1 != s["runs"]:
        text += " (the %d that finished)" % s["runs"]
    return text


def model_text(model):
    if model is None:
        return "-"
    if "chance" in model:
        return "%.2f%%" % (model["chance"] * 100)
    return "none (%s)" % model["none"]


LABEL = "%-17s %s"          # a figure's name, then what it is
MORE = " " * 18              # the lines that carry on under a figure


def single(settings, s):
    lines = ["%d runs of %s" % (s["runs"], settings_line(settings)),
             seeds_text(s), "",
             "%-12s %6s  %7s   %s" % ("outcome", "runs", "share", "95% interval")]
    for name, o in s["outcomes"].items():
        lines.append("%-12s %6d  %7s   %s" % (name, o["runs"], pct(o["share"]), interval(o)))
    lines.append("")
    g = s["final_gain"]
    if g:
        lines.append(LABEL % ("final gain", "mean %s  median %s  5th pct %s  95th pct %s  worst %s  best %s"
                              % tuple(amount(g[k]) for k in ("mean", "median", "p5", "p95", "worst", "best"))))
        sp = s["spins"]
        lines.append(LABEL % ("spins per run", "mean %.1f  median %s  longest %d"
                              % (sp["mean"], engine_amount(sp["median"]), sp["longest"])))
    lines.append(LABEL % ("largest stake", "%s on one spin" % amount(s["largest_stake"])))
    lines.append(LABEL % ("deepest drawdown", "%s below the starting balance" % amount(s["deepest_drawdown"])))
    first, *more = parted_lines(s["parted"])
    lines.append(LABEL % ("balances", first))
    lines += [MORE + line for line in more]
    lines.append(LABEL % ("errors", errors_text(s["errors"])))
    lines.append(LABEL % ("sizing model", "%s chance of the goal" % model_text(s["model"])))
    lines.append(MORE + "(%s)" % MODEL_LABEL)
    return "\n".join(lines)


def parted_lines(p):
    """Whether the engine's balance and the table's parted, and why: the
    first line, then one line per reason."""
    if not p["runs"]:
        return ["the engine's and the table's agree in every run"]
    lines = ["%d run(s) parted from the table's by design" % p["by_design"]]
    if p["refused_windows"]:
        lines.append("%d with refused windows: the engine deducts the stake of a cycle whose window "
                     "took nothing" % p["refused_windows"])
    if p["unclosed_bets"]:
        lines.append("%d with unclosed bets: a closing that did not come leaves its stake deducted "
                     "and its chips unsettled" % p["unclosed_bets"])
    if p["disagree"]:
        lines.append("%d run(s) DISAGREE with no such reason" % p["disagree"])
    return lines


def errors_text(e):
    if not e["runs"]:
        return "none"
    return "%d run(s) ended with an error, counted in no outcome; the first (seed %d): %s" % (
        e["runs"], e["first_seed"], e["first"])


def sweep_table(rows, swept, first_seed, runs):
    """rows: (settings, summary) sorted by the chance of "Won", best first."""
    width = max([len("combination")] + [len(sweeps.label(st, swept)) for st, _ in rows])
    lines = ["sweep of %s: %d combinations, each at seeds %d..%d" % (
        sweeps.names(swept) or "one setting", len(rows), first_seed,
        first_seed + runs - 1), "",
        "%-*s  %7s  %-18s  %7s  %7s  %11s  %8s %8s %7s  %s" % (
            width, "combination", "Won", "95% interval", "Lost", "Tied", "Table Limit", "gain", "worst",
            "errors", "model")]
    for settings, s in rows:
        o = s["outcomes"]
        won = o["Won"]
        gain = s["final_gain"] or {}
        lines.append("%-*s  %7s  %-18s  %7s  %7s  %11s  %8s %8s %7d  %s" % (
            width, sweeps.label(settings, swept), pct(won["share"]), interval(won),
            pct(o["Lost"]["share"]), pct(o["Tied"]["share"]), pct(o["Table Limit"]["share"]),
            amount(gain.get("mean")), amount(gain.get("worst")), s["errors"]["runs"],
            model_text(s["model"])))
    best_settings, best = rows[0]
    lines += ["", "best: %s, %s chance of \"Won\"" % (sweeps.label(best_settings, swept),
                                                    pct(summaries.won_share(best))),
              "gain: the mean final gain; model: the sizing model's chance of the goal, %s" % MODEL_LABEL]
    return "\n".join(lines)

