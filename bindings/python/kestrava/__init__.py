"""Kestrava for Python: the maintenance-log library's 40 functions through
ctypes, in Python's terms.

    import kestrava
    kv = kestrava.load("plant")          # the data directory, once per process
    with kv.get_handle() as h:
        h.group_readby_code("PUMPS")
        for entry in h.group_get_log(start, end):
            print(entry.time, entry.item)

Handles release themselves; a refused call raises the exception of its
result code (kestrava.NotFound, kestrava.Failed, ...); times are datetime
objects in the site zone (kestrava.zone); listings are iterators."""

from . import zone
from .zone import SiteSettingsError
from ._library import (CODE_WIDTH, COMMENT_WIDTH, DESC_WIDTH, SCHEDULE_COUNTED, SCHEDULE_PARAMS_SIZE, TECH_WIDTH,
                       Handle, Library, LogRef, Schedule, load)
from .errors import (RESULT_FAILED, RESULT_NO_MEMORY, RESULT_NOT_FOUND, RESULT_OK, RESULT_WRONG_SCHEDULE, Error,
                     Failed, NoMemory, NotFound, WrongSchedule)

__version__ = "1.0.0"

__all__ = [
    "load", "Library", "Handle", "LogRef", "Schedule", "zone", "SiteSettingsError",
    "Error", "Failed", "NoMemory", "NotFound", "WrongSchedule",
    "RESULT_OK", "RESULT_FAILED", "RESULT_NO_MEMORY", "RESULT_NOT_FOUND", "RESULT_WRONG_SCHEDULE",
    "CODE_WIDTH", "DESC_WIDTH", "COMMENT_WIDTH", "TECH_WIDTH", "SCHEDULE_PARAMS_SIZE", "SCHEDULE_COUNTED",
]
