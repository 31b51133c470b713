// Rows of the site-wide table of reports.
#include "site_messages.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace ostrin_messages {

namespace {

// Rows pass to and from the engine as raw bytes, and the key segments in ostrin_message_table_def
// name offsets 0 and 4 as plain numbers, so a field that moved would be indexed wrongly without
// these checks.
static_assert(sizeof(ostrin_site_message) == OSTRIN_MESSAGE_RECORD_SIZE, "the site message record's layout");
static_assert(offsetof(ostrin_site_message, first) == 4 && offsetof(ostrin_site_message, code) == 16 &&
                  offsetof(ostrin_site_message, text) == 40 && offsetof(ostrin_site_message, workstation) == 168 &&
                  offsetof(ostrin_site_message, detail) == 232,
              "the site message record's layout");

// The table open for one post, closed when it goes.
class site_table {
  public:
    // Opens the table, making it first when make is true and there is none.
    explicit site_table(bool make) {
        const std::string path = std::string(data_directory()) + OSTRIN_MESSAGE_TABLE_NAME;
        // A successful open fills block_ and key_lengths_, which every later call on this object
        // relies on.
        status_ = ostrin_engine_open(key_lengths_, path.c_str(), OSTRIN_OPEN_NORMAL, block_);
        if (status_ == STATUS_FILE_NOT_FOUND && make) {
            ostrin_table_def def{};
            ostrin_message_table_def(&def);
            // Another workstation may make it at the same moment.
            const int32_t made = ostrin_create_table(path.c_str(), &def);
            // Losing the race to make the table is as good as making it. After any other result
            // status_ stays STATUS_FILE_NOT_FOUND and is_open() is false.
            if (made == STATUS_OK || made == STATUS_FILE_EXISTS)
                status_ = ostrin_engine_open(key_lengths_, path.c_str(), OSTRIN_OPEN_NORMAL, block_);
        }
    }
    ~site_table() {
        if (status_ != STATUS_OK) return;
        uint16_t length = 0;
        ostrin_engine_call(OP_CLOSE, block_, nullptr, &length, nullptr, 0, 0);
    }
    // A copy would share the position block's contents and close the same open table twice.
    site_table(const site_table &) = delete;
    site_table &operator=(const site_table &) = delete;
    bool is_open() const { return status_ == STATUS_OK; }

    // op on key 0 with record as data and key as the key buffer.
    int32_t call(int32_t op, ostrin_site_message &record, int32_t &key) {
        // The engine takes the length by address, so each call starts again from the full record
        // size.
        uint16_t length = OSTRIN_MESSAGE_RECORD_SIZE;
        return ostrin_engine_call(op, block_, &record, &length, &key, 0, key_lengths_[0]);
    }

  private:
    uint8_t block_[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths_[OSTRIN_MAX_KEYS] = {};
    int32_t status_ = STATUS_NOT_OPEN;
};

} // namespace

int32_t keep_site_message(ostrin_site_message message) {
    site_table table(true);
    if (!table.is_open()) return 0;
    // Key 0 assigns unique numbers: a zero asks for the next one, which comes back through the key
    // buffer.
    message.unique = 0;
    int32_t unique = 0;
    return table.call(OP_INSERT, message, unique) == STATUS_OK ? unique : 0;
}

bool note_site_repeats(int32_t unique, uint32_t repeated, uint32_t last) {
    site_table table(false);
    // 0 is what keep_site_message returns for a row it did not keep, so there is nothing to find.
    if (!table.is_open() || unique == 0) return false;
    ostrin_site_message row{};
    int32_t key = unique;
    // The update writes the whole record at the position this read leaves in block_, so the read
    // must come first and on the same table object.
    if (table.call(OP_GET_EQUAL, row, key) != STATUS_OK) return false;
    row.repeated = repeated;
    row.last = last;
    return table.call(OP_UPDATE, row, key) == STATUS_OK;
}

} // namespace ostrin_messages

extern "C" void OSTRIN_CALL ostrin_message_table_def(ostrin_table_def *def) {
    if (!def) return;
    *def = ostrin_table_def{};
    def->record_length = OSTRIN_MESSAGE_RECORD_SIZE;
    def->key_count = 2;
    def->keys[0].segment_count = 1;
    def->keys[0].assigns_unique = 1;
    def->keys[0].segments[0] = {0, 4, OSTRIN_SEGMENT_SIGNED};
    def->keys[1].segment_count = 1;
    // Several runs may begin with the same value of first, so this key must admit equals.
    def->keys[1].duplicates = 1;
    def->keys[1].segments[0] = {4, 4, OSTRIN_SEGMENT_UNSIGNED};
}
