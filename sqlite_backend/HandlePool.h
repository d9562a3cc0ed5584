#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlite_backend/FileStamp.h"
#include "sqlite_backend/ReadOnlyGuard.h"
#include "sqlite_backend/SchemaColumnTypes.h"
#include "sqlite_backend/SqliteHandle.h"
#include "sqlite_backend/StatementCache.h"

namespace ovardx::sqlite {

// True when path lies on a file system mounted read-only.
bool OnReadOnlyFileSystem(const std::string& path);

// An open database with what was learned of its schema, kept while the
// handle lives: opening a file parses its whole schema, and reading the
// column types takes a query per table, far more than a page's statements.
struct OpenDatabase {
    std::string path;
    std::uint64_t generation = 0;  // FileGeneration of the path, taken before it was opened
    long long changesNoted = 0;    // sqlite3_total_changes64 when its writes were last noted
    bool queryOnly = false;
    std::uint64_t serial = 0;  // unique in the process: data versions count per handle
    // A query-only handle's authorizer; declared before db, which it outlives.
    std::unique_ptr<ReadOnlyGuard> guard;
    Database db;
    bool wal = false;    // the database is in WAL mode
    long long schemaVersionSeen = -1;  // the schema version the prepared statements belong to
    SchemaColumnTypes columnTypes;     // read when a translation first needs them
    // Declared after db, so their statements are finalized before db closes.
    StatementCache statements;
    Statement schemaVersion;  // "PRAGMA schema_version", once prepared
    Statement begin;          // "BEGIN", once prepared
    Statement rollback;       // "ROLLBACK", once prepared
};

// The calling thread's idle handles. TakeHandle answers an idle handle of
// the path and kind (query-only or not), when the path still names the file
// it was opened on as it was then (see FileGeneration: a file copied over
// it in place, or changed by another process, is opened anew; the stale
// handle is closed), else opens one (see Database::Open: the file must
// exist; temp_store in memory; query-only handles refuse every write and
// carry a ReadOnlyGuard, and a WAL file on a read-only file system that
// cannot be opened otherwise is opened immutable, when no write-ahead log
// holds pages of it). ReturnHandle makes it idle again, any transaction
// rolled back and its writes noted as the process's own (NoteOwnWrite),
// so they do not make the process's other handles of the file look stale;
// a thread keeps a few, closing the oldest. A call keeps its handle to the
// end, so it finishes on the state it began to read.
//
// A handle keeps its write-ahead log open and persistent (it is never
// deleted by name on close), so a database file replaced meanwhile, with a
// log of its own, is neither read through a stale handle nor harmed when
// the stale one closes.
OpenDatabase TakeHandle(const std::string& path, bool queryOnly, int busyTimeoutMilliseconds);
void ReturnHandle(OpenDatabase handle) noexcept;

// Opens a deferred transaction on the handle; raises the database's error.
void BeginTransaction(OpenDatabase& handle);

}  // namespace ovardx::sqlite
