#!/usr/bin/env python3
"""The report page in a real browser: headless Chromium renders the report of
a known data directory. Its DOM must hold the due rows and the heat map's
cells with the counts of the data, show a hostile comment as text without
running it, and a 1280x800 screenshot must not be blank.

usage: report_browser_test.py KESTRAVA_COMMAND
Exit status 0 passed, 1 failed, 77 skipped (no chromium on the PATH, unless
KESTRAVA_REQUIRE_BROWSER is set, when that fails the test too).
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HOSTILE = "<script>document.body.dataset.pwned='yes'</script>"

# The data directory: (group, description), (group, item, description, due),
# (group, item, time, comment, tech).
GROUPS = [("PUMPS", "Pumps"), ("FANS", "Fans"), ("BOILER", "Boiler")]
ITEMS = [("PUMPS", "1", "Seals", "2026-03-01"), ("PUMPS", "2", "Impeller", "2026-03-20"),
         ("FANS", "1", "Belts", "2026-02-15"), ("BOILER", "1", "Burner", "2026-06-10")]
ENTRIES = [("FANS", "1", "2025-12-20 12:00", "Old round", "JM"),
           ("PUMPS", "1", "2026-01-10 08:00", "Seals dry", "JM"),
           ("PUMPS", "2", "2026-02-03 10:00", "Impeller worn", "AK"),
           ("BOILER", "1", "2026-02-03 10:00", "Burner cleaned", "RS"),
           ("PUMPS", "1", "2026-03-05 07:30", HOSTILE, "JM"),
           ("PUMPS", "2", "2026-03-06 07:30", "Impeller replaced", "AK")]
MONTHS = ["2025-12", "2026-01", "2026-02", "2026-03"]
# Due by 2026-03-10 plus 14 days, by due time.
EXPECTED_DUE = [("FANS", "1"), ("PUMPS", "1"), ("PUMPS", "2")]


def expected_counts():
    counts = {(g, m): 0 for g, _ in GROUPS for m in MONTHS}
    for group, _, time, _, _ in ENTRIES:
        counts[(group, time[:7])] += 1
    return counts


class Dom(html.parser.HTMLParser):
    """What the checks need of the rendered DOM."""

    def __init__(self):
        super().__init__()
        self.due_rows, self.cells, self.scripts, self.body = [], {}, 0, {}
        self.cell = None       # the heat map cell being read
        self.in_cell_text = False
        self.in_td = False
        self.td_texts = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "script":
            self.scripts += 1
        elif tag == "body":
            self.body = a
        elif tag == "tr" and "due-row" in classes:
            self.due_rows.append((a.get("data-group"), a.get("data-item")))
        elif tag == "g" and "cell" in classes:
            self.cell = (a.get("data-group"), a.get("data-month"), a.get("data-count"))
            self.cells[self.cell[:2]] = [self.cell[2], ""]
        elif tag == "text" and self.cell:
            self.in_cell_text = True
        elif tag == "td":
            self.in_td = True
            self.td_texts.append("")

    def handle_endtag(self, tag):
        if tag == "g":
            self.cell = None
        elif tag == "text":
            self.in_cell_text = False
        elif tag == "td":
            self.in_td = False

    def handle_data(self, data):
        if self.in_cell_text and self.cell:
            self.cells[self.cell[:2]][1] += data
        if self.in_td:
            self.td_texts[-1] += data


def png_luminance_variance(path):
    """Width, height and the variance of the luminance of an 8-bit RGB or
    RGBA PNG without interlacing, as Chromium writes its screenshots."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unexpected PNG form: depth %d, colour type %d" % (depth, colour))
    pixel = 3 if colour == 2 else 4
    stride = width * pixel
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    total = total_squares = count = 0
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - pixel] if x >= pixel else 0
            up = previous[x]
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                corner = previous[x - pixel] if x >= pixel else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        for x in range(0, stride, pixel * 3):
            value = (299 * row[x] + 587 * row[x + 1] + 114 * row[x + 2]) / 1000
            total += value
            total_squares += value * value
            count += 1
        previous = row
    mean = total / count
    return width, height, total_squares / count - mean * mean


def main():
    command = sys.argv[1]
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium is not installed: scripts/install-deps.sh chromium installs it")
        return 1 if os.environ.get("KESTRAVA_REQUIRE_BROWSER") else 77
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TZ="UTC")
        for name in ("OSTRIN_DATA_DIR", "OSTRIN_MESSAGE_LOG", "KESTRAVA_LIBRARY"):
            env.pop(name, None)
        data = os.path.join(work, "site")

        def kestrava(*arguments):
            result = subprocess.run([command, "--data", data, *arguments], env=env, capture_output=True, text=True)
            if result.returncode != 0:
                raise SystemExit("kestrava %s failed: %s" % (" ".join(arguments), result.stderr))

        kestrava("init")
        for code, desc in GROUPS:
            kestrava("group", "add", code, desc)
        for group, item, desc, due in ITEMS:
            kestrava("item", "add", group, item, "--desc", desc, "--due", due)
        for group, item, time, comment, tech in ENTRIES:
            kestrava("log", "add", group, item, "--at", time, "--backdate", "--comment", comment, "--tech", tech)
        page = os.path.join(work, "report.html")
        kestrava("report", "--from", "2025-12-01", "--to", "2026-03-31", "--at", "2026-03-10", "-o", page)

        flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-extensions",
                 "--user-data-dir=" + os.path.join(work, "profile")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        url = "file://" + page
        dom_run = subprocess.run([browser, *flags, "--dump-dom", url], capture_output=True, text=True, timeout=120)
        check(dom_run.returncode == 0, "chromium --dump-dom exited %d: %s" % (dom_run.returncode, dom_run.stderr[-500:]))
        dom = Dom()
        dom.feed(dom_run.stdout)
        check(dom.due_rows == EXPECTED_DUE, "due rows %s, expected %s" % (dom.due_rows, EXPECTED_DUE))
        counts = expected_counts()
        for key, count in counts.items():
            shown = dom.cells.get(key)
            check(shown == [str(count), str(count)],
                  "heat map cell %s shows %s, expected count %d as attribute and text" % (key, shown, count))
        check(len(dom.cells) == len(counts), "%d heat map cells, expected %d" % (len(dom.cells), len(counts)))
        check(dom.scripts == 0, "the DOM holds %d script elements" % dom.scripts)
        check("data-pwned" not in dom.body, "the hostile comment ran: body %s" % dom.body)
        check(HOSTILE in dom.td_texts, "the hostile comment is not shown as text in a cell")

        shot = os.path.join(work, "report.png")
        shot_run = subprocess.run([browser, *flags, "--hide-scrollbars", "--window-size=1280,800",
                                   "--screenshot=" + shot, url], capture_output=True, text=True, timeout=120)
        check(shot_run.returncode == 0 and os.path.exists(shot), "no screenshot: %s" % shot_run.stderr[-500:])
        if os.path.exists(shot):
            width, height, variance = png_luminance_variance(shot)
            check((width, height) == (1280, 800), "the screenshot is %dx%d" % (width, height))
            # A blank page has none; text and tables on white give hundreds.
            check(variance > 100, "the screenshot looks blank: luminance variance %.1f" % variance)
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("the report renders: %d due rows, %d heat map cells, the hostile comment shown as text"
              % (len(EXPECTED_DUE), len(expected_counts())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
