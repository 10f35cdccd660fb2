"""What the page is told about a run: the outcome and why it stopped, or
why it was refused or failed, and the settings it was played with as a
person reads them (labels and values, money as money)."""
import dataclasses

from .. import engine_contract
from ..cli import EXIT_DISAGREE, EXIT_OK, EXIT_USAGE
from ..money import money_text
from .form import MONEY_FIELDS, PROG_FIELD, TYPE_FIELD, WINDOW_FIELD

# The keys of play's result the page is handed as they are.
RESULT_KEYS = ("outcome", "stopped", "settings", "record", "error")


@dataclasses.dataclass(frozen=True)
class PageAnswer:
    """An answer to the page: its HTTP status and the JSON object it carries."""
    status: int
    body: dict


def count_text(count, one, many):
    return "%d %s" % (count, one if count == 1 else many)


def money_of(settings):
    """Money as the run's table counts it: two decimals and its currency."""
    currency = settings.get("currency")
    return lambda value: "%s %s" % (money_text(value), currency) if currency else money_text(value)


def settings_lines(settings):
    """The played settings (play's result: RunSettings.as_dict()) as
    [label, text] pairs, labelled as the page's form labels its fields."""
    money = money_of(settings)
    lines = [[TYPE_FIELD[1], settings["type"]], [PROG_FIELD[1], settings["prog"]],
             [WINDOW_FIELD[1], count_text(settings["window"], "spin", "spins")]]
    lines += [[label, money(settings[field])] for _, label, field, _ in MONEY_FIELDS]
    lines.append(["Wheel seed", str(settings["seed"])])
    return lines


def shown_lines(result):
    """The lines the page shows under the outcome: the settings, then the
    balance the run ended with when the engine handed its record."""
    if not result or not result.get("settings"):
        return []
    lines = settings_lines(result["settings"])
    if result.get("record"):
        record = engine_contract.run_record(result["record"])
        lines.append(["Final balance", money_of(result["settings"])(record.balance)])
    return lines


def page_answer(number, code, result, errors, settings_file_bytes):
    """The PageAnswer for run `number`, from play's exit code, its
    result file (None when it wrote none), what it printed on stderr and
    the size of the settings file after it (None when there is none).
    A refusal by play (nothing played) carries no run number."""
    last_error = errors.strip().splitlines()[-1] if errors and errors.strip() else ""
    if code == EXIT_USAGE:
        return PageAnswer(422, {"state": "refused", "message": last_error or "The run was refused."})
    answer = {"run": number, "exit": code, "settings_file_bytes": settings_file_bytes}
    if result is not None:
        answer.update({key: result.get(key) for key in RESULT_KEYS})
    answer["shown"] = shown_lines(result)
    if code in (EXIT_OK, EXIT_DISAGREE) and result is not None and not result.get("error"):
        answer["state"] = "played"
    else:
        answer["state"] = "failed"
        error = (result or {}).get("error") or last_error or "exit code %d" % code
        answer["message"] = "The run ended with an error: %s" % error
    return PageAnswer(200, answer)
