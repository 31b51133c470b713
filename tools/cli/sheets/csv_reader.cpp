// Reading CSV sheets.
#include "sheets/csv_reader.h"

namespace kestrava_cli {

// Walks the text once with a single index, one outer turn per record or empty line and one inner
// turn per field. Records are appended to the caller's vector, so it must come in empty for a
// fresh read, and on false those finished before the error stay in it. Two line numbers are kept:
// record.line is where the record starts, line is where reading stands.
bool read_csv(const std::string &text, std::vector<csv_record> &records, std::string &error, char separator) {
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t line = 1;
    while (at < text.size()) {
        // An empty line holds no record.
        if (text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            at += text[at] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        csv_record record;
        record.line = line;
        std::string field;
        bool ended = false;
        while (!ended) {
            if (at < text.size() && text[at] == '"') {
                // A quoted field, up to its closing quote.
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        error = "line " + std::to_string(record.line) + ": a quoted field is never closed";
                        return false;
                    }
                    if (text[at] == '"') {
                        // A doubled quote is one quote of the data: "a""b" in the sheet gives a"b.
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (text[at] == '\n') ++line;
                    field += text[at++];
                }
                if (at < text.size() && text[at] != separator && text[at] != '\n' &&
                    !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
                    error = "line " + std::to_string(line) + ": text after the closing quote of a field";
                    return false;
                }
            } else {
                // A carriage return without a line feed after it is data here, and so is a quote
                // past the field's first byte.
                while (at < text.size() && text[at] != separator && text[at] != '\n' &&
                       !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'))
                    field += text[at++];
            }
            record.fields.push_back(field);
            field.clear();
            // After a separator the loop runs once more even at the text's end, so "a," gives two
            // fields, the second empty.
            if (at < text.size() && text[at] == separator) {
                ++at;
                continue;
            }
            // The line's end, or the text's.
            if (at < text.size()) at += text[at] == '\r' ? 2 : 1;
            ++line;
            ended = true;
        }
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace kestrava_cli
