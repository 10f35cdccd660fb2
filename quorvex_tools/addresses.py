"""E-mail addresses as a command takes them: one address on one line, in the
form a mail header can carry.

An address is `local@domain`, optionally with a display name
(`Player <player@example.com>`). A domain in other scripts is written in its
ASCII form (IDNA, as mail headers require); a local part outside ASCII
would need the sending server's SMTPUTF8 extension, which the report cannot
count on, so it is refused. Line breaks are refused outright: in a header
they would start a header of their own.
"""
import email.utils
import os
import re

from .cli import UsageError

ACCEPTS = "one e-mail address such as player@example.com, on one line, with an ASCII local part"
# RFC 5322 dot-atom text for the local part.
_LOCAL = re.compile(r"^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$")
_LABEL = re.compile(r"^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")


def ascii_domain(domain):
    """The domain in ASCII (IDNA for labels in other scripts), or None."""
    try:
        text = domain.encode("idna").decode("ascii")
    except UnicodeError:
        return None
    labels = text.split(".")
    if len(text) > 253 or len(labels) < 2 or not all(_LABEL.match(label) for label in labels):
        return None
    return text


def parse_address(text, flag):
    """The address of `text` in its header form; UsageError when it is not one."""
    text = str(text)
    if any(ch in text for ch in "\r\n\0") or not text.strip():
        raise UsageError(flag, ACCEPTS, text)
    found = email.utils.getaddresses([text])
    if len(found) != 1:
        raise UsageError(flag, ACCEPTS, text)
    name, address = found[0]
    local, at, domain = address.rpartition("@")
    if not at or len(local) > 64 or not _LOCAL.match(local):
        raise UsageError(flag, ACCEPTS, text)
    domain = ascii_domain(domain)
    if domain is None:
        raise UsageError(flag, ACCEPTS, text)
    bare = "%s@%s" % (local, domain)
    # The parse must account for the whole text: "a@b c@d" parses as one
    # address and drops the rest.
    if name:
        rest = text.replace(name, "", 1)
        if address not in rest or not name.strip():
            raise UsageError(flag, ACCEPTS, text)
        return email.utils.formataddr((name, bare))
    if text.strip() not in (address, "<%s>" % address):
        raise UsageError(flag, ACCEPTS, text)
    return bare


# The engine's sender of the report, when set and not empty.
SENDER_VARIABLE = "QUORVEX_SENDER_ADDRESS"


def sender_from_environment():
    """The sender variable's address in its header form, checked as an
    address flag is (UsageError naming the variable); None when it is unset
    or empty and the engine uses its own."""
    text = os.environ.get(SENDER_VARIABLE)
    return parse_address(text, SENDER_VARIABLE) if text else None
