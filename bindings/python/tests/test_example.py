"""The README's example is example.py, and it runs on a fresh data
directory."""

import os
import re
import subprocess
import sys

from conftest import BINDING_DIR, make_data_directory


def test_the_readme_shows_example_py_as_it_is():
    with open(os.path.join(BINDING_DIR, "README.md")) as readme:
        blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
    with open(os.path.join(BINDING_DIR, "example.py")) as example:
        assert blocks == [example.read()]


def test_example_records_work_and_lists_it(tmp_path):
    data = make_data_directory(tmp_path / "plant")
    environment = dict(os.environ, PYTHONPATH=BINDING_DIR)
    environment.pop("OSTRIN_DATA_DIR", None)
    process = subprocess.run([sys.executable, os.path.join(BINDING_DIR, "example.py"), str(data)],
                             env=environment, capture_output=True, text=True, timeout=60, check=True)
    (line,) = process.stdout.splitlines()
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d CES?T  item 1  JM    Seal replaced", line), line
