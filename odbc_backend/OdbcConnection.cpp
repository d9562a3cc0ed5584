/*
 * Gives the library's connection a pooled ODBC session, taken lazily by EnsureSession on the first
 * statement and given back through Release after a rollback. Each statement runs inside
 * DroppingBrokenSession, so a session the driver reports broken is discarded instead of pooled.
 * GetAnyRecordSet and the text path of Run go through RunText. Run prepares and binds parameters
 * on SQL Server, or on SQLite when the query has a SQLite form.
 */
#include "odbc_backend/OdbcConnection.h"

#include "odbc_backend/ConnectionTarget.h"
#include "odbc_backend/OdbcSession.h"
#include "odbc_backend/ParameterMarkers.h"
#include "odbc_backend/SessionPool.h"
#include "odbc_backend/StatementGuard.h"
#include "database/ProviderError.h"
#include "tsql/QueryForm.h"
#include "tsql/TsqlTranslator.h"

namespace ovardx::odbc {

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { Release(); }

void OdbcConnection::ConnString(const std::string& connectString) {
    // The same string keeps the open session; a different one gives the current session back
    // first.
    if (connectString != connectString_) Release();
    connectString_ = connectString;
}

void OdbcConnection::CloseConn() { Release(); }

void OdbcConnection::Release() noexcept {
    if (!session_) return;
    // session_ is emptied before the rollback. A session whose rollback fails is destroyed here
    // instead of being returned to the pool.
    std::unique_ptr<Session> session = std::move(session_);
    if (session->Rollback()) ProcessSessionPool().Give(std::move(session));
}

Session& OdbcConnection::EnsureSession() {
    if (!session_) {
        // Raises kOpenError without contacting any driver.
        if (connectString_.empty()) sqlite::RaiseProviderError(sqlite::kOpenError, "No connection string has been set");
        session_ = ProcessSessionPool().Take(ResolveOdbcTarget(connectString_));
    }
    return *session_;
}

template <typename Action>
std::shared_ptr<Recordset> OdbcConnection::DroppingBrokenSession(Action action) {
    // Every exception is rethrown unchanged after the check below.
    try {
        return action();
    } catch (...) {
        // A lost connection is dropped, not pooled.
        if (session_ && session_->Broken()) session_.reset();
        throw;
    }
}

std::shared_ptr<Recordset> OdbcConnection::GetAnyRecordSet(std::string& sql) {
    // The check runs before RunText calls EnsureSession, so a refused text never takes a session
    // from the pool.
    CheckSingleQuery(sql);
    return RunText(sql);
}

std::shared_ptr<Recordset> OdbcConnection::RunText(const std::string& sql) {
    Session& session = EnsureSession();
    return DroppingBrokenSession([&] {
        if (session.IsSqlite()) return session.Query(sqlite::TranslateTsql(sql, session.SqliteColumnTypes()));
        return session.Query(sql);
    });
}

std::shared_ptr<Recordset> OdbcConnection::Run(const Query& query) {
    const std::string text = query.Text();
    CheckSingleQuery(text);
    Session& session = EnsureSession();
    const bool sqliteForm = session.IsSqlite() && !query.SqliteFormText().empty();
    // Any other DBMS, or a SQLite query without a SQLite form, runs its whole text unprepared
    // through RunText.
    if (!session.IsSqlServer() && !sqliteForm) return RunText(text);
    const std::vector<QueryParameter>& parameters = query.Parameters();
    return DroppingBrokenSession([&] {
        if (session.IsSqlServer()) {
            // The template's markers follow the parameters' own order, so the binding order is
            // simply 0, 1, ..., n-1.
            std::vector<std::size_t> order(parameters.size());
            for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
            return session.RunPrepared(query.Template(), Bindings(parameters, order, session.NarrowTextReading()));
        }
        // The markers become positional before the host's pieces go in, so
        // that a "?1" inside a host's literal stays text.
        PositionalText positional = PositionalMarkers(query.SqliteFormText(), parameters.size());
        // A copy, so the caller's query keeps its own SQLite form.
        Query form = query;
        form.SqliteForm(std::move(positional.text));
        // Reading the column types costs a statement per table: only a
        // host's piece with text asks for them.
        static const sqlite::ColumnTypes kNoPieces;
        const std::string sqlite = sqlite::SqliteFormOf(
            form, sqlite::FormNeedsColumnTypes(form) ? session.SqliteColumnTypes() : kNoPieces);
        return session.RunPrepared(sqlite, Bindings(parameters, positional.order, session.NarrowTextReading()));
    });
}

std::optional<Bytes> OdbcConnection::MinActiveRowVersion() {
    Session& session = EnsureSession();
    if (!session.IsSqlServer()) return std::nullopt;
    const auto rows = session.Query("SELECT MIN_ACTIVE_ROWVERSION() AS FMinActive");
    // No row, or a value that is not bytes (such as Null), means no limit.
    if (rows->Eof()) return std::nullopt;
    const Variant value = rows->Value("FMinActive");
    if (value.kind() != Variant::Kind::Bytes) return std::nullopt;
    return value.AsBytes();
}

}  // namespace ovardx::odbc
