#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "odbc_backend/OdbcHandles.h"
#include "odbc_backend/OleDbMapping.h"
#include "odbc_backend/ParameterBinding.h"
#include "ovardx/DatabaseConnection.h"
#include "database/ColumnTypes.h"

namespace ovardx::odbc {

// One physical ODBC connection: on a server, one login. It reads only, and
// whatever a statement might write is undone at Rollback:
// - autocommit is off, so every statement of a call runs in one transaction
//   that Rollback ends (on SQL Server: implicit transactions, rolled back);
// - the access mode is set to read-only (SQL_MODE_READ_ONLY) where the
//   driver accepts it (SQL Server's drivers accept it as a hint and
//   enforce nothing);
// - on SQLite the connection is query-only (PRAGMA query_only), so a write
//   fails there before it starts.
class Session {
public:
    // Connects with SQLDriverConnect, never prompting. Failures raise
    // kOpenError with the driver's diagnostics.
    static std::unique_ptr<Session> Connect(const OdbcTarget& target);
    ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // What the pool keys sessions by: the whole connection string and the
    // login timeout.
    const std::string& PoolKey() const noexcept { return key_; }
    const ErrorContext& Context() const noexcept { return context_; }
    // The DBMS answers as SQLite (the SQLite ODBC driver), or as SQL Server.
    bool IsSqlite() const noexcept { return sqlite_; }
    bool IsSqlServer() const noexcept { return sqlServer_; }

    // Runs the text as it is and answers its rows, values as the embedded
    // database gives them (see ReadColumnValue). A failure raises
    // kStatementError with the driver's diagnostics; when it says the
    // connection itself failed (SQLSTATE 08...), the session is Broken.
    // The statement runs under the call's time limit (the driver's query
    // timeout; one that expires raises kStatementInterrupted), and not at
    // all once the thread's call is cancelled.
    std::shared_ptr<Recordset> Query(std::string_view sql);

    // Runs a statement with "?" markers, prepared once per session (kept by
    // its text, the most recently used kPreparedLimit of them), with the
    // bindings for its markers in order; answers, limits and fails as
    // Query does. A statement that failed is prepared afresh next time.
    std::shared_ptr<Recordset> RunPrepared(const std::string& text, std::vector<BoundParameter> bindings);
    static constexpr std::size_t kPreparedLimit = 64;
    // Statements this session holds prepared.
    std::size_t PreparedCount() const noexcept { return prepared_.size(); }
    // The SQL types and column sizes of the last RunPrepared's bindings, in
    // marker order: what the driver was told, for tests.
    struct BoundType {
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
        bool operator==(const BoundType&) const = default;
    };
    const std::vector<BoundType>& LastBoundTypes() const noexcept { return lastBoundTypes_; }
    // How the driver reads SQL_C_CHAR text.
    NarrowText NarrowTextReading() const noexcept { return sqlite_ ? NarrowText::Utf8 : NarrowText::CodePage; }

    // The column types of the SQLite database's tables, read through the
    // connection and again whenever its schema changed.
    const sqlite::ColumnTypes& SqliteColumnTypes();

    // Ends the call's transaction, undoing anything written; false when
    // that failed and the session is of no further use.
    bool Rollback() noexcept;
    // True when the driver reports the connection lost, or a statement
    // failed with a connection error.
    bool Broken() noexcept;

private:
    Session() = default;
    void Execute(std::string_view sql);
    SQLRETURN ExecDirect(SQLHANDLE statement, std::string_view sql) const;
    SQLHANDLE Prepared(const std::string& text);
    void Forget(const std::string& text) noexcept;
    std::shared_ptr<Recordset> ReadRows(SQLHANDLE statement, std::chrono::seconds limit);

    ConnectionHandle connection_;
    std::string key_;
    ErrorContext context_;
    bool sqlite_ = false;
    bool sqlServer_ = false;
    bool broken_ = false;
    bool rollbackDropsPrepared_ = false;
    long long schemaVersion_ = -1;
    sqlite::ColumnTypes columnTypes_;
    // Declared after the connection, so freed before it disconnects. Most
    // recently used first; the index's keys view the texts in the list.
    struct PreparedStatement {
        std::string text;
        StatementHandle handle;
    };
    std::list<PreparedStatement> prepared_;
    std::unordered_map<std::string_view, std::list<PreparedStatement>::iterator> preparedIndex_;
    std::vector<BoundType> lastBoundTypes_;
};

// SQLDriverConnect calls of this process that reached the driver: the
// logins paid, for tests and benchmarks of the pool.
std::uint64_t LoginCount() noexcept;

// SQLPrepare calls of this process, for tests of the prepared statements.
std::uint64_t PrepareCount() noexcept;

}  // namespace ovardx::odbc
