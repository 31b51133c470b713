"""Threads with handles of their own, and a second process writing the
same data directory at the same time: nothing is lost."""

import os
import threading
import time

import kestrava
from conftest import start_python

START = 1767225600  # 2026-01-01 00:00:00 UTC

# A writer that meets another process's lock polls for it, and a process
# that writes without pause can hold it at every poll for longer than the
# default 5 s on a loaded machine: these tests are about losing nothing,
# not about the wait, so they wait long. Read when the tables are opened,
# after this module is imported; the second process inherits it.
os.environ["OSTRIN_BUSY_TIMEOUT_MS"] = "60000"


def entries_of(kv, group):
    with kv.get_handle() as h:
        h.group_readby_unique(group)
        return [(ref.timestamp, ref.item) for ref in h.group_get_log(START, START + 10**7)]


def test_threads_with_their_own_handles_lose_no_entry(kv, new_group):
    code, group = new_group()
    threads, per_thread, failures = 8, 40, []

    def write(item):
        try:
            with kv.get_handle() as h:
                for n in range(per_thread):
                    h.log_new(START + n * 3600, group, item)  # crosses into February
                    h.log_set_comment(f"thread {item} entry {n}")
                    h.log_write()
                    h.log_readby_timestamp(group, START + n * 3600, item)
                    assert h.log_get_comment() == f"thread {item} entry {n}"
                # The listings run while other threads write.
                assert group in set(kv.group_list())
        except BaseException as error:  # noqa: B902 - reported to the main thread
            failures.append(error)

    workers = [threading.Thread(target=write, args=(item,)) for item in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert failures == []
    assert sorted(entries_of(kv, group)) == sorted(
        (START + n * 3600, item) for item in range(threads) for n in range(per_thread))


CHILD = """
import sys, kestrava
group, first, count = map(int, sys.argv[1:])
kv = kestrava.load()
with kv.get_handle() as h:
    for n in range(count):
        h.log_new(first + n * 60, group, 2)
        h.log_set_comment("from the second process")
        h.log_write()
"""


def test_a_second_process_writes_the_same_months_at_the_same_time(kv, data_directory, new_group):
    code, group = new_group()
    count = 300
    child = start_python(CHILD, data_directory, str(group), str(START), str(count))
    with kv.get_handle() as h:
        for n in range(count):
            h.log_new(START + n * 60, group, 1)
            began = time.monotonic()
            try:
                h.log_write()
            except kestrava.Failed as error:
                raise AssertionError(f"write {n} failed after {time.monotonic() - began:.1f} s: {error}") from None
    child_errors = child.communicate(timeout=120)[1]
    assert child.returncode == 0, f"the second process failed:\n{child_errors}"
    listed = entries_of(kv, group)
    assert sorted(listed) == sorted((START + n * 60, item) for n in range(count) for item in (1, 2))
    with kv.get_handle() as h:
        h.log_readby_timestamp(group, START + 60, 2)
        assert h.log_get_comment() == "from the second process"
