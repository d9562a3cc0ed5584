/*
 * Manages a class object's connection component: OpenConnection creates or reuses it and points it
 * at the session's connection string, OpenRecordset runs statements on it, and CloseConnection
 * ends it quietly.
 */
#include "session/OpenConnection.h"

#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "session/MParse.h"

namespace ovardx {

void OpenConnection(std::shared_ptr<DatabaseConnection>& connection) {
    if (!connection) connection = ComponentRegistry::Create<DatabaseConnection>(kConnectionProgId);
    // An absent ConnectString raises error 5 here, after a newly created component has already
    // been stored in connection.
    connection->ConnString(GetConnectString());
}

void CloseConnection(const std::shared_ptr<DatabaseConnection>& connection) noexcept {
    if (!connection) return;
    try {
        connection->CloseConn();
    } catch (...) {
        // Closing is best effort: the caller is already reporting or releasing.
    }
}

std::shared_ptr<Recordset> OpenRecordset(DatabaseConnection& connection, const Query& query) {
    std::shared_ptr<Recordset> rows = connection.Run(query);
    // Callers may use rows without a null test.
    if (!rows) RaiseRuntime(errnum::kObjectRequired, "the statement gave no recordset");
    return rows;
}

}  // namespace ovardx
