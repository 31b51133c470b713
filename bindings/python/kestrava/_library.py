"""The Kestrava library loaded into this process, and its record handles.

Every exported function has one method here, named as the function without
its kestrava_ prefix: the handle functions and those that work on a handle
are methods of Handle; kestrava_get_handle, and kestrava_group_list and
kestrava_item_set_count, which take a handle but do not use it, are
methods of Library."""

import collections
import ctypes
import os
import struct
import threading
import weakref

from . import _native
from . import zone as _zone
from .errors import NotFound, check

# Widths of the records' fixed text fields, in bytes.
CODE_WIDTH = 8
DESC_WIDTH = 80
COMMENT_WIDTH = 80
TECH_WIDTH = 4
SCHEDULE_PARAMS_SIZE = 100
# The counted schedule: three 32-bit values, the second is the count.
SCHEDULE_COUNTED = 6

# The platform's setting that names the data directory.
DATA_DIRECTORY_SETTING = "OSTRIN_DATA_DIR"

# An item's schedule: its type, the values its type carries, and the 100
# parameter bytes as the handle holds them.
Schedule = collections.namedtuple("Schedule", "type values params")
# One entry of a group's log: its time as a datetime, its item, and its
# time value.
LogRef = collections.namedtuple("LogRef", "time item timestamp")

# How kestrava_item_set_schedule lays out each type's values; other types
# carry none.
_SCHEDULE_LAYOUTS = {3: "<H", 4: "<I", 5: "<I", SCHEDULE_COUNTED: "<III"}

# The first array size of a listing; a full answer is asked for again, larger.
PAGE_SIZE = 64

_I32 = (-(2**31), 2**31 - 1)
_U32 = (0, 2**32 - 1)

_load_lock = threading.Lock()
_loaded = None  # (native library, its path, its data directory) once loaded
_UNREAD = object()
_site_zone = _UNREAD  # the site's zone once read: a tzinfo, or None when the site keeps none


def load(data_directory=None, library=None, zone=None):
    """The Kestrava library of this process, loaded on the first call.

    data_directory: the data directory (default: OSTRIN_DATA_DIR, else the
    current directory). The library opens its tables there when it is
    loaded, once per process, so OSTRIN_DATA_DIR is set to its absolute
    path before the load, and later calls must name the same directory.
    Once loaded, the site's zone from the site's settings becomes the
    process's local time (kestrava.zone), as every host of a site must run.
    library: the library file (default: KESTRAVA_LIBRARY, else the
    installed library). zone: the zone of the datetime objects (default:
    the site's, else the process's local zone). Raises OSError when the
    library cannot be loaded, kestrava.zone.SiteSettingsError when the
    site's zone cannot be read, ValueError for another data directory or
    library than the one loaded."""
    global _loaded, _site_zone
    path = _native.library_path(library)
    with _load_lock:
        directory = data_directory
        if directory is None:
            directory = os.environ.get(DATA_DIRECTORY_SETTING) or os.curdir
        directory = os.path.abspath(os.fspath(directory))
        if _loaded is None:
            # Every path of the library is the setting followed by a name,
            # asked again at each call: an absolute one keeps them all in
            # this directory whatever the process's current directory.
            os.environ[DATA_DIRECTORY_SETTING] = directory
            _loaded = (_native.load(path), path, directory)
        native, loaded_path, loaded_directory = _loaded
        if library is not None and os.path.realpath(path) != os.path.realpath(loaded_path):
            raise ValueError(f"this process has loaded the library {loaded_path} already, not {path}")
        if directory != loaded_directory:
            raise ValueError(f"this process has loaded the library on the data directory {loaded_directory} "
                             f"already, not {directory}: one data directory per process")
        if _site_zone is _UNREAD:
            # Before any call, which may file an entry by its local month.
            # Read again by the next load when it fails.
            platform = _native.load_platform() if os.environ.get("OSTRIN_SERVER") else None
            name = _zone.site_zone_name(loaded_directory, platform)
            _site_zone = _zone.use_site_zone(name) if name else None
    return Library(native, loaded_path, loaded_directory, _site_zone if zone is None else zone)


class Library:
    """The loaded library, with the zone its datetime objects are in. Any
    thread may call it; the library serialises its table work."""

    def __init__(self, native, path, data_directory, zone):
        self._native = native
        self.path = path
        self.data_directory = data_directory
        self.zone = zone

    def get_handle(self):
        """A new record handle (kestrava_get_handle), all zero. It releases
        itself when it is garbage collected or leaves a with block."""
        return Handle(self)

    def group_list(self):
        """An iterator over the unique numbers of all groups, in description
        order (kestrava_group_list)."""
        return iter(_list_uniques(lambda array, size: self._native.kestrava_group_list(None, array, size),
                                  "kestrava_group_list"))

    def item_set_count(self, group_code, id, count):
        """Sets the count of the counted schedule of the stored item with
        this id in the group with this code (kestrava_item_set_count),
        changing nothing else. Raises NotFound without such a group or item,
        WrongSchedule when its schedule is not the counted one."""
        code = _field_buffer(group_code, CODE_WIDTH, "a group code")
        _integer(id, -32768, 32767, "an item id")
        _integer(count, *_U32, what="a count")
        signed_count = count - 2**32 if count > _I32[1] else count
        check(self._native.kestrava_item_set_count(None, code, id, signed_count), "kestrava_item_set_count")

    def to_datetime(self, seconds):
        """The datetime of a time value, in the library's zone."""
        return _zone.to_datetime(seconds, self.zone)

    def to_seconds(self, value, what="a time"):
        """The time value of a datetime (a naive one in the library's zone) or int."""
        return _zone.to_seconds(value, self.zone, what)


class Handle:
    """A record handle: the host's working copy of one group, one item and
    one log entry. One thread uses a handle at a time; other threads use
    handles of their own."""

    def __init__(self, library):
        self._library = library
        native = library._native
        self._native = native
        pointer = ctypes.c_void_p()
        check(native.kestrava_get_handle(ctypes.byref(pointer)), "kestrava_get_handle")
        self._pointer = pointer.value
        self._release = weakref.finalize(self, native.kestrava_release_handle, pointer.value)

    def release(self):
        """Frees the handle (kestrava_release_handle); later calls on it
        raise ValueError. Releasing it again does nothing."""
        self._release()
        self._pointer = None

    @property
    def released(self):
        return self._pointer is None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.release()

    def __repr__(self):
        state = "released" if self.released else f"at {self._pointer:#x}"
        return f"<kestrava.Handle {state}>"

    def _call(self, name, *arguments):
        if self._pointer is None:
            raise ValueError("the handle has been released")
        check(getattr(self._native, name)(self._pointer, *arguments), name)

    def _get(self, name, out_type):
        value = out_type()
        self._call(name, ctypes.byref(value))
        return value.value

    def _get_text(self, name, width):
        buffer = ctypes.create_string_buffer(width)
        self._call(name, buffer)
        return _text(buffer.raw)

    # ---- Groups --------------------------------------------------------

    def group_new(self):
        """Clears the group record: a group not stored yet (unique 0)."""
        self._call("kestrava_group_new")

    def group_get_unique(self):
        """The group's unique number, 0 while it is not stored."""
        return self._get("kestrava_group_get_unique", ctypes.c_int32)

    def group_get_code(self):
        """The group's code, without trailing spaces."""
        return self._get_text("kestrava_group_get_code", CODE_WIDTH)

    def group_get_desc(self):
        """The group's description, without trailing spaces."""
        return self._get_text("kestrava_group_get_desc", DESC_WIDTH)

    def group_set_code(self, code):
        """Sets the code: a str (UTF-8) or bytes of at most 8 bytes, padded
        with spaces."""
        self._call("kestrava_group_set_code", _field_buffer(code, CODE_WIDTH, "a group code"))

    def group_set_desc(self, desc):
        """Sets the description: at most 80 bytes, padded with spaces."""
        self._call("kestrava_group_set_desc", _field_buffer(desc, DESC_WIDTH, "a group description"))

    def group_readby_unique(self, unique):
        """Reads the group with this unique number into the handle; raises
        NotFound, leaving the handle as it was, when there is none."""
        self._call("kestrava_group_readby_unique", _integer(unique, *_I32, what="a unique number"))

    def group_readby_code(self, code):
        """Reads the group with this code (padded with spaces) into the handle."""
        self._call("kestrava_group_readby_code", _field_buffer(code, CODE_WIDTH, "a group code"))

    def group_readby_desc(self, desc):
        """Reads the group with this description (padded with spaces)."""
        self._call("kestrava_group_readby_desc", _field_buffer(desc, DESC_WIDTH, "a group description"))

    def group_write(self):
        """Stores the group: inserts it when its unique number is 0 and
        updates the stored group otherwise. Returns its unique number."""
        self._call("kestrava_group_write")
        return self.group_get_unique()

    def group_get_items(self, include_disabled=False):
        """An iterator over the unique numbers of the items of the handle's
        group, in their order; disabled items only with include_disabled."""
        flag = 1 if include_disabled else 0
        pointer = self._live_pointer()
        return iter(_list_uniques(
            lambda array, size: self._native.kestrava_group_get_items(pointer, array, size, flag),
            "kestrava_group_get_items"))

    def group_get_log(self, start, end):
        """An iterator over the log entries of the handle's group with
        start <= time <= end, in time order, across every month of the
        range, as LogRef(time, item, timestamp). It reads a page of entries
        at a time: entries written meanwhile may or may not be seen."""
        library = self._library
        start_seconds = library.to_seconds(start, "the range's start")
        end_seconds = library.to_seconds(end, "the range's end")
        pointer = self._live_pointer()
        group = self.group_get_unique()
        return _log_entries(self, pointer, group, start_seconds, end_seconds)

    def _live_pointer(self):
        if self._pointer is None:
            raise ValueError("the handle has been released")
        return self._pointer

    # ---- Items ---------------------------------------------------------

    def item_new(self, group_unique):
        """Clears the item record and names its group by unique number."""
        self._call("kestrava_item_new", _integer(group_unique, *_I32, what="a group's unique number"))

    def item_get_disabled(self):
        """True when the item is disabled (its flag is not 0)."""
        return self._get("kestrava_item_get_disabled", ctypes.c_int32) != 0

    def item_get_id(self):
        """The item's id within its group."""
        return self._get("kestrava_item_get_id", ctypes.c_int32)

    def item_set_disabled(self, disabled):
        """Takes the item out of use (True) or back into use (False); an int
        from -32768 to 65535 is stored as its 16 bits."""
        self._call("kestrava_item_set_disabled", _integer(int(disabled), -32768, 65535, "a disabled flag"))

    def item_set_id(self, id):
        """Sets the item's id within its group, -32768 to 32767."""
        self._call("kestrava_item_set_id", _integer(id, -32768, 32767, "an item id"))

    def item_set_order(self, order):
        """Sets the item's place among its group's items, 0 to 65535."""
        self._call("kestrava_item_set_order", _integer(order, 0, 65535, "an item order"))

    def item_get_time(self):
        """The item's time as a datetime, or None when it is 0 (not set)."""
        return self._optional_datetime(self._get("kestrava_item_get_time", ctypes.c_uint32))

    def item_get_due(self):
        """The item's due time as a datetime, or None when it is 0 (not set)."""
        return self._optional_datetime(self._get("kestrava_item_get_due", ctypes.c_uint32))

    def item_set_time(self, time):
        """Sets the item's time: a datetime, a number of seconds, or None for 0."""
        self._call("kestrava_item_set_time", self._optional_seconds(time, "an item's time"))

    def item_set_due(self, due):
        """Sets the item's due time: a datetime, a number of seconds, or None for 0."""
        self._call("kestrava_item_set_due", self._optional_seconds(due, "an item's due time"))

    def item_get_desc(self):
        """The item's description, without trailing spaces."""
        return self._get_text("kestrava_item_get_desc", DESC_WIDTH)

    def item_set_desc(self, desc):
        """Sets the description: at most 80 bytes, padded with spaces."""
        self._call("kestrava_item_set_desc", _field_buffer(desc, DESC_WIDTH, "an item description"))

    def item_set_schedule(self, type, values=()):
        """Sets the schedule: type 3 takes one value from 0 to 65535, types 4
        and 5 one 32-bit unsigned value, type 6 (the counted schedule) three,
        the second being the count; other types take none. The parameters
        the type does not carry are cleared."""
        _integer(type, -32768, 32767, "a schedule type")
        layout = _SCHEDULE_LAYOUTS.get(type)
        values = tuple(values)
        if layout is None:
            if values:
                raise ValueError(f"schedule type {type} takes no values, not {values!r}")
            self._call("kestrava_item_set_schedule", type, None)
            return
        wanted = len(layout) - 1
        if len(values) != wanted:
            raise ValueError(f"schedule type {type} takes {wanted} value{'s' if wanted > 1 else ''}, not {values!r}")
        high = 65535 if layout == "<H" else _U32[1]
        for value in values:
            _integer(value, 0, high, f"a value of schedule type {type}")
        params = ctypes.create_string_buffer(struct.pack(layout, *values), struct.calcsize(layout))
        self._call("kestrava_item_set_schedule", type, ctypes.cast(params, ctypes.c_void_p))

    def item_get_schedule(self):
        """The schedule as Schedule(type, values, params): the values its
        type carries (an empty tuple for a type without values) and the
        100 parameter bytes as the handle holds them."""
        schedule_type = ctypes.c_int32()
        params = ctypes.c_void_p()
        self._call("kestrava_item_get_schedule", ctypes.byref(schedule_type), ctypes.byref(params))
        raw = ctypes.string_at(params.value, SCHEDULE_PARAMS_SIZE)
        layout = _SCHEDULE_LAYOUTS.get(schedule_type.value)
        values = struct.unpack_from(layout, raw) if layout else ()
        return Schedule(schedule_type.value, values, raw)

    def item_readby_unique(self, unique):
        """Reads the item with this unique number into the handle; raises
        NotFound, leaving the handle as it was, when there is none."""
        self._call("kestrava_item_readby_unique", _integer(unique, *_I32, what="a unique number"))

    def item_readby_id(self, group_unique, id):
        """Reads the item with this id of the group with this unique number."""
        _integer(group_unique, *_I32, what="a group's unique number")
        self._call("kestrava_item_readby_id", group_unique, _integer(id, -32768, 32767, "an item id"))

    def item_write(self):
        """Stores the item: inserts it when it is new, updates it otherwise.
        Its group, order and id are stored as the handle holds them."""
        self._call("kestrava_item_write")

    def _optional_datetime(self, seconds):
        return None if seconds == 0 else self._library.to_datetime(seconds)

    def _optional_seconds(self, value, what):
        return 0 if value is None else self._library.to_seconds(value, what)

    # ---- Log entries ---------------------------------------------------

    def log_new(self, time, group_unique, item):
        """Starts a log entry in the handle (note the order: time, group,
        item), with an empty comment and technician's mark."""
        seconds = self._library.to_seconds(time, "an entry's time")
        _integer(group_unique, *_I32, what="a group's unique number")
        self._call("kestrava_log_new", seconds, group_unique, _integer(item, *_I32, what="an item"))

    def log_set_comment(self, comment):
        """Sets the comment: at most 80 bytes, without a NUL; the library
        drops its trailing spaces."""
        data = _encoded(comment, "a comment")
        if b"\0" in data:
            raise ValueError(f"a comment cannot hold a NUL byte, which would end it: {comment!r}")
        self._call("kestrava_log_set_comment", _field_buffer(data, COMMENT_WIDTH, "a comment"))

    def log_get_comment(self, max=COMMENT_WIDTH):
        """The comment without its trailing spaces, at most max bytes of it."""
        size = min(_integer(max, 0, 2**31 - 1, "a maximum"), COMMENT_WIDTH)
        buffer = ctypes.create_string_buffer(size + 1)
        self._call("kestrava_log_get_comment", buffer, size)
        return buffer.value.decode("utf-8", "surrogateescape")  # a comment holds no NUL

    def log_set_tech(self, tech):
        """Sets the technician's mark: at most 4 bytes, padded with spaces."""
        self._call("kestrava_log_set_tech", _field_buffer(tech, TECH_WIDTH, "a technician's mark"))

    def log_get_tech(self):
        """The technician's mark, without trailing spaces."""
        return self._get_text("kestrava_log_get_tech", TECH_WIDTH)

    def log_write(self):
        """Inserts the entry into the table of its month, which is created
        on the month's first entry. Raises Failed, among other causes, when
        an entry with the same group, time and item is stored already."""
        self._call("kestrava_log_write")

    def log_readby_timestamp(self, group_unique, time, item):
        """Reads the entry with this group, time and item into the handle
        (note the order, the key's); raises NotFound when there is none."""
        _integer(group_unique, *_I32, what="a group's unique number")
        seconds = self._library.to_seconds(time, "an entry's time")
        self._call("kestrava_log_readby_timestamp", group_unique, seconds, _integer(item, *_I32, what="an item"))


def _encoded(value, what):
    """The bytes of a text: a str as UTF-8, bytes as they are."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{what} is a str or bytes, not {type(value).__name__}")


def _field_buffer(value, width, what):
    """A writable buffer of exactly width bytes holding the text padded with
    spaces. A text that does not fit is refused, never cut: a cut code
    would name another group."""
    data = _encoded(value, what)
    if len(data) > width:
        raise ValueError(f"{what} has at most {width} bytes: {value!r} has {len(data)}")
    return ctypes.create_string_buffer(data.ljust(width, b" "), width)


def _text(raw):
    """A fixed-width field as a str, without its trailing spaces; any other
    byte, a NUL included, stays as it was stored."""
    return raw.rstrip(b" ").decode("utf-8", "surrogateescape")


def _integer(value, low, high, what):
    """value, checked to be an int from low to high: ctypes would otherwise
    cut a larger one to its low bits without a word."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} is an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{what} must lie from {low} to {high}: {value}")
    return value


def _list_uniques(call, function):
    """The unique numbers that a list function gives, asked with a larger
    array until the answer no longer fills it. No unique number is 0, so
    the first 0 ends the answer."""
    size = PAGE_SIZE
    while True:
        array = (ctypes.c_int32 * size)()
        check(call(array, size), function)
        if array[size - 1] == 0:
            found = list(array)
            return found[:found.index(0)]
        size *= 4


def _log_entries(handle, pointer, group, start, end):
    """The entries of group from start to end, a page at a time: each page
    starts at the time of the last entry of the one before, and the entries
    of that time already given are passed over (the order of the entries of
    one time is the table's: it is not assumed here). A page whose entries
    were all given already (more entries of one time than a page holds) is
    asked for again, twice as large."""
    native = handle._native
    library = handle._library
    given_at_start = set()  # the items already given whose time is start
    size = PAGE_SIZE
    while True:
        refs = (_native.log_ref * size)()
        if handle._pointer is None:
            raise ValueError("the handle has been released")
        check(native.kestrava_group_get_log(pointer, start, end, refs, size), "kestrava_group_get_log")
        entries = [(ref.timestamp, ref.item) for ref in refs]
        filled = size
        while filled > 0 and entries[filled - 1] == (0, 0):
            filled -= 1
        if filled < size and _zero_entry_follows(library, entries[:filled], start, group):
            filled += 1
        fresh = [entry for entry in entries[:filled] if entry[0] != start or entry[1] not in given_at_start]
        for timestamp, item in fresh:
            yield LogRef(library.to_datetime(timestamp), item, timestamp)
        if filled < size:
            return
        if fresh:
            last_time = fresh[-1][0]
            if last_time != start:
                given_at_start = set()
                start = last_time
            given_at_start.update(item for timestamp, item in fresh if timestamp == last_time)
        else:
            size *= 2


def _zero_entry_follows(library, entries, start, group):
    """Whether the array's first zero pair, just after entries, is an entry
    of time 0 and item 0 rather than the end of the answer. Only when the
    range starts at 0 and every entry before it has the time 0 can it be
    one; it is then looked up, with a handle of its own that leaves the
    caller's log record alone."""
    if start != 0 or (0, 0) in entries or any(timestamp != 0 for timestamp, item in entries):
        return False
    with library.get_handle() as probe:
        try:
            probe.log_readby_timestamp(group, 0, 0)
        except NotFound:
            return False
    return True
