// The power-loss layer itself, on a plain SQLite database: a commit survives
// a cut right after it only when its bytes and the deletion of its journal
// were synced, so the layer drops what a disk that loses power would drop.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>

#include "reliability/power_loss_disk.h"
#include "reliability/power_loss_vfs.h"
#include "support/library_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs sql on a new connection to path through the VFS named vfs (null: the
// default one); the first column of the first row, or "" when there is none.
std::string run(const std::string &path, const char *vfs, const std::string &sql) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
    std::string first;
    sqlite3_stmt *statement = nullptr;
    const char *rest = sql.c_str();
    while (*rest && sqlite3_prepare_v2(db, rest, -1, &statement, &rest) == SQLITE_OK && statement) {
        if (sqlite3_step(statement) == SQLITE_ROW && first.empty() && sqlite3_column_text(statement, 0))
            first = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return first;
}

struct sync_case {
    const char *synchronous;
    const char *rows_after; // count of rows after the cut
};

TEST(PowerLossVfs, CommitSurvivesACutOnlyWhenItAndItsJournalsDeletionWereSynced) {
    power_loss_vfs::install();
    const sync_case cases[] = {
        {"OFF", "1"},   // nothing synced: the commit's pages are lost
        {"FULL", "1"},  // pages synced, the journal's deletion not: it comes back and rolls the commit back
        {"EXTRA", "2"}, // the deletion synced too: the commit stays
    };
    for (const sync_case &c : cases) {
        SCOPED_TRACE(c.synchronous);
        temporary_directory directory;
        std::string root = fs::canonical(directory.path()).string(), path = root + "/table.db";
        run(path, nullptr, "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
        power_loss::begin(root, 0);
        run(path, power_loss_vfs::NAME,
            std::string("PRAGMA journal_mode=DELETE; PRAGMA synchronous=") + c.synchronous + "; INSERT INTO t VALUES (2)");
        EXPECT_EQ(run(path, nullptr, "SELECT count(*) FROM t"), "2") << "before the cut";
        std::mt19937 random(1);
        power_loss::cut_report report = power_loss::lose_power(power_loss::mode::drop_pending, random);
        EXPECT_EQ(run(path, nullptr, "SELECT count(*) FROM t"), c.rows_after)
            << report.file_changes_pending << " file changes and " << report.directory_changes_pending
            << " directory changes were pending";
        EXPECT_EQ(run(path, nullptr, "PRAGMA integrity_check"), "ok");
    }
}

} // namespace
