#include "sqlite_backend/HandlePool.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <deque>

#include "database/StatementClock.h"
#include "ovardx/Error.h"
#include "tsql/TsqlTokenizer.h"

namespace ovardx::sqlite {

namespace {

constexpr std::size_t kIdleHandles = 4;

std::deque<OpenDatabase>& IdleHandles() {
    thread_local std::deque<OpenDatabase> idle;
    return idle;
}

std::string SingleText(const Database& db, std::string_view sql) {
    Statement statement(db, sql);
    return statement.Step() ? statement.ColumnText(0) : std::string();
}

// True when path has a write-ahead log with frames in it: SQLite must read
// them, so the file cannot be taken as immutable.
bool HasLogToRead(const std::string& path) {
    struct stat status {};
    return ::stat((path + "-wal").c_str(), &status) == 0 && status.st_size > 0;
}

// Opens the file as Database::Open does. A WAL database on a read-only file
// system fails so when its -shm file is missing (SQLite cannot create it
// there); as nothing can change a file there, it is then opened immutable,
// unless a write-ahead log holds frames the file lacks. A path given as an
// SQLite URI keeps the options its writer chose.
Database OpenReadable(const std::string& path, int busyTimeoutMilliseconds) {
    try {
        return Database::Open(path, OpenMode::ReadWrite, busyTimeoutMilliseconds);
    } catch (const Error&) {
        if (path.starts_with("file:") || !OnReadOnlyFileSystem(path) || HasLogToRead(path)) throw;
    }
    return Database::Open(path, OpenMode::Immutable, busyTimeoutMilliseconds);
}

OpenDatabase Open(const std::string& path, bool queryOnly, int busyTimeoutMilliseconds, std::uint64_t generation) {
    OpenDatabase handle;
    handle.path = path;
    handle.generation = generation;
    handle.queryOnly = queryOnly;
    static std::atomic<std::uint64_t> handlesOpened{0};
    handle.serial = ++handlesOpened;
    handle.db = queryOnly ? OpenReadable(path, busyTimeoutMilliseconds)
                          : Database::Open(path, OpenMode::ReadWrite, busyTimeoutMilliseconds);
    int persist = 1;
    sqlite3_file_control(handle.db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // Sorting and de-duplicating (ORDER BY, UNION) then stays off the disk.
    handle.db.Exec("PRAGMA temp_store=MEMORY");
    // In WAL mode a read transaction blocks no writer.
    handle.wal = EqualsNoCase(SingleText(handle.db, "PRAGMA journal_mode"), "wal");
    // Belt and braces: even a statement an authorizer let through cannot
    // change the file.
    if (queryOnly) {
        handle.db.Exec("PRAGMA query_only=1");
        handle.guard = ReadOnlyGuard::Install(handle.db.get());
    }
    handle.changesNoted = sqlite3_total_changes64(handle.db.get());
    return handle;
}

// Runs one of the handle's own transaction statements, prepared once per
// handle: preparing costs more than running it. The guard lets them through,
// also when SQLite prepares them again after a schema change.
void RunOwn(OpenDatabase& handle, Statement& statement, std::string_view sql) {
    ReadOnlyGuard::OwnStatements own(handle.guard.get());
    if (!statement) statement = Statement(handle.db, sql);
    try {
        statement.Step();
    } catch (...) {
        statement.Reset();
        throw;
    }
    statement.Reset();
}

}  // namespace

bool OnReadOnlyFileSystem(const std::string& path) {
    struct statvfs fileSystem {};
    return ::statvfs(path.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0;
}

OpenDatabase TakeHandle(const std::string& path, bool queryOnly, int busyTimeoutMilliseconds) {
    const std::uint64_t generation = FileGeneration(path);
    std::deque<OpenDatabase>& idle = IdleHandles();
    const auto found = std::find_if(idle.begin(), idle.end(), [&](const OpenDatabase& handle) {
        return handle.path == path && handle.queryOnly == queryOnly;
    });
    if (found != idle.end()) {
        OpenDatabase handle = std::move(*found);
        idle.erase(found);
        if (handle.generation == generation) {
            Check(sqlite3_busy_timeout(handle.db.get(), busyTimeoutMilliseconds), handle.db.get(), kOpenError);
            return handle;
        }
        // Stale: its page cache and schema describe another state of the
        // file. Closed here, before the file is opened again.
    }
    return Open(path, queryOnly, busyTimeoutMilliseconds, generation);
}

void BeginTransaction(OpenDatabase& handle) { RunOwn(handle, handle.begin, "BEGIN"); }

void ReturnHandle(OpenDatabase handle) noexcept {
    if (!handle.db) return;
    sqlite3* db = handle.db.get();
    if (sqlite3_get_autocommit(db) == 0) {
        try {
            // Also when the call was cancelled: the kept handle must not hold
            // its transaction.
            const UnstoppableStatements undo;
            RunOwn(handle, handle.rollback, "ROLLBACK");
        } catch (...) {
            return;  // closed by the destructor instead of kept
        }
    }
    // A write moves the file's times (in WAL mode only a checkpoint does).
    if (const long long changes = sqlite3_total_changes64(db); changes != handle.changesNoted) {
        handle.changesNoted = changes;
        NoteOwnWrite(handle.path, handle.generation);
    }
    try {
        std::deque<OpenDatabase>& idle = IdleHandles();
        idle.push_front(std::move(handle));
        if (idle.size() > kIdleHandles) idle.pop_back();
    } catch (...) {
        // Not kept: the handle closes.
    }
}

}  // namespace ovardx::sqlite
