"""Whether the engine's final balance and the table's ledger agree, and why
when they part ways by design."""
from .money import cents_text, to_cents


def balance_check(engine_balance, table):
    """Says whether the engine's balance and the table's ledger agree, and
    why when they part ways by design. Returns (agrees, explained, text)."""
    engine_cents = to_cents(engine_balance)
    table_cents = table.balance_cents
    on_layout = table.on_layout_cents()
    if engine_cents == table_cents:
        return True, True, ("the engine's final balance %s agrees with the table's ledger (%s)"
                            % (cents_text(engine_cents), cents_text(table_cents)))
    reasons = []
    if table.refused_windows:
        reasons.append("the table refused stakes %d time(s) (can_I_bet false): the engine deducts "
                       "the cycle's stake even when its gate was false and nothing was placed"
                       % table.refused_windows)
    if table.unclosed_bets:
        reasons.append("the betting time failed to close %d time(s) (bet_time_closed false): the "
                       "engine keeps the stake deducted and leaves that spin unsettled while the "
                       "chips stay on the table" % table.unclosed_bets)
    if on_layout:
        reasons.append("%s in chips is still on the table, unsettled" % cents_text(on_layout))
    text = ("the engine's final balance %s and the table's ledger %s differ by %s"
            % (cents_text(engine_cents), cents_text(table_cents), cents_text(engine_cents - table_cents)))
    if table.refused_windows or table.unclosed_bets:
        return False, True, text + ", by design: " + "; ".join(reasons)
    return False, False, text + ": the engine and the table DISAGREE"
