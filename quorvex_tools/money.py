"""Money as the engine, the table and the files see it: an amount as the
engine takes it, whole cents, and both as text."""
from .table_rules import cents_text  # whole cents as money text: -1234 -> "-12.34"


def engine_amount(value):
    """A money value as the engine gets it: whole numbers stay whole (int)."""
    return int(value) if float(value).is_integer() else value


def to_cents(value):
    """A money value in whole cents (100.30000000000001 -> 10030); None stays None."""
    return None if value is None else round(value * 100)


def from_cents(cents):
    """Whole cents as a money value of two decimals (10030 -> 100.3); None stays None."""
    return None if cents is None else round(cents / 100, 2)


def money_text(value):
    """A money value as cents text (100.30000000000001 -> "100.30")."""
    return cents_text(to_cents(value))
