/*
 * Tests AuthorizeSession and CheckAccess against the demo SQLite database: which user ids are
 * admitted, how rows of t_User and t_AccessControl decide, that rows changed by another connection
 * count from the next call, the exact statements issued, and how failures turn into error text or
 * a failure kind. RecordingScope captures the statements a call runs and can inject a fault at one
 * of them. Tests that change rows write them through a separate SqliteConnection and close it
 * after each script.
 */
#include "session/AccessCheck.h"

#include <gtest/gtest.h>

#include "erp/DemoData.h"
#include "ovardx/AccessGate.h"
#include "ovardx/CallControl.h"
#include "ovardx/ComponentRegistry.h"
#include "sqlite_backend/SqliteConnection.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

// The refusal every refused session in the default language gets; the tests compare the whole
// string.
constexpr const char* kRefusalChs = "当前连接用户没有授权通过 WebServices 进行数据处理!";

class AccessCheckTest : public DemoDatabaseSuite {};

TEST_F(AccessCheckTest, AdmitsAdministratorsAndWebServiceUsersOnly) {
    struct Case {
        std::string userId;
        bool admitted;
    } cases[] = {
        {std::to_string(erp::kAdministratorUserId), true},
        {std::to_string(erp::kWebServiceUserId), true},
        {std::to_string(erp::kForbiddenAdministratorId), false},
        {std::to_string(erp::kPlainUserId), false},
        {"4711", false},   // no row in t_User
        {"abc", false},    // not a number
        {"40000", false},  // outside the 16-bit range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("UserID=" + c.userId);
        // The connect string is wrapped in braces, with UserID and Setuptype beside it.
        const std::string props = "ConnectString={Provider=SQLite;Data Source=" + DatabasePath().string() +
                                  "};UserID=" + c.userId + ";Setuptype=standard";
        // Starting from "untouched" proves that an admitted call leaves the error text alone.
        std::string error = "untouched";
        EXPECT_EQ(AuthorizeSession(props, error), c.admitted);
        EXPECT_EQ(error, c.admitted ? "untouched" : kRefusalChs);
    }
}

// Only the user's first access-control row of object type 16 counts, and a
// null mask holds no right.
TEST_F(AccessCheckTest, TheFirstAccessRowDecidesAndANullMaskRefuses) {
    // The Scripts policy lets GetAnyRecordSet run the whole multi-statement script below.
    sqlite::SqliteConnection writer(sqlite::SqliteConnection::Policy::Scripts);
    writer.ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
    std::string sql =
        "INSERT INTO t_User (FUserID, FName, FForbidden) VALUES (30, 'NullFirst', 0), (31, 'BitFirst', 0),"
        " (32, 'OnlyNull', 0);"
        "INSERT INTO t_AccessControl (FObjectType, FUserID, FAccessMask) VALUES"
        " (16, 30, NULL), (16, 30, 1048576), (16, 31, 3145728), (16, 31, 0), (16, 32, NULL);";
    writer.GetAnyRecordSet(sql);
    writer.CloseConn();
    const struct {
        int userId;
        bool admitted;
    } cases[] = {{30, false}, {31, true}, {32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        std::string error = "untouched";
        EXPECT_EQ(AuthorizeSession(PropsFor(DatabasePath(), c.userId), error), c.admitted);
        EXPECT_EQ(error, c.admitted ? "untouched" : kRefusalChs);
    }
}

// The gate's rows kept between calls are read again once anything was
// committed: a right granted or taken counts from the next call.
TEST_F(AccessCheckTest, ARightGrantedOrTakenCountsFromTheNextCall) {
    sqlite::SqliteConnection writer(sqlite::SqliteConnection::Policy::Scripts);
    writer.ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
    // Each script is followed by CloseConn, so every change is finished before the next check.
    const auto run = [&](std::string sql) {
        writer.GetAnyRecordSet(sql);
        writer.CloseConn();
    };
    run("INSERT INTO t_User (FUserID, FName, FForbidden) VALUES (40, 'Later', 0)");
    const std::string props = PropsFor(DatabasePath(), 40);
    std::string error;
    EXPECT_FALSE(AuthorizeSession(props, error));
    // The second call, with nothing changed, must give the same answer as the first.
    EXPECT_FALSE(AuthorizeSession(props, error));
    run("INSERT INTO t_AccessControl (FObjectType, FUserID, FAccessMask) VALUES (16, 40, 1048576)");
    EXPECT_TRUE(AuthorizeSession(props, error));
    run("UPDATE t_AccessControl SET FAccessMask=0 WHERE FUserID=40");
    EXPECT_FALSE(AuthorizeSession(props, error));
    // FForbidden refuses the user even with the mask set again.
    run("UPDATE t_User SET FForbidden=1 WHERE FUserID=40; UPDATE t_AccessControl SET FAccessMask=1048576 WHERE FUserID=40");
    EXPECT_FALSE(AuthorizeSession(props, error));
}

// No UserID key at all.
TEST_F(AccessCheckTest, MissingUserIdIsRefusedLikeAnUnknownUser) {
    std::string error;
    EXPECT_FALSE(AuthorizeSession(
        "ConnectString={Provider=SQLite;Data Source=" + DatabasePath().string() + "};Setuptype=x", error));
    EXPECT_EQ(error, kRefusalChs);
}

// The third argument of PropsFor asks for "eng" strings; the refusal then differs from the default
// text but is not empty.
TEST_F(AccessCheckTest, RefusalIsLocalizedInTheStringsLanguage) {
    std::string error;
    EXPECT_FALSE(AuthorizeSession(PropsFor(DatabasePath(), erp::kPlainUserId, "eng"), error));
    EXPECT_NE(error, kRefusalChs);
    EXPECT_FALSE(error.empty());
}

TEST_F(AccessCheckTest, RunsTheStatementsAsTheServerReceivesThem) {
    RecordingScope recording;
    std::string error;
    ASSERT_TRUE(AuthorizeSession(PropsFor(DatabasePath(), erp::kAdministratorUserId), error)) << error;
    // In order: the service pack read, the user lookup, the administrators-group test, the user
    // lookup again, then the access rows of object type 16. The administrator appears as user 16.
    const std::vector<std::string> expected = {
        "SELECT FValue FROM T_SYSTEMPROFILE WHERE FCategory='Base' AND FKey='ServicePack'",
        "SELECT FUserID, FName, FForbidden FROM t_User WHERE FUserID=16",
        "SELECT t_User.FUserID FROM t_Group, t_User WHERE t_Group.FUserID = t_User.FUserID AND "
        "t_User.FUserID = 16AND t_Group.FGroupID = 1",
        "SELECT FUserID, FName, FForbidden FROM t_User WHERE FUserID=16",
        "SELECT * FROM t_AccessControl WHERE  FObjectType=16 AND FUserID=16",
    };
    EXPECT_EQ(recording.Statements(), expected);
    EXPECT_EQ(recording.Log().closeCalls, 0);  // the checks release their connections without closing
}

// A forbidden or an unknown user has no rights to read: rows of user -1, the
// id the user lookup answers for both, admit neither of them.
TEST_F(AccessCheckTest, ForbiddenAndUnknownUsersAreRefusedBeforeAnyRightIsRead) {
    sqlite::SqliteConnection writer(sqlite::SqliteConnection::Policy::Scripts);
    writer.ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
    const auto run = [&](std::string sql) {
        writer.GetAnyRecordSet(sql);
        writer.CloseConn();
    };
    // User -1 is given a group and a full access row, so any use of -1 for reading rights would
    // admit the user.
    run("INSERT INTO t_User (FUserID, FName, FForbidden) VALUES (-1, 'Nobody', 0);"
        "INSERT INTO t_Group (FUserID, FGroupID) VALUES (-1, 1);"
        "INSERT INTO t_AccessControl (FObjectType, FUserID, FAccessMask) VALUES (16, -1, 1048576)");
    for (const int userId : {erp::kForbiddenAdministratorId, 999}) {
        SCOPED_TRACE(userId);
        RecordingScope recording;
        std::string error;
        EXPECT_FALSE(AuthorizeSession(PropsFor(DatabasePath(), userId), error));
        EXPECT_EQ(error, kRefusalChs);
        const std::string lookup = "SELECT FUserID, FName, FForbidden FROM t_User WHERE FUserID=" + std::to_string(userId);
        // Only the service pack read and the two lookups run, with no group or access statement.
        const std::vector<std::string> expected = {
            "SELECT FValue FROM T_SYSTEMPROFILE WHERE FCategory='Base' AND FKey='ServicePack'", lookup, lookup};
        EXPECT_EQ(recording.Statements(), expected);
    }
    // Removes the rows of user -1 again.
    run("DELETE FROM t_User WHERE FUserID=-1; DELETE FROM t_Group WHERE FUserID=-1;"
        "DELETE FROM t_AccessControl WHERE FUserID=-1");
}

TEST_F(AccessCheckTest, UnreachableDatabaseGivesTheErrorTextInChinese) {
    std::string error;
    // "eng" is asked for, yet the text below is still in the default language.
    EXPECT_FALSE(AuthorizeSession(PropsFor("/nonexistent/erp.db", erp::kAdministratorUserId, "eng"), error));
    EXPECT_EQ(error.rfind("错误号:", 0), 0u) << error;  // the probe fails before the language is read
    // The error's fields are separated by CRLF.
    EXPECT_NE(error.find("\r\n错误源:"), std::string::npos);
    EXPECT_NE(error.find("\r\n错误描述:"), std::string::npos);
}

TEST_F(AccessCheckTest, FailingAccessTestReachesTheGateButFailingGroupTestDoesNot) {
    RecordingScope recording;
    std::string error;
    // failAt counts statements from 0 in the order listed in
    // RunsTheStatementsAsTheServerReceivesThem: 2 is the group test and 4 the access test.
    recording.Log().failAt = 2;  // the administrators-group test: swallowed, the user still passes the access test
    EXPECT_TRUE(AuthorizeSession(PropsFor(DatabasePath(), erp::kWebServiceUserId), error)) << error;

    // Clears the recorded statements before the second call.
    recording.Clear();
    recording.Log().failAt = 4;  // the access test: its error is the gate's answer
    error.clear();
    EXPECT_FALSE(AuthorizeSession(PropsFor(DatabasePath(), erp::kAdministratorUserId), error));
    // The gate's error carries the injected fault's number and source.
    EXPECT_NE(error.find(std::to_string(kInjectedFault)), std::string::npos) << error;
    EXPECT_NE(error.find(kInjectedFaultSource), std::string::npos);
}

// CheckAccess answers the gate's verdict, its kind telling a refusal from a
// failure, and runs the gate's statements only.
TEST_F(AccessCheckTest, CheckAccessAnswersTheGateAloneWithTheKindOfItsVerdict) {
    const struct {
        std::string props;
        bool admitted;
        FailureKind kind;
    } cases[] = {
        {PropsFor(DatabasePath(), erp::kWebServiceUserId), true, FailureKind::None},
        {PropsFor(DatabasePath(), erp::kForbiddenAdministratorId), false, FailureKind::AccessRefused},
        {PropsFor(DatabasePath(), erp::kPlainUserId), false, FailureKind::AccessRefused},
        {PropsFor("/nonexistent/erp.db", erp::kAdministratorUserId), false, FailureKind::Unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props);
        RecordingScope recording;
        // Starting from "stale" proves that an admitted call empties the error text.
        std::string error = "stale";
        EXPECT_EQ(CheckAccess(c.props, error), c.admitted);
        EXPECT_EQ(LastCallFailure().Kind, c.kind);
        EXPECT_EQ(error.empty(), c.admitted) << error;
        if (c.kind == FailureKind::AccessRefused) {
            EXPECT_EQ(error, kRefusalChs);
        }
        // Each recorded statement must start with SELECT.
        for (const std::string& statement : recording.Statements())
            EXPECT_EQ(statement.rfind("SELECT", 0), 0u) << statement;
    }
}

}  // namespace
}  // namespace ovardx::testing
