#include "session/AccessCheck.h"

#include <optional>

#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/ErrorText.h"
#include "session/LocalizedText.h"
#include "session/MParse.h"
#include "session/OpenConnection.h"

namespace ovardx {

namespace {

constexpr std::int64_t kWebServiceRight = 0x00100000;

// The gate's one connection, released without CloseConn. Its statements
// read one state of the database.
std::shared_ptr<DatabaseConnection> GateConnection() {
    const std::string connectString = GetConnectString();
    auto connection = ComponentRegistry::Create<DatabaseConnection>(kConnectionProgId);
    connection->ConnString(connectString);
    connection->HoldSnapshot();
    return connection;
}

// The session user's id when t_User has him and he is not forbidden;
// nothing for a forbidden or unknown user. Errors are raised.
std::optional<std::int32_t> ActiveUser(DatabaseConnection& connection) {
    auto rows = OpenRecordset(connection, Query("access.user")
                                              .Sql("SELECT FUserID, FName, FForbidden FROM t_User WHERE FUserID=")
                                              .Integer(SqlType::Int, GetUserID())
                                              .SqliteForm("SELECT FUserID, FName, FForbidden FROM t_User WHERE FUserID=?1"));
    if (rows->Eof()) return std::nullopt;
    const Variant forbidden = rows->Value("FForbidden");
    if (forbidden.IsNull() || forbidden.ToInt64() != 0) return std::nullopt;
    return rows->Value("FUserID").ToInt32();
}

// The user whose rights the checks read. A forbidden or unknown user has
// none: looked up as user -1, as GetActiveUserID answers, a row of user -1
// would admit him. A failing lookup counts as no user, as in
// GetActiveUserID, except when the database cannot serve now: that is
// raised, and no refusal blames the user for it.
std::optional<std::int32_t> UserToCheck(DatabaseConnection& connection) {
    try {
        return ActiveUser(connection);
    } catch (const Error& error) {
        if (error.kind() == FailureKind::Unavailable) throw;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::int32_t GetActiveUserID(DatabaseConnection& connection) noexcept {
    try {
        return ActiveUser(connection).value_or(-1);
    } catch (...) {
        return -1;
    }
}

bool IsAdministrator(DatabaseConnection& connection) noexcept {
    try {
        const std::optional<std::int32_t> activeUser = UserToCheck(connection);
        if (!activeUser) return false;
        const std::int32_t userId = *activeUser;
        // No blank before "AND t_Group.FGroupID": the server reads the number
        // and the keyword as two tokens.
        auto rows = OpenRecordset(connection, Query("access.administrator")
                                                   .Sql("SELECT t_User.FUserID FROM t_Group, t_User "
                                                        "WHERE t_Group.FUserID = t_User.FUserID "
                                                        "AND t_User.FUserID = ")
                                                   .Integer(SqlType::Int, userId)
                                                   .Sql("AND t_Group.FGroupID = 1")
                                                   .SqliteForm("SELECT t_User.FUserID FROM t_Group, t_User "
                                                               "WHERE t_Group.FUserID = t_User.FUserID "
                                                               "AND t_User.FUserID = ?1 AND t_Group.FGroupID = 1"));
        return !rows->Eof();
    } catch (...) {
        return false;
    }
}

bool HasWebServiceAccess(DatabaseConnection& connection) {
    const std::optional<std::int32_t> activeUser = UserToCheck(connection);
    if (!activeUser) return false;
    const std::int32_t userId = *activeUser;
    auto rows = OpenRecordset(connection, Query("access.web-service-right")
                                               .Sql("SELECT * FROM t_AccessControl WHERE  FObjectType=16 AND FUserID=")
                                               .Integer(SqlType::Int, userId)
                                               .SqliteForm("SELECT * FROM t_AccessControl WHERE FObjectType=16 AND FUserID=?1"));
    if (rows->Eof()) return false;
    const Variant mask = rows->Value("FAccessMask");
    if (mask.IsNull()) return false;
    return (mask.ToInt64() & kWebServiceRight) == kWebServiceRight;
}

bool AuthorizeSession(const std::string& strPropsString, std::string& strError) noexcept {
    std::string language = "chs";
    try {
        StorePropsString(strPropsString);
        const auto connection = GateConnection();
        ReadServicePack(*connection);
        language = GetPropFromString(strPropsString, "language");
        // Both checks always run, in this order.
        const bool administrator = IsAdministrator(*connection);
        const bool webServiceAccess = HasWebServiceAccess(*connection);
        if (administrator || webServiceAccess) return true;
        strError = LoadLocalizedText(kNotAuthorizedText, language);
        return CallFailed(FailureKind::AccessRefused, ErrorRecord{0, kRuntimeSource, strError});
    } catch (...) {
        strError = BuildErrorText(CaughtErrorRecord(), language);
        return CaughtCallFailed();
    }
}

}  // namespace ovardx
