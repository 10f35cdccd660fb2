"""The operations of Rulvanta's automation library, in the order of its
documentation: the one list that the tests' scripted host and the fuzzer's
host (tools/fuzz/fuzz_host.py) are both made from."""

RULVANTA_OPERATIONS = (
    "save_last_results", "is_there_a_difference", "can_I_bet", "bet_time_closed", "result_check",
    "is_light", "mute", "max_bets", "get_base_units", "find_best_combination", "click_at_base_unit",
    "click_on_twelve", "click_on_column", "adjust_length_section", "click_on_the_wheel",
    "click_on_number", "click_on_black", "click_at_undo", "click_at", "speak_message", "fibonacci",
    "format_time", "save_balance", "save_data", "send_email",
)
