// Records whose stored keys are not the keys their data holds, as a tool
// other than the engine leaves them: a read that meets one fails and posts
// a report naming the table and the record, and ostrin_check_table_keys
// lists every such record of a table.
#include "engine_test_support.h"

#include <mutex>
#include <tuple>

using namespace engine_test;

namespace {

// The reports posted while alive, as the message service's hook sees them.
class posted_reports {
  public:
    struct report {
        std::string source, text;
        uint32_t code;
    };
    posted_reports() { ostrin_set_message_hook(&posted_reports::take, this); }
    ~posted_reports() { ostrin_set_message_hook(nullptr, nullptr); }
    std::vector<report> all() {
        std::lock_guard<std::mutex> guard(mutex_);
        return reports_;
    }

  private:
    static void OSTRIN_CALL take(const void *block, void *context) {
        auto *self = static_cast<posted_reports *>(context);
        const unsigned char *record = nullptr;
        std::memcpy(&record, static_cast<const unsigned char *>(block) + 16, sizeof record);
        report r;
        r.source.assign(reinterpret_cast<const char *>(record) + 2, 8);
        std::memcpy(&r.code, record + 12, 4);
        r.text.assign(reinterpret_cast<const char *>(record) + 20, 128);
        while (!r.text.empty() && r.text.back() == ' ') r.text.pop_back();
        std::lock_guard<std::mutex> guard(self->mutex_);
        self->reports_.push_back(r);
    }
    std::mutex mutex_;
    std::vector<report> reports_;
};

constexpr uint32_t DAMAGED_CODE = 0x80000000u | (STATUS_DAMAGED + 40000);

// The test table with records A, B, C (ids 1, 2, 3), in that order on
// every key, opened in table_.
class EngineKeyCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        create_test_table(path_);
        ASSERT_EQ(table_.open(path_), STATUS_OK);
        ASSERT_EQ(table_.insert(make_record(0, 1, 2, "abcd", 3, "A")), STATUS_OK);
        ASSERT_EQ(table_.insert(make_record(0, 5, 6, "efgh", 7, "B")), STATUS_OK);
        ASSERT_EQ(table_.insert(make_record(0, 9, 10, "ijkl", 11, "C")), STATUS_OK);
    }
    void TearDown() override { EXPECT_EQ(table_.close(), STATUS_OK); }

    // The records ostrin_check_table_keys visits: (id, key number, tag).
    using visit = std::tuple<int64_t, int32_t, std::string>;
    int32_t check(std::vector<visit> &visits) {
        return ostrin_check_table_keys(
            table_.block,
            [](int64_t id, int32_t key, const void *record, uint16_t length, void *context) {
                EXPECT_EQ(length, TEST_RECORD_LENGTH);
                test_record r;
                std::memcpy(&r, record, sizeof r);
                static_cast<std::vector<visit> *>(context)->emplace_back(id, key, tag_of(r));
            },
            &visits);
    }

    temp_dir dir_;
    std::string path_ = dir_.file("t.DBF");
    table_handle table_;
};

// B's key 1 field changed behind the engine's back: the walk on key 1
// serves A, then fails at B, and the one report says which table and
// which record; a get of B's stored key value fails and reports the same.
TEST_F(EngineKeyCheck, ReadThatMeetsADisagreeingRecordFailsAndReportsTableAndRecord) {
    flip_record_byte(path_, 2, offsetof(test_record, a));
    const std::string named = path_ + ": record 2 disagrees with its stored key 1";
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    {
        posted_reports reports;
        ASSERT_EQ(table_.call(OP_GET_FIRST, record, key, 1), STATUS_OK);
        EXPECT_EQ(tag_of(record), "A");
        EXPECT_EQ(table_.call(OP_GET_NEXT, record, key, 1), STATUS_DAMAGED);
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].source, "Ostrin  ");
        EXPECT_EQ(reports.all()[0].code, DAMAGED_CODE);
        EXPECT_EQ(reports.all()[0].text, named);
    }
    {
        posted_reports reports;
        std::vector<uint8_t> stored = key_of(make_record(0, 5, 6, "efgh", 7, "B"), 1);
        std::memcpy(key, stored.data(), stored.size());
        EXPECT_EQ(table_.call(OP_GET_EQUAL, record, key, 1), STATUS_DAMAGED);
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].text, named);
    }
    {
        posted_reports reports;
        ASSERT_EQ(table_.call(OP_GET_FIRST, record, key, 2), STATUS_OK);
        EXPECT_EQ(table_.call(OP_GET_NEXT, record, key, 2), STATUS_OK) << "B agrees with its other keys";
        EXPECT_EQ(tag_of(record), "B");
        EXPECT_TRUE(reports.all().empty());
    }
}

// The check names each record once for every key it disagrees with, after
// reading the whole table; a table without such records gives none.
TEST_F(EngineKeyCheck, CheckListsEveryDisagreeingRecordForEachKey) {
    std::vector<visit> visits;
    EXPECT_EQ(check(visits), STATUS_OK);
    EXPECT_TRUE(visits.empty());

    flip_record_byte(path_, 2, offsetof(test_record, a));     // keys 1 and 4 (a, d)
    flip_record_byte(path_, 3, offsetof(test_record, c) + 3); // key 3
    ostrin_refresh_reads(); // the changes of another connection, read at once
    EXPECT_EQ(check(visits), STATUS_OK);
    EXPECT_EQ(visits, (std::vector<visit>{{2, 1, "B"}, {3, 3, "C"}, {2, 4, "B"}}));
}

// A table longer than one read of the check is read to its end.
TEST_F(EngineKeyCheck, CheckReadsPastItsFirstBatch) {
    for (int n = 0; n < 1100; ++n)
        ASSERT_EQ(table_.insert(make_record(0, 20, 30, std::to_string(n), uint16_t(n), "M")), STATUS_OK);
    ASSERT_EQ(table_.insert(make_record(0, 21, 31, "zzzz", 41, "Z")), STATUS_OK); // id 1104, last on key 0
    flip_record_byte(path_, 1104, offsetof(test_record, unique));
    std::vector<visit> visits;
    EXPECT_EQ(check(visits), STATUS_OK);
    EXPECT_EQ(visits, (std::vector<visit>{{1104, 0, "Z"}}));
}

TEST_F(EngineKeyCheck, CheckRefusesWhatNamesNoTable) {
    EXPECT_EQ(ostrin_check_table_keys(table_.block, nullptr, nullptr), STATUS_BAD_ARGUMENT);
    uint8_t never_opened[OSTRIN_POSITION_BLOCK_SIZE] = {};
    std::vector<visit> visits;
    EXPECT_EQ(ostrin_check_table_keys(
                  never_opened, [](int64_t, int32_t, const void *, uint16_t, void *) {}, &visits),
              STATUS_NOT_OPEN);
}

} // namespace
