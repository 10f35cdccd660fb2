"""Whether the engine's final balance and the table's ledger agree, and why
when they part ways by design."""
import typing

from .counted import counted
from .money import cents_text, to_cents


class BalanceCheck(typing.NamedTuple):
    agrees: bool        # the two balances are the same to the cent
    explained: bool     # they agree, or part by design for the reasons the text gives
    text: str


def closings_text(table):
    """How often the betting time failed to close, of how many closings asked for."""
    asked = table.unclosed_bets + table.closings
    if not table.closings:
        return "the table never closed its betting time (bet_time_closed false every time, %d in all)" % asked
    return "the betting time failed to close %d of the %d times asked (bet_time_closed false)" % (
        table.unclosed_bets, asked)


def balance_check(engine_balance, table):
    """Says whether the engine's balance and the table's ledger agree, and
    why when they part ways by design: a BalanceCheck."""
    engine_cents = to_cents(engine_balance)
    table_cents = table.balance_cents
    on_layout = table.on_layout_cents()
    if engine_cents == table_cents:
        text = ("the engine's final balance %s agrees with the table's ledger (%s)"
                % (cents_text(engine_cents), cents_text(table_cents)))
        if table.unclosed_bets:
            # the balances agree, and yet money was lost to the closings that never came
            text += ("; but %s: the run lost %s to it, in chips still on the table, unsettled"
                     % (closings_text(table), cents_text(on_layout)))
        return BalanceCheck(True, True, text)
    reasons = []
    if table.refused_windows:
        reasons.append("the table refused stakes %s (can_I_bet false): the engine deducts "
                       "the cycle's stake even when its gate was false and nothing was placed"
                       % counted(table.refused_windows, "time"))
    if table.unclosed_bets:
        reasons.append("%s: the engine keeps the stake deducted and leaves that spin unsettled while "
                       "the chips stay on the table" % closings_text(table))
    if table.refused_chips:
        reasons.append("the table refused %s worth %s that did not fit its balance (the click placed "
                       "nothing): the engine deducts the cycle's whole stake, placed or not"
                       % (counted(table.refused_chips, "chip"), cents_text(table.refused_chip_cents)))
    if on_layout:
        reasons.append("%s in chips is still on the table, unsettled" % cents_text(on_layout))
    text = ("the engine's final balance %s and the table's ledger %s differ by %s"
            % (cents_text(engine_cents), cents_text(table_cents), cents_text(engine_cents - table_cents)))
    if table.refused_windows or table.unclosed_bets or table.refused_chips:
        return BalanceCheck(False, True, text + ", by design: " + "; ".join(reasons))
    return BalanceCheck(False, False, text + ": the engine and the table DISAGREE")
