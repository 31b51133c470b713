"""The site zone: the time zone in which the library files log entries, and
in which the binding shows the library's times as datetime objects and
reads naive ones.

The library's times are seconds since 1970-01-01 00:00:00 UTC in 32 bits,
and it files each log entry under the month of its time in the process's
local time zone (TZ), as the date library converts it. So every host of a
site runs in the site's zone, which the site keeps in its settings: the
data directory's kestrava-site.conf ("zone = Europe/Paris"), or the table
KV2Site.DBF on the server when the tables are there (OSTRIN_SERVER).
kestrava.load makes that zone the process's local time before the first
call (use_site_zone). A site that keeps no zone (a data directory made
before sites kept settings) leaves the process's zone as it is.

A zone here is a tzinfo (zoneinfo.ZoneInfo("Europe/Berlin")), or None for
the process's local zone. This module is the one place that finds the
zone and converts times; replace site_zone_name to take the zone from
elsewhere."""

import ctypes
import datetime
import filecmp
import math
import os
import time
import warnings
import zoneinfo

_UTC = datetime.timezone.utc
TIME_MAX = 2**32 - 1

# Where a site keeps its settings (part of the data directory's and the
# server's layout).
SETTINGS_FILE = "kestrava-site.conf"
SETTINGS_TABLE = "KV2Site.DBF"
ZONE_KEY = "zone"
# The settings table's record: the key's name, then its value, both padded
# with spaces.
_NAME_WIDTH, _VALUE_WIDTH = 32, 480


class SiteSettingsError(Exception):
    """The site's settings cannot be read, or hold a zone that cannot be taken."""


def site_zone_name(data_directory, platform=None):
    """The IANA name of the site's zone from its settings, or None when the
    site keeps none. platform is the loaded platform library (ctypes), which
    reads the server's table when the tables are on a server. Raises
    SiteSettingsError when the settings cannot be read or their zone is not
    a zone of the system's database."""
    if os.environ.get("OSTRIN_SERVER"):
        name, source = _zone_from_table(data_directory, platform)
    else:
        name, source = _zone_from_file(os.path.join(data_directory, SETTINGS_FILE))
    if name is not None:
        _check_zone(name, source)
    return name


def use_site_zone(name):
    """Makes the zone name the process's local time (TZ), in which the
    library files entries, and returns it as a tzinfo. A process whose own
    zone was another is warned, once."""
    own = os.environ.get("TZ", "").lstrip(":") or _system_zone_name()
    if own is not None and not _same_zone(own, name):
        warnings.warn(f"this site's times are in its zone {name} (this process's is {own})", stacklevel=3)
    os.environ["TZ"] = name
    time.tzset()
    return zoneinfo.ZoneInfo(name)


def to_datetime(seconds, zone=None):
    """An aware datetime of a time value, in zone."""
    moment = datetime.datetime.fromtimestamp(seconds, _UTC)
    return moment.astimezone(zone) if zone is not None else moment.astimezone()


def to_seconds(value, zone=None, what="a time"):
    """The time value of a datetime (an aware one names its moment, a naive
    one a clock time in zone, fold choosing in a repeated hour) or of an int
    (the raw value). Parts of a second are dropped. Raises ValueError for a
    time before 1970 or after 2106, which 32 bits cannot hold, and
    TypeError for anything else."""
    if isinstance(value, bool) or not isinstance(value, (int, datetime.datetime)):
        raise TypeError(f"{what} is a datetime or a number of seconds, not {type(value).__name__}")
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None and zone is not None:
            value = value.replace(tzinfo=zone)
        try:
            seconds = math.floor(value.timestamp())
        except (OverflowError, OSError) as error:
            raise ValueError(f"{what} cannot be converted: {value!r} ({error})") from None
    else:
        seconds = value
    if not 0 <= seconds <= TIME_MAX:
        raise ValueError(f"{what} must lie from 1970-01-01 00:00:00 UTC to 2106-02-07 06:28:15 UTC: {value!r}")
    return seconds


def _zone_from_file(path):
    """The zone that the settings file sets, with where it says so, as the
    kestrava command reads the file: "KEY = VALUE" lines, blanks around
    both trimmed, "#" lines and empty ones passed over. (None, path) when
    the file or its zone is missing."""
    try:
        with open(path, "rb") as settings:
            text = settings.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return None, path
    except OSError as error:
        raise SiteSettingsError(f"cannot read the site settings {path}: {error.strerror}") from None
    found = None
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip(" \t\r")
        if not line or line.startswith("#") or "=" not in line:
            continue
        key, value = (part.strip(" \t\r") for part in line.split("=", 1))
        if key != ZONE_KEY:
            continue
        if found is not None:
            raise SiteSettingsError(f"{path} line {number}: {ZONE_KEY} is set on line {found[1]} too")
        found = (value, number)
    return (None, path) if found is None else (found[0], f"{path} line {found[1]}")


def _zone_from_table(data_directory, platform):
    """The zone that the server's settings table holds: (name or None, where)."""
    where = f"the table {SETTINGS_TABLE} on the server"
    if platform is None:
        raise SiteSettingsError(f"cannot read the site settings from {where}: the platform library is not loaded")
    path = os.path.join(data_directory, SETTINGS_TABLE).encode()
    key_lengths = (ctypes.c_int32 * 8)()
    block = ctypes.create_string_buffer(128)
    status = platform.engine_open(key_lengths, path, 0, block)
    if status == 12:  # no table: the site keeps no settings yet
        return None, where
    if status != 0:
        raise SiteSettingsError(f"cannot read the site settings from {where}: {_status_text(platform, status)}")
    record = ctypes.create_string_buffer(_NAME_WIDTH + _VALUE_WIDTH)
    key = ctypes.create_string_buffer(255)
    name = None
    try:
        operation = 12  # the first record, then the next ones
        while True:
            length = ctypes.c_uint16(len(record))
            status = platform.engine_call(operation, block, record, ctypes.byref(length), key, 0, key_lengths[0])
            if status != 0:
                break
            if record.raw[:_NAME_WIDTH].rstrip(b" \0") == ZONE_KEY.encode():
                name = record.raw[_NAME_WIDTH:].rstrip(b" \0").decode("utf-8", "replace")
            operation = 6
        if status != 9:  # not the end of the table
            raise SiteSettingsError(f"cannot read the site settings from {where}: {_status_text(platform, status)}")
    finally:
        platform.engine_call(1, block, None, ctypes.byref(ctypes.c_uint16(0)), None, 0, 0)
    return name, where


def _status_text(platform, status):
    return f"engine status {status} ({platform.ostrin_status_text(status).decode()})"


def _check_zone(name, source):
    """Refuses a name that is no zone the site can use, as the command does."""
    if name.startswith("right/") or name in ("localtime", "posixrules", "Factory"):
        raise SiteSettingsError(f"{source}: \"{name}\" is not a zone a site can use")
    try:
        zoneinfo.ZoneInfo(name)
    except (zoneinfo.ZoneInfoNotFoundError, ValueError):
        raise SiteSettingsError(f"{source}: there is no time zone \"{name}\" in the system's zone database") from None


def _system_zone_name():
    """The zone that /etc/localtime names, or None."""
    target = os.path.realpath("/etc/localtime")
    for root in zoneinfo.TZPATH:
        if target.startswith(os.path.realpath(root) + os.sep):
            return os.path.relpath(target, os.path.realpath(root))
    return None


def _same_zone(a, b):
    """Whether two names are one zone (UTC and Etc/UTC): their files hold the same rules."""
    if a == b:
        return True
    files = []
    for name in (a, b):
        found = [os.path.join(root, name) for root in zoneinfo.TZPATH if os.path.isfile(os.path.join(root, name))]
        if not found:
            return False
        files.append(found[0])
    return filecmp.cmp(files[0], files[1], shallow=False)
