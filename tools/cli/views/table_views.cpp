// Looking into a table file.
#include "views/table_views.h"

#include "host/records.h"
#include "kestrava_tables.h"
#include "listing/listing.h"
#include "ostrin.h"
#include "values/fields.h"
#include "values/errors.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kestrava_cli {

namespace {

// Opens a table file read-only and either lists its keys and records or reports the records that
// disagree with their stored keys. opened_table holds the engine's position block for the length
// of a command and settles the table's kind by comparing definitions. That kind picks both the
// column headings and the way a record's bytes are decoded, with hex for a table that matches
// none. Both commands share this decoding; show_table() steps through the records one by one,
// while check_table_keys() gathers what the engine's check reports before it lists anything.
enum class table_kind { group, item, log, other };

// Which of Kestrava's tables a definition is, by comparing it with theirs.
table_kind kind_of(const ostrin_table_def &def) {
    // Any nonzero answer from the engine counts as a match; a table that matches none of the three
    // falls through to other and is shown as raw bytes.
    const auto same = [&](const ostrin_table_def &kestravas) { return ostrin_same_table_def(&def, &kestravas) != 0; };
    if (same(kestrava_tables::group_table_def())) return table_kind::group;
    if (same(kestrava_tables::item_table_def())) return table_kind::item;
    if (same(kestrava_tables::log_table_def())) return table_kind::log;
    return table_kind::other;
}

const char *kind_name(table_kind kind) {
    switch (kind) {
    case table_kind::group: return "Kestrava group table";
    case table_kind::item: return "Kestrava item table";
    case table_kind::log: return "Kestrava log table";
    default: return "table of another kind";
    }
}

const char *kind_word(table_kind kind) {
    switch (kind) {
    case table_kind::group: return "group";
    case table_kind::item: return "item";
    case table_kind::log: return "log";
    default: return "other";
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
    T value;
    // Copied rather than read through a cast pointer, because a field may lie at an unaligned
    // offset. T must be as wide as the stored field, since field.length isn't looked at.
    std::memcpy(&value, r + field.offset, sizeof value);
    return value;
}
// A fixed-width text field of record r, trimmed.
cell text_at(const unsigned char *r, record_field field) {
    return cell::text(trim_field(reinterpret_cast<const char *>(r + field.offset), field.length));
}

std::string hex(const unsigned char *bytes, size_t length) {
    std::string out;
    // Two digits and the terminating zero take 3 of these bytes; a byte of value 10 comes out as
    // "0a".
    char pair[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// The columns of a kind's records.
std::vector<column> record_columns(table_kind kind) {
    // Each list must match the cells that record_row() gives for the same kind, in number and
    // order, since the cells carry no column names.
    switch (kind) {
    case table_kind::group:
        return {column("unique", "UNIQUE", cell_type::integer), column("code", "CODE"),
                column("description", "DESCRIPTION")};
    case table_kind::item:
        return {column("unique", "UNIQUE", cell_type::integer),
                column("group_unique", "GROUP", cell_type::integer),
                column("order", "ORDER", cell_type::integer),
                column("id", "ID", cell_type::integer),
                column("disabled", "STATE", cell_type::flag).labels("disabled", "in use"),
                column("schedule_type", "SCHEDULE", cell_type::integer),
                column("value_1", "VALUE 1", cell_type::integer),
                column("value_2", "VALUE 2", cell_type::integer),
                column("value_3", "VALUE 3", cell_type::integer),
                column("time", "TIME", cell_type::time).when_empty("-"),
                column("due", "DUE", cell_type::time).when_empty("-"),
                column("description", "DESCRIPTION")};
    case table_kind::log:
        return {column("group_unique", "GROUP", cell_type::integer), column("time", "TIME", cell_type::time),
                column("item", "ITEM", cell_type::integer), column("tech", "TECH"), column("comment", "COMMENT")};
    default: return {column("hex", "RECORD")};
    }
}

// One record, decoded by the table's kind; its fields lie where the record
// layout puts them.
row record_row(table_kind kind, const unsigned char *r, size_t length) {
    // The fixed offsets are read without checking length, which rests on kind_of() having matched
    // the definition; only the hex fallback uses length.
    switch (kind) {
    case table_kind::group: {
        namespace g = group_layout;
        return {cell::integer(field_at<int32_t>(r, g::unique)), text_at(r, g::code), text_at(r, g::desc)};
    }
    case table_kind::item: {
        namespace i = item_layout;
        const int16_t type = field_at<int16_t>(r, i::schedule_type);
        row cells = {cell::integer(field_at<int32_t>(r, i::unique)),   cell::integer(field_at<int32_t>(r, i::group_unique)),
                     cell::integer(field_at<uint16_t>(r, i::order)),   cell::integer(field_at<int16_t>(r, i::id)),
                     cell::flag(field_at<int16_t>(r, i::disabled) != 0), cell::integer(type)};
        const bool narrow = schedule_values_are_16_bit(type);
        for (uint16_t v = 0; v < 3; ++v) {
            // The same area holds either 16-bit or 32-bit values, depending on the type. If it
            // starts at offset P, the third value (v = 2) lies at P + 4 when narrow and at P + 8
            // otherwise.
            const record_field value{uint16_t(i::schedule_params.offset + (narrow ? 2 : 4) * v), uint16_t(narrow ? 2 : 4)};
            // Slots that the type doesn't use become empty cells, so leftover bytes aren't shown
            // as values and the later columns stay in place.
            if (v >= schedule_value_count(type)) cells.push_back(cell::empty());
            else if (narrow) cells.push_back(cell::integer(field_at<uint16_t>(r, value)));
            else cells.push_back(cell::integer(field_at<uint32_t>(r, value)));
        }
        cells.push_back(cell::time(field_at<uint32_t>(r, i::time)));
        cells.push_back(cell::time(field_at<uint32_t>(r, i::due)));
        cells.push_back(text_at(r, i::desc));
        return cells;
    }
    case table_kind::log: {
        namespace l = log_layout;
        return {cell::integer(field_at<int32_t>(r, l::group_unique)), cell::time(field_at<uint32_t>(r, l::timestamp)),
                cell::integer(field_at<int32_t>(r, l::item)), text_at(r, l::tech), text_at(r, l::comment)};
    }
    default: return {cell::text(hex(r, length))};
    }
}

// A table file on this machine opened read-only through the engine, with
// its definition and kind; closed when this goes. The file named, also with
// OSTRIN_SERVER set: the server's tables are no files.
class opened_table {
  public:
    // Throws command_failure when path cannot be opened as a table or its
    // definition cannot be read.
    explicit opened_table(const std::string &path) : path_(path) {
        // Opening is also handed key_lengths_ and position_ to fill, which later calls on this
        // table need.
        int32_t status = ostrin_open_table_file(key_lengths_, path.c_str(), OSTRIN_OPEN_READ_ONLY, position_);
        if (status != STATUS_OK)
            throw command_failure("cannot open " + path + " as a table: engine status " + std::to_string(status) +
                                  " (" + ostrin_status_text(status) + ")");
        open_ = true;
        status = ostrin_describe_table(position_, &def_);
        if (status != STATUS_OK)
            throw command_failure("cannot read the definition of " + path + ": " + ostrin_status_text(status));
        kind_ = kind_of(def_);
    }
    ~opened_table() {
        uint16_t none = 0;
        // Closing is told the table by its position block alone, so the other buffers are null and
        // the length is zero.
        if (open_) engine_call(OP_CLOSE, position_, nullptr, &none, nullptr, 0, 0);
    }
    // A copy would carry the same open position, and both destructors would close it.
    opened_table(const opened_table &) = delete;
    opened_table &operator=(const opened_table &) = delete;

    unsigned char *position() { return position_; }
    // The key isn't checked: it must be from 0 to OSTRIN_MAX_KEYS - 1.
    int32_t key_length(int key) const { return key_lengths_[key]; }
    const ostrin_table_def &def() const { return def_; }
    table_kind kind() const { return kind_; }

  private:
    std::string path_;
    int32_t key_lengths_[OSTRIN_MAX_KEYS] = {};
    unsigned char position_[OSTRIN_POSITION_BLOCK_SIZE] = {};
    bool open_ = false;
    ostrin_table_def def_{};
    table_kind kind_ = table_kind::other;
};

} // namespace

void show_table(session &s, const std::string &path) {
    opened_table table(path);
    const ostrin_table_def &def = table.def();
    const table_kind kind = table.kind();
    uint32_t count = 0;
    // Counted before the listing is made, so a failure to open the table or count its records
    // throws before any output is begun.
    int32_t status = ostrin_count_records(table.position(), &count);
    if (status != STATUS_OK)
        throw command_failure("cannot read the definition of " + path + ": " + ostrin_status_text(status));

    listing out(s, "table");
    out.document()
        .set("file", path)
        .set("kind", kind_word(kind))
        .set("record_length", static_cast<int>(def.record_length))
        .set("record_count", count);
    out.set_note(path + ": " + kind_name(kind) + "\nrecord length: " + std::to_string(def.record_length) +
                 " bytes\nrecords: " + std::to_string(count) + "\n\n");
    out.begin_section({"keys",
                       {column("key", "KEY", cell_type::integer),
                        column("duplicates", "VALUES", cell_type::flag).labels("duplicates", "unique values"),
                        column("assigns_unique", "ON INSERT", cell_type::flag)
                            .labels("number assigned", "-"),
                        column("segments", "SEGMENTS")},
                       "no keys\n",
                       ""});
    for (int k = 0; k < def.key_count; ++k) {
        const ostrin_key &key = def.keys[k];
        std::string segments;
        // The second bound stops the loop at OSTRIN_MAX_SEGMENTS even when the definition gives a
        // larger count.
        for (int g = 0; g < key.segment_count && g < OSTRIN_MAX_SEGMENTS; ++g) {
            const ostrin_segment &seg = key.segments[g];
            // Written as offset+length and type: a 4-byte signed segment at 0 followed by a 2-byte
            // unsigned one at 4 gives "0+4 signed, 4+2 unsigned".
            segments += (g ? ", " : "") + std::to_string(seg.offset) + "+" + std::to_string(seg.length) + " " +
                        segment_type_name(seg.type);
        }
        out.add({cell::integer(k), cell::flag(key.duplicates != 0), cell::flag(key.assigns_unique != 0),
                 cell::text(segments)});
    }

    out.begin_section({"records", record_columns(kind), "", ""});
    std::vector<unsigned char> record(def.record_length);
    unsigned char key_buffer[OSTRIN_MAX_KEY_LENGTH + 1] = {};
    // The first call finds the start and each later one moves on from there, so the same position
    // block and key buffer go to every call.
    int32_t op = OP_GET_FIRST;
    size_t read = 0;
    for (;;) {
        // Set anew each round, since the call takes its address and may leave another length
        // there.
        uint16_t length = def.record_length;
        status = engine_call(op, table.position(), record.data(), &length, key_buffer, 0, table.key_length(0));
        if (status != STATUS_OK) break;
        out.add(record_row(kind, record.data(), record.size()));
        ++read;
        op = OP_GET_NEXT;
    }
    // These two statuses count as a normal end of the loop. Any other is reported as a problem,
    // with the rows read so far still listed.
    if (status != STATUS_END_OF_TABLE && status != STATUS_KEY_NOT_FOUND)
        out.check().add_problem("reading " + path + " stopped after " + std::to_string(read) +
                                " records: " + ostrin_status_text(status));
    out.finish();
}

void check_table_keys(session &s, const std::string &path) {
    opened_table table(path);
    const table_kind kind = table.kind();
    struct disagreeing {
        int64_t id;
        int32_t key;
        std::vector<unsigned char> record;
    };
    std::vector<disagreeing> found;
    // The status is looked at only after the rows are added, so what was found before a failed
    // read is still listed.
    const int32_t status = ostrin_check_table_keys(
        table.position(),
        [](int64_t id, int32_t key, const void *record, uint16_t length, void *context) {
            const auto *bytes = static_cast<const unsigned char *>(record);
            // The lambda captures nothing and reaches found through context. It copies the bytes,
            // so decoding them after the check doesn't depend on the engine's buffer still holding
            // this record.
            static_cast<std::vector<disagreeing> *>(context)->push_back({id, key, {bytes, bytes + length}});
        },
        &found);

    listing out(s, "check");
    out.document().set("file", path).set("kind", kind_word(kind));
    out.set_note(path + ": " + kind_name(kind) + "\n\n");
    std::vector<column> columns = {column("record", "RECORD", cell_type::integer),
                                   column("key", "KEY", cell_type::integer)};
    // The record number and key come first, then the kind's usual columns; the rows below put
    // their cells together in the same order.
    for (column &c : record_columns(kind)) columns.push_back(std::move(c));
    out.begin_section({"disagreeing", columns, "no record disagrees with its stored keys\n", ""});
    std::string named;
    for (const disagreeing &d : found) {
        row cells = {cell::integer(d.id), cell::integer(d.key)};
        for (cell &c : record_row(kind, d.record.data(), d.record.size())) cells.push_back(std::move(c));
        out.add(cells);
        // Builds the list for the failure message, such as "record 12 on key 0, record 15 on key
        // 2".
        named += (named.empty() ? "" : ", ") + ("record " + std::to_string(d.id) + " on key " + std::to_string(d.key));
    }
    // Noted before the throws below, so that an incomplete check is recorded even when
    // disagreements end the command.
    if (status != STATUS_OK)
        out.check().add_problem("checking " + path + " stopped at a read that failed: " + ostrin_status_text(status));
    // Disagreements end the command as a failure, so finish() below is reached only when none was
    // found, including when the check stopped early.
    if (found.size() == 1)
        throw command_failure(path + ": 1 record disagrees with its stored key (" + named +
                              "): a read that meets it on that key fails, so listings leave it out");
    if (!found.empty())
        throw command_failure(path + ": " + std::to_string(found.size()) +
                              " records disagree with their stored keys (" + named +
                              "): a read that meets one on its key fails, so listings leave it out");
    out.finish();
}

} // namespace kestrava_cli
