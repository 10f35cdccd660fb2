"""The outcome the engine names for a run's final figures, by its own
tests: the oracle the tests hold the engine's records and the stop reasons to."""
from quorvex_tools import engine_contract
from quorvex_tools.stop_reason import engine_amounts


def outcome(settings, balance, stake):
    """The engine's outcome of a run with `settings` that ended at `balance`
    with `stake` due next."""
    start, goal, max_loss = engine_amounts(settings)
    if balance >= start + goal:
        return engine_contract.WON
    if balance < start - max_loss + round(stake, 2) and balance != start:
        return engine_contract.LOST
    if balance == start:
        return engine_contract.TIED
    return engine_contract.TABLE_LIMIT
