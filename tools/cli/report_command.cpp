// kestrava report: the maintenance report of the data directory as one HTML
// page, on standard output or in a file.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "errors.h"
#include "report_page.h"
#include "site.h"
#include "site_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace kestrava_cli {

namespace {

constexpr uint32_t DAY_SECONDS = 86400;
// How many of the newest entries the page lists.
constexpr size_t LATEST_ENTRIES = 20;

// The range of a report: --from and --to as given; without --to, the end of
// the current month (or of --from's, when that is later); without --from,
// the start of the twelfth month back from the month in which it ends.
void report_range(const parsed_arguments &parsed, uint32_t now, uint32_t &from, uint32_t &to) {
    const bool has_from = parsed.has("--from"), has_to = parsed.has("--to");
    if (has_from) from = parse_time(parsed.value("--from"), "the first time");
    if (has_to) to = parse_time(parsed.value("--to"), "the last time", day_part::last_second);
    if (!has_to) {
        to = month_last_second(month_of(now));
        if (has_from && from > to) to = month_last_second(month_of(from));
    }
    if (!has_from) from = month_first_second(month_after(month_of(to), -11));
    if (from > to) throw usage_error("the first time lies after the last time");
}

// Throws usage_error unless path may be written: it does not exist, or it
// is a page an earlier report wrote. Any other file is left alone.
void check_output_file(const std::string &path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw usage_error("cannot look at " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw usage_error(path + " exists and is not a file; it was left alone");
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.find(REPORT_GENERATOR_MARK) == std::string::npos)
        throw usage_error(path + " exists and is not a report that kestrava wrote; it was left alone: name another "
                                 "file or move it away");
}

// Writes page to path through a new file beside it, renamed over path when
// whole, so that a reader never sees half a page. Throws command_failure.
void write_page(const std::string &path, const std::string &page) {
    std::string staging = path + ".XXXXXX";
    const int fd = mkstemp(staging.data());
    if (fd < 0) throw command_failure("cannot write beside " + path + ": " + std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t at = 0; !error && at < page.size();) {
        const ssize_t n = write(fd, page.data() + at, page.size() - at);
        if (n < 0) error = errno;
        else at += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(staging.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(staging.c_str());
        throw command_failure("cannot write " + path + ": " + std::strerror(error));
    }
}

} // namespace

// report [--from T] [--to T] [--at T] [--within DAYS] [-o FILE].
int run_report(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--from", option_arity::one},
                                                     {"--to", option_arity::one},
                                                     {"--at", option_arity::one},
                                                     {"--within", option_arity::one},
                                                     {"--output", option_arity::one, "-o"}});
    expect_positionals(parsed, 0, "no arguments");
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    uint32_t from = 0, to = 0;
    report_range(parsed, now, from, to);
    const uint32_t at = parsed.has("--at") ? parse_time(parsed.value("--at"), "the time") : now;
    const int64_t within =
        parsed.has("--within") ? parse_integer(parsed.value("--within"), 0, 36500, "the days of --within") : 14;
    const std::string output = parsed.value("--output");
    if (parsed.has("--output") && output.empty()) throw usage_error("-o needs a file name");
    if (output.empty() && s.options().format == output_format::json)
        throw usage_error("report --json needs -o FILE: the page goes to the file, the JSON document to standard "
                          "output");
    if (!output.empty()) check_output_file(output);

    answer_check check(s, "report");
    entry_reader reader(s);
    const site_summary summary = read_site_summary(s, reader, from, to, {false, false}, check);
    report_contents contents;
    contents.data_directory = data_directory_shown();
    contents.generated = now;
    contents.from = from;
    contents.to = to;
    contents.at = at;
    contents.within_days = within;
    contents.until = static_cast<uint32_t>(std::min<int64_t>(at + within * DAY_SECONDS, 0xFFFFFFFFLL));
    contents.months = summary.months;
    for (const group_view &group : summary.groups) contents.group_codes.push_back(group.code);
    contents.counts = summary.counts;
    contents.total = summary.total;

    const std::vector<due_item> due = read_due_items(s, summary.groups, 1, contents.until, check);
    const std::vector<last_entry> last = find_last_entries(reader, summary.groups, due, summary.refs);
    for (size_t i = 0; i < due.size(); ++i) {
        contents.due.push_back({summary.groups[due[i].group].code, due[i].item.item, last[i]});
        if (last[i].found && !last[i].detail.read) check.add_row_problem(last[i].detail.problem);
    }

    const size_t first_latest = summary.refs.size() > LATEST_ENTRIES ? summary.refs.size() - LATEST_ENTRIES : 0;
    const std::vector<entry_ref> latest(summary.refs.begin() + static_cast<std::ptrdiff_t>(first_latest),
                                        summary.refs.end());
    const std::vector<entry_detail> details = reader.details(summary.groups, latest);
    item_names names(s);
    for (size_t i = 0; i < latest.size(); ++i) {
        const group_view &group = summary.groups[latest[i].group];
        contents.latest.push_back({latest[i].time, group.code, latest[i].item, names.find(group, latest[i].item),
                                   details[i]});
        if (!details[i].read) check.add_row_problem(details[i].problem);
    }

    const message_log_contents log = read_message_log();
    for (const std::string &problem : log.problems) check.add_problem(problem);
    for (const logged_message &message : log.messages)
        if (message.has_time && message.time >= from && message.time <= to) contents.messages.push_back(message);

    contents.missing = check.missing_parts();
    const std::string page = render_report_page(contents);
    if (output.empty()) {
        s.emit(json(), page);
    } else {
        write_page(output, page);
        json doc = json::object().set("written", output).set("from", time_json(from)).set("to", time_json(to));
        check.describe(doc);
        s.emit(doc, "wrote the report of " + contents.data_directory + " from " + format_time(from) + " to " +
                        format_time(to) + " to " + output + "\n");
    }
    check.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
