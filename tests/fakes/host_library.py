"""Rulvanta's automation library as the scripted hosts make it: the names of
its operations, in the order of its documentation, and the functions that
stand for them. Both the tests' scripted host (Rulvanta.py here) and the
fuzzer's host (tests/fuzz/fuzz_host.py) are made from it."""

RULVANTA_OPERATIONS = (
    "save_last_results", "is_there_a_difference", "can_I_bet", "bet_time_closed", "result_check",
    "is_light", "mute", "max_bets", "get_base_units", "find_best_combination", "click_at_base_unit",
    "click_on_twelve", "click_on_column", "adjust_length_section", "click_on_the_wheel",
    "click_on_number", "click_on_black", "click_at_undo", "click_at", "speak_message", "fibonacci",
    "format_time", "save_balance", "save_data", "send_email",
)


def _operation(name, through):
    def operation(*args, **kwargs):
        return through(name, args, kwargs)

    operation.__name__ = operation.__qualname__ = name
    return operation


def operations(through):
    """name -> a function named after the operation that hands every call
    to through(name, args, kwargs) and gives back what it answers. The
    functions are all made here, none during a call."""
    return {name: _operation(name, through) for name in RULVANTA_OPERATIONS}
