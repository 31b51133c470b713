// The engine's contract as a table of operation sequences, each run on a
// fresh table file: the statuses expected and the records seen.
#include "engine_test_support.h"

#include <climits>

using namespace engine_test;

namespace {

// Sequence handles REOPEN and WALK itself and does not pass them to the engine as operations, so
// their values must stay apart from the OP_ codes that share the op field.
constexpr int REOPEN = 100; // close the table and open it again
constexpr int WALK = 101;   // GET_FIRST then GET_NEXT to the end: tags in order

// One action and its expected outcome. Steps of a case build on each other, because the table's
// contents, its current record and the key buffer carry over from one to the next.
struct step {
    int op;
    int key;
    test_record record; // data of an insert or update; the key value of a get
    // The status the call must return; for a walk, the status that ends it.
    int32_t status;
    std::string expect; // a get: the tag found; an insert: the unique number assigned; a walk: the tags
};

struct contract_case {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    std::vector<step> steps;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const contract_case &c, std::ostream *out) { *out << c.name; }

// A unique of 0 asks the engine to assign a number; any other value, negative ones included, is
// stored as given.
test_record R(int32_t unique, int16_t a, uint32_t b, const char *c, uint16_t d, const char *tag) {
    return make_record(unique, a, b, c, d, tag);
}
// Key number 0 matters here: it makes the engine return the record's unique number in the key
// buffer, where Sequence reads it. An empty assigned leaves the number unchecked.
step insert(test_record r, int32_t status = STATUS_OK, std::string assigned = "") {
    return {OP_INSERT, 0, r, status, assigned};
}
// For GET_EQUAL and GET_GE only the fields of r that form the chosen key count, so the cases leave
// the others zero or empty. GET_FIRST takes no search value.
step get(int op, int key, test_record r, int32_t status, std::string tag = "") { return {op, key, r, status, tag}; }
step next(int key, int32_t status, std::string tag = "") { return {OP_GET_NEXT, key, {}, status, tag}; }
// Rewrites the current record, so an insert or a successful get must come before it if it is to
// succeed. The key is the one along which a following next continues.
step update(int key, test_record r, int32_t status = STATUS_OK) { return {OP_UPDATE, key, r, status, ""}; }
// A complete walk ends with STATUS_END_OF_TABLE, also on an empty table, where tags would be
// empty.
step walk(int key, std::string tags) { return {WALK, key, {}, STATUS_END_OF_TABLE, tags}; }
step reopen() { return {REOPEN, 0, {}, STATUS_OK, ""}; }

// Five records whose fields put them in a different order on every key.
std::vector<step> five_records() {
    // Extreme values expose a wrong comparison. On key 2, 0x7FFFFFFF (E) must come before
    // 0x80000000 (A), which a signed comparison would reverse; on key 3, "\x80zz" (A) must follow
    // "abc" (B), which signed characters would reverse.
    return {
        insert(R(-5, -300, 0x80000000u, "\x80zz", 1, "A")),
        insert(R(7, 5, 1, "abc", 0x8000, "B")),
        insert(R(INT32_MIN, -1, 0xFFFFFFFFu, "ab", 2, "C")),
        insert(R(INT32_MAX, 32767, 0, "\xff", 0, "D")),
        insert(R(-1, -32768, 0x7FFFFFFFu, "A", 0xFFFF, "E")),
    };
}

// Takes a by value, so the shared opening steps are extended in a private copy and the caller's
// list stays as it was.
std::vector<step> concat(std::vector<step> a, const std::vector<step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The keys are unique (0), a (1), b (2), c (3), and a followed by d (4). Keys 1 and 2 admit
// duplicates; 0, 3 and 4 refuse them, so records meant to be stored together need distinct c
// values and distinct pairs of a and d. Assigned numbers follow the highest ever stored, not the
// highest present: after 200 is inserted and then updated to 17, the next is 201.
const contract_case cases[] = {
    {"SignedUnsignedAndByteSegmentsOrderByValue",
     concat(five_records(), {walk(0, "CAEBD"), walk(1, "EACBD"), walk(2, "DBEAC"), walk(3, "ECBAD"),
                             walk(4, "EACBD")})},
    {"CompositeKeyOrdersBySecondSegmentWithinFirst",
     {insert(R(1, 3, 0, "a", 0xFFFF, "A")), insert(R(2, 3, 0, "b", 0, "B")), insert(R(3, -3, 0, "c", 9, "C")),
      insert(R(4, 3, 0, "d", 0x8000, "D")), walk(4, "CBDA")}},
    {"DuplicateRefusedOnUniqueKeysAndNothingStored",
     {insert(R(1, 0, 0, "same", 0, "A")), insert(R(2, 1, 0, "same", 1, "B"), STATUS_DUPLICATE_KEY),
      insert(R(1, 2, 0, "othr", 2, "C"), STATUS_DUPLICATE_KEY), insert(R(3, 0, 0, "new", 0, "D"), STATUS_DUPLICATE_KEY),
      walk(0, "A"), walk(1, "A")}},
    {"DuplicatesAdmittedStayInInsertionOrder",
     {insert(R(0, 5, 9, "x", 1, "X")), insert(R(0, 5, 9, "y", 2, "Y")), insert(R(0, 4, 9, "w", 3, "W")),
      insert(R(0, 5, 9, "z", 4, "Z")), insert(R(0, 6, 9, "v", 5, "V")), walk(1, "WXYZV"), walk(2, "XYWZV")}},
    {"GetNextContinuesAcrossEqualValues",
     {insert(R(0, 5, 0, "x", 1, "X")), insert(R(0, 5, 0, "y", 2, "Y")), insert(R(0, 4, 0, "w", 3, "W")),
      insert(R(0, 5, 0, "z", 4, "Z")), insert(R(0, 6, 0, "v", 5, "V")),
      get(OP_GET_GE, 1, R(0, 5, 0, "", 0, ""), STATUS_OK, "X"), next(1, STATUS_OK, "Y"), next(1, STATUS_OK, "Z"),
      next(1, STATUS_OK, "V"), next(1, STATUS_END_OF_TABLE), next(1, STATUS_NO_CURRENT_RECORD),
      get(OP_GET_EQUAL, 1, R(0, 5, 0, "", 0, ""), STATUS_OK, "X"), next(1, STATUS_OK, "Y"),
      get(OP_GET_GE, 1, R(0, 7, 0, "", 0, ""), STATUS_END_OF_TABLE)}},
    {"GetsFindEqualGreaterOrEqualAndFirst",
     concat(five_records(),
            {get(OP_GET_EQUAL, 0, R(7, 0, 0, "", 0, ""), STATUS_OK, "B"),
             get(OP_GET_EQUAL, 0, R(8, 0, 0, "", 0, ""), STATUS_KEY_NOT_FOUND),
             get(OP_GET_GE, 0, R(8, 0, 0, "", 0, ""), STATUS_OK, "D"),
             get(OP_GET_GE, 0, R(-4, 0, 0, "", 0, ""), STATUS_OK, "E"),
             get(OP_GET_EQUAL, 3, R(0, 0, 0, "ab", 0, ""), STATUS_OK, "C"),
             get(OP_GET_GE, 3, R(0, 0, 0, "ab\x01", 0, ""), STATUS_OK, "B"),
             get(OP_GET_FIRST, 2, {}, STATUS_OK, "D"), next(2, STATUS_OK, "B"),
             get(OP_GET_GE, 2, R(0, 0, 0x80000001u, "", 0, ""), STATUS_OK, "C"), next(2, STATUS_END_OF_TABLE)})},
    {"EmptyTableHasNoFirstRecord",
     {get(OP_GET_FIRST, 0, {}, STATUS_END_OF_TABLE), get(OP_GET_GE, 1, {}, STATUS_END_OF_TABLE),
      get(OP_GET_EQUAL, 3, {}, STATUS_KEY_NOT_FOUND), next(0, STATUS_NO_CURRENT_RECORD)}},
    {"UpdateRewritesCurrentRecordAfterEachKindOfGet",
     concat(five_records(),
            {get(OP_GET_EQUAL, 0, R(7, 0, 0, "", 0, ""), STATUS_OK, "B"), update(0, R(7, 5, 1, "abc", 0x8000, "B1")),
             get(OP_GET_GE, 1, R(0, 5, 0, "", 0, ""), STATUS_OK, "B1"), update(1, R(7, 6, 1, "abc", 0x8000, "B2")),
             get(OP_GET_FIRST, 2, {}, STATUS_OK, "D"), next(2, STATUS_OK, "B2"),
             update(2, R(7, 6, 1, "abc", 0x8000, "B3")), get(OP_GET_FIRST, 3, {}, STATUS_OK, "E"),
             update(3, R(-1, -32768, 0x7FFFFFFFu, "AA", 0xFFFF, "E1")), walk(0, "CAE1B3D"), walk(3, "E1CB3AD"),
             reopen(), walk(1, "E1ACB3D")})},
    {"UpdateMovesRecordAndNextContinuesFromItsNewPlace",
     concat(five_records(), {get(OP_GET_FIRST, 1, {}, STATUS_OK, "E"),
                             update(1, R(-1, 6, 0x7FFFFFFFu, "A", 0xFFFF, "E")), next(1, STATUS_OK, "D"),
                             next(1, STATUS_END_OF_TABLE)})},
    {"UpdateWithoutCurrentRecordFails",
     concat(five_records(), {reopen(), update(0, R(7, 5, 1, "abc", 0x8000, "X"), STATUS_NO_CURRENT_RECORD),
                             get(OP_GET_EQUAL, 0, R(99, 0, 0, "", 0, ""), STATUS_KEY_NOT_FOUND),
                             update(0, R(7, 5, 1, "abc", 0x8000, "X"), STATUS_NO_CURRENT_RECORD), walk(0, "CAEBD")})},
    {"UpdateRefusesDuplicateAndKeepsRecord",
     concat(five_records(), {get(OP_GET_EQUAL, 0, R(7, 0, 0, "", 0, ""), STATUS_OK, "B"),
                             update(0, R(7, 5, 1, "ab", 0x8000, "X"), STATUS_DUPLICATE_KEY),
                             update(0, R(-5, 5, 1, "abc", 0x8000, "X"), STATUS_DUPLICATE_KEY),
                             get(OP_GET_EQUAL, 0, R(7, 0, 0, "", 0, ""), STATUS_OK, "B"), walk(3, "ECBAD")})},
    {"InsertMakesTheNewRecordCurrent",
     {insert(R(0, 1, 0, "a", 0, "A"), STATUS_OK, "1"), update(0, R(1, 1, 0, "a", 0, "A2")),
      get(OP_GET_EQUAL, 0, R(1, 0, 0, "", 0, ""), STATUS_OK, "A2")}},
    {"NumbersAssignedAreNeverHandedOutAgain",
     {insert(R(0, 0, 0, "a", 0, "A"), STATUS_OK, "1"), insert(R(0, 0, 0, "b", 1, "B"), STATUS_OK, "2"), reopen(),
      insert(R(0, 0, 0, "c", 2, "C"), STATUS_OK, "3"), insert(R(200, 0, 0, "d", 3, "D"), STATUS_OK, "200"),
      get(OP_GET_EQUAL, 0, R(200, 0, 0, "", 0, ""), STATUS_OK, "D"), update(0, R(17, 0, 0, "d", 3, "D")),
      reopen(), insert(R(0, 0, 0, "e", 4, "E"), STATUS_OK, "201"), walk(0, "ABCDE")}},
    {"NegativeNumbersDoNotLowerTheHighWaterMark",
     {insert(R(-9, 0, 0, "a", 0, "A"), STATUS_OK, "-9"), insert(R(0, 0, 0, "b", 1, "B"), STATUS_OK, "1")}},
    {"NumbersExhaustedAtTheTopOfTheRange",
     {insert(R(INT32_MAX, 0, 0, "a", 0, "A")), insert(R(0, 0, 0, "b", 1, "B"), STATUS_UNIQUE_EXHAUSTED), reopen(),
      insert(R(0, 0, 0, "b", 1, "B"), STATUS_UNIQUE_EXHAUSTED), walk(0, "A")}},
    {"KeyNumbersOutsideTheTableAreRefused",
     {get(OP_GET_FIRST, 5, {}, STATUS_BAD_KEY_NUMBER), get(OP_GET_FIRST, -1, {}, STATUS_BAD_KEY_NUMBER),
      insert(R(0, 0, 0, "a", 0, "A")), get(OP_GET_FIRST, 0, {}, STATUS_OK, "A"), next(1, STATUS_DIFFERENT_KEY)}},
};

class EngineContract : public ::testing::TestWithParam<contract_case> {};

// Runs every step of the case and compares statuses, tags and numbers.
TEST_P(EngineContract, Sequence) {
    temp_dir dir;
    std::string path = dir.file("table.DBF");
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    // Declared outside the loop, so a GET_NEXT is handed the key value that the step before it
    // left, as in a program that keeps one buffer.
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    int index = 0;
    for (const step &s : GetParam().steps) {
        // Steps count from 0. In a case that opens with five_records(), steps 0 to 4 are those
        // inserts and the first step of its own is 5.
        SCOPED_TRACE("step " + std::to_string(index++));
        // A copy, because the engine writes the record it finds into this buffer while the case's
        // own steps are const.
        test_record record = s.record;
        // Reopening loses the current record, and shows that what later steps find, such as the
        // highest number assigned, was kept in the file.
        if (s.op == REOPEN) {
            ASSERT_EQ(table.close(), STATUS_OK);
            ASSERT_EQ(table.open(path), STATUS_OK);
        } else if (s.op == WALK) {
            std::string tags;
            int32_t status = table.call(OP_GET_FIRST, record, key, s.key);
            // Any status but STATUS_OK ends the walk, so an error halfway shows both as a wrong
            // status and as missing tags.
            while (status == STATUS_OK) {
                tags += tag_of(record);
                status = table.call(OP_GET_NEXT, record, key, s.key);
            }
            EXPECT_EQ(status, s.status);
            EXPECT_EQ(tags, s.expect);
        } else {
            if (s.op == OP_GET_EQUAL || s.op == OP_GET_GE) {
                // Keeps key_of within keys 0 to 4 even for a step with a bad key number; the
                // engine is still given s.key itself.
                std::vector<uint8_t> value = key_of(s.record, s.key >= 0 && s.key < 5 ? s.key : 0);
                std::memcpy(key, value.data(), value.size());
                // Cleared once the key is taken from s.record, so a tag seen afterwards can only
                // have come from the engine.
                std::memset(&record, 0, sizeof record);
            }
            // Stops the case at the first wrong status, since later steps rely on the position and
            // contents this one leaves.
            ASSERT_EQ(table.call(s.op, record, key, s.key), s.status);
            if (s.op == OP_INSERT && !s.expect.empty()) {
                int32_t assigned;
                // Key 0 is the unique number, so the first four bytes of the buffer are the
                // int32_t itself.
                std::memcpy(&assigned, key, 4);
                EXPECT_EQ(std::to_string(assigned), s.expect);
            } else if (s.status == STATUS_OK && s.op != OP_INSERT && s.op != OP_UPDATE) {
                EXPECT_EQ(tag_of(record), s.expect);
                // The key buffer holds the key value of the record found.
                std::vector<uint8_t> value = key_of(record, s.key);
                // Catches a buffer still holding the search value: GET_GE for 8 on key 0 finds D,
                // so the key must now be INT32_MAX.
                EXPECT_EQ(0, std::memcmp(key, value.data(), value.size()));
            }
        }
    }
    EXPECT_EQ(table.close(), STATUS_OK);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineContract, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<contract_case> &param_info) { return param_info.param.name; });

} // namespace
