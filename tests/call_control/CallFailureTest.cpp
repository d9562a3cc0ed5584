/*
 * Checks the per-thread record of how the last public call ended, which LastCallFailure reads and
 * RecordCallFailure seeds. One table drives each public entry point into a known failure kind, or
 * into success. For each, it compares the kind and error record that were recorded with the text
 * the method returned in strError. Two more tests cover other cases. A call made from inside a
 * progress handler of the same object is refused as Input. A failure recorded on one thread is not
 * visible on another.
 */
#include "ovardx/CallControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "erp/DemoData.h"
#include "ovardx/clsArapPlan.h"
#include "ovardx/clsContract.h"
#include "ovardx/clsDataKey.h"
#include "ovardx/clsReceiveBill.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

class CallFailureTest : public DemoDatabaseSuite {};

// Each public method records what it answered: the kind beside the record
// whose text it put into strError.
TEST_F(CallFailureTest, EveryAnswerRecordsItsKind) {
    const std::string admin = AdminProps("eng");
    // Each case gives a label for SCOPED_TRACE, the kind it must record, and a call that returns
    // the method's bool and fills its error text. FailureKind::None marks the one case that must
    // succeed.
    const struct Case {
        const char* what;
        FailureKind kind;
        std::function<bool(std::string& error)> call;
    } cases[] = {
        {"a malformed bound", FailureKind::Input,
         [&](std::string& error) {
             clsArapPlan plan;
             // The bound is the time-stamp lower bound handed in. Text that does not read as a
             // bound is the caller's error, so the kind is Input.
             std::string props = admin, xml, bound = "1 or 1=1", newest;
             return plan.Export(props, xml, 10, bound, newest, error);
         }},
        {"a malformed filter date", FailureKind::Input,
         [&](std::string& error) {
             clsArapPlan plan;
             plan.Filter("DateFrom=someday");
             std::string props = admin, xml, bound, newest;
             return plan.Export(props, xml, 10, bound, newest, error);
         }},
        {"a property string without Setuptype", FailureKind::Input,
         [&](std::string& error) {
             clsReceiveBill bills;
             std::string props = "UserID=16", xml, bound, newest;
             return bills.Export(props, xml, 1, 10, bound, newest, error);
         }},
        {"a document the schema refuses", FailureKind::Input,
         [&](std::string& error) {
             clsContract contracts;
             std::string props = admin;
             return contracts.Import(props, "<Contract><Nonsense/></Contract>", error);
         }},
        {"a deletion document that is no XML", FailureKind::Input,
         [&](std::string& error) {
             clsDataKey keys;
             std::string props = admin;
             return keys.ImportXMLDataKey(props, 3, "<Delete><Record>", error);
         }},
        {"a user without the right", FailureKind::AccessRefused,
         [&](std::string& error) {
             clsDataKey keys;
             std::string xml, bound, newest;
             return keys.ExportXMLDataKey(PropsFor(DatabasePath(), erp::kPlainUserId), 3, xml, 10, bound, newest,
                                          error);
         }},
        {"a database file that is not there", FailureKind::Unavailable,
         [&](std::string& error) {
             clsArapPlan plan;
             // The folder is the demo database's, but the file name does not exist, so the
             // database cannot be reached and the kind is Unavailable rather than Input.
             std::string props = PropsFor(DatabasePath().parent_path() / "missing.db", erp::kAdministratorUserId),
                         xml, bound, newest;
             return plan.Export(props, xml, 10, bound, newest, error);
         }},
        {"a filter the database cannot run", FailureKind::Internal,
         [&](std::string& error) {
             clsReceiveBill bills;
             // The filter reads as a condition but names a column the table lacks, so only the
             // database can reject it, and that lands as Internal.
             bills.Filter("FNoSuchColumn = 1");
             std::string props = admin, xml, bound, newest;
             return bills.Export(props, xml, 1, 10, bound, newest, error);
         }},
        {"a page", FailureKind::None,
         [&](std::string& error) {
             clsContract contracts;
             std::string props = admin, xml, bound, newest;
             return contracts.Export(props, xml, 1, 10, bound, newest, error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeds a stale Internal failure before each call. A method that did not record its own
        // outcome would leave this record in place and fail the checks below.
        RecordCallFailure({FailureKind::Internal, {1, "stale", "stale"}});
        std::string error;
        const bool answered = c.call(error);
        const CallFailure failure = LastCallFailure();
        // A method returns true exactly when it records None, so every failing case must also
        // return false.
        EXPECT_EQ(answered, c.kind == FailureKind::None) << error;
        EXPECT_EQ(failure.Kind, c.kind) << FailureKindName(failure.Kind) << ": " << error;
        if (c.kind == FailureKind::None) {
            // On success the whole record is reset to a default ErrorRecord, not just its kind to
            // None.
            EXPECT_EQ(failure.Record, ErrorRecord{});
        } else {
            // The record is the one the text was made of.
            EXPECT_NE(error.find(failure.Record.Description), std::string::npos) << error;
        }
    }
}

// A call on an object from inside its own call is the host's mistake.
TEST_F(CallFailureTest, ANestedCallIsRefusedAsInput) {
    clsContract contracts;
    std::optional<CallFailure> nested;
    // Progress events are raised only with bProgress set; without it the handler below never runs.
    contracts.bProgress(true);
    contracts.OnProgress([&](std::int32_t, std::int32_t) {
        // Only the first progress event makes the nested call, so exactly one refusal is captured
        // and later events leave it as it is.
        if (nested) return;
        std::string props = AdminProps("eng"), xml, error;
        // The nested attempt uses the four-argument Export overload. It must fail while the outer
        // call, checked below, still succeeds.
        EXPECT_FALSE(contracts.Export(props, xml, 1, 10));
        nested = LastCallFailure();
    });
    std::string props = AdminProps("eng"), xml, bound, newest, error;
    EXPECT_TRUE(contracts.Export(props, xml, 1, 10, bound, newest, error)) << error;
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->Kind, FailureKind::Input);
    EXPECT_EQ(nested->Record.Number, errnum::kApplicationError);
    // The outer call records its own outcome after the nested refusal, so the thread's last
    // failure is None again.
    EXPECT_EQ(LastCallFailure().Kind, FailureKind::None);
}

// The failure is the calling thread's own.
TEST_F(CallFailureTest, AnotherThreadsFailureIsNotSeen) {
    // Clears this thread's record, so the final check sees only what this thread did.
    RecordCallFailure({});
    std::thread([&] {
        clsArapPlan plan;
        std::string props = PropsFor(DatabasePath(), erp::kPlainUserId), xml, bound, newest, error;
        // A plain user lacks the right, so the export on the worker thread fails as AccessRefused,
        // and that is recorded for that thread only.
        EXPECT_FALSE(plan.Export(props, xml, 10, bound, newest, error));
        EXPECT_EQ(LastCallFailure().Kind, FailureKind::AccessRefused);
    }).join();
    EXPECT_EQ(LastCallFailure().Kind, FailureKind::None);
}

}  // namespace
}  // namespace ovardx::testing
