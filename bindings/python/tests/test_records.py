"""Groups, items and log entries through the binding: values in Python's
terms, result codes as exceptions, refused input that changes nothing."""

import datetime
import zoneinfo

import pytest

import kestrava

BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


def test_group_is_inserted_then_updated_and_found_by_each_key(handle, new_group):
    code, unique = new_group("Pumps and circulation")
    assert unique > 0
    handle.group_new()
    handle.group_readby_code(code)
    assert (handle.group_get_unique(), handle.group_get_code(), handle.group_get_desc()) == \
        (unique, code, "Pumps and circulation")
    handle.group_set_code(code + "X")
    assert handle.group_write() == unique  # an update keeps the number
    with pytest.raises(kestrava.NotFound) as raised:
        handle.group_readby_code(code)
    assert (raised.value.code, raised.value.function) == (kestrava.RESULT_NOT_FOUND, "kestrava_group_readby_code")
    handle.group_new()
    handle.group_readby_unique(unique)
    assert handle.group_get_code() == code + "X"
    handle.group_new()
    handle.group_readby_desc("Pumps and circulation")
    assert handle.group_get_unique() == unique


def test_a_read_that_finds_nothing_leaves_the_handle_alone(handle, new_group):
    code, unique = new_group()
    handle.group_readby_unique(unique)
    with pytest.raises(kestrava.NotFound):
        handle.group_readby_unique(unique + 1000)
    assert (handle.group_get_unique(), handle.group_get_code()) == (unique, code)


@pytest.mark.parametrize("setter, value, error", [
    ("group_set_code", "NINEBYTES", ValueError),      # never cut to 8
    ("group_set_code", "ÄÄÄÄÄ", ValueError),          # 10 bytes of UTF-8
    ("group_set_desc", "x" * 81, ValueError),
    ("group_set_code", 12, TypeError),
    ("log_set_tech", "ABCDE", ValueError),
    ("log_set_comment", "two\0parts", ValueError),    # the library would end it at the NUL
    ("log_set_comment", "y" * 81, ValueError),
    ("item_set_id", 32768, ValueError),               # ctypes alone would keep the low 16 bits
    ("item_set_order", -1, ValueError),
    ("item_set_disabled", 65536, ValueError),
    ("item_readby_unique", 2**31, ValueError),
    ("item_set_due", -1, ValueError),
    ("item_set_due", datetime.datetime(1969, 12, 31, tzinfo=datetime.timezone.utc), ValueError),
    ("item_set_due", "2026-01-15", TypeError),
])
def test_input_that_does_not_fit_is_refused_and_changes_nothing(handle, setter, value, error):
    handle.group_new()
    handle.group_set_code("KEEP")
    handle.item_new(5)
    handle.item_set_due(100)
    handle.log_new(7, 1, 2)
    handle.log_set_comment("kept")
    with pytest.raises(error):
        getattr(handle, setter)(value)
    assert (handle.group_get_code(), handle.log_get_comment(), handle.log_get_tech()) == ("KEEP", "kept", "")
    assert handle.item_get_due().timestamp() == 100


def test_texts_round_trip_as_utf8_without_their_trailing_spaces(handle):
    handle.group_new()
    handle.group_set_code("ÄÖ")  # 4 bytes of UTF-8, padded
    handle.group_set_desc(b"  raw bytes\xff  ")
    assert handle.group_get_code() == "ÄÖ"
    assert handle.group_get_desc().encode("utf-8", "surrogateescape") == b"  raw bytes\xff"
    handle.log_new(0, 0, 0)
    handle.log_set_comment("  indented, trailing   ")
    assert handle.log_get_comment() == "  indented, trailing"
    assert handle.log_get_comment(max=5) == "  ind"
    handle.log_set_tech("JM")
    assert handle.log_get_tech() == "JM"


def test_item_fields_and_schedules(handle, new_group):
    code, group = new_group()
    handle.item_new(group)
    handle.item_set_id(-3)
    handle.item_set_order(7)
    handle.item_set_desc("Overhaul")
    handle.item_set_disabled(True)
    handle.item_set_time(datetime.datetime(2026, 3, 29, 2, 30, tzinfo=datetime.timezone.utc))
    handle.item_set_due(None)
    for schedule_type, values in [(3, (65535,)), (4, (2**32 - 1,)), (5, (9,)), (0, ()), (7, ())]:
        handle.item_set_schedule(schedule_type, values)
        schedule = handle.item_get_schedule()
        assert (schedule.type, schedule.values) == (schedule_type, values)
        assert len(schedule.params) == kestrava.SCHEDULE_PARAMS_SIZE
    handle.item_set_schedule(kestrava.SCHEDULE_COUNTED, (10, 20, 30))
    handle.item_write()
    handle.item_new(0)
    handle.item_readby_id(group, -3)
    assert handle.item_get_id() == -3
    assert handle.item_get_disabled() is True
    assert handle.item_get_desc() == "Overhaul"
    assert handle.item_get_time() == datetime.datetime(2026, 3, 29, 4, 30, tzinfo=BERLIN)  # summer time began
    assert handle.item_get_due() is None
    schedule = handle.item_get_schedule()
    assert schedule.values == (10, 20, 30)
    assert schedule.params[12:] == bytes(88)


@pytest.mark.parametrize("schedule_type, values", [(3, ()), (3, (65536,)), (4, (-1,)), (6, (1, 2)), (2, (1,))])
def test_schedule_values_that_do_not_match_the_type_are_refused(handle, schedule_type, values):
    handle.item_new(1)
    handle.item_set_schedule(4, (44,))
    with pytest.raises(ValueError):
        handle.item_set_schedule(schedule_type, values)
    assert handle.item_get_schedule()[:2] == (4, (44,))


def test_set_count_changes_only_the_stored_count(kv, handle, new_group):
    code, group = new_group()
    handle.item_new(group)
    handle.item_set_id(1)
    handle.item_set_schedule(kestrava.SCHEDULE_COUNTED, (10, 20, 30))
    handle.item_write()
    handle.item_new(group)
    handle.item_set_id(2)
    handle.item_set_schedule(4, (5,))
    handle.item_write()
    kv.item_set_count(code, 1, 2**32 - 1)
    assert handle.item_get_schedule().values == (5,)  # the handle is not used
    handle.item_readby_id(group, 1)
    assert handle.item_get_schedule().values == (10, 2**32 - 1, 30)
    with pytest.raises(kestrava.WrongSchedule) as raised:
        kv.item_set_count(code, 2, 1)
    assert raised.value.code == kestrava.RESULT_WRONG_SCHEDULE
    with pytest.raises(kestrava.NotFound):
        kv.item_set_count(code, 3, 1)
    with pytest.raises(kestrava.NotFound):
        kv.item_set_count("NOGROUP", 1, 1)


def test_log_entry_is_read_back_by_its_key_and_never_written_twice(handle, new_group):
    code, group = new_group()
    when = datetime.datetime(2026, 2, 3, 4, 5, 6)  # naive: the library's zone
    handle.log_new(when, group, 11)
    handle.log_set_comment("Belts tightened")
    handle.log_set_tech("AB")
    handle.log_write()
    with pytest.raises(kestrava.Failed) as raised:
        handle.log_write()
    assert raised.value.code == kestrava.RESULT_FAILED
    handle.log_new(0, 0, 0)
    handle.log_readby_timestamp(group, when.replace(tzinfo=BERLIN).astimezone(datetime.timezone.utc), 11)
    assert (handle.log_get_comment(), handle.log_get_tech()) == ("Belts tightened", "AB")
    with pytest.raises(kestrava.NotFound):
        handle.log_readby_timestamp(group, when, 12)
    assert handle.log_get_comment() == "Belts tightened"


def test_a_released_handle_refuses_every_call(kv):
    h = kv.get_handle()
    h.group_new()
    h.release()
    h.release()  # again: nothing
    assert h.released
    with pytest.raises(ValueError):
        h.group_new()
    with pytest.raises(ValueError):
        h.group_get_items()
