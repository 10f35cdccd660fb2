"""The page's form: its fields, their labels, and the checks that turn the
values it sends into the settings of a run (or a FormError saying why not)."""
import json

from .. import engine_contract, first_stake, run_settings
from ..money import engine_amount
from ..cli import UsageError
from ..settings_file import PROG_KEY, TYPE_KEY, WINDOW_KEY

STRATEGY = "Quorvex"

# The page's money fields: form field, label on the page, the run setting
# and the flag of quorvex_tools.play that take the value. The run's other
# settings (type, progression, window) reach the engine through the
# settings file only.
MONEY_FIELDS = (
    ("base_unit", "Base unit", "base_unit", "--base-unit"),
    ("initial_balance", "Initial balance", "balance", "--balance"),
    ("goal", "Goal", "goal", "--goal"),
    ("max_loss", "Loss limit", "max_loss", "--max-loss"),
)
WINDOW_FIELD = (WINDOW_KEY, "Trigger window")
TYPE_FIELD = (TYPE_KEY, "Strategy type")
PROG_FIELD = (PROG_KEY, "Progression")
# run_settings names a value of a cross check by its flag; the page names it by its label.
LABEL_OF_FLAG = {flag: label for _, label, _, flag in MONEY_FIELDS}


class FormError(Exception):
    """Settings from the page that no run can be played with; the text says why."""


def form_from_body(body):
    """The form's values from a request body: a JSON object whose values are
    the fields' texts, as the page sends them."""
    try:
        form = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise FormError("The settings did not come as a JSON object.") from None
    if not isinstance(form, dict):
        raise FormError("The settings did not come as a JSON object.")
    for key, value in form.items():
        if not isinstance(value, str):
            raise FormError("Every setting is the text of a form field; %r holds %s."
                            % (key, json.dumps(value)))
    return form


def _field(form, name, label):
    if name not in form:
        raise FormError("%s is missing from the settings." % label)
    return form[name]


def _checked(parse, text, label):
    try:
        return parse(text, label)
    except UsageError as error:
        raise FormError("%s." % error) from None


def check_form(form, seed):
    """The checked RunSettings of the form's values; FormError names the
    field and what it takes when a value can't be played."""
    strategy = form.get("strategy", "")
    if strategy != STRATEGY:
        raise FormError("Strategy: only %s plays at the simulated table; choose it (not %r)."
                        % (STRATEGY, strategy))
    type_name, type_label = TYPE_FIELD
    type_text = _field(form, type_name, type_label)
    if type_text not in engine_contract.TYPES:
        # The engine takes the selector's option values as they are ("dc"
        # would play the wheel sections): nothing is folded here.
        raise FormError("%s takes one of %s, not %r." % (type_label, ", ".join(engine_contract.TYPES), type_text))
    prog_name, prog_label = PROG_FIELD
    prog = _field(form, prog_name, prog_label)
    if prog not in engine_contract.PROGRESSIONS:
        # As for the type: the engine reads the option's value as it is.
        raise FormError("%s takes %s, not %r." % (prog_label, run_settings.PROG_EXACT, prog))
    window_name, window_label = WINDOW_FIELD
    window = _checked(run_settings.parse_window, _field(form, window_name, window_label), window_label)
    money = {field: _checked(run_settings.parse_amount, _field(form, name, label), label)
             for name, label, field, _ in MONEY_FIELDS}
    settings = run_settings.RunSettings(type=type_text, prog=prog, window=window, seed=seed, **money)
    try:
        return run_settings.check(settings)
    except UsageError as error:
        if error.flag == "--max-dozen":
            # the page sets no table maximum: the base unit is what can change
            raise FormError("%s takes an amount of at most %s, the table's maximum on a dozen or column, which "
                            "the first stake of %d base unit must fit, not %s."
                            % (LABEL_OF_FLAG["--base-unit"], engine_amount(settings.max_dozen),
                               first_stake.FIRST_STAKE_UNITS, engine_amount(settings.base_unit))) from None
        text = str(error)
        if error.flag in LABEL_OF_FLAG:
            text = LABEL_OF_FLAG[error.flag] + text[len(error.flag):]
        raise FormError("%s." % text) from None
