// Rendering the work list.
#include "report/worklist_page.h"

#include "formats/html.h"
#include "site/site_rules.h"
#include "values/times.h"

namespace kestrava_cli {

namespace {

// Builds the printable work list as one string from a filled worklist_contents.
// render_worklist_page writes the head, the headline and any notice of what could not be read,
// then adds a table for each group through group_table and returns the whole page. Groups and rows
// keep the order they are given in, and nothing is sorted, counted or read here. The style fixes
// the table layout, so the column widths come from the colgroup in group_table and not from the
// text in the cells.
const char *const STYLE = R"(
@page { size: A4; margin: 12mm 10mm; }
* { box-sizing: border-box; }
body { font: 13px/1.35 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1f2933; background: #fff;
       margin: 0 auto; padding: 20px 24px; max-width: 1100px; }
header { border-bottom: 3px solid #1f4e79; padding-bottom: 8px; margin-bottom: 12px; }
h1 { font-size: 22px; margin: 0 0 4px; color: #1f4e79; }
h2 { font-size: 15px; margin: 18px 0 6px; color: #1f4e79; }
p.meta { margin: 2px 0; color: #52606d; }
p.headline { font-size: 15px; margin: 6px 0 0; }
p.headline .overdue { color: #b42318; font-weight: 700; }
table { border-collapse: collapse; width: 100%; font-size: 11.5px; table-layout: fixed; }
th, td { text-align: left; padding: 5px 5px; border: 1px solid #cbd2d9; vertical-align: top; }
th { background: #f0f4f8; color: #334e68; font-weight: 600; }
td.num { text-align: right; }
tr.overdue td.status { color: #b42318; font-weight: 600; }
tr.today td.status { color: #b54708; font-weight: 600; }
td.box { height: 34px; }
td.tick { text-align: center; }
td.tick span { display: inline-block; width: 16px; height: 16px; border: 1.5px solid #334e68; }
td { overflow-wrap: anywhere; }
td.none { background: #f8f9fa; }
.incomplete { border: 2px solid #d92d20; background: #fef3f2; padding: 6px 12px; margin: 10px 0; }
footer { margin-top: 20px; font-size: 10px; color: #7b8794; }
p.empty { color: #7b8794; font-style: italic; }
@media print {
  body { padding: 0; max-width: none; font-size: 10pt; }
  table { font-size: 8.5pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)";

// Escapes text but not cls, which has to be a plain class name from the code.
std::string td(const std::string &text, const char *cls = nullptr) {
    return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + html_text(text) + "</td>";
}

// STYLE colours the status of overdue and today rows. An upcoming row has no rule there and looks
// plain.
const char *row_class(due_class standing) {
    switch (standing) {
    case due_class::overdue: return "overdue";
    case due_class::due_today: return "today";
    default: return "upcoming";
    }
}

// tech is the technician the whole list is made out to, and goes into the Tech box of all the
// rows. The technician of an item's last entry is a different one and appears in the Last entry
// cell.
std::string group_table(const worklist_group &group, const std::string &tech) {
    std::string out = "<section class=\"group\" data-group=\"" + html_text(group.code) + "\">\n<h2>" +
                      html_text(group.code) + (group.desc.empty() ? "" : " &ndash; " + html_text(group.desc)) +
                      "</h2>\n";
    // Eleven columns whose widths add up to 100%. The col elements, the headings and the cells
    // written for a row are matched by position alone, so a new column needs a change in all
    // three.
    out += "<table class=\"work\">\n<colgroup><col style=\"width:9%\"><col style=\"width:9%\"><col "
           "style=\"width:4%\"><col style=\"width:14%\"><col style=\"width:11%\"><col style=\"width:15%\"><col "
           "style=\"width:4.5%\"><col style=\"width:4.5%\"><col style=\"width:9%\"><col style=\"width:7%\"><col "
           "style=\"width:13%\"></colgroup>\n<thead><tr><th>Due</th><th>Status</th><th>Item</th><th>Description</th>"
           "<th>Schedule</th><th>Last entry</th><th>Done</th><th>Tech</th><th>Signature</th><th>Reading</th>"
           "<th>Note</th></tr></thead>\n<tbody>\n";
    for (const worklist_row &row : group.rows) {
        const bool unread = row.last.found && !row.last.detail.read;
        // Puts time, technician and comment into one cell, leaving out the parts that are empty
        // along with their space or colon. An entry by AB with the comment "greased" reads as its
        // time, then "AB: greased". If its details could not be read, "?: ? (not read)" follows
        // the time instead.
        std::string last = "none";
        if (row.last.found) {
            last = format_time(row.last.ref.time);
            const std::string tech_mark = unread ? "?" : row.last.detail.tech;
            if (!tech_mark.empty()) last += " " + tech_mark;
            const std::string comment = unread ? "? (not read)" : row.last.detail.comment;
            if (!comment.empty()) last += ": " + comment;
        }
        out += std::string("<tr class=\"work-row ") + row_class(row.standing) + "\" data-group=\"" +
               html_text(group.code) + "\" data-item=\"" + std::to_string(row.item.id) + "\" data-standing=\"" +
               due_class_name(row.standing) + "\">";
        // The due time is shown only when it is what makes the item due. Work due by its counter
        // gets a dash, and the status tells the rest.
        out += td(row.by_time ? format_time(row.item.due) : "-") + td(row.status, "status") +
               td(std::to_string(row.item.id), "num") + td(row.item.desc) + td(site_schedule_words(row.item.schedule)) +
               td(last);
        // The last five cells are for the pen: Done, Tech, Signature, Reading and Note. Items that
        // do not follow the counter rule get a shaded Reading cell, which shows that no reading is
        // asked for but keeps Note in its column.
        out += "<td class=\"tick\"><span></span></td>" + td(tech, "box") + "<td class=\"box\"></td>" +
               (row.counter ? std::string("<td class=\"box\"></td>") : std::string("<td class=\"box none\"></td>")) +
               "<td class=\"note\"></td></tr>\n";
    }
    return out + "</tbody>\n</table>\n</section>\n";
}

} // namespace

std::string render_worklist_page(const worklist_contents &c) {
    // The headline's numbers come from these counts, not from the rows, so the caller has to fill
    // both from the same work.
    const due_counts &k = c.counts;
    std::string page = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
                       WORKLIST_GENERATOR_MARK +
                       "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                       "'unsafe-inline'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Work list, " +
                       html_text(format_time(c.at)) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    page += "<header>\n<h1>Work list</h1>\n<p class=\"meta\">Data directory <strong>" + html_text(c.data_directory) +
            "</strong>: the work overdue and due by " + html_text(format_time(c.until)) + " (" +
            std::to_string(c.within_days) + " days from " + html_text(format_time(c.at)) + ").</p>\n";
    // Left out for a list made out to nobody, whose Tech boxes then stay blank to be filled in by
    // hand.
    if (!c.tech.empty()) page += "<p class=\"meta\" id=\"tech\">For <strong>" + html_text(c.tech) + "</strong>.</p>\n";
    page += "<p class=\"headline\" id=\"headline\"><span class=\"overdue\">" + std::to_string(k.overdue) +
            " overdue</span>, " + std::to_string(k.due_today) + " due today, " + std::to_string(k.coming) +
            " due in the next " + std::to_string(c.within_days) + (c.within_days == 1 ? " day" : " days") +
            "</p>\n<p class=\"meta\">Made " + html_text(format_time(c.generated)) +
            ". Tick what was done, sign it, write a counter's reading and a note; then log it with "
            "<code>kestrava log add</code>.</p>\n</header>\n";
    if (!c.missing.empty()) {
        page += "<section class=\"incomplete\" role=\"alert\">\n<h2>This list is incomplete</h2>\n<ul>\n";
        for (const std::string &part : c.missing) page += "<li>" + html_text(part) + "</li>\n";
        page += "</ul>\n</section>\n";
    }
    // Can stand below the notice of missing parts, in which case it speaks only for what could be
    // read.
    if (c.groups.empty()) page += "<p class=\"empty\">Nothing is due.</p>\n";
    for (const worklist_group &group : c.groups) page += group_table(group, c.tech);
    page += "<footer>Made by <code>kestrava worklist</code> through the Kestrava library.</footer>\n</body>\n</html>\n";
    return page;
}

} // namespace kestrava_cli
