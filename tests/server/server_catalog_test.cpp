// The catalog on a real server: creating and opening tables, the race of
// several processes creating one, names that are values and never SQL, and
// catalog or record tables that are not what the store made.
#include "server_test_support.h"

#include "engine/server_store/catalog.h"
#include "engine/server_store/server_table.h"
#include "engine_test_support.h"
#include "engine/storage/table_def.h"
#include "kestrava_tables.h"

using namespace ostrin_engine::server;
using namespace server_test;

namespace {

// Tests the catalog through server_create and server_open, with plain_sql as a second view of what
// the server holds. Each test gets its own schema, empty until the first create. schema_ must stay
// declared before db_: the session connects with its conninfo, and members are destroyed in
// reverse order, so the session goes first.
class ServerCatalog : public ::testing::Test {
  protected:
    scratch_schema schema_;
    session db_{schema_.conninfo()};
    const ostrin_table_def def_ = engine_test::test_table_def();
};

// All four are created before the first is opened, so each open has to pick its own definition out
// of a catalog that holds the others too.
TEST_F(ServerCatalog, CreatedTablesOpenWithTheirDefinitions) {
    const ostrin_table_def defs[] = {def_, kestrava_tables::group_table_def(), kestrava_tables::item_table_def(),
                                     kestrava_tables::log_table_def()};
    const char *names[] = {"test.DBF", "KV2Group.DBF", "KV2Item.DBF", "Kestrava/2026-04.DBF"};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(server_create(db_, names[i], defs[i]), STATUS_OK) << names[i];
    for (int i = 0; i < 4; ++i) {
        server_table table;
        ASSERT_EQ(server_open(db_, names[i], table), STATUS_OK) << names[i];
        EXPECT_TRUE(ostrin_same_table_def(&table.def, &defs[i])) << names[i];
        EXPECT_EQ(table.name, names[i]);
    }
}

TEST_F(ServerCatalog, RefusesTakenNamesUnsoundDefinitionsAndEmptyNames) {
    ASSERT_EQ(server_create(db_, "a.DBF", def_), STATUS_OK);
    ostrin_table_def other = kestrava_tables::log_table_def();
    EXPECT_EQ(server_create(db_, "a.DBF", other), STATUS_FILE_EXISTS);
    server_table table;
    ASSERT_EQ(server_open(db_, "a.DBF", table), STATUS_OK);
    EXPECT_TRUE(ostrin_same_table_def(&table.def, &def_)) << "the first definition stays";

    ostrin_table_def unsound = def_;
    unsound.keys[3].segments[0].offset = 19; // past the record's end
    EXPECT_EQ(server_create(db_, "b.DBF", unsound), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(server_create(db_, "", def_), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(server_open(db_, "b.DBF", table), STATUS_FILE_NOT_FOUND);
}

// A schema with no catalog tables and a catalog without the name give the same status, so callers
// need not tell the two apart.
TEST_F(ServerCatalog, UnknownNamesAndServersWithoutCatalogAreNotFound) {
    server_table table;
    EXPECT_EQ(server_open(db_, "KV2Group.DBF", table), STATUS_FILE_NOT_FOUND) << "no catalog yet";
    ASSERT_EQ(server_create(db_, "KV2Group.DBF", def_), STATUS_OK);
    EXPECT_EQ(server_open(db_, "KV2Item.DBF", table), STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(server_open(db_, "kv2group.dbf", table), STATUS_FILE_NOT_FOUND) << "names are exact";
}

// Pasted into a statement, the name would close its literal and drop the catalog. The count of 1
// shows the catalog still stands, and the name read back shows that quotes and backslash were
// stored unchanged.
TEST_F(ServerCatalog, NamesAreBoundValuesNeverSql) {
    const std::string hostile = "x'); DROP TABLE ostrin_catalog; --\"\\";
    ASSERT_EQ(server_create(db_, hostile, def_), STATUS_OK);
    server_table table;
    ASSERT_EQ(server_open(db_, hostile, table), STATUS_OK);
    EXPECT_EQ(plain_sql(schema_.conninfo(), "SELECT count(*) FROM ostrin_catalog"), "1");
    EXPECT_EQ(plain_sql(schema_.conninfo(), "SELECT name FROM ostrin_catalog"), hostile);
}

TEST_F(ServerCatalog, ProcessesRacingToCreateOneNameMakeOneTable) {
    // The schema starts empty: the racers also race to make the catalog.
    constexpr int RACERS = 8;
    const std::string conninfo = schema_.conninfo();
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    bool all_answered = in_processes(RACERS, [&](int) {
        // Each process connects for itself: a libpq connection carried across a fork would have
        // two processes using one socket.
        session mine(conninfo);
        int32_t status = server_create(mine, "Kestrava/2026-04.DBF", kestrava_tables::log_table_def());
        // A status is four bytes, so the write is atomic on a pipe, and all eight racers' 32 bytes
        // fit in it before the parent starts to read.
        return write(pipe_ends[1], &status, sizeof status) == sizeof status &&
               (status == STATUS_OK || status == STATUS_FILE_EXISTS);
    });
    // The parent's own write end must be closed first, or the read loop below would never see the
    // end of the pipe.
    close(pipe_ends[1]);
    int created = 0, found = 0;
    // Any status but STATUS_OK counts as found here; all_answered is what shows that the others
    // were STATUS_FILE_EXISTS.
    for (int32_t status; read(pipe_ends[0], &status, sizeof status) == sizeof status;)
        (status == STATUS_OK ? created : found) += 1;
    close(pipe_ends[0]);
    EXPECT_TRUE(all_answered);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(found, RACERS - 1);
    EXPECT_EQ(plain_sql(conninfo, "SELECT count(*) FROM ostrin_catalog"), "1");
    // The catalog's single row would not show a record table left over by a losing racer, so the
    // tables themselves are counted, in this schema only.
    EXPECT_EQ(plain_sql(conninfo, "SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema_.name() +
                                      "' AND tablename LIKE 'ostrin_records_%'"),
              "1");
    server_table table;
    ASSERT_EQ(server_open(db_, "Kestrava/2026-04.DBF", table), STATUS_OK);
    const ostrin_table_def log_def = kestrava_tables::log_table_def();
    EXPECT_TRUE(ostrin_same_table_def(&table.def, &log_def));
}

// A change made to the catalog or a record table behind the store's back,
// and what opening the table then says. "@" stands for the table's id.
struct tampering {
    const char *name;
    const char *sql;
    // What server_open must return after the change.
    int32_t status;
};
// GoogleTest finds this by the argument's type and prints the case's name in failures instead of
// the struct's bytes.
void PrintTo(const tampering &t, std::ostream *out) { *out << t.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ServerCatalogTampered : public ServerCatalog, public ::testing::WithParamInterface<tampering> {};

// The updates without a WHERE clause rely on the test's table being the only one in the catalog.
// Key counts 6 and 4 lie on either side of the definition's five keys, and 5000000000 is more than
// 32 bits can hold (at most 4294967295).
const tampering tamperings[] = {
    {"FormatOfAnotherVersion", "UPDATE ostrin_catalog SET format = 2", STATUS_NOT_A_TABLE},
    {"RecordLengthZero", "UPDATE ostrin_catalog SET record_length = 0", STATUS_NOT_A_TABLE},
    {"MoreKeysThanRows", "UPDATE ostrin_catalog SET key_count = 6", STATUS_NOT_A_TABLE},
    {"FewerKeysThanRows", "UPDATE ostrin_catalog SET key_count = 4", STATUS_NOT_A_TABLE},
    {"HighWaterMarkOutOfRange", "UPDATE ostrin_catalog SET high_unique = 5000000000", STATUS_NOT_A_TABLE},
    {"SegmentMissing", "DELETE FROM ostrin_catalog_segments WHERE key_number = 4 AND segment_number = 1",
     STATUS_NOT_A_TABLE},
    {"KeyRowsMissing", "DELETE FROM ostrin_catalog_segments; DELETE FROM ostrin_catalog_keys", STATUS_NOT_A_TABLE},
    {"SegmentPastTheRecord", "UPDATE ostrin_catalog_segments SET start = 19 WHERE key_number = 0",
     STATUS_NOT_A_TABLE},
    {"UnknownSegmentType", "UPDATE ostrin_catalog_segments SET type = 'float' WHERE key_number = 3",
     STATUS_NOT_A_TABLE},
    {"NumbersAssignedOnADuplicatesKey", "UPDATE ostrin_catalog_keys SET assigns_unique = 1 WHERE key_number = 1",
     STATUS_NOT_A_TABLE},
    {"CatalogColumnOfAnotherType", "ALTER TABLE ostrin_catalog ALTER COLUMN record_length TYPE bigint",
     STATUS_NOT_A_TABLE},
    {"RecordTableMissing", "DROP TABLE ostrin_records_@", STATUS_DAMAGED},
    {"RecordTableWithAColumnMore", "ALTER TABLE ostrin_records_@ ADD COLUMN extra integer", STATUS_NOT_A_TABLE},
    {"KeyColumnOfAnotherType", "ALTER TABLE ostrin_records_@ ALTER COLUMN k2 TYPE text USING encode(k2, 'hex')",
     STATUS_NOT_A_TABLE},
};

// The table is created sound, then changed over a separate connection, so the refusal can come
// only from what server_open reads back.
TEST_P(ServerCatalogTampered, IsRefusedOnOpen) {
    ASSERT_EQ(server_create(db_, "t.DBF", def_), STATUS_OK);
    std::string id = plain_sql(schema_.conninfo(), "SELECT id FROM ostrin_catalog");
    std::string sql = GetParam().sql;
    // With id 7, ostrin_records_@ becomes ostrin_records_7. The search restarts from the beginning
    // each time and ends because an id holds no @ itself; statements without one run as written.
    for (size_t at; (at = sql.find('@')) != std::string::npos;) sql.replace(at, 1, id);
    plain_sql(schema_.conninfo(), sql);
    server_table table;
    EXPECT_EQ(server_open(db_, "t.DBF", table), GetParam().status);
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ServerCatalogTampered, ::testing::ValuesIn(tamperings),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
