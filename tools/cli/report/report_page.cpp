// Rendering the report page.
#include "report/report_page.h"

#include "formats/html.h"
#include "host/reports.h"
#include "site/site_rules.h"

#include <algorithm>
#include <cstdio>

namespace kestrava_cli {

namespace {

// Turns an already filled report_contents into HTML text and reads nothing itself.
// render_report_page sends the head to put first, then the sections in page order. The due list
// and the heat map take put themselves, because their length grows with the data, while the other
// sections come back as strings that are joined before they are sent. Nothing is kept between
// calls, so the state shared by the sections is the contents and these constants. The class names
// below are the ones the sections write, so a rule and its markup have to change together.
const char *const STYLE = R"(
@page { size: A4; margin: 14mm 12mm; }
* { box-sizing: border-box; }
body { font: 14px/1.4 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1f2933; background: #fff;
       margin: 0 auto; padding: 24px 28px; max-width: 1200px; }
header { border-bottom: 3px solid #1f4e79; padding-bottom: 10px; margin-bottom: 18px; }
h1 { font-size: 24px; margin: 0 0 4px; color: #1f4e79; }
h2 { font-size: 17px; margin: 26px 0 8px; color: #1f4e79; border-bottom: 1px solid #d5dde5; padding-bottom: 3px; }
p.meta { margin: 2px 0; color: #52606d; }
table { border-collapse: collapse; width: 100%; font-size: 12.5px; }
th, td { text-align: left; padding: 4px 7px; border-bottom: 1px solid #e4e7eb; vertical-align: top; }
th { background: #f0f4f8; color: #334e68; font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
tr.overdue td.status { color: #b42318; font-weight: 600; }
tr.overdue td:first-child { border-left: 4px solid #d92d20; }
tr.upcoming td:first-child { border-left: 4px solid #f5a524; }
td.comment { word-break: break-word; }
.none { color: #7b8794; font-style: italic; }
.incomplete { border: 2px solid #d92d20; background: #fef3f2; padding: 8px 14px; margin: 12px 0; }
.incomplete h2 { color: #b42318; border: none; margin-top: 4px; }
svg.heatmap { display: block; max-width: 100%; height: auto; margin: 6px 0 4px; }
svg.heatmap text { font: 11px "DejaVu Sans", Arial, sans-serif; }
.legend { font-size: 12px; color: #52606d; }
.legend span { display: inline-block; width: 14px; height: 12px; vertical-align: middle; margin: 0 3px 0 10px;
               border: 1px solid #cbd2d9; }
footer { margin-top: 28px; font-size: 11px; color: #7b8794; }
p.headline { font-size: 17px; margin: 10px 0 2px; }
p.headline .overdue { color: #b42318; font-weight: 700; }
p.headline .today { color: #b54708; font-weight: 700; }
tr.today td:first-child { border-left: 4px solid #f79009; }
tr.site-row td { font-weight: 600; border-top: 2px solid #cbd2d9; }
table.calendar { table-layout: fixed; }
table.calendar th.week, table.calendar td.week { width: 11%; }
table.calendar td.day { height: 48px; font-size: 11px; }
table.calendar td.day .date { color: #7b8794; font-size: 10px; }
table.calendar td.day .task { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
table.calendar td.outside { background: #f8f9fa; }
@media print {
  body { padding: 0; font-size: 10pt; max-width: none; }
  table { font-size: 8.5pt; }
  thead { display: table-header-group; }
  tr, svg.heatmap, table.calendar { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)";

// Fill colours of the heat map, from no entry to the most in one cell.
const char *const SHADES[] = {"#f0f4f8", "#d4e4f7", "#a9c8ec", "#6fa3d9", "#3b78c0", "#1f4e79"};
// Taken from the array, so shade_of spreads over a longer or shorter list of colours by itself.
// The switch to white figures in heatmap_svg is a fixed index and has to be moved by hand.
constexpr size_t SHADE_COUNT = sizeof SHADES / sizeof SHADES[0];

std::string number(size_t value) { return std::to_string(value); }

// Escapes text but writes cls as it stands, so cls has to be a plain class name from the code.
// Markup passed as text would show up as text on the page.
std::string cell(const std::string &text, const char *cls = nullptr) {
    return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + html_text(text) + "</td>";
}

// The shade of count among counts up to most: none for 0, then steps.
size_t shade_of(size_t count, size_t most) {
    // Keeps "no entries" apart from "few entries", and keeps a map with only zeros from dividing
    // by zero below.
    if (count == 0 || most == 0) return 0;
    // Whole-number division makes the steps. With 6 shades and most 10, a count of 1 gives 1 +
    // 0/10 = 1, 3 gives 1 + 10/10 = 2 and 10 gives 1 + 45/10 = 5. While count is not above most,
    // the quotient stays below SHADE_COUNT - 1, so the result is a valid index into SHADES.
    return 1 + (count - 1) * (SHADE_COUNT - 1) / most;
}

// The class of a due row: how it stands.
const char *standing_class(due_class standing) {
    // The names match the tr.overdue, tr.today and tr.upcoming rules of STYLE. Work that is coming
    // takes the default.
    switch (standing) {
    case due_class::overdue: return "overdue";
    case due_class::due_today: return "today";
    default: return "upcoming";
    }
}

// Expects the contents to fit together: due_last runs parallel to due, the item pointer of each
// due_work leads into the contents' items, and that item's group is an index into group_codes.
// Rows go to put one by one, so a long list is not gathered in memory.
void due_section(const report_contents &c, const page_output &put) {
    std::string out = "<section id=\"due\">\n<h2>Due and overdue</h2>\n<p class=\"meta\">Items in use whose due time "
                      "falls by " +
                      html_text(format_time(c.until)) + " (" + std::to_string(c.within_days) + " days from " +
                      html_text(format_time(c.at)) +
                      "), and counters that have reached their reading: overdue first, then due today, then what "
                      "comes due, with the last entry of each in the report's range.</p>\n";
    // This path closes the section itself, as the table and its closing tags below are skipped.
    if (c.due.empty()) return put(out + "<p class=\"none\">Nothing is due.</p>\n</section>\n");
    out += "<table class=\"due\">\n<thead><tr><th>Due</th><th>Status</th><th>Group</th><th>Item</th>"
           "<th>Description</th><th>Schedule</th><th>Last entry</th><th>Tech</th><th>Comment</th></tr></thead>\n"
           "<tbody>\n";
    put(out);
    // Walked by index because row i needs both due[i] and due_last[i].
    for (size_t i = 0; i < c.due.size(); ++i) {
        const due_work &w = c.due[i];
        const last_entry &last = c.due_last[i];
        const item_view &item = w.item->item.item;
        const std::string &group = c.group_codes[w.item->group];
        // Work can be due by its time, by its counter or by both. When both hold, the two statuses
        // are joined with a semicolon, so neither reason is lost.
        const std::string status = w.by_time && w.by_counter ? w.time.status + "; " + w.counter.status
                                   : w.by_time               ? w.time.status
                                                             : w.counter.status;
        // The string is reused for each row. It still holds what was sent last, the table head on
        // the first pass, which would go out again without this.
        out.clear();
        // An entry was found but its details could not be read. The row then shows question marks,
        // so it is not taken for an entry logged without a technician or comment.
        const bool unread = last.found && !last.detail.read;
        // The data attributes repeat the row's figures in a form that needs no parsing of the
        // visible text. data-due is left out for work due by its counter alone, where the Due cell
        // shows a dash as well.
        out += std::string("<tr class=\"due-row ") + standing_class(w.standing) + "\" data-group=\"" +
               html_text(group) + "\" data-item=\"" + std::to_string(item.id) + "\" data-standing=\"" +
               due_class_name(w.standing) + "\"" +
               (w.by_time ? " data-due=\"" + html_text(iso_time(item.due)) + "\"" : std::string()) + ">";
        out += cell(w.by_time ? format_time(item.due) : "-") + cell(status, "status") + cell(group) +
               cell(std::to_string(item.id), "num") + cell(item.desc) + cell(site_schedule_words(item.schedule));
        out += cell(last.found ? format_time(last.ref.time) : "none in the range") +
               cell(unread ? "?" : last.detail.tech) + cell(unread ? "? (not read)" : last.detail.comment, "comment");
        put(out + "</tr>\n");
    }
    put("</tbody>\n</table>\n</section>\n");
}

// One row per group and a closing row for the site. The counts arrive finished; nothing is judged
// on time or late here.
std::string compliance_section(const report_contents &c) {
    std::string out =
        "<section id=\"compliance\">\n<h2>Compliance</h2>\n<p class=\"meta\">The occurrences that came due from " +
        html_text(format_time(c.from)) + " to " + html_text(format_time(c.to)) +
        " by the items' rules: done on time (an entry by the due time plus the site's grace window), late, or "
        "missed; open ones are still within their grace. On time: " +
        html_text(share_text(c.compliance_site)) + " of " + number(c.compliance_site.scheduled()) + ".</p>\n";
    out += "<table class=\"compliance\">\n<thead><tr><th>Group</th><th class=\"num\">Scheduled</th><th "
           "class=\"num\">On time</th><th class=\"num\">Late</th><th class=\"num\">Missed</th><th "
           "class=\"num\">Open</th><th class=\"num\">On time %</th></tr></thead>\n<tbody>\n";
    // Builds the group rows and the site row alike, so their columns cannot drift apart. The
    // attributes and the cells come from the same counts.
    const auto line = [&](const std::string &group, const compliance_counts &k, const char *cls) {
        return std::string("<tr class=\"") + cls + "\" data-group=\"" + html_text(group) + "\" data-scheduled=\"" +
               number(k.scheduled()) + "\" data-on-time=\"" + number(k.on_time) + "\">" + cell(group) +
               cell(number(k.scheduled()), "num") + cell(number(k.on_time), "num") + cell(number(k.late), "num") +
               cell(number(k.missed), "num") + cell(number(k.open), "num") + cell(share_text(k), "num") + "</tr>\n";
    };
    // compliance is matched to group_codes by position. Stopping at the shorter of the two keeps
    // the index valid when the counts were not filled.
    for (size_t g = 0; g < c.group_codes.size() && g < c.compliance.size(); ++g)
        out += line(c.group_codes[g], c.compliance[g], "compliance-row");
    // The site's counts are taken as given, not added up from the rows above.
    out += line("All groups", c.compliance_site, "compliance-row site-row");
    return out + "</tbody>\n</table>\n</section>\n";
}

// The next 8 weeks as a calendar: a row per week, a cell per day with the
// items due that day.
std::string plan_section(const report_contents &c) {
    // Monday comes first because position d in this list, in in_range and in labels means the same
    // day, d days after week.monday.
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Limits the height of a calendar cell. A day with 8 items shows 5 of them and "+3 more",
    // while its data-count still says 8.
    constexpr size_t SHOWN_PER_DAY = 5;
    std::string out = "<section id=\"plan\">\n<h2>The next 8 weeks</h2>\n<p class=\"meta\">What falls due from " +
                      html_text(format_time(c.plan_from)) + " to " + html_text(format_time(c.plan_to)) +
                      " by the items' rules, each day's items in its cell";
    // Overdue work has no cell in the calendar, so it is only counted here. "Above" refers to the
    // due list, which render_report_page writes before this section.
    if (c.plan_overdue) out += "; " + number(c.plan_overdue) + " overdue before it (above)";
    // Counters without a date cannot be placed on a day either. They are counted in the sentence
    // so that the calendar does not seem to cover them.
    if (c.plan_undated)
        out += "; " + number(c.plan_undated) + (c.plan_undated == 1 ? " counter with no rate to date it"
                                                                    : " counters with no rate to date them");
    out += ".</p>\n<table class=\"calendar\">\n<thead><tr><th class=\"week\">Week of</th>";
    for (const char *name : names) out += std::string("<th>") + name + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const report_plan_week &week : c.plan_weeks) {
        out += "<tr class=\"plan-week\"><td class=\"week\">" + html_text(day_label(week.monday)) + "</td>";
        for (size_t d = 0; d < 7; ++d) {
            const calendar_day day = days_after(week.monday, static_cast<int64_t>(d));
            // A day outside the plan still needs its empty cell, or the days after it would slide
            // to the left under the wrong weekday. If the plan starts on a Wednesday, the first
            // row opens with two such cells.
            if (!week.in_range[d]) {
                out += "<td class=\"day outside\"></td>";
                continue;
            }
            const std::vector<std::string> &labels = week.labels[d];
            out += "<td class=\"day plan-day\" data-day=\"" + day_label(day) + "\" data-count=\"" +
                   number(labels.size()) + "\"><div class=\"date\">" + std::to_string(day.day) + "</div>";
            for (size_t i = 0; i < labels.size() && i < SHOWN_PER_DAY; ++i)
                out += "<div class=\"task\">" + html_text(labels[i]) + "</div>";
            // The remainder is computed only after this test, since the sizes are unsigned and a
            // shorter list would wrap round to a huge number.
            if (labels.size() > SHOWN_PER_DAY)
                out += "<div class=\"task more\">+" + number(labels.size() - SHOWN_PER_DAY) + " more</div>";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n</section>\n";
}

// One SVG of the heat map for rows [first, last) of the groups.
std::string heatmap_svg(const report_contents &c, size_t first, size_t last, size_t most) {
    // Sizes in SVG units. Twelve months give a width of 84 + 52 * 12 + 8 = 716, and 40 rows give a
    // height of 34 + 20 * 40 + 4 = 838. The viewBox repeats both, so the chart keeps its
    // proportions when STYLE shrinks it to the page.
    constexpr int LABEL_WIDTH = 84, CELL_WIDTH = 52, CELL_HEIGHT = 20, HEAD_HEIGHT = 34;
    const int width = LABEL_WIDTH + CELL_WIDTH * static_cast<int>(c.months.size()) + 8;
    const int height = HEAD_HEIGHT + CELL_HEIGHT * static_cast<int>(last - first) + 4;
    std::string out = "<svg class=\"heatmap\" xmlns=\"http://www.w3.org/2000/svg\" role=\"group\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" aria-label=\"Entries per group and month\">\n";
    // Writes the column heads, the year above the month. x is the middle of the column, as the
    // text is anchored there: 84 + 26 = 110 for the first month, then 52 further for each one
    // after it.
    for (size_t m = 0; m < c.months.size(); ++m) {
        const int x = LABEL_WIDTH + CELL_WIDTH * static_cast<int>(m) + CELL_WIDTH / 2;
        // snprintf cuts off what does not fit, so an odd year or month cannot write past these
        // buffers.
        char year[8], month[8];
        std::snprintf(year, sizeof year, "%04d", c.months[m].year);
        std::snprintf(month, sizeof month, "%02d", c.months[m].month);
        out += "<text class=\"month\" x=\"" + std::to_string(x) + "\" y=\"14\" text-anchor=\"middle\" fill=\"#52606d\">" +
               year + "</text><text class=\"month\" x=\"" + std::to_string(x) +
               "\" y=\"28\" text-anchor=\"middle\" fill=\"#1f2933\">" + month + "</text>\n";
    }
    for (size_t g = first; g < last; ++g) {
        // Counted from first, not from 0, because each chart is a drawing of its own. Group 40 as
        // the first row of the second chart stands at y = 34 again.
        const int y = HEAD_HEIGHT + CELL_HEIGHT * static_cast<int>(g - first);
        const std::string code = html_text(c.group_codes[g]);
        out += "<text class=\"group\" x=\"4\" y=\"" + std::to_string(y + 14) + "\" fill=\"#1f2933\">" + code +
               "</text>\n";
        for (size_t m = 0; m < c.months.size(); ++m) {
            // Needs a row in counts for each group and, in it, a number for each month. Neither
            // size is checked here.
            const size_t count = c.counts[g][m];
            const size_t shade = shade_of(count, most);
            const int x = LABEL_WIDTH + CELL_WIDTH * static_cast<int>(m);
            const std::string label = month_label(c.months[m]);
            // The title is what a browser shows when the pointer rests on the cell. The rectangle
            // is drawn 1 unit in from the cell's edge on all sides, which leaves a gap of 2
            // between neighbours. From shade 3 on the fill is dark enough that the figure turns
            // white.
            out += "<g class=\"cell\" data-group=\"" + code + "\" data-month=\"" + label + "\" data-count=\"" +
                   number(count) + "\"><title>" + code + ", " + label + ": " + number(count) + " entr" +
                   (count == 1 ? "y" : "ies") + "</title><rect x=\"" + std::to_string(x + 1) + "\" y=\"" +
                   std::to_string(y + 1) + "\" width=\"" + std::to_string(CELL_WIDTH - 2) + "\" height=\"" +
                   std::to_string(CELL_HEIGHT - 2) + "\" rx=\"2\" fill=\"" + SHADES[shade] + "\"/><text x=\"" +
                   std::to_string(x + CELL_WIDTH / 2) + "\" y=\"" + std::to_string(y + 14) +
                   "\" text-anchor=\"middle\" fill=\"" + (shade >= 3 ? "#ffffff" : "#1f2933") + "\">" + number(count) +
                   "</text></g>\n";
        }
    }
    return out + "</svg>\n";
}

void heatmap_section(const report_contents &c, const page_output &put) {
    std::string out = "<section id=\"activity\">\n<h2>Entries per group and month</h2>\n<p class=\"meta\">" +
                      number(c.total) + " entr" + (c.total == 1 ? "y" : "ies") + " from " + html_text(format_time(c.from)) +
                      " to " + html_text(format_time(c.to)) + ".</p>\n";
    if (c.group_codes.empty()) return put(out + "<p class=\"none\">There are no groups.</p>\n</section>\n");
    // The highest count over all groups is found before the first chart is drawn. The charts share
    // it, so one colour stands for the same counts in all of them and a single legend is enough.
    size_t most = 0;
    for (const auto &row : c.counts)
        for (size_t count : row) most = std::max(most, count);
    // A chart of a few dozen rows fits a printed page; more rows take more.
    constexpr size_t ROWS_PER_CHART = 40;
    put(out);
    // With 95 groups this draws rows 0 to 39, 40 to 79 and 80 to 94. The min stops the last chart
    // at the end of group_codes.
    for (size_t first = 0; first < c.group_codes.size(); first += ROWS_PER_CHART)
        put(heatmap_svg(c, first, std::min(first + ROWS_PER_CHART, c.group_codes.size()), most));
    out = "<p class=\"legend\">Entries in a month: 0";
    // Uses the colours of the cells themselves, so the legend follows a change to SHADES. The
    // style attribute works because the page's policy allows inline styles.
    for (const char *shade : SHADES) out += std::string("<span style=\"background:") + shade + "\"></span>";
    put(out + " " + number(most) + " (the most in one cell).</p>\n</section>\n");
}

std::string latest_section(const report_contents &c) {
    std::string out = "<section id=\"latest\">\n<h2>Latest entries</h2>\n";
    if (c.latest.empty()) return out + "<p class=\"none\">No entries in the range.</p>\n</section>\n";
    out += "<table class=\"latest\">\n<thead><tr><th>Time</th><th>Group</th><th>Item</th><th>Description</th>"
           "<th>Tech</th><th>Comment</th></tr></thead>\n<tbody>\n";
    // latest is stored with the newest last, so walking it backwards puts the newest at the top.
    for (auto row = c.latest.rbegin(); row != c.latest.rend(); ++row) {
        const bool unread = !row->detail.read;
        // A dash means the row has no description at all, while a description that is present but
        // empty leaves the cell blank. Question marks stand for details that could not be read, as
        // in the due list.
        out += "<tr class=\"entry-row\" data-group=\"" + html_text(row->group) + "\" data-item=\"" +
               std::to_string(row->item) + "\">" + cell(format_time(row->time)) + cell(row->group) +
               cell(std::to_string(row->item), "num") + cell(row->desc ? *row->desc : "-") +
               cell(unread ? "?" : row->detail.tech) + cell(unread ? "? (not read)" : row->detail.comment, "comment") +
               "</tr>\n";
    }
    return out + "</tbody>\n</table>\n</section>\n";
}

std::string messages_section(const report_contents &c) {
    std::string out = "<section id=\"messages\">\n<h2>Reports in the message log</h2>\n";
    if (c.messages.empty()) return out + "<p class=\"none\">No reports in the range.</p>\n</section>\n";
    out += "<table class=\"messages\">\n<thead><tr><th>Time</th><th>Source</th><th>Code</th><th>Meaning</th>"
           "<th>Text</th></tr></thead>\n<tbody>\n";
    // Keeps the order in which the messages were given. One without a code gets an empty cell
    // there, so a code of 0 still differs from none and the columns stay in line.
    for (const logged_message &m : c.messages)
        out += "<tr class=\"message-row\">" + cell(format_time(m.time)) + cell(m.source) +
               cell(m.has_code ? code_hex(m.code) : "") + cell(logged_meaning(m)) +
               cell(m.text, "comment") + "</tr>\n";
    return out + "</tbody>\n</table>\n</section>\n";
}

} // namespace

// Stands outside the unnamed namespace because the header offers it to other code as well. The
// numbers come from due_counts_of and are not recounted from due, so the caller has to keep the
// two in step.
std::string headline(const report_contents &c) {
    const due_counts &k = c.due_counts_of;
    return "<p class=\"headline\" id=\"headline\" data-overdue=\"" + number(k.overdue) + "\" data-today=\"" +
           number(k.due_today) + "\" data-coming=\"" + number(k.coming) + "\"><span class=\"overdue\">" +
           number(k.overdue) + " overdue</span>, <span class=\"today\">" + number(k.due_today) +
           " due today</span>, " + number(k.coming) + " due in the next " + std::to_string(c.within_days) +
           (c.within_days == 1 ? " day" : " days") + "</p>\n";
}

// The first part opens the html and body elements and the last one closes them, so put has to keep
// the parts in the order they arrive.
void render_report_page(const report_contents &c, const page_output &put) {
    const std::string range = format_time(c.from) + " to " + format_time(c.to);
    // The mark and STYLE go in unescaped, as they are markup and CSS from the code. The policy
    // blocks scripts and outside resources but allows inline styles, which the style element and
    // the legend depend on. An added image, font or script would not load under it.
    std::string page = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
                       REPORT_GENERATOR_MARK +
                       "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                       "'unsafe-inline'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Maintenance report, " +
                       html_text(range) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    page += "<header>\n<h1>Maintenance report</h1>\n<p class=\"meta\">Data directory <strong>" +
            html_text(c.data_directory) + "</strong>, from " + html_text(range) + ".</p>\n<p class=\"meta\">Made " +
            html_text(format_time(c.generated)) + ".</p>\n" + headline(c) + "</header>\n";
    // Stands ahead of the sections, so a reader learns what is absent before relying on any
    // figure.
    if (!c.missing.empty()) {
        page += "<section class=\"incomplete\" role=\"alert\">\n<h2>This report is incomplete</h2>\n<ul>\n";
        for (const std::string &part : c.missing) page += "<li>" + html_text(part) + "</li>\n";
        page += "</ul>\n</section>\n";
    }
    put(page);
    due_section(c, put);
    put(compliance_section(c) + plan_section(c));
    heatmap_section(c, put);
    put(latest_section(c) + messages_section(c) +
        "<footer>Made by <code>kestrava report</code> through the Kestrava library.</footer>\n</body>\n</html>\n");
}

} // namespace kestrava_cli
