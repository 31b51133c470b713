"""Finding and loading the library, and what a host sees when its data
directory's tables did not open."""

import json
import os
import re

import pytest

import kestrava
from kestrava import _native
from conftest import run_python

HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "include", "kestrava.h")


def test_every_export_of_the_header_has_its_prototype():
    with open(HEADER) as header:
        declared = dict(re.findall(r"KESTRAVA_EXTERN\(int\)\s+(kestrava_\w+)\(([^)]*)\)", header.read()))
    assert len(declared) == 40
    assert set(_native.PROTOTYPES) == set(declared)
    for name, parameters in declared.items():
        assert len(_native.PROTOTYPES[name]) == len(parameters.split(",")), name


def test_the_library_is_found_by_argument_then_setting_then_by_the_loader(monkeypatch):
    monkeypatch.setenv("KESTRAVA_LIBRARY", "/from/the/setting.so")
    assert _native.library_path("/given.so") == "/given.so"
    assert _native.library_path() == "/from/the/setting.so"
    monkeypatch.delenv("KESTRAVA_LIBRARY")
    assert _native.library_path() == "libkestrava.so.1"  # not installed: the loader's search


def test_a_second_data_directory_in_one_process_is_refused(kv, tmp_path):
    assert kestrava.load(kv.data_directory).data_directory == kv.data_directory
    with pytest.raises(ValueError, match="one data directory per process"):
        kestrava.load(tmp_path)


def test_a_library_that_cannot_be_loaded_names_its_path(data_directory):
    process = run_python("import kestrava; kestrava.load(library='/nowhere/libkestrava.so.1')", data_directory,
                         check=False)
    assert process.returncode != 0
    assert "OSError: /nowhere/libkestrava.so.1" in process.stderr


FAILED_LOAD = """
import kestrava
kv = kestrava.load()
with kv.get_handle() as h:          # handles and accessors work without tables
    h.group_new()
    h.group_set_code("PUMPS")
    assert h.group_get_code() == "PUMPS"
    for call in (h.group_write, lambda: h.group_readby_code("PUMPS"), lambda: list(kv.group_list())):
        try:
            call()
        except kestrava.Failed as error:
            print(error.code, error.function)
"""


def test_gated_calls_fail_when_the_tables_did_not_open(tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    process = run_python(FAILED_LOAD, empty)
    assert process.stdout.splitlines() == [
        "1 kestrava_group_write", "1 kestrava_group_readby_code", "1 kestrava_group_list"]
    with open(empty / "ostrin-messages.jsonl") as log:
        reports = [json.loads(line) for line in log]
    assert [report["text"].rstrip() for report in reports] == ["Kestrava files not opened"]  # once
