#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ovardx/DatabaseConnection.h"

namespace ovardx::odbc {

class Session;

// The database connection component on ODBC: SQL Server through its
// vendor's driver or FreeTDS, or any database an ODBC string names.
//
// "ConnString" takes an ODBC string (Driver= or DSN=, passed as it stands)
// or an OLE DB string of a SQL Server provider (mapped, see
// ResolveOdbcTarget). The connection is taken from the process's session
// pool on the first statement after it, so that calls after the first pay
// no login, and given back at CloseConn, at a new connection string and
// when the object goes.
//
// GetAnyRecordSet runs exactly one query: a NUL character, a second
// statement or a text that is no SELECT is refused before anything reaches
// the driver (CheckSingleQuery). The statement goes to the server as it
// stands; only when the DBMS is SQLite (the SQLite ODBC driver, with which
// the tests run this path) it is translated as the embedded database
// translates it, typed by the database's columns. The statements of a call
// run in one transaction that CloseConn rolls back, so nothing a statement
// could write is kept. Errors raise ovardx::Error with the driver's
// diagnostics (source "ODBC driver <name>"), never holding the password.
//
// Run prepares the library's statements and binds their parameters, each
// with the SQL type of the column it is compared with (see Bindings): on
// SQL Server the query's T-SQL template, host pieces as written; on SQLite
// its SQLite form (numbered markers made positional, host pieces
// translated), or the translated whole text where it has none. Through any
// other DBMS the whole text runs as GetAnyRecordSet runs it. Either way the
// whole text passes CheckSingleQuery first.
//
// One object is used on one thread at a time.
class OdbcConnection final : public DatabaseConnection {
public:
    OdbcConnection();
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    void ConnString(const std::string& connectString) override;
    std::shared_ptr<Recordset> GetAnyRecordSet(std::string& sql) override;
    std::shared_ptr<Recordset> Run(const Query& query) override;
    void CloseConn() override;
    // On SQL Server: SELECT MIN_ACTIVE_ROWVERSION(). Elsewhere no limit.
    std::optional<Bytes> MinActiveRowVersion() override;

    // The session the connection holds now, or null: for tests.
    const Session* ActiveSession() const noexcept { return session_.get(); }

private:
    Session& EnsureSession();
    // Runs a checked text: translated on SQLite, as it stands elsewhere.
    std::shared_ptr<Recordset> RunText(const std::string& sql);
    template <typename Action>
    std::shared_ptr<Recordset> DroppingBrokenSession(Action action);
    void Release() noexcept;

    std::string connectString_;
    std::unique_ptr<Session> session_;
};

}  // namespace ovardx::odbc
