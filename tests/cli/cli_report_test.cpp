// The report page: one self-contained HTML file that escapes every text
// from the tables, replaces only a page it wrote, and says when it is
// incomplete. tests/cli/report_browser_test.py renders it in a browser.
#include "cli_support.h"

#include "text/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

// True when text is well-formed UTF-8 throughout.
bool is_utf8(const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : kestrava_cli::utf8_sequence(text, at, cp);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

class CliReport : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("site");
        ASSERT_TRUE(make_site_directory(data));
        page = dir.file("report.html");
    }
    run_result report(std::vector<std::string> options) {
        std::vector<std::string> arguments = {"report", "--from", "2025-12-01", "--to", "2026-03-31", "--at",
                                              "2026-03-10"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_in(data, arguments);
    }
    scratch_directory dir;
    std::string data, page;
};

// Markup, quotes and bytes of another code page in the tables are shown as
// text; the page loads nothing and runs nothing.
TEST_F(CliReport, PageIsSelfContainedAndEscapesEveryText) {
    const std::string hostile = "<script>document.body.dataset.pwned=1</script>";
    ASSERT_TRUE(run_each_in(data, {{"item", "set", "PUMPS", "1", "--desc", "Seals \"A\" & 'B' caf\xe9"},
                                   {"log", "add", "PUMPS", "1", "--at", "2026-03-06", "--backdate", "--comment", hostile,
                                    "--tech", "<b>"}}));
    run_result written = report({"-o", page});
    ASSERT_EQ(written.status, 0) << describe(written);
    EXPECT_EQ(written.out, "wrote the report of " + data + " from 2025-12-01 00:00:00 to 2026-03-31 23:59:59 to " +
                               page + "\n");
    const std::string html = read_file(page);
    EXPECT_TRUE(is_utf8(html));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_TRUE(contains(html, "&lt;script&gt;document.body.dataset.pwned=1&lt;/script&gt;")) << html;
    EXPECT_TRUE(contains(html, "<td>&lt;b&gt;</td>")) << html;
    EXPECT_TRUE(contains(html, "Seals &quot;A&quot; &amp; &#39;B&#39; caf\xef\xbf\xbd")) << html;
    for (const char *fetch : {" src=", " href=", "url(", "@import", "https:", "<link", "<img", "<iframe"})
        EXPECT_FALSE(contains(html, fetch)) << fetch;
    EXPECT_TRUE(contains(html, "Content-Security-Policy\" content=\"default-src 'none'")) << html;
    EXPECT_TRUE(contains(html, "@page { size: A4;")) << html;
    // The due rows, and the heat map's cells with their counts as text.
    EXPECT_TRUE(contains(html, "<tr class=\"due-row overdue\" data-group=\"FANS\" data-item=\"1\"")) << html;
    EXPECT_TRUE(contains(html, "data-group=\"PUMPS\" data-month=\"2026-03\" data-count=\"2\"><title>PUMPS, 2026-03: "
                               "2 entries</title>"))
        << html;

    // Without -o the page goes to standard output.
    run_result shown = report({});
    EXPECT_EQ(shown.status, 0) << describe(shown);
    EXPECT_EQ(shown.out.rfind("<!DOCTYPE html>", 0), 0u);
}

// -o replaces a page that a report wrote, never another file.
TEST_F(CliReport, OutputFileIsReplacedOnlyWhenAReportWroteIt) {
    const std::string notes = dir.file("notes.html");
    std::ofstream(notes) << "<html>my own notes</html>\n";
    const tree_snapshot before = snapshot(dir.path());
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"-o", notes}, {"-o", dir.path()}, {"--json"}, {"-o"}, {"--within", "-3", "-o", page}}) {
        run_result refused = report(bad);
        EXPECT_EQ(refused.status, 2) << describe(refused);
    }
    EXPECT_EQ(changes(before, snapshot(dir.path())), "");

    ASSERT_EQ(report({"-o", page}).status, 0);
    ASSERT_TRUE(run_each_in(data, {{"log", "add", "FANS", "1", "--at", "2026-03-07", "--backdate", "--comment", "Second page"}}));
    run_result again = run_in(data, {"--json", "report", "--from", "2025-12-01", "--to", "2026-03-31", "--output", page});
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(parse_json(again).find("written")->text(), page);
    EXPECT_TRUE(parse_json(again).find("complete")->integer());
    EXPECT_TRUE(contains(read_file(page), "Second page"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "no staging file left";
}

// A month that will not open: the page says what it misses, is written all
// the same, and the command fails.
TEST_F(CliReport, IncompletePageSaysSoAndFails) {
    std::filesystem::resize_file(data + "/Kestrava/2026-02.DBF", 1000);
    run_result result = report({"-o", page});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "the report is incomplete: skipped " + data + "/Kestrava/2026-02.DBF"))
        << describe(result);
    const std::string html = read_file(page);
    EXPECT_TRUE(contains(html, "<h2>This report is incomplete</h2>\n<ul>\n<li>skipped " + data +
                                   "/Kestrava/2026-02.DBF: engine status 31 (table file damaged)"))
        << html;
    EXPECT_TRUE(contains(html, "Seal replaced")) << "what could be read is shown";
}

// A data directory with nothing in it makes a page that says so.
TEST(CliReportEmpty, EmptyDataDirectoryMakesAPageThatSaysSo) {
    scratch_directory dir;
    const std::string data = dir.file("empty");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    run_result result = run_in(data, {"report"});
    ASSERT_EQ(result.status, 0) << describe(result);
    for (const char *said : {"Nothing is due.", "There are no groups.", "No entries in the range.",
                             "No reports in the range."})
        EXPECT_TRUE(contains(result.out, said)) << said;
}

} // namespace
