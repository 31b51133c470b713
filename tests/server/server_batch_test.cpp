// A session's write batch on a real server: one transaction that no other
// connection sees before its commit, writes refused inside it that leave it
// standing and give no unique number away, and a connection that breaks in
// the middle, which ends the batch with nothing written. For both ways an
// insert takes its unique number (in its statement, or before it when
// another key holds bytes of the number).
#include "server_test_support.h"

#include "engine/server_store/catalog.h"
#include "engine/server_store/server_table.h"
#include "engine_test_support.h"

#include <libpq-fe.h>

using namespace ostrin_engine::server;
using namespace server_test;
using engine_test::make_record;
using engine_test::test_record;

namespace {

struct numbering_case {
    const char *name;
    bool key_over_number; // key 1 holds bytes of the unique number
};
void PrintTo(const numbering_case &c, std::ostream *out) { *out << c.name; }

const numbering_case numbering_cases[] = {{"NumberTakenInTheInsert", false}, {"NumberTakenBeforeTheInsert", true}};

class ServerBatch : public ::testing::TestWithParam<numbering_case> {
  protected:
    void SetUp() override {
        ostrin_table_def def = engine_test::test_table_def();
        if (GetParam().key_over_number) def.keys[1].segments[0] = {2, 4, OSTRIN_SEGMENT_BYTES};
        ASSERT_EQ(server_create(db_, "t.DBF", def), STATUS_OK);
        ASSERT_EQ(server_open(db_, "t.DBF", table_), STATUS_OK);
        ASSERT_EQ(GetParam().key_over_number, table_.writes.insert_numbered.name.empty());
    }
    void TearDown() override { db_.abandon_batch(); }

    // Inserts a record whose keys 3 and 4 (no duplicates) hold n; its unique
    // number into *assigned.
    int32_t insert(int n, int32_t *assigned = nullptr) {
        test_record r = make_record(0, 1, 2, std::to_string(n), uint16_t(n), "x");
        int64_t id = 0;
        int32_t status = server_insert(db_, table_, reinterpret_cast<uint8_t *>(&r), id);
        if (assigned) *assigned = r.unique;
        return status;
    }
    // The records as another program counts them.
    std::string counted() const {
        return plain_sql(schema_.conninfo(), "SELECT count(*) FROM " + records_table_name(table_.id));
    }
    uint32_t counted_here() {
        uint32_t count = 0;
        EXPECT_EQ(server_count(db_, table_, count), STATUS_OK) << db_.last_error();
        return count;
    }

    scratch_schema schema_;
    session db_{schema_.conninfo()};
    server_table table_;
};

TEST_P(ServerBatch, CommitsItsWritesAtOnceAndNoOneSeesThemBefore) {
    ASSERT_EQ(insert(0), STATUS_OK);
    ASSERT_EQ(db_.begin_batch(), STATUS_OK);
    EXPECT_EQ(db_.begin_batch(), STATUS_BATCH_OPEN);
    int32_t last = 0;
    for (int n = 1; n <= 200; ++n) ASSERT_EQ(insert(n, &last), STATUS_OK) << n << ": " << db_.last_error();
    EXPECT_EQ(last, 201);
    EXPECT_EQ(counted_here(), 201u) << "the batch's writes are read through its session";
    EXPECT_EQ(counted(), "1") << "and by no one else";
    ASSERT_EQ(db_.commit_batch(), STATUS_OK) << db_.last_error();
    EXPECT_EQ(counted(), "201");
    ASSERT_EQ(insert(201, &last), STATUS_OK) << "a write after the batch commits by itself";
    EXPECT_EQ(last, 202);
    EXPECT_EQ(counted(), "202");
}

// A duplicate key inside the batch leaves nothing of itself, not even the
// number it took, and the batch goes on; an abandoned batch gives its
// numbers back.
TEST_P(ServerBatch, RefusedWriteLeavesTheBatchStandingAndAbandonLeavesNothing) {
    ASSERT_EQ(db_.begin_batch(), STATUS_OK);
    int32_t first = 0, next = 0;
    ASSERT_EQ(insert(1, &first), STATUS_OK);
    EXPECT_EQ(insert(1), STATUS_DUPLICATE_KEY);
    ASSERT_EQ(insert(2, &next), STATUS_OK) << db_.last_error();
    EXPECT_EQ(next, first + 1);
    ASSERT_EQ(db_.commit_batch(), STATUS_OK) << db_.last_error();
    EXPECT_EQ(counted(), "2");

    ASSERT_EQ(db_.begin_batch(), STATUS_OK);
    for (int n = 3; n <= 10; ++n) ASSERT_EQ(insert(n), STATUS_OK);
    db_.abandon_batch();
    EXPECT_EQ(counted(), "2");
    ASSERT_EQ(insert(3, &next), STATUS_OK);
    EXPECT_EQ(next, first + 2) << "the abandoned batch's numbers are handed out again";
}

// The server ends the session's connection in the batch: the next write
// says so, and so do every later one and the commit; nothing of the batch
// is written, and the session goes on after it.
TEST_P(ServerBatch, ConnectionBrokenInTheBatchEndsItWithNothingWritten) {
    ASSERT_EQ(db_.begin_batch(), STATUS_OK);
    for (int n = 1; n <= 5; ++n) ASSERT_EQ(insert(n), STATUS_OK);
    query_result backend;
    ASSERT_EQ(db_.call([&] { return db_.run_text("SELECT pg_backend_pid()", &backend); }), STATUS_OK);
    const std::string pid = PQgetvalue(backend.get(), 0, 0);
    EXPECT_EQ(plain_sql(schema_.conninfo(), "SELECT pg_terminate_backend(" + pid + ")"), "t");
    EXPECT_EQ(insert(6), STATUS_CONNECTION_LOST);
    EXPECT_EQ(insert(7), STATUS_CONNECTION_LOST) << "a later write of the batch";
    EXPECT_EQ(db_.commit_batch(), STATUS_CONNECTION_LOST);
    EXPECT_EQ(counted(), "0");
    EXPECT_EQ(insert(8), STATUS_OK) << db_.last_error();
    EXPECT_EQ(counted(), "1");
}

INSTANTIATE_TEST_SUITE_P(Numbering, ServerBatch, ::testing::ValuesIn(numbering_cases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
