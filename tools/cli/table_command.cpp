// kestrava table FILE: a read-only look into any table file through the
// platform's record-file engine: its definition, its record count and its
// records in key-0 order, decoded when the file is one of Kestrava's three
// kinds of table and in hex otherwise. It does not load the library.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "fields.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "records.h"
#include "times.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kestrava_cli {

namespace {

// Opens one table file read-only, describes its definition and walks its records in key-0 order,
// building a JSON document and a text side by side. run_table drives it: kind_of compares the
// definition with Kestrava's own three, and decode_record uses that kind to pick a field layout or
// fall back to hex. The position block ties all engine calls on the open table together, so it has
// to stay in place until the close. A read that breaks off still emits what was gathered, then
// throws.
enum class table_kind { group, item, log, other };

// Which of Kestrava's tables a definition is, by comparing it with theirs.
table_kind kind_of(const ostrin_table_def &def) {
    // Compares whole definitions, not file names, so a renamed table is still recognised, and one
    // whose definition differs falls through to other.
    auto same = [&](const ostrin_table_def &kestravas) { return ostrin_same_table_def(&def, &kestravas) != 0; };
    if (same(kestrava_tables::group_table_def())) return table_kind::group;
    if (same(kestrava_tables::item_table_def())) return table_kind::item;
    if (same(kestrava_tables::log_table_def())) return table_kind::log;
    return table_kind::other;
}

// The kind as the text form names it.
const char *kind_name(table_kind kind) {
    switch (kind) {
    case table_kind::group: return "Kestrava group table";
    case table_kind::item: return "Kestrava item table";
    case table_kind::log: return "Kestrava log table";
    default: return "table of another kind";
    }
}

// A segment's comparison type as a word.
const char *segment_type_name(uint8_t type) {
    switch (type) {
    case OSTRIN_SEGMENT_BYTES: return "bytes";
    case OSTRIN_SEGMENT_SIGNED: return "signed";
    case OSTRIN_SEGMENT_UNSIGNED: return "unsigned";
    default: return "unknown";
    }
}

// A little-endian field of type T at field's place in record r, as the
// engine hands records over.
template <typename T>
T field_at(const unsigned char *r, record_field field) {
    static_assert(sizeof(T) <= 4, "fields read here are integers of at most 4 bytes");
    // Copied with memcpy because a field may lie at an offset that is not aligned for T. Only
    // field.offset is used; the size read is that of T, whatever field.length says.
    T value;
    std::memcpy(&value, r + field.offset, sizeof value);
    return value;
}
// A fixed-width text field of record r, trimmed.
std::string text_at(const unsigned char *r, record_field field) {
    return trim_field(reinterpret_cast<const char *>(r + field.offset), field.length);
}

// Bytes as lower-case hex digits.
std::string hex(const unsigned char *bytes, size_t length) {
    std::string out;
    char pair[4];
    for (size_t i = 0; i < length; ++i) {
        // Two digits and the terminating zero need three of the four chars.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// One record, decoded by the table's kind, as a JSON object and a line.
// The fields lie where the record layout puts them.
json decode_record(table_kind kind, const unsigned char *r, size_t length, std::string &line) {
    json out = json::object();
    // snprintf cuts a line that would pass 511 characters. Only the text form is shortened, as the
    // JSON values are set from the fields themselves.
    char text[512];
    switch (kind) {
    case table_kind::group: {
        namespace g = group_layout;
        out.set("unique", field_at<int32_t>(r, g::unique)).set("code", text_at(r, g::code)).set("desc", text_at(r, g::desc));
        std::snprintf(text, sizeof text, "unique %-6d code %-8s desc %s", field_at<int32_t>(r, g::unique),
                      text_at(r, g::code).c_str(), text_at(r, g::desc).c_str());
        break;
    }
    case table_kind::item: {
        namespace i = item_layout;
        const int16_t type = field_at<int16_t>(r, i::schedule_type);
        // The start of the schedule parameters, whose reading depends on the schedule type.
        const record_field first_param{i::schedule_params.offset, 4};
        std::string params;
        json values = json::array();
        // Type 3 reads 16 bits, types 4 and 5 read 32 bits, and the counted type reads three
        // 32-bit values at offsets 0, 4 and 8 from the start. For other types the list stays
        // empty.
        if (type == 3) values.push(json(static_cast<int>(field_at<uint16_t>(r, first_param))));
        else if (type == 4 || type == 5) values.push(json(field_at<uint32_t>(r, first_param)));
        else if (type == KESTRAVA_SCHEDULE_COUNTED)
            for (uint16_t n = 0; n < 3; ++n)
                values.push(json(field_at<uint32_t>(r, {uint16_t(first_param.offset + 4 * n), 4})));
        // Each value brings its own leading space, so type 4 with the value 90 prints "schedule 4
        // 90", and a type without values prints just its number.
        for (const json &v : values.items()) params += " " + std::to_string(v.integer());
        const uint32_t time = field_at<uint32_t>(r, i::time), due = field_at<uint32_t>(r, i::due);
        out.set("unique", field_at<int32_t>(r, i::unique)).set("disabled", static_cast<int>(field_at<int16_t>(r, i::disabled))).set("group_unique", field_at<int32_t>(r, i::group_unique));
        out.set("order", static_cast<int>(field_at<uint16_t>(r, i::order))).set("id", static_cast<int>(field_at<int16_t>(r, i::id)));
        out.set("desc", text_at(r, i::desc)).set("schedule_type", static_cast<int>(type)).set("schedule_values", values);
        out.set("time", optional_time_json(time)).set("due", optional_time_json(due));
        // A time or due of 0 shows as "-". The temporary strings behind c_str() live until the end
        // of this call.
        std::snprintf(text, sizeof text, "unique %-6d group %-6d order %-5u id %-6d disabled %d schedule %d%s time %s due %s desc %s",
                      field_at<int32_t>(r, i::unique), field_at<int32_t>(r, i::group_unique), field_at<uint16_t>(r, i::order), field_at<int16_t>(r, i::id), field_at<int16_t>(r, i::disabled), type, params.c_str(),
                      time ? format_time(time).c_str() : "-", due ? format_time(due).c_str() : "-", text_at(r, i::desc).c_str());
        break;
    }
    case table_kind::log: {
        namespace l = log_layout;
        const uint32_t time = field_at<uint32_t>(r, l::timestamp);
        out.set("group_unique", field_at<int32_t>(r, l::group_unique)).set("time", time_json(time));
        out.set("item", field_at<int32_t>(r, l::item)).set("comment", text_at(r, l::comment)).set("tech", text_at(r, l::tech));
        std::snprintf(text, sizeof text, "group %-6d %s item %-6d tech %-4s comment %s", field_at<int32_t>(r, l::group_unique),
                      format_time(time).c_str(), field_at<int32_t>(r, l::item), text_at(r, l::tech).c_str(),
                      text_at(r, l::comment).c_str());
        break;
    }
    default:
        // Returns the hex directly instead of going through text, which would cut it: a record of
        // 300 bytes already gives 600 digits.
        out.set("hex", hex(r, length));
        line = hex(r, length);
        return out;
    }
    line = text;
    return out;
}

} // namespace

// Any failure leaves as a command_failure. Failing to open or describe the table throws before
// anything is emitted; failing while reading throws after.
int run_table(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {});
    expect_positionals(parsed, 1, "FILE");
    const std::string &path = parsed.positionals[0];

    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    // The engine's handle on the open table, passed to each later call. Declared before the
    // closer, it is still alive when the closer runs.
    unsigned char position[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t status = engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_READ_ONLY, position);
    if (status != STATUS_OK)
        throw command_failure("cannot open " + path + " as a table: engine status " + std::to_string(status) + " (" +
                              ostrin_status_text(status) + ")");
    // From here the table is open: close it on every way out.
    struct closer {
        // Declared only after the open has succeeded, so a table that did not open is not closed.
        // Its destructor also covers the throws below.
        unsigned char *position;
        ~closer() {
            uint16_t none = 0;
            engine_call(OP_CLOSE, position, nullptr, &none, nullptr, 0, 0);
        }
    } close_at_end{position};

    ostrin_table_def def{};
    uint32_t count = 0;
    status = ostrin_describe_table(position, &def);
    // Skipped when the definition could not be read, so that status keeps the first failure for
    // the message.
    if (status == STATUS_OK) status = ostrin_count_records(position, &count);
    if (status != STATUS_OK)
        throw command_failure("cannot read the definition of " + path + ": " + ostrin_status_text(status));
    table_kind kind = kind_of(def);

    std::string text = path + ": " + kind_name(kind) + "\nrecord length: " + std::to_string(def.record_length) +
                       " bytes\n";
    json keys = json::array();
    for (int k = 0; k < def.key_count; ++k) {
        const ostrin_key &key = def.keys[k];
        json segments = json::array();
        text += "key " + std::to_string(k) + ":" + (key.duplicates ? " duplicates" : " unique values") +
                (key.assigns_unique ? ", number assigned on insert" : "") + "; segments";
        // Bounded by OSTRIN_MAX_SEGMENTS as well, so a larger segment count cannot lead past the
        // array.
        for (int g = 0; g < key.segment_count && g < OSTRIN_MAX_SEGMENTS; ++g) {
            const ostrin_segment &seg = key.segments[g];
            segments.push(json::object()
                              .set("offset", static_cast<int>(seg.offset))
                              .set("length", static_cast<int>(seg.length))
                              .set("type", segment_type_name(seg.type)));
            // Written as offset+length and type: a 4-byte signed segment at the start of the
            // record reads "0+4 signed".
            text += " " + std::to_string(seg.offset) + "+" + std::to_string(seg.length) + " " +
                    segment_type_name(seg.type);
        }
        text += "\n";
        keys.push(json::object()
                      .set("number", k)
                      .set("duplicates", key.duplicates != 0)
                      .set("assigns_unique", key.assigns_unique != 0)
                      .set("segments", segments));
    }
    text += "records: " + std::to_string(count) + "\n";

    // One buffer serves all records, so each is decoded before the next read overwrites it.
    std::vector<unsigned char> record(def.record_length);
    unsigned char key_buffer[OSTRIN_MAX_KEY_LENGTH + 1] = {};
    json records = json::array();
    int32_t op = OP_GET_FIRST;
    size_t read = 0;
    for (;;) {
        // Set afresh on each pass because the call gets its address and may change it.
        uint16_t length = def.record_length;
        // The place in the table is kept in position and key_buffer between calls, so both must be
        // passed on untouched for the next read to follow this one.
        status = engine_call(op, position, record.data(), &length, key_buffer, 0, key_lengths[0]);
        if (status != STATUS_OK) break;
        std::string line;
        records.push(decode_record(kind, record.data(), record.size(), line));
        text += "  " + line + "\n";
        ++read;
        // Only the first pass asks for the first record; the later ones move on from there.
        op = OP_GET_NEXT;
    }
    // Either status ends the walk normally, so a table that gives one at the first read is
    // complete with no records.
    bool ended_cleanly = status == STATUS_END_OF_TABLE || status == STATUS_KEY_NOT_FOUND;
    if (!ended_cleanly)
        text += "reading stopped after " + std::to_string(read) + " records: " + ostrin_status_text(status) + "\n";
    // record_count is the engine's own number, not the loop's: if reading stops after 3 of 10
    // records, it says 10 beside 3 entries, with complete false.
    json doc = json::object()
                   .set("file", path)
                   .set("kind", kind == table_kind::group  ? "group"
                                : kind == table_kind::item ? "item"
                                : kind == table_kind::log  ? "log"
                                                           : "other")
                   .set("record_length", static_cast<int>(def.record_length))
                   .set("keys", keys)
                   .set("record_count", count)
                   .set("records", records)
                   .set("complete", ended_cleanly);
    const std::string failure = "reading " + path + " stopped after " + std::to_string(read) +
                                " records: " + ostrin_status_text(status);
    if (!ended_cleanly) doc.set("error", failure).set("exit_status", EXIT_FAILED);
    // Emitted before the throw, so the records read so far are not lost when the walk broke off.
    s.emit(doc, text);
    if (!ended_cleanly) throw command_failure(failure);
    return EXIT_OK;
}

} // namespace kestrava_cli
