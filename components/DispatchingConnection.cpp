/*
 * Forwards every database call to a connection chosen by the backend that the latest connection
 * string names. ConnString closes and drops the current connection when the backend changes, then
 * creates an ODBC or SQLite connection as needed and passes the string on. Active is the gate for
 * the calls that need a connection: it raises kOpenError for an unsupported provider or when no
 * string has been set. CloseConn, HoldSnapshot and SnapshotState do nothing, or answer nothing,
 * without a connection.
 */
#include "components/DispatchingConnection.h"

#include "database/ProviderError.h"
#include "odbc_backend/OdbcConnection.h"
#include "sqlite_backend/SqliteConnection.h"

namespace ovardx {

void DispatchingConnection::ConnString(const std::string& connectString) {
    const odbc::Backend backend = odbc::BackendOf(connectString);
    // A string for the same backend keeps the open connection and only passes it the new string.
    if (active_ && backend != backend_) {
        active_->CloseConn();
        active_.reset();
    }
    backend_ = backend;
    // An unsupported provider leaves no connection. The refusal comes from Active at the next
    // statement, not here.
    if (backend == odbc::Backend::Unsupported) return;
    if (!active_) {
        if (backend == odbc::Backend::Odbc) {
            active_ = std::make_shared<odbc::OdbcConnection>();
        } else {
            // Every backend other than ODBC and Unsupported goes to the embedded SQLite
            // connection.
            active_ = sqlite::CreateSqliteConnection();
        }
    }
    active_->ConnString(connectString);
}

DatabaseConnection& DispatchingConnection::Active() {
    // Checked before active_, because an unsupported string also leaves active_ empty and deserves
    // the more specific message.
    if (backend_ == odbc::Backend::Unsupported)
        sqlite::RaiseProviderError(sqlite::kOpenError,
                                   "The connection string names a provider no backend supports: use Provider=SQLite, "
                                   "a SQL Server provider (SQLOLEDB, MSOLEDBSQL, MSOLEDBSQL19, SQLNCLI, SQLNCLI10, "
                                   "SQLNCLI11), or an ODBC string with Driver= or DSN=");
    // The state after construction: backend_ starts as Embedded with no connection.
    if (!active_) sqlite::RaiseProviderError(sqlite::kOpenError, "No connection string has been set");
    return *active_;
}

std::shared_ptr<Recordset> DispatchingConnection::GetAnyRecordSet(std::string& sql) {
    return Active().GetAnyRecordSet(sql);
}

std::shared_ptr<Recordset> DispatchingConnection::Run(const Query& query) { return Active().Run(query); }

void DispatchingConnection::CloseConn() {
    // Closing without a connection is a no-op, so it may be called at any time.
    if (active_) active_->CloseConn();
}

void DispatchingConnection::HoldSnapshot() {
    if (active_) active_->HoldSnapshot();
}

std::optional<Bytes> DispatchingConnection::MinActiveRowVersion() { return Active().MinActiveRowVersion(); }

std::optional<std::string> DispatchingConnection::SnapshotState() {
    // Answers nullopt instead of raising when no connection exists.
    return active_ ? active_->SnapshotState() : std::nullopt;
}

std::shared_ptr<DatabaseConnection> CreateDispatchingConnection() { return std::make_shared<DispatchingConnection>(); }

}  // namespace ovardx
