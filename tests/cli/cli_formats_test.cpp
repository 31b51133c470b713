// Every listing in every format, from one table of views and formats, and
// the spreadsheet read back cell by cell with openpyxl.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

using strings = std::vector<std::string>;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the next step, such as the shell command that reads the script just written.
// An existing file is replaced, and binary mode keeps line ends as given.
void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Runs a Python script on Debian's openpyxl with arguments; its standard
// output read as one JSON document.
json run_sheet_python(const std::string &work, const std::string &script, const strings &arguments) {
#ifndef KESTRAVA_SHEET_PYTHON
    // ADD_FAILURE marks the test failed but lets the function go on to return a value; the ASSERT
    // macros could not be used here, because they need a function that returns void.
    ADD_FAILURE() << "no Python with openpyxl was found when the tests were built (scripts/install-deps.sh installs "
                     "python3-openpyxl)";
    (void)work, (void)script, (void)arguments;
    return json();
#else
    // Both names are fixed, so a later call with the same work directory overwrites the script and
    // the result of the one before.
    const std::string path = work + "/read.py", out = work + "/read.json";
    write_file(path, script);
    // Single quotes keep a path with spaces as one shell word. An argument must not hold a single
    // quote itself, since that would end the quoting.
    std::string command = std::string(KESTRAVA_SHEET_PYTHON) + " '" + path + "'";
    for (const std::string &a : arguments) command += " '" + a + "'";
    command += " > '" + out + "'";
    // Zero means that the shell ran and the script exited 0; a Python exception, such as a
    // workbook that openpyxl cannot open, gives another value. The failure is not fatal, so a
    // caller must still check what it gets back.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    json doc;
    EXPECT_TRUE(json::parse(read_file(out), doc)) << read_file(out);
    return doc;
#endif
}

// Every sheet of an XLSX file: its name, frozen panes, filter, column
// widths and cells, each cell as [type, value] (dates in ISO form), a
// number as [type, value, number format].
const char *const READ_WORKBOOK = R"(import datetime, json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if isinstance(v, datetime.datetime):
                cells.append(["date", v.isoformat(sep=" ")])
            elif isinstance(v, bool):
                cells.append(["bool", "1" if v else "0"])
            elif isinstance(v, (int, float)):
                cells.append(["number", str(v), c.number_format])
            elif v is None:
                cells.append(["none", ""])
            else:
                cells.append(["text", v])
        rows.append(cells)
    widths = [sheet.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width or 0
              for i in range(sheet.max_column)]
    sheets.append({"name": sheet.title, "frozen": sheet.freeze_panes or "", "filter": sheet.auto_filter.ref or "",
                   "widths": [int(w) for w in widths], "rows": rows})
json.dump(sheets, sys.stdout)
)";

// One view in one format: the command line and a text that its output
// (the file, for XLSX) must hold.
struct view_case {
    // Becomes part of the test's name and of the XLSX file's name, so it must be unique and hold
    // only letters, digits and underscores.
    const char *name;
    // A word that starts with @site stands for the site's directory, which does not exist yet when
    // this table is built; the test puts the real path in.
    strings command;
    const char *holds; // a value of the site that the listing shows
};

// Eight views in six formats make 48 tests. The ranges of entries and summary end on 2026-03-31 to
// stay clear of the April month that SetUpTestSuite spoils: a listing that has to skip a month
// exits 1, and the test wants 0.
const view_case VIEWS[] = {
    {"groups", {"group", "list"}, "Boiler"},
    {"items", {"item", "list", "--all"}, "Strainer"},
    {"entries", {"log", "list", "--to", "2026-03-31"}, "Burner cleaned"},
    {"due", {"due", "--at", "2026-03-10", "--within", "31"}, "Impeller"},
    {"summary", {"summary", "--from", "2026-01-01", "--to", "2026-03-31"}, "BOILER"},
    {"messages", {"messages"}, "2026-04.DBF"},
    {"table", {"table", "@site/KV2Group.DBF"}, "PUMPS"},
    {"site", {"site", "show"}, "zone"},
};
// Each word is passed to --format, ends the test's name and picks the checks in the test body. A
// format added here without a branch there gets only the check made for text.
const char *const FORMATS[] = {"text", "json", "csv", "tsv", "html", "xlsx"};

// Holds plain pointers into VIEWS and FORMATS, which live as long as the program, so copies made
// by GoogleTest stay valid.
struct format_view {
    const view_case *view;
    const char *format;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// format_view. Without it a failure would print the struct as raw bytes.
void PrintTo(const format_view &c, std::ostream *out) { *out << c.view->name << " as " << c.format; }

std::vector<format_view> every_view_in_every_format() {
    std::vector<format_view> cases;
    // The loop variable must be a reference: its address is stored in the case, and the address of
    // a copy would dangle after the iteration.
    for (const view_case &v : VIEWS)
        for (const char *f : FORMATS) cases.push_back({&v, f});
    return cases;
}

// One site is built for the whole suite and shared by its tests, so a test here must not change
// the site in a way that another would see.
class CliFormatsOfViews : public ::testing::TestWithParam<format_view> {
protected:
    static void SetUpTestSuite() {
        work = new scratch_directory;
        data = work->file("site");
        ASSERT_TRUE(make_site_directory(data));
        // A report in the message log, for the messages view.
        std::ofstream(data + "/Kestrava/2026-04.DBF") << "not a table";
        // This write is meant to fail, because the April file is no table. Its status is not
        // checked here; the messages view proves the report was logged by looking for 2026-04.DBF.
        run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-04-02", "--backdate"});
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }
    static scratch_directory *work;
    static std::string data;
};
scratch_directory *CliFormatsOfViews::work = nullptr;
std::string CliFormatsOfViews::data;

// Each view in each format exits 0 and writes a document of that format
// that holds the view's values: JSON parses, CSV and TSV have a header
// row, HTML is a page with a table, XLSX opens in openpyxl.
TEST_P(CliFormatsOfViews, WritesTheViewInTheFormat) {
    const format_view &c = GetParam();
    strings command = {"--format", c.format};
    for (std::string word : c.view->command) {
        // The five characters of @site are replaced by the data path, so "@site/KV2Group.DBF"
        // becomes data + "/KV2Group.DBF". The word is a copy, which leaves the shared table
        // unchanged.
        if (word.rfind("@site", 0) == 0) word = data + word.substr(5);
        command.push_back(word);
    }
    // Named after the view, so the XLSX tests do not collide in the shared directory; -o refuses a
    // file that exists.
    const std::string file = work->file(std::string(c.view->name) + ".xlsx");
    const bool spreadsheet = std::string(c.format) == "xlsx";
    if (spreadsheet) command.insert(command.end(), {"-o", file});
    run_result result = run_in(data, command);
    ASSERT_EQ(result.status, 0) << describe(result);
    const std::string format = c.format;
    if (format == "json") {
        const json doc = parse_json(result);
        EXPECT_TRUE(doc.find("complete") && doc.find("complete")->integer()) << result.out;
        EXPECT_TRUE(contains(result.out, c.view->holds)) << result.out;
    } else if (format == "csv" || format == "tsv") {
        const std::string separator = format == "csv" ? "," : "\t";
        // Only the first line is searched, so a separator in a later row cannot stand in for a
        // header of at least two columns.
        EXPECT_TRUE(contains(result.out.substr(0, result.out.find('\n')), separator)) << result.out;
        EXPECT_TRUE(contains(result.out, c.view->holds)) << result.out;
        if (format == "csv") {
            EXPECT_TRUE(contains(result.out, "\r\n")) << result.out;
        }
    } else if (format == "html") {
        EXPECT_EQ(result.out.rfind("<!DOCTYPE html>", 0), 0u) << result.out;
        EXPECT_TRUE(contains(result.out, "<table>")) << result.out;
        EXPECT_TRUE(contains(result.out, c.view->holds)) << result.out;
    } else if (spreadsheet) {
        // With -o, standard output holds just this line, so the view's value has to be looked for
        // in the file.
        EXPECT_EQ(result.out, "wrote the listing to " + file + "\n");
        const json sheets = run_sheet_python(work->path(), READ_WORKBOOK, {file});
        // The value may be on any sheet. The script writes every cell's value as a string in the
        // second element, so text() fits numbers and dates too.
        bool held = false;
        for (const json &sheet : sheets.items())
            for (const json &row : sheet.find("rows")->items())
                for (const json &cell : row.items()) held = held || contains(cell.items()[1].text(), c.view->holds);
        EXPECT_TRUE(held) << c.view->holds;
    } else {
        EXPECT_TRUE(contains(result.out, c.view->holds)) << result.out;
    }
}

// GoogleTest accepts only unique names of letters, digits and underscores; the due view as CSV
// becomes "due_csv".
std::string case_name(const ::testing::TestParamInfo<format_view> &c) {
    return std::string(c.param.view->name) + "_" + c.param.format;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CliFormatsOfViews, ::testing::ValuesIn(every_view_in_every_format()), case_name);

// Every cell of the spreadsheet is the value the listing's JSON document
// gives: times and dates as the spreadsheet's dates in the local time,
// durations as days, shares as percentages, numbers and flags as such; a
// sheet per section, its header row frozen and filtered, its columns as
// wide as their values.
TEST(CliSpreadsheet, ReadsBackCellByCell) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(make_site_directory(data));
    // Each view is run three times: as XLSX for the cells under test, as JSON for the expected
    // values, and as CSV for the order of the columns, which the lookups by name in the JSON rows
    // do not give.
    for (const strings &view : {strings{"due", "--at", "2026-03-10", "--within", "31"},
                                strings{"summary", "--from", "2026-01-01", "--to", "2026-03-31"},
                                strings{"item", "list", "--all"}}) {
        const std::string file = dir.file(view[0] + ".xlsx");
        strings command = view;
        command.insert(command.end(), {"--format", "xlsx", "-o", file});
        ASSERT_EQ(run_in(data, command).status, 0) << view[0];
        strings with_json = view;
        with_json.insert(with_json.begin(), "--json");
        run_result listed = run_in(data, with_json);
        ASSERT_EQ(listed.status, 0) << describe(listed);
        const json doc = parse_json(listed);
        // The CSV form names the columns that sheets carry, section by section.
        strings csv_command = view;
        csv_command.insert(csv_command.end(), {"--format", "csv"});
        const std::string csv = run_in(data, csv_command).out;

        const json sheets = run_sheet_python(dir.path(), READ_WORKBOOK, {file});
        // run_sheet_python records its failures without stopping the test, so this assertion keeps
        // a missing document from being walked as a list of sheets.
        ASSERT_EQ(sheets.type(), json::kind::array);
        // Offset in the CSV text of the current section's header. It moves on once per sheet, so
        // the sheets must come in the order of the CSV's sections.
        size_t header_at = 0;
        for (const json &sheet : sheets.items()) {
            const std::string name = sheet.find("name")->text();
            // Panes frozen at A2 keep row 1, the header, in view.
            EXPECT_EQ(sheet.find("frozen")->text(), "A2") << name;
            EXPECT_EQ(sheet.find("filter")->text().rfind("A1:", 0), 0u) << name;
            // The sheet's name is also the name of the JSON member that holds its rows.
            const json *rows_of_doc = doc.find(name);
            ASSERT_NE(rows_of_doc, nullptr) << "no member " << name << " in " << listed.out;
            const auto &rows = sheet.find("rows")->items();
            ASSERT_EQ(rows.size(), rows_of_doc->items().size() + 1) << name;
            // The header row is the CSV's.
            const size_t header_end = csv.find("\r\n", header_at);
            std::string header = csv.substr(header_at, header_end - header_at);
            // An empty line parts the sections. The search starts at the header's own line end, so
            // a section without rows, whose header is followed directly by the empty line, is
            // found as well; adding 4 skips both line ends. After the last section the offset
            // rests at the end of the text.
            header_at = csv.find("\r\n\r\n", header_end);
            header_at = header_at == std::string::npos ? csv.size() : header_at + 4;
            strings names;
            for (size_t start = 0;;) {
                const size_t comma = header.find(',', start);
                // For the last name comma is npos, and substr cuts the oversized count at the end
                // of the header. The plain split relies on column names that hold no comma.
                names.push_back(header.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            ASSERT_EQ(rows[0].items().size(), names.size()) << name;
            for (size_t c = 0; c < names.size(); ++c) {
                const std::string title = rows[0].items()[c].items()[1].text();
                // A duration's column carries its unit in the sheet only, as in "overdue (days)"
                // for overdue.
                EXPECT_TRUE(title == names[c] || title == names[c] + " (days)") << title << " / " << names[c];
                EXPECT_GE(static_cast<size_t>(sheet.find("widths")->items()[c].integer()), title.size()) << title;
            }
            for (size_t r = 1; r < rows.size(); ++r) {
                // Row 0 of the sheet is the header, so sheet row 1 belongs to JSON row 0.
                const json &expected_row = rows_of_doc->items()[r - 1];
                for (size_t c = 0; c < names.size(); ++c) {
                    const json &cell = rows[r].items()[c];
                    const std::string type = cell.items()[0].text(), value = cell.items()[1].text();
                    const json *expected = expected_row.find(names[c]);
                    ASSERT_NE(expected, nullptr) << names[c];
                    const std::string where = name + " row " + std::to_string(r) + " " + names[c];
                    // The kind of the JSON value decides which cell type is expected. Type and
                    // value are joined into one string where they can be compared exactly, so a
                    // number stored as text fails too.
                    switch (expected->type()) {
                    case json::kind::null: EXPECT_EQ(type, "none") << where; break;
                    case json::kind::string:
                        EXPECT_EQ(type + ":" + value, "text:" + expected->text()) << where;
                        EXPECT_NE(names[c], "on_time_share") << where << ": a share is a number";
                        break;
                    case json::kind::boolean: EXPECT_EQ(type + ":" + value, "bool:" + std::to_string(expected->integer())) << where; break;
                    case json::kind::object:
                        EXPECT_EQ(type + ":" + value, "date:" + expected->find("local")->text()) << where;
                        break;
                    case json::kind::integer:
                    case json::kind::verbatim:
                        if (names[c] == "on_time_share") {
                            // A share can arrive as an integer, such as 1, or as decimal text kept
                            // verbatim, so both are turned into a double before comparing.
                            const double share = expected->type() == json::kind::integer ? double(expected->integer())
                                                                                         : std::atof(expected->text().c_str());
                            EXPECT_EQ(type, "number") << where;
                            EXPECT_NEAR(std::atof(value.c_str()), share, 1e-6) << where;
                            // The cell holds the fraction and the format shows it as a percentage:
                            // 0.5 appears as 50.0%. The third element is there for number cells
                            // only.
                            EXPECT_EQ(cell.items()[2].text(), "0.0%") << where;
                        } else if (names[c] == "overdue") {
                            EXPECT_EQ(type, "number") << where;
                            // JSON gives seconds and the sheet days, so 129600 must read back as
                            // 1.5. The tolerance of 1e-9 days is under a ten-thousandth of a
                            // second.
                            EXPECT_NEAR(std::atof(value.c_str()), double(expected->integer()) / 86400.0, 1e-9) << where;
                        } else {
                            EXPECT_EQ(type + ":" + value, "number:" + std::to_string(expected->integer())) << where;
                        }
                        break;
                    default: ADD_FAILURE() << where;
                    }
                }
            }
        }
        // Without this count a workbook with too few sheets would pass, since the loop checks only
        // those it finds.
        EXPECT_EQ(sheets.items().size(), view[0] == "summary" ? 4u : 1u);
    }
}

// --format xlsx needs -o FILE; -o names a new file, never one that exists;
// --bom is for CSV. Each is refused before anything is written.
TEST(CliSpreadsheet, OutputOptionsAreChecked) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(make_site_directory(data));
    write_file(dir.file("taken.xlsx"), "mine");
    // Taken after taken.xlsx is written, so that file belongs to the state that must stay the
    // same.
    const tree_snapshot before = snapshot(dir.path());
    for (const strings &bad : {strings{"group", "list", "--format", "xlsx"},
                               strings{"group", "list", "--format", "xlsx", "-o", dir.file("taken.xlsx")},
                               strings{"group", "list", "--bom"}, strings{"group", "add", "X", "Y", "-o", dir.file("x")}}) {
        run_result result = run_in(data, bad);
        EXPECT_EQ(result.status, 2) << describe(result);
    }
    // One comparison covers all four commands: no new file, taken.xlsx as it was, and no group X
    // in the tables.
    EXPECT_EQ(changes(before, snapshot(dir.path())), "");
}

} // namespace
