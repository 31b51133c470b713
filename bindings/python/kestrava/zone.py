"""The site zone: the time zone in which the binding turns the library's
time values into datetime objects and reads naive datetime objects.

The library's times are seconds since 1970-01-01 00:00:00 UTC in 32 bits,
and it files each log entry under the month of its time in the process's
local time zone (TZ), as the date library converts it. Every host of one
data directory must therefore run in one zone, and the binding shows times
in that zone unless it is given another.

A zone is a tzinfo (zoneinfo.ZoneInfo("Europe/Berlin")) or None, which
stands for the process's local time zone. This module is the one place
that decides it and converts; replace site_zone to take the zone from
elsewhere."""

import datetime
import math

_UTC = datetime.timezone.utc
TIME_MAX = 2**32 - 1


def site_zone(data_directory=None):
    """The zone of the data directory's site: the process's local zone
    (None), the zone in which the library files entries."""
    del data_directory  # every host of a data directory runs in one zone
    return None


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
