"""Fixtures of the binding's tests: the real library (KESTRAVA_LIBRARY)
loaded on a data directory that the kestrava command (KESTRAVA_COMMAND)
made in a temporary folder. The library opens its tables once per
process, so the tests of one file share one data directory, and each test
works in groups of its own; a test that needs another directory runs a
second process."""

import itertools
import os
import subprocess
import sys

import pytest

import kestrava

BINDING_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_codes = itertools.count(1)


def make_data_directory(path):
    """Makes a data directory at path with the kestrava command."""
    subprocess.run([os.environ["KESTRAVA_COMMAND"], "--data", str(path), "init"], check=True, capture_output=True)
    return path


def start_python(script, data_directory, *arguments, settings=None):
    """Starts a Python script in a process of its own on data_directory,
    with this binding importable and the settings given added to its
    environment."""
    environment = dict(os.environ, OSTRIN_DATA_DIR=str(data_directory), PYTHONPATH=BINDING_DIR, **(settings or {}))
    return subprocess.Popen([sys.executable, "-c", script, *arguments], env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def run_python(script, data_directory, *arguments, check=True, settings=None):
    """Runs a script as start_python does and waits for it; returns the
    finished process, with its output."""
    process = start_python(script, data_directory, *arguments, settings=settings)
    output, errors = process.communicate(timeout=120)
    if check and process.returncode != 0:
        raise AssertionError(f"the script failed ({process.returncode}):\n{errors}")
    return subprocess.CompletedProcess(process.args, process.returncode, output, errors)


@pytest.fixture(scope="session")
def data_directory(tmp_path_factory):
    return make_data_directory(tmp_path_factory.mktemp("data") / "plant")


@pytest.fixture(scope="session")
def kv(data_directory):
    return kestrava.load(data_directory)


@pytest.fixture
def handle(kv):
    with kv.get_handle() as h:
        yield h


@pytest.fixture
def new_group(kv):
    """Adds a group of its own for the test; returns (code, unique)."""
    def add(desc=None):
        code = f"T{next(_codes):04d}"
        with kv.get_handle() as h:
            h.group_new()
            h.group_set_code(code)
            h.group_set_desc(desc or f"group {code}")
            return code, h.group_write()
    return add
