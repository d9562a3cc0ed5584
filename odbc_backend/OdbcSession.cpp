/*
 * Implements Session, one ODBC connection that only reads, and the statement paths that run on it.
 * Connect allocates the connection from the shared environment and logs in without prompting. It
 * then detects SQLite or SQL Server, switches autocommit off and records whether a rollback drops
 * prepared statements. Query and RunPrepared put each statement under the calling thread's time
 * limit, execute it, turn a driver timeout into the time-limit error and read every row through
 * ReadRows. Prepared statements live in a most-recently-used list with a hash index whose keys
 * view the list's texts; Rollback and connection errors (SQLSTATE 08...) clear that cache or mark
 * the session broken.
 */
#include "odbc_backend/OdbcSession.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "odbc_backend/OdbcColumns.h"
#include "odbc_backend/OdbcText.h"
#include "ovardx/CallControl.h"
#include "database/ProviderError.h"
#include "database/StatementClock.h"

namespace ovardx::odbc {

namespace {

// Process-wide counters read by LoginCount and PrepareCount; they are atomic so sessions on
// different threads can count without a lock.
std::atomic<std::uint64_t> logins{0};
std::atomic<std::uint64_t> prepares{0};

// SQLGetInfoW reports the length in bytes, so it is divided by the size of SQLWCHAR and clamped to
// 255 units to stay in the buffer. Any failure yields an empty string, which Connect then reads as
// neither SQLite nor SQL Server.
std::string InfoText(SQLHANDLE connection, SQLUSMALLINT info) {
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, info, text, sizeof text, &length))) return {};
    const auto units = std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255);
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), units));
}

struct ColumnInfo {
    std::string name;
    ColumnType type;
};

// Column numbers are 1-based. The name length from SQLDescribeColW is in characters, while the
// SQL_DESC_TYPE_NAME length is in bytes and is divided by the unit size. Each length is clamped
// one short of its buffer. A failed type-name lookup hands ClassifyColumn an empty type name,
// whereas a failed describe raises kStatementError.
ColumnInfo Describe(SQLHANDLE statement, SQLUSMALLINT column, const ErrorContext& context) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    Check(SQLDescribeColW(statement, column, name, 256, &nameLength, &sqlType, &size, &digits, &nullable),
          SQL_HANDLE_STMT, statement, sqlite::kStatementError, context, "Describing a column");
    SQLWCHAR typeName[128] = {};
    SQLSMALLINT typeLength = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(statement, column, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                                        &typeLength, nullptr)))
        typeLength = 0;
    const auto text = [](const SQLWCHAR* units, std::size_t count) {
        return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
    };
    const std::string type = text(typeName, std::min<std::size_t>(static_cast<std::size_t>(typeLength) / sizeof(SQLWCHAR), 127));
    return {text(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), 255)), ClassifyColumn(sqlType, type)};
}

// Puts a statement under the time limit of the calling thread's call (the
// driver's query timeout); a cancelled call runs no further statement.
std::chrono::seconds LimitStatement(SQLHANDLE statement, const ErrorContext& context) {
    // Cancellation is checked before the timeout is set, so a cancelled call raises before
    // anything reaches the driver.
    const auto token = ThreadCancellation();
    if (token && token->Cancelled()) sqlite::RaiseCancelled(context.Source());
    // The limit is returned so that CheckTimeout can report it. A zero limit is handed to the
    // driver as zero, which in ODBC means no query timeout.
    const std::chrono::seconds limit = sqlite::CurrentCommandTimeout();
    // A driver without timeouts answers with a warning and runs unlimited.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(limit.count())), 0);
    return limit;
}

// Raises the time-limit error when the driver says the query timed out.
void CheckTimeout(SQLRETURN rc, SQLHANDLE statement, std::chrono::seconds limit, const ErrorContext& context) {
    // Success and SQL_NO_DATA pass. HYT00 is the ODBC SQLSTATE for an expired timeout; any other
    // failure returns without raising and leaves the caller's Check to raise the general error.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    if (FirstSqlState(SQL_HANDLE_STMT, statement) == "HYT00") sqlite::RaiseTimedOut(limit, context.Source());
}

}  // namespace

std::uint64_t LoginCount() noexcept { return logins.load(); }

std::uint64_t PrepareCount() noexcept { return prepares.load(); }

// The steps run in a fixed order. The login timeout must be set before connecting to take effect,
// and the DBMS queries need a live connection. The pool key joins the connection string and the
// login timeout with a newline, e.g. "...;\n30", or ends in an empty part when no timeout is
// given; the same string with different timeouts therefore keys different sessions.
std::unique_ptr<Session> Session::Connect(const OdbcTarget& target) {
    std::unique_ptr<Session> session(new Session());
    session->context_ = target.context;
    session->key_ = target.connectionString + '\n' +
                    (target.loginTimeoutSeconds ? std::to_string(*target.loginTimeoutSeconds) : std::string());
    SQLHANDLE handle = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, SharedEnvironment(), &handle), SQL_HANDLE_ENV, SharedEnvironment(),
          sqlite::kOpenError, target.context, "Allocating a connection");
    // The session owns the handle from here on; MarkConnected is called only once the login has
    // succeeded.
    session->connection_ = ConnectionHandle(handle);
    if (target.loginTimeoutSeconds)
        Check(SQLSetConnectAttr(handle, SQL_ATTR_LOGIN_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(*target.loginTimeoutSeconds)), 0),
              SQL_HANDLE_DBC, handle, sqlite::kOpenError, target.context, "Setting the login timeout");

    std::u16string text = ToUtf16(target.connectionString, "connection string");
    // Counted before the call, so a failed login counts too, since it reached the driver.
    ++logins;
    const SQLRETURN rc = SQLDriverConnectW(handle, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                           SQL_NTS, nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    // The copy held the password.
    std::fill(text.begin(), text.end(), u'\0');
    // Checked only after the copy is wiped, so a failed connect still clears the password text
    // before raising.
    Check(rc, SQL_HANDLE_DBC, handle, sqlite::kOpenError, target.context, "Connecting");
    session->connection_.MarkConnected();

    const std::string dbms = InfoText(handle, SQL_DBMS_NAME);
    // Detected by prefix of the DBMS name. A SQLite session also sets utf8Narrow in its error
    // context, matching the narrow UTF-8 text sent to that driver.
    session->sqlite_ = dbms.starts_with("SQLite");
    session->context_.utf8Narrow = session->sqlite_;
    session->sqlServer_ = dbms.starts_with("Microsoft SQL Server");
    // With autocommit off, every statement joins one transaction that Rollback ends.
    Check(SQLSetConnectAttr(handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, handle, sqlite::kOpenError, target.context, "Switching autocommit off");
    // A driver that deletes prepared statements at a rollback (the cursor
    // rollback behaviour SQL_CB_DELETE) has them prepared again after it.
    SQLUSMALLINT rollbackBehaviour = SQL_CB_DELETE;
    // If the driver cannot answer, SQL_CB_DELETE is assumed, which makes Rollback drop the cache
    // rather than risk keeping dropped handles.
    if (!SQL_SUCCEEDED(SQLGetInfo(handle, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollbackBehaviour, sizeof rollbackBehaviour,
                                  nullptr)))
        rollbackBehaviour = SQL_CB_DELETE;
    session->rollbackDropsPrepared_ = rollbackBehaviour == SQL_CB_DELETE;
    // A hint the SQL Server drivers accept and do not enforce; never required.
    SQLSetConnectAttr(handle, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    if (session->sqlite_) {
        // Rollback then ends the transaction this statement began. If that fails, Connect raises
        // kOpenError instead of returning the session.
        session->Execute("PRAGMA query_only=1");
        if (!session->Rollback())
            sqlite::RaiseProviderError(sqlite::kOpenError, "The new SQLite connection could not end its transaction");
    }
    return session;
}

// The text is copied because both execute calls take a non-const buffer. ToUtf16 raises on invalid
// UTF-8 before anything executes.
SQLRETURN Session::ExecDirect(SQLHANDLE statement, std::string_view sql) const {
    if (sqlite_) {
        // The SQLite driver has no W functions and reads its text as UTF-8;
        // the driver manager's conversion would cut text with multibyte
        // characters short.
        std::string text(sql);
        return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    }
    std::u16string text = ToUtf16(sql, "statement");
    return SQLExecDirectW(statement, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
}

// Runs a statement whose rows are not wanted. SQL_NO_DATA counts as success.
void Session::Execute(std::string_view sql) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &handle), SQL_HANDLE_DBC, connection_.get(),
          sqlite::kStatementError, context_, "Allocating a statement");
    const StatementHandle statement(handle);
    const std::chrono::seconds limit = LimitStatement(handle, context_);
    const SQLRETURN rc = ExecDirect(handle, sql);
    CheckTimeout(rc, handle, limit, context_);
    if (rc != SQL_NO_DATA)
        Check(rc, SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_, "Running a statement");
}

std::shared_ptr<Recordset> Session::Query(std::string_view sql) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &handle), SQL_HANDLE_DBC, connection_.get(),
          sqlite::kStatementError, context_, "Allocating a statement");
    const StatementHandle statement(handle);
    // Allocation failure sits outside the try, so it never marks the session broken. Any Error
    // from the limit, execute or fetch steps is checked for a connection SQLSTATE and then
    // rethrown.
    try {
        const std::chrono::seconds limit = LimitStatement(handle, context_);
        const SQLRETURN rc = ExecDirect(handle, sql);
        CheckTimeout(rc, handle, limit, context_);
        if (rc != SQL_NO_DATA)
            Check(rc, SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_, "Running a statement");
        return ReadRows(handle, limit);
    } catch (const Error&) {
        // Connection errors (08001, 08S01, ...) leave the session unusable.
        if (FirstSqlState(SQL_HANDLE_STMT, handle).starts_with("08")) broken_ = true;
        throw;
    }
}

// A known text returns its cached handle; splice moves that entry to the front in constant time
// and keeps the index's iterators and string_view keys valid. Otherwise a new statement is
// prepared and put at the front. The least recently used entry is evicted once kPreparedLimit is
// reached, e.g. the 65th distinct text evicts the oldest of 64.
SQLHANDLE Session::Prepared(const std::string& text) {
    if (const auto found = preparedIndex_.find(text); found != preparedIndex_.end()) {
        prepared_.splice(prepared_.begin(), prepared_, found->second);
        return found->second->handle.get();
    }
    SQLHANDLE handle = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &handle), SQL_HANDLE_DBC, connection_.get(),
          sqlite::kStatementError, context_, "Allocating a statement");
    StatementHandle statement(handle);
    ++prepares;
    SQLRETURN rc = SQL_ERROR;
    if (sqlite_) {
        // Narrow UTF-8, as ExecDirect says.
        std::string narrow = text;
        rc = SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(narrow.data()), SQL_NTS);
    } else {
        std::u16string wide = ToUtf16(text, "statement");
        rc = SQLPrepareW(handle, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
    }
    // A failed prepare is not cached: the local StatementHandle leaves scope with the raise.
    try {
        Check(rc, SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_, "Preparing a statement");
    } catch (const Error&) {
        if (FirstSqlState(SQL_HANDLE_STMT, handle).starts_with("08")) broken_ = true;
        throw;
    }
    // Eviction happens only after the prepare succeeded, so a failing text never pushes out a good
    // one. The index entry is erased first, while the list text its key views is still alive.
    if (prepared_.size() >= kPreparedLimit) {
        preparedIndex_.erase(prepared_.back().text);
        prepared_.pop_back();
    }
    prepared_.push_front({text, std::move(statement)});
    // The key views the text stored in the list node, not the argument, because list nodes stay in
    // place until they are erased.
    preparedIndex_.emplace(prepared_.front().text, prepared_.begin());
    return handle;
}

// Erases the index entry before the list node its key views; an unknown text is ignored.
void Session::Forget(const std::string& text) noexcept {
    const auto found = preparedIndex_.find(text);
    if (found == preparedIndex_.end()) return;
    const auto entry = found->second;
    preparedIndex_.erase(found);
    prepared_.erase(entry);
}

// The bindings are taken by value so the buffers the driver binds to outlive SQLExecute and the
// fetches. lastBoundTypes_ is recorded before anything runs, so it holds the types even when the
// run then fails.
std::shared_ptr<Recordset> Session::RunPrepared(const std::string& text, std::vector<BoundParameter> bindings) {
    SQLHANDLE handle = Prepared(text);
    lastBoundTypes_.clear();
    for (const BoundParameter& bound : bindings) lastBoundTypes_.push_back({bound.sqlType, bound.columnSize});
    try {
        const std::chrono::seconds limit = LimitStatement(handle, context_);
        BindAll(handle, bindings, context_);
        const SQLRETURN rc = SQLExecute(handle);
        CheckTimeout(rc, handle, limit, context_);
        if (rc != SQL_NO_DATA)
            Check(rc, SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_, "Running a statement");
        auto rows = ReadRows(handle, limit);
        // The cursor ends and the bindings go with the buffers they point into.
        SQLFreeStmt(handle, SQL_CLOSE);
        SQLFreeStmt(handle, SQL_RESET_PARAMS);
        return rows;
    } catch (const Error&) {
        if (FirstSqlState(SQL_HANDLE_STMT, handle).starts_with("08")) broken_ = true;
        // Any failure drops the cached statement, so the next run of this text prepares it afresh.
        Forget(text);
        throw;
    }
}

// A statement without result columns (count 0) skips SQLFetch and answers an empty Recordset.
// Every row is read into memory before returning, and each fetch is checked for a timeout as well.
// SQLite sessions read dates as text, other sessions natively.
std::shared_ptr<Recordset> Session::ReadRows(SQLHANDLE handle, std::chrono::seconds limit) {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(handle, &count), SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_,
          "Counting columns");
    std::vector<ColumnInfo> columns;
    for (SQLUSMALLINT column = 1; column <= count; ++column) columns.push_back(Describe(handle, column, context_));
    const DateReading dates = sqlite_ ? DateReading::Text : DateReading::Native;
    std::vector<std::vector<Variant>> rows;
    for (;;) {
        const SQLRETURN fetched = count > 0 ? SQLFetch(handle) : SQL_NO_DATA;
        if (fetched == SQL_NO_DATA) break;
        CheckTimeout(fetched, handle, limit, context_);
        Check(fetched, SQL_HANDLE_STMT, handle, sqlite::kStatementError, context_, "Fetching a row");
        std::vector<Variant> row;
        row.reserve(columns.size());
        for (SQLUSMALLINT column = 1; column <= count; ++column) {
            const ColumnInfo& info = columns[column - 1u];
            row.push_back(ReadColumnValue(handle, column, info.type, dates, info.name, context_));
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::string> names;
    // Names are moved out only after every row is read, because ReadColumnValue is given info.name
    // for each value.
    for (ColumnInfo& info : columns) names.push_back(std::move(info.name));
    return std::make_shared<Recordset>(std::move(names), std::move(rows));
}

const sqlite::ColumnTypes& Session::SqliteColumnTypes() {
    const auto version = Query("SELECT schema_version FROM pragma_schema_version");
    const long long current = version->Eof() ? -1 : version->Value("schema_version").ToInt64();
    if (current != schemaVersion_ || current < 0) {
        const auto columns = Query(
            "SELECT c.name AS name, c.type AS type FROM sqlite_schema s JOIN pragma_table_info(s.name) c "
            "WHERE s.type = 'table'");
        sqlite::ColumnTypes types;
        for (; !columns->Eof(); columns->MoveNext())
            types.AddDeclared(columns->Value("name").ToText(), columns->Value("type").ToText());
        columnTypes_ = std::move(types);
        schemaVersion_ = current;
    }
    return columnTypes_;
}

// Never raises. A broken session is not touched, and a failed SQLEndTran marks the session broken.
// The prepared cache is cleared when the session is broken or when the driver deletes prepared
// statements at rollback, so Prepared does not hand out a handle the driver has dropped.
bool Session::Rollback() noexcept {
    if (broken_) return false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) broken_ = true;
    if (broken_ || rollbackDropsPrepared_) {
        preparedIndex_.clear();
        prepared_.clear();
    }
    return !broken_;
}

// Also asks the driver for SQL_ATTR_CONNECTION_DEAD; once broken_ is set, it stays set for the
// life of the session.
bool Session::Broken() noexcept {
    if (broken_) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    // Drivers that do not know the attribute are taken at their word later.
    if (SQL_SUCCEEDED(SQLGetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
        dead == SQL_CD_TRUE)
        broken_ = true;
    return broken_;
}

}  // namespace ovardx::odbc
