#include "database/StatementClock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "ovardx/CallControl.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/ErrorOf.h"

namespace ovardx::testing {
namespace {

// A cancelled thread starts no statement, but what undoes work still runs:
// a connection kept after a stopped call holds no transaction.
TEST(StatementClockTest, ACancelledThreadRunsNoStatementButStillRollsBack) {
    TemporaryFolder folder;
    sqlite::Database db = sqlite::Database::Open((folder.Path() / "t.db").string(), sqlite::OpenMode::ReadWriteCreate);
    db.Exec("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)");
    auto token = std::make_shared<CancellationToken>();
    token->Cancel();
    SetThreadCancellation(token);

    const ErrorRecord error = ErrorOf([&] { db.Exec("SELECT 1"); });
    EXPECT_EQ(error.Number, sqlite::kStatementInterrupted);
    EXPECT_EQ(error.Description, "The call was cancelled");
    {
        const sqlite::UnstoppableStatements undo;
        db.Exec("ROLLBACK");
    }
    EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);

    SetThreadCancellation(nullptr);
    sqlite::Statement count(db, "SELECT COUNT(*) FROM t");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 0);
}

}  // namespace
}  // namespace ovardx::testing
