// The shared contract over Kestrava's table layouts, run against the real
// engine on the files kestrava init makes. The Windows build runs the same
// cases against its platform double's in-memory engine.
#include "engine_test_support.h"
#include "kestrava_tables.h"
#include "kestrava_tables_contract.h"

using namespace kestrava_contract;

namespace {

// A data directory made by kestrava init in a temporary folder.
class KestravaTableFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("OSTRIN_DATA_DIR", dir_.path().string().c_str(), 1); // with tables on a server, their names are relative to it
        std::string message;
        ASSERT_TRUE(kestrava_tables::init_data_directory(dir_.path().string(), message)) << message;
    }
    engine_access engine() const { return {ostrin_engine_open, ostrin_engine_call, dir_.path().string() + "/"}; }

    engine_test::temp_dir dir_;
};

class KestravaTablesContract : public KestravaTableFiles, public ::testing::WithParamInterface<contract_case> {};

TEST_P(KestravaTablesContract, Sequence) { contract_runner(GetParam(), engine()).run(GetParam().steps); }

INSTANTIATE_TEST_SUITE_P(Engine, KestravaTablesContract, ::testing::ValuesIn(cases()), case_name);

// Compares two definitions field by field (their padding is not compared).
void expect_same_definition(const ostrin_table_def &expected, const ostrin_table_def &actual) {
    EXPECT_EQ(actual.record_length, expected.record_length);
    ASSERT_EQ(actual.key_count, expected.key_count);
    for (unsigned k = 0; k < expected.key_count; ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        const ostrin_key &e = expected.keys[k], &a = actual.keys[k];
        EXPECT_EQ(a.duplicates, e.duplicates);
        EXPECT_EQ(a.assigns_unique, e.assigns_unique);
        ASSERT_EQ(a.segment_count, e.segment_count);
        for (unsigned s = 0; s < e.segment_count; ++s) {
            EXPECT_EQ(a.segments[s].offset, e.segments[s].offset);
            EXPECT_EQ(a.segments[s].length, e.segments[s].length);
            EXPECT_EQ(a.segments[s].type, e.segments[s].type);
        }
    }
}

// The files kestrava init makes hold the definitions the shared cases
// assume, so the cases test the tables the library really opens.
TEST_F(KestravaTableFiles, LayoutsAreTheOnesKestravaInitWrites) {
    const table_kind kinds[] = {table_kind::group, table_kind::item, table_kind::log};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(file_of(kinds[i]));
        engine_test::table_handle table;
        ASSERT_EQ(table.open(dir_.file(file_of(kinds[i]))), STATUS_OK);
        ostrin_table_def stored{};
        ASSERT_EQ(ostrin_describe_table(table.block, &stored), STATUS_OK);
        expect_same_definition(layout(kinds[i]), stored);
        EXPECT_EQ(table.close(), STATUS_OK);
    }
}

} // namespace
