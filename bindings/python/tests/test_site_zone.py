"""The site's zone, from the site's settings, becomes the process's local
time when the library is loaded: entries are filed by the site's months and
times come back in its zone, whatever the process's own TZ."""

import json
import os
import subprocess

import pytest

from conftest import make_data_directory, run_python

LOAD = """
import json, os, warnings, kestrava
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    try:
        kv = kestrava.load()
    except kestrava.SiteSettingsError as error:
        print(json.dumps({"error": str(error)}))
        raise SystemExit(0)
print(json.dumps({"TZ": os.environ.get("TZ"), "warnings": [str(w.message) for w in caught],
                  "zone": str(kv.zone)}))
"""

WRITE = """
import datetime, kestrava
kv = kestrava.load()
with kv.get_handle() as h:
    h.group_new()
    h.group_set_code("ZONE")
    h.group_set_desc("zone")
    group = h.group_write()
    h.log_new(datetime.datetime(2024, 6, 30, 23, 30), group, 1)  # naive: a clock time of the site
    h.log_write()
    (ref,) = h.group_get_log(datetime.datetime(2024, 6, 30), datetime.datetime(2024, 7, 1))
    print(ref.time.isoformat(), ref.time.tzinfo)
"""


def loaded(data, settings=None):
    return json.loads(run_python(LOAD, data, settings=settings).stdout)


def test_the_sites_zone_is_the_process_zone_and_files_the_entries(tmp_path):
    data = tmp_path / "plant"
    subprocess.run([os.environ["KESTRAVA_COMMAND"], "--data", str(data), "init", "--tz", "America/New_York"],
                   check=True, capture_output=True)
    assert loaded(data) == {  # the tests run with TZ=Europe/Berlin
        "TZ": "America/New_York", "zone": "America/New_York",
        "warnings": ["this site's times are in its zone America/New_York (this process's is Europe/Berlin)"]}
    assert run_python(WRITE, data).stdout == "2024-06-30T23:30:00-04:00 America/New_York\n"
    # 03:30 UTC on 1 July, and still June in New York.
    # (Beside a table it wrote, the engine keeps its write-ahead log and
    # the log's index.)
    assert sorted(os.listdir(data / "Kestrava")) == ["2024-06.DBF", "2024-06.DBF-shm", "2024-06.DBF-wal"]


@pytest.mark.parametrize("settings, outcome", [
    (None, {"TZ": "Europe/Berlin", "warnings": [], "zone": "None"}),  # kept no zone: the process's own
    ("# set by hand\n\n  zone =  Europe/Berlin  \n", {"TZ": "Europe/Berlin", "warnings": [], "zone": "Europe/Berlin"}),
    ("zone = Mars/Olympus\n", "line 1: there is no time zone \"Mars/Olympus\" in the system's zone database"),
    ("zone = right/UTC\n", "line 1: \"right/UTC\" is not a zone a site can use"),
    ("zone = UTC\nrule.3 = 1\nzone = UTC\n", "line 3: zone is set on line 1 too"),
], ids=["none", "by-hand", "unknown-zone", "leap-second-zone", "twice"])
def test_settings_by_hand_are_read_as_the_command_reads_them(tmp_path, settings, outcome):
    data = make_data_directory(tmp_path / "plant")
    settings_file = data / "kestrava-site.conf"
    if settings is None:
        settings_file.unlink()
    else:
        settings_file.write_text(settings)
    result = loaded(data)
    if isinstance(outcome, dict):
        assert result == outcome
    else:
        assert result == {"error": f"{settings_file} {outcome}"}


@pytest.mark.skipif(not os.environ.get("OSTRIN_TEST_SERVER"), reason="no test server: ctest starts one")
def test_a_site_on_a_server_keeps_its_zone_there(tmp_path):
    test_server = os.environ["OSTRIN_TEST_SERVER"]
    schema = f"binding_{os.getpid()}"

    def sql(statement):
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", test_server, "-c", statement], check=True,
                       capture_output=True)
    sql(f"CREATE SCHEMA {schema}")
    try:
        on_server = {"OSTRIN_SERVER": f"{test_server} options='-c search_path={schema}'"}
        data = tmp_path / "workstation"
        subprocess.run([os.environ["KESTRAVA_COMMAND"], "--data", str(data), "init", "--tz", "Asia/Tokyo"],
                       check=True, capture_output=True, env=dict(os.environ, **on_server))
        assert not (data / "kestrava-site.conf").exists()  # the settings are the server's
        assert loaded(data, on_server)["TZ"] == "Asia/Tokyo"
        assert run_python(WRITE, data, settings=on_server).stdout == "2024-06-30T23:30:00+09:00 Asia/Tokyo\n"
    finally:
        sql(f"DROP SCHEMA {schema} CASCADE")
