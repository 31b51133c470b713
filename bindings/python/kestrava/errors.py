"""The library's result codes as exceptions: every call that does not
return KESTRAVA_RESULT_OK raises the exception of its code."""

RESULT_OK = 0
RESULT_FAILED = 1
RESULT_NO_MEMORY = 2
RESULT_NOT_FOUND = 3
RESULT_WRONG_SCHEDULE = 4

_NAMES = {
    RESULT_OK: "OK",
    RESULT_FAILED: "FAILED",
    RESULT_NO_MEMORY: "NO_MEMORY",
    RESULT_NOT_FOUND: "NOT_FOUND",
    RESULT_WRONG_SCHEDULE: "WRONG_SCHEDULE",
}


class Error(Exception):
    """A call the library refused. code is its result code, function the
    exported function that returned it."""

    def __init__(self, code, function, detail=""):
        self.code = code
        self.function = function
        name = _NAMES.get(code, "an unknown result")
        message = f"{function} returned {code} ({name})"
        super().__init__(f"{message}: {detail}" if detail else message)


class Failed(Error):
    """RESULT_FAILED (1): the tables are not open, a month's table could not
    be opened or created, or the engine refused a write. A failure that an
    operator should see has also been posted to the platform's message log."""


class NoMemory(Error, MemoryError):
    """RESULT_NO_MEMORY (2): no memory for a handle."""


class NotFound(Error, LookupError):
    """RESULT_NOT_FOUND (3): a keyed read found no record, or
    item_set_count found no group with the code or no item with the id."""


class WrongSchedule(Error):
    """RESULT_WRONG_SCHEDULE (4): item_set_count found an item whose
    schedule is not the counted one."""


_CLASSES = {RESULT_FAILED: Failed, RESULT_NO_MEMORY: NoMemory, RESULT_NOT_FOUND: NotFound,
            RESULT_WRONG_SCHEDULE: WrongSchedule}


def check(code, function, detail=""):
    """Raises the exception of code unless it is RESULT_OK."""
    if code != RESULT_OK:
        raise _CLASSES.get(code, Error)(code, function, detail)
