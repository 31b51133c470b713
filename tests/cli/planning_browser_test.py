#!/usr/bin/env python3
"""The work list and the report's planning parts in a real browser: headless
Chromium renders both pages of a known data directory. The work list's DOM
must hold the due work grouped by group, each row with how it stands, the
technician it is made out to, and a hostile comment shown as text; the
report's its headline, compliance and the 8-week calendar with the data's
counts. A 1280x800 screenshot of the work list must not be blank, and both
pages printed to PDF (--print-to-pdf) must give pages of A4 size.

usage: planning_browser_test.py KESTRAVA_COMMAND
Exit status 0 passed, 1 failed, 77 skipped (no chromium on the PATH, unless
KESTRAVA_REQUIRE_BROWSER is set, when that fails the test too).
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_browser_test import HOSTILE, png_luminance_variance  # noqa: E402

AT = "2026-03-10 10:00"
# (group, description), then the commands after `kestrava --data DIR`.
GROUPS = [("PUMPS", "Pumps"), ("FANS", "Fans"), ("BOILER", "Boiler")]
SETUP = [
    ["item", "add", "PUMPS", "1", "--desc", "Seals", "--schedule", "3", "30"],
    ["item", "add", "PUMPS", "2", "--desc", "Impeller", "--schedule", "6", "500", "0", "500"],
    ["item", "add", "PUMPS", "3", "--desc", "Bearings", "--schedule", "4", "720"],
    ["item", "add", "PUMPS", "4", "--desc", "Strainer", "--schedule", "3", "7"],
    ["item", "add", "FANS", "1", "--desc", "Belts", "--due", "2026-03-10"],
    ["item", "add", "FANS", "2", "--desc", "Filters", "--schedule", "5", "3", "--due", "2026-06-01"],
    ["item", "add", "BOILER", "1", "--desc", "Burner", "--disabled", "--due", "2026-03-01"],
    # Seals due 3 March: overdue. The impeller's counter past its reading.
    ["log", "add", "PUMPS", "1", "--at", "2026-02-01 08:00", "--backdate", "--comment", "Seals dry", "--tech", "JM"],
    ["log", "add", "PUMPS", "2", "--at", "2026-02-01 09:00", "--backdate", "--reading", "520", "--tech", "AK"],
    ["item", "count", "PUMPS", "2", "1030"],
    # Bearings due 17 March 12:00; the strainer done on time twice, due 13 March.
    ["log", "add", "PUMPS", "3", "--at", "2026-02-15 12:00", "--backdate", "--comment", HOSTILE, "--tech", "RS"],
    ["log", "add", "PUMPS", "4", "--at", "2026-02-20 08:00", "--backdate"],
    ["log", "add", "PUMPS", "4", "--at", "2026-02-27 08:00", "--backdate"],
    ["log", "add", "PUMPS", "4", "--at", "2026-03-06 08:00", "--backdate"],
]
# The work list at AT within 14 days: by group in description order, then
# overdue, due today, and coming.
EXPECTED_WORK = [("FANS", "1", "due today"), ("PUMPS", "1", "overdue"), ("PUMPS", "2", "overdue"),
                 ("PUMPS", "4", "due"), ("PUMPS", "3", "due")]
# The report's compliance from January to March at AT: (scheduled, on time)
# per group and for the site: the strainer twice on time, the seals missed.
EXPECTED_COMPLIANCE = {"BOILER": ("0", "0"), "FANS": ("0", "0"), "PUMPS": ("3", "2"), "All groups": ("3", "2")}
# Days of the report's calendar and how many items fall due on each.
EXPECTED_DAYS = {"2026-03-11": "0", "2026-03-13": "1", "2026-03-17": "1", "2026-03-20": "1", "2026-04-09": "1",
                 "2026-04-16": "1"}
A4_POINTS = (595.28, 841.89)


class Dom(html.parser.HTMLParser):
    """What the checks need of a rendered page."""

    def __init__(self):
        super().__init__()
        self.work_rows, self.due_rows, self.compliance, self.days = [], [], {}, {}
        self.headline, self.tech, self.scripts, self.body = {}, None, 0, {}
        self.td_texts, self.in_td, self.in_tech = [], False, False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "script":
            self.scripts += 1
        elif tag == "body":
            self.body = a
        elif tag == "tr" and "work-row" in classes:
            self.work_rows.append((a.get("data-group"), a.get("data-item"), a.get("data-standing")))
        elif tag == "tr" and "due-row" in classes:
            self.due_rows.append((a.get("data-group"), a.get("data-item"), a.get("data-standing")))
        elif tag == "tr" and "compliance-row" in classes:
            self.compliance[a.get("data-group")] = (a.get("data-scheduled"), a.get("data-on-time"))
        elif tag == "td" and "plan-day" in classes:
            self.days[a.get("data-day")] = a.get("data-count")
        elif tag == "p" and a.get("id") == "headline":
            self.headline = a
        elif tag == "p" and a.get("id") == "tech":
            self.in_tech, self.tech = True, ""
        if tag == "td":
            self.in_td = True
            self.td_texts.append("")

    def handle_endtag(self, tag):
        if tag == "td":
            self.in_td = False
        elif tag == "p":
            self.in_tech = False

    def handle_data(self, data):
        if self.in_td:
            self.td_texts[-1] += data
        if self.in_tech:
            self.tech += data


def pdf_pages(path):
    """The (width, height) in points of each page of a PDF that Chromium
    printed: its pages' MediaBox entries, which it writes uncompressed."""
    data = open(path, "rb").read()
    if not data.startswith(b"%PDF-"):
        raise ValueError("not a PDF")
    boxes = re.findall(rb"/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\]", data)
    return [(float(x1) - float(x0), float(y1) - float(y0)) for x0, y0, x1, y1 in boxes]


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
        for name in ("OSTRIN_DATA_DIR", "OSTRIN_MESSAGE_LOG", "KESTRAVA_LIBRARY", "OSTRIN_SERVER"):
            env.pop(name, None)
        data = os.path.join(work, "site")

        def kestrava(*arguments):
            result = subprocess.run([command, "--data", data, *arguments], env=env, capture_output=True, text=True)
            if result.returncode != 0:
                raise SystemExit("kestrava %s failed: %s" % (" ".join(arguments), result.stderr))

        kestrava("init", "--tz", "UTC")
        for code, desc in GROUPS:
            kestrava("group", "add", code, desc)
        for line in SETUP:
            kestrava(*line)
        worklist = os.path.join(work, "worklist.html")
        report = os.path.join(work, "report.html")
        kestrava("worklist", "--at", AT, "--within", "14", "--tech", "JM", "-o", worklist)
        kestrava("report", "--from", "2026-01-01", "--to", "2026-03-31", "--at", AT, "-o", report)

        flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-extensions",
                 "--user-data-dir=" + os.path.join(work, "profile")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root

        def dom_of(page):
            run = subprocess.run([browser, *flags, "--dump-dom", "file://" + page], capture_output=True, text=True,
                                 timeout=120)
            check(run.returncode == 0, "chromium --dump-dom %s exited %d: %s" % (page, run.returncode, run.stderr[-500:]))
            dom = Dom()
            dom.feed(run.stdout)
            check(dom.scripts == 0, "the DOM of %s holds %d script elements" % (page, dom.scripts))
            return dom

        listed = dom_of(worklist)
        check(listed.work_rows == EXPECTED_WORK, "work rows %s, expected %s" % (listed.work_rows, EXPECTED_WORK))
        check(listed.tech == "For JM.", "the work list is made out to %r" % listed.tech)
        check(listed.td_texts.count("JM") >= len(EXPECTED_WORK), "the technician's mark is not in every row")
        check(any(HOSTILE in text for text in listed.td_texts), "the hostile comment is not shown as text")
        check("data-pwned" not in listed.body, "the hostile comment ran: body %s" % listed.body)

        page = dom_of(report)
        headline = {k: page.headline.get("data-" + k) for k in ("overdue", "today", "coming")}
        check(headline == {"overdue": "2", "today": "1", "coming": "2"}, "the report's headline: %s" % headline)
        check(sorted(page.due_rows) == sorted(EXPECTED_WORK), "due rows %s" % page.due_rows)
        check(page.compliance == EXPECTED_COMPLIANCE,
              "compliance %s, expected %s" % (page.compliance, EXPECTED_COMPLIANCE))
        check(len(page.days) == 57, "%d days in the calendar, expected 57 (10 March to 5 May)" % len(page.days))
        for day, count in EXPECTED_DAYS.items():
            check(page.days.get(day) == count, "calendar day %s holds %s items, expected %s"
                  % (day, page.days.get(day), count))

        shot = os.path.join(work, "worklist.png")
        shot_run = subprocess.run([browser, *flags, "--hide-scrollbars", "--window-size=1280,800",
                                   "--screenshot=" + shot, "file://" + worklist],
                                  capture_output=True, text=True, timeout=120)
        check(shot_run.returncode == 0 and os.path.exists(shot), "no screenshot: %s" % shot_run.stderr[-500:])
        if os.path.exists(shot):
            width, height, variance = png_luminance_variance(shot)
            check((width, height) == (1280, 800), "the screenshot is %dx%d" % (width, height))
            check(variance > 100, "the work list's screenshot looks blank: luminance variance %.1f" % variance)

        for name, source in (("worklist", worklist), ("report", report)):
            pdf = os.path.join(work, name + ".pdf")
            printed = subprocess.run([browser, *flags, "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                                      "file://" + source], capture_output=True, text=True, timeout=120)
            check(printed.returncode == 0 and os.path.exists(pdf), "no PDF of the %s: %s"
                  % (name, printed.stderr[-500:]))
            if not os.path.exists(pdf):
                continue
            pages = pdf_pages(pdf)
            check(len(pages) >= 1, "the %s's PDF has no pages" % name)
            for width, height in pages:
                check(abs(width - A4_POINTS[0]) < 2 and abs(height - A4_POINTS[1]) < 2,
                      "a page of the %s's PDF is %.1f x %.1f points, not A4" % (name, width, height))
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("the work list and the report render: %d work rows, %d calendar days, A4 pages in print"
              % (len(EXPECTED_WORK), len(EXPECTED_DAYS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
