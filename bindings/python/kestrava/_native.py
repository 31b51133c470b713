"""Finding and loading the Kestrava library, and the ctypes prototypes of
its 40 exported functions, each exactly as include/kestrava.h declares it."""

import ctypes
import os

LIBRARY_FILE = "libkestrava.so.1"
# Names the library file to load, as it does for the kestrava command.
LIBRARY_SETTING = "KESTRAVA_LIBRARY"

_handle = ctypes.c_void_p
_int = ctypes.c_int
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_text = ctypes.c_char_p  # a fixed-width buffer of the caller's, not a C string
_out_i32 = ctypes.POINTER(ctypes.c_int32)
_out_u32 = ctypes.POINTER(ctypes.c_uint32)


class log_ref(ctypes.Structure):
    """One (time, item) pair of kestrava_group_get_log's array: 8 bytes."""

    _fields_ = [("timestamp", ctypes.c_uint32), ("item", ctypes.c_int32)]


# Every export: its argument types after the result, which is always int.
PROTOTYPES = {
    "kestrava_get_handle": [ctypes.POINTER(ctypes.c_void_p)],
    "kestrava_release_handle": [_handle],
    "kestrava_group_new": [_handle],
    "kestrava_group_get_unique": [_handle, _out_i32],
    "kestrava_group_get_code": [_handle, _text],
    "kestrava_group_get_desc": [_handle, _text],
    "kestrava_group_set_code": [_handle, _text],
    "kestrava_group_set_desc": [_handle, _text],
    "kestrava_group_readby_unique": [_handle, _i32],
    "kestrava_group_readby_code": [_handle, _text],
    "kestrava_group_readby_desc": [_handle, _text],
    "kestrava_group_write": [_handle],
    "kestrava_group_list": [_handle, _out_i32, _int],
    "kestrava_group_get_items": [_handle, _out_i32, _int, _int],
    "kestrava_group_get_log": [_handle, _u32, _u32, ctypes.POINTER(log_ref), _int],
    "kestrava_item_new": [_handle, _i32],
    "kestrava_item_get_disabled": [_handle, _out_i32],
    "kestrava_item_get_id": [_handle, _out_i32],
    "kestrava_item_set_disabled": [_handle, _int],
    "kestrava_item_set_id": [_handle, _int],
    "kestrava_item_set_order": [_handle, _int],
    "kestrava_item_get_time": [_handle, _out_u32],
    "kestrava_item_get_due": [_handle, _out_u32],
    "kestrava_item_set_time": [_handle, _u32],
    "kestrava_item_set_due": [_handle, _u32],
    "kestrava_item_get_desc": [_handle, _text],
    "kestrava_item_set_desc": [_handle, _text],
    "kestrava_item_set_schedule": [_handle, _int, ctypes.c_void_p],
    "kestrava_item_get_schedule": [_handle, _out_i32, ctypes.POINTER(ctypes.c_void_p)],
    "kestrava_item_readby_unique": [_handle, _i32],
    "kestrava_item_readby_id": [_handle, _i32, _int],
    "kestrava_item_write": [_handle],
    "kestrava_item_set_count": [_handle, _text, _int, _i32],
    "kestrava_log_new": [_handle, _u32, _i32, _i32],
    "kestrava_log_set_comment": [_handle, _text],
    "kestrava_log_get_comment": [_handle, _text, _int],
    "kestrava_log_set_tech": [_handle, _text],
    "kestrava_log_get_tech": [_handle, _text],
    "kestrava_log_write": [_handle],
    "kestrava_log_readby_timestamp": [_handle, _i32, _u32, _i32],
}


def library_path(explicit=None):
    """The library file to load: explicit when given, else the file that
    KESTRAVA_LIBRARY names, else the library of the tree this package was
    installed with, else libkestrava.so.1 as the system's loader finds it
    (its cache, LD_LIBRARY_PATH)."""
    if explicit:
        return os.fspath(explicit)
    setting = os.environ.get(LIBRARY_SETTING)
    if setting:
        return setting
    try:
        from . import _installed  # written when the package is installed
    except ImportError:
        return LIBRARY_FILE
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), _installed.LIBRARY_FOLDER, LIBRARY_FILE)
    return beside if os.path.exists(beside) else LIBRARY_FILE


def load(path):
    """Loads the library at path (the loader runs its load: it opens the
    data directory's tables) and declares every export's prototype.
    Raises OSError when it cannot be loaded or lacks an export."""
    native = ctypes.CDLL(path)
    for name, argtypes in PROTOTYPES.items():
        try:
            function = getattr(native, name)
        except AttributeError:
            raise OSError(f"{path} has no function {name}") from None
        function.argtypes = argtypes
        function.restype = ctypes.c_int
    return native


# The platform library that the Kestrava library imports, by the name it
# links it (the stand-in on Linux), and the functions the binding calls
# itself: reading the site's settings from a table on a server.
PLATFORM_FILE = "libostrin.so"
_PLATFORM_PROTOTYPES = {
    "engine_open": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_int32), ctypes.c_char_p, ctypes.c_int32,
                                     ctypes.c_void_p]),
    "engine_call": (ctypes.c_int32, [ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p,
                                     ctypes.POINTER(ctypes.c_uint16), ctypes.c_void_p, ctypes.c_int32,
                                     ctypes.c_int32]),
    "ostrin_status_text": (ctypes.c_char_p, [ctypes.c_int32]),
}


def load_platform():
    """The platform library that the loaded Kestrava library imports (the
    loader hands out the one already in the process), with the prototypes
    of the functions the binding calls."""
    platform = ctypes.CDLL(PLATFORM_FILE)
    for name, (restype, argtypes) in _PLATFORM_PROTOTYPES.items():
        function = getattr(platform, name)
        function.restype = restype
        function.argtypes = argtypes
    return platform
