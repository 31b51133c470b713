"""Records a piece of maintenance and lists this month's entries of its
group: python3 example.py DATA_DIRECTORY (made by `kestrava init`)."""

import datetime
import sys

import kestrava

kv = kestrava.load(sys.argv[1])  # opens the data directory's tables, once per process
with kv.get_handle() as h:
    try:
        h.group_readby_code("PUMPS")
    except kestrava.NotFound:
        h.group_new()
        h.group_set_code("PUMPS")
        h.group_set_desc("Pumps and circulation")
        h.group_write()  # the new unique number comes back into the handle
    pumps = h.group_get_unique()

    now = datetime.datetime.now().replace(microsecond=0)  # a naive time is in the site zone
    h.log_new(now, pumps, 1)  # time, group, item
    h.log_set_comment("Seal replaced")
    h.log_set_tech("JM")
    h.log_write()

    month_start = now.replace(day=1, hour=0, minute=0, second=0)
    for entry in h.group_get_log(month_start, now):
        h.log_readby_timestamp(pumps, entry.timestamp, entry.item)
        print(f"{entry.time:%Y-%m-%d %H:%M %Z}  item {entry.item}  {h.log_get_tech():4}  {h.log_get_comment()}")
