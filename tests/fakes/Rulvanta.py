"""Scripted stand-in for Rulvanta's automation library, for the tests.

Every call is appended to `calls` as (name, args, kwargs). What a call gives
back comes from `answers[name]`: a list is consumed front to back (its last
entry then repeats), a callable is called with the arguments, anything else
is returned as it is. An exception instance in a list is raised.
"""

calls = []
answers = {}

_FIB = [1, 1]


def _fibonacci(k):
    while len(_FIB) <= k:
        _FIB.append(_FIB[-1] + _FIB[-2])
    return _FIB[k]


DEFAULTS = {
    "save_last_results": None,
    "is_there_a_difference": True,
    "can_I_bet": True,
    "bet_time_closed": True,
    "result_check": 0,
    "is_light": False,
    "mute": None,
    "max_bets": [1, 2, 3, 4, 5, 1000],
    "get_base_units": [0.1, 0.5, 1, 5],
    "find_best_combination": lambda casino, table, currency, amount, version: {amount: 1},
    "click_at_base_unit": None,
    "click_on_twelve": None,
    "click_on_column": None,
    "adjust_length_section": None,
    "click_on_the_wheel": None,
    "click_on_number": None,
    "click_on_black": None,
    "click_at_undo": None,
    "click_at": None,
    "speak_message": None,
    "fibonacci": _fibonacci,
    "format_time": lambda seconds: "%d s" % seconds,
    "save_balance": None,
    "save_data": None,
    "send_email": None,
}


def reset():
    calls.clear()
    answers.clear()


def _answer(name, args, kwargs):
    if name in answers:
        spec = answers[name]
        if isinstance(spec, list):
            value = spec.pop(0) if len(spec) > 1 else spec[0]
        else:
            value = spec
    else:
        # Defaults are answers, never scripts: a list default is a list.
        value = DEFAULTS[name]
    if isinstance(value, BaseException):
        raise value
    if callable(value) and not isinstance(value, type):
        return value(*args, **kwargs)
    return value


def _make(name):
    def operation(*args, **kwargs):
        calls.append((name, args, kwargs))
        return _answer(name, args, kwargs)

    operation.__name__ = name
    return operation


for _name in DEFAULTS:
    globals()[_name] = _make(_name)
del _name
