// The help's topics: what holds for every command. `kestrava help TOPIC`
// shows one; docs/commands.md shows them all as its conventions.
#include "commands/command_table.h"

namespace kestrava_cli {

// Gives the topics in a fixed order, each with the word that is typed, a title and its paragraphs.
// The texts describe behaviour that is kept elsewhere, such as defaults, limits and exit statuses,
// and nothing here ties them together, so a change of behaviour needs a matching change of words.
// Some figures can be worked out: a data directory of 78 bytes plus "/Kestrava/2026-05.DBF" with
// 21 makes 99, and the closing NUL fills the 100-byte buffer.
const std::vector<topic_spec> &all_topics() {
    // Built on the first call and kept until the program ends. In a topic's inner list a comma
    // begins a new paragraph, while literals without one between them are joined by the compiler:
    // a forgotten comma merges two paragraphs without an error, and a forgotten space at a
    // literal's end runs two words together. Paragraphs laid out as tables begin with two spaces
    // and hold their own line breaks, so their columns are aligned by hand. A backslash meant for
    // the reader is doubled, as in the JSON topic, where a single one before u would begin a
    // character escape.
    static const std::vector<topic_spec> topics = {
        {"about",
         "About",
         {"`kestrava` is a host of the Kestrava library for the shell: every exported function can be driven from it. "
          "It parses its options, points the stand-in platform at the data directory (`--data DIR` sets "
          "`OSTRIN_DATA_DIR`), and only then loads `libkestrava.so` with `dlopen` and resolves the 40 functions by "
          "name, since the library opens its tables as it loads. It sees the library through `include/kestrava.h` "
          "alone."},
         false},
        {"texts",
         "Texts",
         {"Codes (8 bytes), descriptions (80), comments (80) and technician marks (4) are fixed-width fields. What "
          "you type is padded with spaces to the field's width; what a field holds is shown without trailing spaces "
          "and NUL bytes. A text longer than its field, or one with control characters, is refused with a message; "
          "it is never cut short. An argument `--` ends the options, so that a text may begin with dashes: `kestrava "
          "group add CODE -- \"--spare--\"`."}},
        {"times",
         "Times",
         {"Times are typed and shown in local time (TZ honoured):",
          "  YYYY-MM-DD             that day: its first second, or its last as the end of\n"
          "                         a range (--to), so that the whole day is taken in\n"
          "  \"YYYY-MM-DD HH:MM\"     a clock time (a T may stand for the space)\n"
          "  \"YYYY-MM-DD HH:MM:SS\"\n"
          "  ... +02:00             a clock time with its UTC offset (also Z, +0200, +02):\n"
          "                         the moment that ISO 8601 names, in any time zone\n"
          "  @SECONDS               the raw value: seconds since 1970-01-01 00:00:00 UTC\n"
          "  now                    the current time",
          "A date or clock time that does not exist (2025-02-30, an hour skipped by a clock change) is refused, and "
          "so is a clock time of the hour that repeats when the clock is set back, unless its offset says which of "
          "the two it is. Such a time is shown with its offset (\"2026-10-25 02:30:00 +01:00\"); JSON gives every "
          "time as {\"seconds\": N, \"local\": \"YYYY-MM-DD HH:MM:SS\", \"iso\": \"YYYY-MM-DDTHH:MM:SS+HH:MM\"}.",
          "Times are shown as YYYY-MM-DD HH:MM:SS in local time, converted by the same date library that the library "
          "asks for the month of an entry, so the day shown is the day the entry was filed under. A time of 0 (not "
          "set) is shown as `-`."}},
        {"zones",
         "One time zone per data directory",
         {"The library files an entry under the month of its time in the local time (`TZ`) of the host that writes "
          "it, and `log show` and `log list` read an entry back by its key from the month of the reader's local "
          "time. Every host of one data directory must use one `TZ`: an entry written at 23:30 on 30 November under "
          "`TZ=UTC` lies in `Kestrava/2026-11.DBF`, and under `TZ=Europe/Berlin` (00:30 on 1 December) it is looked "
          "for in `2026-12.DBF`. `log list` then marks it (`?` for its technician and comment; `\"comment\": null`, "
          "`\"tech\": null` and an `\"error\"` in JSON) and fails, rather than show it with an empty comment."}},
        {"options",
         "Options",
         {"Every option takes its value after it or joined with `=`: `--data=plant`, `--desc=\"Check seals\"`, "
          "`--schedule=6 500 0 500`; a flag given a value (`--all=yes`) is refused. The global options may stand "
          "anywhere before `--`, before the command or after it. Each value is checked by its type (a whole number "
          "within its field's range, a time, a text that fits its field) before anything is loaded or written. "
          "`kestrava --version` (or `-V`) prints the command's version and the library's, read from the name of the "
          "file it loaded (`library 1.0.0 (/opt/kestrava/lib/libkestrava.so.1.0.0)`)."}},
        {"status",
         "Exit status",
         {"0 when the command did its work; 1 when the library (or the platform) refused, with a message that names "
          "the result code and the cause as far as the command could check it (`RESULT_NOT_FOUND: no group with code "
          "PUMPS`; `RESULT_FAILED: the new group was not written: plant/KV2Group.DBF is not writable for this user: "
          "Permission denied`), or when a listing is incomplete; 2 for a usage error or a bad value, found before "
          "anything is loaded or written. A report that the library posts while the command runs is echoed on "
          "standard error as `kestrava: report posted: SOURCE: TEXT [CODE MEANING]`; the failure's message ends with "
          "\"(see `kestrava messages`)\" only when the report reached the message log, where that command finds it."}},
        {"rules",
         "Schedule rules",
         {"The library gives meaning to nothing in a schedule but the counted type 6 and its count; the command gives "
          "each schedule type a rule, which sets an item's next due time when work is logged (`log add`), and which "
          "`due`, `plan`, `summary`, `report` and `worklist` follow. A schedule's first value is its interval. The "
          "defaults:",
          "  type  rule               next due after work done at T\n"
          "  3     days-after-done    the day of T plus N days\n"
          "  4     hours-after-done   T plus N hours, to the second\n"
          "  5     months-from-due    the previous due day plus N calendar months, and N\n"
          "                           more while that is not after the day of T\n"
          "  6     counter            at the reading at service plus N (the third value;\n"
          "                           the second is the count, the reading now)\n"
          "  any   none               set by hand (log add --next-due, item set --due)",
          "The other rules a site can give a type: months-after-done (the day of T plus N calendar months) and "
          "days-from-due (the previous due day plus N days, stepped on past the day of T). A calendar month lands on "
          "the same day of the month, or the month's last day where that month is shorter: from 31 January, one "
          "month is 28 February (29 in a leap year); a rule from the previous due steps from the day the step before "
          "gave (31 January, 28 February, 28 March). A due from the previous due that work passed over is skipped: "
          "it was missed. The day rules count days in the site's zone, so a daylight-saving change moves no due "
          "day; the hours rule counts elapsed hours.",
          "A site changes a type's rule in its settings, the same on every workstation: `kestrava site set rule.5 "
          "months-after-done`, `kestrava site set rule.7 days-after-done` (a type needs a value for any rule but "
          "none; only type 6 can be the counter). `kestrava site show` lists the rules in force.",
          "A due time at the first second of a day (a date given alone) holds for that whole day: the item is due "
          "today during it and overdue from the next day. The day rules give such days; the hours rule gives a "
          "moment, overdue once passed. A counter is due once its count reaches the third value.",
          "Every view shows a schedule in words: \"every 30 days after done\", \"every 12 months from the previous "
          "due\", \"every 500 on the counter, next at 1,500, now 1,320\", \"type 0, due set by hand\"; where the "
          "words alone would not give the schedule back, the type and its values follow them (\"every 30 days after "
          "done (type 4)\"). The sheets of `item list` carry these words in the column rule, and `import items` reads "
          "them back: a row without a schedule_type takes its schedule from them, and one with both must say the "
          "same in each.",
          "A counter's reading at service is recorded with the entry (`log add --reading N`, at the end of its "
          "comment as `[reading N]`) and set as the count; `plan` dates a counter from the readings its entries "
          "recorded, as an estimate. Compliance counts an occurrence done on time when its entry came by the due "
          "time plus the site's grace window (the setting grace, by default 10%, a tenth of the interval; "
          "counter-grace for the counter, in its units)."}},
        {"writes",
         "Refused writes",
         {"The library reports nothing when an insert or update fails. After a refused write the command finds out "
          "what it can: whether the record's key is stored now (a group's code, an item's id, an entry's group, time "
          "and item), whether the table file, its write-ahead log and the log's index beside it, and its folder "
          "(where the engine makes its journal and log) are writable for this user, whether the file system is a "
          "network one (whose tables the engine does not write), full or read-only; it names what it found, or says "
          "that the library gave no cause and none of these holds."}},
        {"listings",
         "Listings",
         {"`group list`, `item list`, `log list`, `due`, `plan`, `summary`, `messages` and `table` are listings: tables of "
          "declared columns, each row written as it is read, so that a listing of any length takes the same memory. "
          "As text their columns are padded by the places a terminal gives each character (a wide character two, a "
          "combining mark none) under a header line of column titles; `--no-header` (anywhere on the command line) "
          "leaves out the header, the notes and the text for an empty listing.",
          "A listing is incomplete when the library posted a report while it was read (a month's table locked by "
          "another process past `OSTRIN_BUSY_TIMEOUT_MS`, a damaged table: the library passes such a month over and "
          "goes on), when a row could not be read back whole, or when a line of the message log is no message. It "
          "then prints every row it has, names what it skipped and why on standard error (`kestrava: the listing is "
          "incomplete: skipped plant/Kestrava/2026-05.DBF: engine status 85 (file busy)`) and exits 1. A listing "
          "over every group names such a month once: the groups after the first that met it do not ask for it again "
          "(nor wait again for its lock). `report` reads the same way and fails the same way: its page says what it "
          "misses."}},
        {"formats",
         "Formats",
         {"`--format text|json|csv|tsv|html|xlsx` (before or after the command) chooses the form of the output; "
          "`--json` is `--format json`. Every listing is written in every format; CSV, TSV, HTML and XLSX are for "
          "listings only (any other command refuses them with exit status 2, before it reads anything). Every "
          "listing also takes `-o FILE` (`--output FILE`): it then goes into FILE, a new file that takes its name "
          "when the listing is whole (an existing file is refused and left alone), and the command says what it "
          "wrote. CSV as RFC 4180 lays it "
          "out: a header row of column names unless `--no-header`, a field quoted when it holds a comma, a quote or "
          "a line break (quotes doubled), every line ended by CRLF; TSV the same with tabs for commas (a field quoted "
          "when it holds a tab, a quote or a line break), as spreadsheets write it, lines ended by LF. A listing of "
          "several "
          "tables (the summary, table) writes each after an empty line, under its own header row; `--bom` begins "
          "a CSV listing with UTF-8's byte order mark, by which spreadsheets know its characters. HTML is one "
          "self-contained page, a table per part, every text escaped. XLSX (`--format xlsx -o FILE.xlsx`) is a "
          "spreadsheet: a sheet per table under a frozen header row with a filter, columns as wide as their "
          "values, times and dates as the spreadsheet's own in the site's zone, durations as numbers of days (the "
          "header says \"(days)\"), numbers and flags as such.",
          "Sheets carry the listing's data, not its text columns: times in ISO 8601 with their offset "
          "(`2026-07-01T12:00:00+02:00`), empty when not set; durations in seconds; flags as 1 or 0; texts trimmed "
          "as shown and otherwise as stored (bytes, not recoded), but that a text a spreadsheet would run as a "
          "formula (one that begins with `=`, `+`, `-`, `@`, a tab or a carriage return) stands behind an "
          "apostrophe, which an import takes away again; numbers in decimal. They carry only the rows read "
          "whole: an incomplete listing names the rest on standard error and exits 1. `group list` and `item list` "
          "write the sheets that `import` reads back. A unique number is the table's own and is assigned anew in "
          "another data directory, so the sheets have none; `position` is an item's place in its group's order, "
          "since the library gives back the order but not the order value."}},
        {"json",
         "JSON",
         {"With `--json` (or `--format json`) each command prints one JSON document on standard output instead of "
          "text; a failure prints `{\"error\": MESSAGE, \"exit_status\": N}` there as well as its message on standard "
          "error. A listing's document holds an array of row objects per table (`\"entries\"`, `\"items\"`...), each "
          "row's members named as the sheet's columns, with typed values: numbers, `true`/`false`, texts, `null` for "
          "a value not set or not read. Every time, in every document, is `{\"seconds\": N, \"local\": "
          "\"YYYY-MM-DD HH:MM:SS\", \"iso\": \"YYYY-MM-DDTHH:MM:SS+HH:MM\"}`, or `null` when not set. `show`, "
          "`add` and `set` print the same object as a listing's row. A listing's document carries `\"complete\": "
          "true` or `false` and `\"reports\"`, the reports posted while it was read (each with `source`, `code`, "
          "`code_hex`, `meaning` and `text`, the file's path); an incomplete one also carries `error` and "
          "`exit_status`, and is the command's only document; one that a failure cut short ends with `\"complete\": "
          "false`, `error` and `exit_status`.",
          "`kestrava --json help`, `kestrava --json help COMMAND` and `kestrava --json COMMAND --help` print "
          "`{\"help\": TEXT}`, with `\"command\"` for one command's help and `\"commands\"` (name and summary of each) "
          "for the overview. A field holds bytes, not necessarily UTF-8: the document is always UTF-8, with a field's "
          "well-formed UTF-8 as it is and any other byte of 0x80 and above as `\\u00XX` (the byte read as Latin-1), "
          "as the message log writes them."}},
        {"output",
         "Output",
         {"Output that cannot be written (a full disk) fails the command with a message. A reader that stops reading "
          "(`kestrava log list PUMPS | head -1` with SIGPIPE ignored) ends the command quietly, with exit status 1."}},
        {"data",
         "The data directory",
         {"The library builds each table path in a 100-byte buffer, so the command refuses (exit 2) a data directory "
          "longer than 78 bytes, with which no month's table could be named. `group`, `item`, `log`, `due`, "
          "`summary`, `report` and `import` need a data directory: before the library is loaded (its load opens the "
          "tables) the command checks that the directory holds `KV2Group.DBF` and `KV2Item.DBF`, and otherwise fails "
          "with \"not a data directory (no KV2Group.DBF): run `kestrava init` first\", creating nothing, not even "
          "the message log. With `OSTRIN_SERVER` set it checks that the directory holds the template `KV2Log.DBF` "
          "and that the server has the group and item tables (\"no KV2Group.DBF on the server ...\"); a server that "
          "cannot be asked is left to the library, whose first call then reports why."}},
        {"library",
         "What the library does not give back",
         {"The library has no getter for an item's order or unique number. A listing comes in the items' order, and "
          "`item list --json` gives each item's unique number from the listing itself; `item show` has neither. "
          "`kestrava table KV2Item.DBF` shows both, straight from the file.",
          "The library itself checks almost nothing; the command adds the checks that a careful host makes: `group "
          "add` refuses a code that another group has, `item add` an id that the group already has, and `log add` "
          "an item id that the group does not have."}},
    };
    // The same vector is returned by each call, so a caller may hold on to a topic or a reference
    // to it. It is const, and must stay unchanged for that to hold.
    return topics;
}

} // namespace kestrava_cli
