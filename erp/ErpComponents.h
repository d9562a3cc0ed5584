#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::erp {

// Registers the stand-ins of the ERP's business components for the embedded
// database under their ProgIDs ("tessaCustomer.RPContractUpdate",
// "tessaBill.NewBillUpdate"), replacing earlier registrations.
void RegisterErpComponents();

// The "ConnectString" of a property string, read the way the ERP's
// components read it (the braces of a braced value removed). Raises error 5
// when the string has none.
std::string ConnectStringOf(const std::string& strPropsString);

// A connection the business components keep for a thread, with the
// statements they prepared on it: each is prepared on its first use and
// reused for every later call, and finalized with the connection (before
// it closes), so no statement outlives the file it was prepared on. Not
// copyable, not movable: callers hold references for the length of a call.
class ErpConnection {
public:
    explicit ErpConnection(sqlite::Database db) noexcept : db_(std::move(db)) {}
    ErpConnection(const ErpConnection&) = delete;
    ErpConnection& operator=(const ErpConnection&) = delete;

    sqlite::Database& Db() noexcept { return db_; }
    const sqlite::Database& Db() const noexcept { return db_; }

    // The one statement of sql on this connection; a failing preparation
    // raises and keeps nothing. Run it through a StatementRun.
    sqlite::Statement& Prepared(std::string_view sql);

private:
    sqlite::Database db_;
    // Declared after db_: destroyed first.
    std::map<std::string, sqlite::Statement, std::less<>> statements_;
};

// One run of a kept statement. On leaving, whether the run ended, failed or
// was left with rows unread, the statement is reset and its bindings
// cleared: no run keeps a read of the database open, and no value of one
// call stays bound into the next.
class StatementRun {
public:
    StatementRun(ErpConnection& connection, std::string_view sql) : statement_(connection.Prepared(sql)) {}
    ~StatementRun();
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    sqlite::Statement& operator*() const noexcept { return statement_; }
    sqlite::Statement* operator->() const noexcept { return &statement_; }

private:
    sqlite::Statement& statement_;
};

// The calling thread's connection to the embedded database the property
// string names, for the business components: opened read-write on first use
// (the configured busy timeout in force from its first statement; commits
// durable, synchronous=FULL) and kept for the thread with its prepared
// statements, so a steady import pays no open, no schema parse and no
// statement preparation per call. A file changed since other than
// through the process's own handles (sqlite::FileGeneration: replaced, or
// another database copied over it) is opened anew. Callers leave no
// transaction open, and call NoteErpWrite after their commits.
//
// A kept connection keeps the database's write-ahead log open: whoever
// replaces or copies over a database file must first close them
// (CloseErpDatabases) on every thread that used it, as with any open
// SQLite connection.
ErpConnection& ErpDatabase(const std::string& strPropsString);

// Records the file of connection, one ErpDatabase answered, as changed by
// this process (sqlite::NoteOwnWrite), so the write does not make the
// process's kept handles of it look stale.
void NoteErpWrite(const ErpConnection& connection) noexcept;

// Rolls back the open transaction of the calling thread's kept connection
// with that handle (a trial run's); nothing when there is none.
void RollBackErpDatabase(sqlite3* handle) noexcept;

// Closes the calling thread's kept connections, their statements first.
void CloseErpDatabases() noexcept;

}  // namespace ovardx::erp
