"""The listings as iterators: the whole answer whatever the array sizes,
across months, in the library's zone."""

import datetime
import os
import zoneinfo

import pytest

import kestrava
from kestrava import _library

BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


@pytest.fixture(params=[1, 2, 64], ids=lambda size: f"page{size}")
def page_size(request, monkeypatch):
    """Listings asked with arrays this small first, so that they must grow
    or go on page by page."""
    monkeypatch.setattr(_library, "PAGE_SIZE", request.param)
    return request.param


def assert_in_time_order(listed, wanted):
    """listed holds exactly the wanted (time, item) pairs, by time; the
    order of the entries of one time is the table's own."""
    assert [ref.time for ref in listed] == sorted(ref.time for ref in listed)
    assert sorted((ref.time, ref.item) for ref in listed) == sorted(wanted)


def write_entries(handle, group, entries):
    for when, item in entries:
        handle.log_new(when, group, item)
        handle.log_write()


def test_group_list_gives_every_group_in_description_order(kv, new_group, page_size):
    descs = [f"list {page_size} {letter}" for letter in "dbeac"]
    added = {new_group(desc)[1]: desc for desc in descs}
    listed = [unique for unique in kv.group_list() if unique in added]
    assert [added[unique] for unique in listed] == sorted(descs)


def test_group_items_come_in_order_with_or_without_disabled(handle, new_group, page_size):
    code, group = new_group()
    for item_id, order, disabled in [(1, 30, False), (2, 10, True), (3, 20, False), (4, 40, False)]:
        handle.item_new(group)
        handle.item_set_id(item_id)
        handle.item_set_order(order)
        handle.item_set_disabled(disabled)
        handle.item_write()
    handle.group_readby_code(code)

    def ids(uniques):
        found = []
        with handle._library.get_handle() as reader:
            for unique in uniques:
                reader.item_readby_unique(unique)
                found.append(reader.item_get_id())
        return found
    assert ids(handle.group_get_items()) == [3, 1, 4]
    assert ids(handle.group_get_items(include_disabled=True)) == [2, 3, 1, 4]


def test_group_log_spans_months_and_repeated_times_in_key_order(handle, new_group, page_size):
    code, group = new_group()
    other_code, other = new_group()
    entries = [(datetime.datetime(2025, 11, 30, 23, 59, 59), 1), (datetime.datetime(2025, 12, 31, 23, 30), 2),
               *[(datetime.datetime(2026, 1, 1, 0, 0), item) for item in (-5, 1, 2, 3, 4)],
               (datetime.datetime(2026, 2, 1, 12, 0), 1)]
    write_entries(handle, group, entries)
    write_entries(handle, other, [(datetime.datetime(2026, 1, 1, 0, 0), 9)])
    handle.group_readby_unique(group)
    listed = list(handle.group_get_log(datetime.datetime(2025, 11, 1), datetime.datetime(2026, 2, 28)))
    assert_in_time_order(listed, [(when.replace(tzinfo=BERLIN), item) for when, item in entries])
    assert all(ref.timestamp == int(ref.time.timestamp()) for ref in listed)
    # Both ends belong to the range.
    edge = list(handle.group_get_log(datetime.datetime(2025, 12, 31, 23, 30), datetime.datetime(2026, 1, 1)))
    assert_in_time_order(edge, [(when.replace(tzinfo=BERLIN), item) for when, item in entries[1:7]])
    assert list(handle.group_get_log(datetime.datetime(2026, 3, 1), datetime.datetime(2026, 2, 1))) == []


@pytest.mark.parametrize("entries", [[(0, 0)], [(0, -2), (0, 0)], [(0, -2), (0, 0), (5, 1)]],
                         ids=["alone", "after-negative-item", "before-later-entry"])
def test_an_entry_at_time_zero_item_zero_is_not_taken_for_the_end(handle, new_group, page_size, entries):
    code, group = new_group()
    write_entries(handle, group, entries)
    handle.group_readby_unique(group)
    listed = list(handle.group_get_log(0, 10))
    assert_in_time_order(listed, [(kestrava.zone.to_datetime(when), item) for when, item in entries])


def test_times_are_shown_in_the_zone_the_library_is_given(kv, new_group):
    code, group = new_group()
    utc = kestrava.load(kv.data_directory, zone=datetime.timezone.utc)
    with utc.get_handle() as h:
        # A naive time is a clock time of that zone: 22:30 UTC on 30 June
        # is 00:30 on 1 July in Berlin, the process's TZ, by which the
        # library files it.
        h.log_new(datetime.datetime(2024, 6, 30, 22, 30), group, 1)
        h.log_write()
        h.group_readby_unique(group)
        (ref,) = h.group_get_log(datetime.datetime(2024, 6, 30), datetime.datetime(2024, 7, 1))
    assert ref.time == datetime.datetime(2024, 6, 30, 22, 30, tzinfo=datetime.timezone.utc)
    assert ref.time.utcoffset() == datetime.timedelta(0)
    assert kv.to_datetime(ref.timestamp) == datetime.datetime(2024, 7, 1, 0, 30, tzinfo=BERLIN)
    months = os.path.join(kv.data_directory, "Kestrava")
    assert os.path.exists(os.path.join(months, "2024-07.DBF"))
    assert not os.path.exists(os.path.join(months, "2024-06.DBF"))
