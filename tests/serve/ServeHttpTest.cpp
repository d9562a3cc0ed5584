// The web service over HTTP on 127.0.0.1, against the demo database: who
// may call it, what a request can and cannot choose, what each endpoint
// answers, and that a page over HTTP is the library's page byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "erp/DemoData.h"
#include "erp/ErpComponents.h"
#include "ovardx/CallControl.h"
#include "ovardx/clsArapPlan.h"
#include "ovardx/clsContract.h"
#include "ovardx/clsDataKey.h"
#include "ovardx/clsReceiveBill.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/concurrency/ContractDocuments.h"
#include "tests/serve/SelfSignedCertificate.h"
#include "tests/serve/LogLines.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/PageCap.h"
#include "tools/ovardx/serve/Endpoints.h"

namespace ovardx::testing {
namespace {

using json = nlohmann::json;
// Timestamp text that ends the paging loop in the paging test: once the library hands this back as
// the bound of the page it made, no further page is requested.
constexpr const char* kZero = "0x0000000000000000";
// Exact message the 403 bodies must carry for users refused by the gate; it is compared whole with
// EXPECT_EQ, so any change in wording fails those checks.
constexpr const char* kRefusal = "The current user is not authorized to process data through WebServices!";

// The helpers are static and reach service_, so the running service is one object for the whole
// suite; tests read the same database file directly to compare, and each import test uses its own
// contract-number prefix so counts stay apart.
class ServeHttpTest : public RunningServiceSuite {
protected:
    // Sends the query parameters with the given user's bearer headers; the Result is empty when no
    // answer arrived, which is why callers ASSERT_TRUE it before reading status or body.
    static httplib::Result Get(const std::string& path, const httplib::Params& params, int user) {
        return service_->Client().Get(path, params, BearerOf(user));
    }
    // The body always goes as application/xml; import flags, when a test needs them, ride in the
    // path itself as a query string.
    static httplib::Result Post(const std::string& path, const std::string& body, int user) {
        return service_->Client().Post(path, BearerOf(user), body, "application/xml");
    }
    // Connection text for calling the library directly in this process against the same database
    // file, as the given user with language eng; pages it produces are the expected bytes for the
    // HTTP answers.
    static std::string LibraryProps(int user) { return PropsFor(DatabasePath(), user, "eng"); }
    // Opens a fresh read-only connection per call and returns the first column of the first row,
    // so the SQL must yield one value such as COUNT(*); tests take it before and after refused
    // requests to show no row was written.
    static std::int64_t Count(const std::string& sql) {
        sqlite::Database db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement statement(db, sql);
        statement.Step();
        return statement.ColumnInt64(0);
    }
    // Delegates to AccessLogged over the running service's log; the json lists the fields an
    // access line must carry, so a test can check a key id, method, path, status or request id.
    static bool LogShows(const json& access) { return AccessLogged(service_->Log(), access); }

};


// Parses the answer body as JSON, and json::parse throws on text that is not JSON; call it only
// after the Result was asserted present.
json Body(const httplib::Result& result) { return json::parse(result->body); }

// Each case sends one Authorization shape to /v1/plan: the scheme name matches in any case and
// spaces around the key are tolerated, while no header, an empty one, the bare key, another
// scheme, a changed last character, an extra character or an unknown key are all 401.
TEST_F(ServeHttpTest, OnlyAValidKeyGetsIn) {
    // The raw key of the web service user; each case wraps or alters it.
    const std::string valid = KeyOf(erp::kWebServiceUserId);
    struct Case {
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases{
        {{}, 401},
        {{{"Authorization", ""}}, 401},
        {{{"Authorization", valid}}, 401},
        {{{"Authorization", "Basic " + valid}}, 401},
        {{{"Authorization", "Bearer " + valid.substr(0, valid.size() - 1) + "x"}}, 401},
        {{{"Authorization", "Bearer " + valid + "x"}}, 401},
        {{{"Authorization", "Bearer " + std::string(43, 'A')}}, 401},
        {{{"Authorization", "Bearer " + valid}}, 200},
        {{{"Authorization", "bearer  " + valid + " "}}, 200},
    };
    for (const Case& c : cases) {
        // per-count=1 keeps each admitted answer to one record, so the loop stays quick.
        const auto result = service_->Client().Get("/v1/plan", {{"per-count", "1"}}, c.headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << (c.headers.empty() ? "no header" : c.headers.begin()->second);
        // Every refusal must name the Bearer realm in WWW-Authenticate and carry the JSON error
        // 'unauthorized'.
        if (c.status == 401) {
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer realm=\"ovardx\"");
            EXPECT_EQ(Body(result)["error"], "unauthorized");
        }
    }
    // A wrong key reads no body either.
    const auto post = service_->Client().Post("/v1/contracts", "<Contract/>", "application/xml");
    // This POST sends no Authorization header at all, and it must still be refused with 401 rather
    // than reach the import.
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 401);

    // The access log names an admitted caller by 'user-17', and a refused one with a JSON null
    // key_id.
    EXPECT_TRUE(LogShows({{"key_id", "user-17"}, {"method", "GET"}, {"path", "/v1/plan"}, {"status", 200}}));
    EXPECT_TRUE(LogShows({{"key_id", nullptr}, {"method", "GET"}, {"path", "/v1/plan"}, {"status", 401}}));
    const std::string log = service_->Log().Text();
    // Searches the whole log text for the keys of users 16 to 19, so a key of any of them
    // appearing anywhere fails the test.
    for (const int user : {16, 17, 18, 19}) EXPECT_EQ(log.find(KeyOf(user)), std::string::npos) << "a key in the log";
}

// Both refused users get 403 with the refusal text on every read endpoint and on a contract
// import, and the import adds no contract.
TEST_F(ServeHttpTest, UsersTheGateRefusesGetItsTextAs403) {
    const std::int64_t contracts = Count("SELECT COUNT(*) FROM t_RPContract");
    // The document is built through the library as user 16; only the HTTP caller changes below.
    const std::string document = NewContractsDocument(LibraryProps(16), {"HT-FORBIDDEN-1"});
    for (const int user : {erp::kForbiddenAdministratorId, erp::kPlainUserId}) {
        // Each read endpoint gets the parameters it needs, pre for bills and bill-type for
        // deletions, so a 403 here cannot come from a missing parameter.
        for (const auto& [path, params] : std::vector<std::pair<std::string, httplib::Params>>{
                 {"/v1/plan", {}}, {"/v1/bills", {{"pre", "0"}}}, {"/v1/contracts", {}},
                 {"/v1/deletions", {{"bill-type", "1"}}}}) {
            const auto result = Get(path, params, user);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 403) << path << " as user " << user;
            EXPECT_EQ(Body(result)["error"], "forbidden");
            EXPECT_EQ(Body(result)["message"], kRefusal);
        }
        const auto imported = Post("/v1/contracts", document, user);
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->status, 403);
        EXPECT_EQ(Body(imported)["message"], kRefusal);
    }
    // Compared with the count taken first: neither refused import saved a row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), contracts);
    // The administrator on the same path gets 200, so the 403s above depend on the user and not on
    // the endpoint.
    const auto admitted = Get("/v1/plan", {{"per-count", "1"}}, erp::kAdministratorUserId);
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->status, 200);
}

// Each case is a GET as the web service user that must come back 400, kind 'input', with a message
// holding the expected fragment: parameters naming a user, database, props or filter are unknown,
// and values carrying '|', 'TSql', '=', bad dates, out-of-range or malformed numbers, duplicates
// or bytes that are not UTF-8 are refused.
TEST_F(ServeHttpTest, ARequestCannotNameAUserADatabaseOrRawSql) {
    struct Case {
        std::string path;
        httplib::Params params;
        std::string message;
    };
    // A connect string for another file, offered as a query parameter to show it is treated as
    // unknown.
    const std::string otherDb = "Provider=SQLite;Data Source=/tmp/other.db";
    const std::vector<Case> cases{
        {"/v1/plan", {{"UserID", "16"}}, "unknown query parameter 'UserID'"},
        {"/v1/plan", {{"user", "16"}}, "unknown query parameter 'user'"},
        {"/v1/plan", {{"ConnectString", otherDb}}, "unknown query parameter 'ConnectString'"},
        {"/v1/plan", {{"props", "UserID=16"}}, "unknown query parameter 'props'"},
        {"/v1/plan", {{"filter", "TSql=1=1"}}, "unknown query parameter 'filter'"},
        {"/v1/bills", {{"filter", "1=1"}}, "unknown query parameter 'filter'"},
        {"/v1/plan", {{"language", "eng;UserID=16"}}, "language must be"},
        {"/v1/plan", {{"language", "eng}"}}, "language must be"},
        {"/v1/plan", {{"number", "C013||TSql=1=1"}}, "number must hold neither '|' nor 'TSql'"},
        {"/v1/plan", {{"name", "x|"}}, "name must hold neither"},
        {"/v1/plan", {{"uuid", "TSql=1=1"}}, "uuid must hold neither"},
        {"/v1/plan", {{"date-from", "2025-02-30"}}, "date-from must be a date"},
        {"/v1/plan", {{"date-to", "2025-1-1||TSql=1=1"}}, "date-to must hold neither"},
        {"/v1/plan", {{"timestamp", "0x1 OR 1=1"}}, "timestamp must be"},
        {"/v1/plan", {{"per-count", "0"}}, "per-count must be a whole number from 1 to 1000"},
        {"/v1/plan", {{"per-count", "1"}, {"per-count", "2"}}, "given twice"},
        {"/v1/bills", {{"pre", "2"}}, "pre must be"},
        {"/v1/contracts", {{"rp", "1;UserID=16"}}, "rp must be"},
        {"/v1/deletions", {}, "bill-type is required"},
        {"/v1/deletions", {{"bill-type", "4"}}, "bill-type must be"},
        {"/v1/health", {{"UserID", "16"}}, "unknown query parameter"},
        // Strict reading: what the library would refuse, huge numbers,
        // trailing garbage and bytes that are no UTF-8 are the client's fault.
        {"/v1/plan", {{"date-from", "1752-12-31"}}, "date-from must be a date"},
        {"/v1/plan", {{"date-to", "0001-01-01"}}, "date-to must be a date"},
        {"/v1/plan", {{"date-from", "2025-01-01x"}}, "date-from must be a date"},
        {"/v1/plan", {{"per-count", "99999999999999999999999"}}, "per-count must be a whole number"},
        {"/v1/plan", {{"per-count", "10abc"}}, "per-count must be a whole number"},
        {"/v1/plan", {{"per-count", " 10"}}, "per-count must be a whole number"},
        {"/v1/bills", {{"pre", "1.0"}}, "pre must be"},
        {"/v1/deletions", {{"bill-type", "-18446744073709551617"}}, "bill-type must be"},
        {"/v1/contracts", {{"timestamp", "0x10 "}}, "timestamp must be"},
        {"/v1/plan", {{"name", "\xC3\x28"}}, "query parameter 'name' is not UTF-8"},
        {"/v1/plan", {{"number", "C0\xFF"}}, "query parameter 'number' is not UTF-8"},
        {"/v1/plan", {{"uuid", "\xED\xA0\x80"}}, "query parameter 'uuid' is not UTF-8"},
        {"/v1/plan", {{"name", "\xE4\xB8"}}, "query parameter 'name' is not UTF-8"},
        {"/v1/plan", {{"number", "garbage=C013"}}, "number must not hold '='"},
        {"/v1/plan", {{"date-to", "9999-12-32"}}, "date-to must be a date"},
        {"/v1/plan", {{"per-count", "-1"}}, "per-count must be a whole number"},
        {"/v1/plan", {{"language", "fra"}}, "language must be chs, cht or eng"},
        {"/v1/plan", {{"wait", "61"}}, "wait must be a whole number from 0 to 60"},
        {"/v1/deletions", {{"bill-type", "1"}, {"wait", "1x"}}, "wait must be"},
        {"/v1/contracts", {{"rp", "1"}, {"rp", "1"}}, "query parameter 'rp' is given twice"},
        {"/v1/openapi.json", {{"format", "yaml"}}, "unknown query parameter 'format'"},
    };
    for (const Case& c : cases) {
        const auto result = Get(c.path, c.params, erp::kWebServiceUserId);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << c.path << " " << c.params.begin()->first;
        EXPECT_EQ(Body(result)["error"], "bad_request");
        EXPECT_EQ(Body(result)["kind"], "input");
        EXPECT_NE(Body(result)["message"].get<std::string>().find(c.message), std::string::npos)
            << Body(result)["message"];
        // The parameter at fault is named: the only one of its case (the last
        // in name order), or the missing one.
        const std::string faulty = c.params.empty() ? "bill-type" : c.params.rbegin()->first;
        // Params is a std::multimap, so rbegin gives the largest name: for {bill-type=1, wait=1x}
        // that is 'wait', the one at fault; for two per-count entries it is per-count.
        EXPECT_EQ(Body(result).value("parameter", ""), faulty) << result->body;
    }
    // Import flags are as strict.
    for (const std::string query : {"validate-only=2", "require-references=yes",
                                    "add-new-only=1&add-new-only=1", "system-type=2147483648", "bill-type=1"}) {
        // Each query holds one bad flag; the expected parameter is the text before the first '=',
        // e.g. 'add-new-only' for add-new-only=1&add-new-only=1, and 'bill-type', which the
        // contract import does not take.
        const auto result = Post("/v1/contracts?" + query, "<ArContract/>", erp::kWebServiceUserId);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << query;
        EXPECT_EQ(Body(result).value("parameter", ""), query.substr(0, query.find('='))) << result->body;
    }
    // Headers name nothing either: the key's own user answers.
    httplib::Headers headers = BearerOf(erp::kPlainUserId);
    // Headers that look like user overrides are added to the plain user's key; that user is
    // refused with 403, so a 403 shows these headers did not switch the user.
    headers.emplace("UserID", "16");
    headers.emplace("X-UserID", "16");
    const auto result = service_->Client().Get("/v1/plan", headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
}

// The library is called in process with filter text joined by '||'; the HTTP page must equal its
// XML byte for byte, so number, date-from and date-to must reach the library as Number, DateFrom
// and DateTo.
TEST_F(ServeHttpTest, PlanCriteriaReachTheLibraryAsItsFilterText) {
    clsArapPlan plan;
    plan.Filter("Number=C013||DateFrom=2025-1-1||DateTo=2025-12-31");
    std::string props = LibraryProps(17), xml, timeStamp, maxTimeStamp, error;
    // Exports up to 100 records from the first page, with an empty timeStamp; the Record check
    // keeps the equality below from comparing two empty pages.
    ASSERT_TRUE(plan.Export(props, xml, 100, timeStamp, maxTimeStamp, error)) << error;
    ASSERT_NE(xml.find("<Record>"), std::string::npos);
    const auto result = Get("/v1/plan", {{"number", "C013"}, {"date-from", "2025-1-1"}, {"date-to", "2025-12-31"}},
                            erp::kWebServiceUserId);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, xml);
    // Quotes are the library's to double: a name with one finds nothing and breaks nothing.
    const auto quoted = Get("/v1/plan", {{"name", "x' OR 'a' LIKE 'a"}}, erp::kWebServiceUserId);
    ASSERT_TRUE(quoted);
    // The quoted name is answered 200 with no Record, so the quote reached the query as text and
    // did not widen it.
    EXPECT_EQ(quoted->status, 200);
    EXPECT_EQ(quoted->body.find("<Record>"), std::string::npos);
    // Text in UTF-8 beyond ASCII passes.
    const auto chinese = Get("/v1/plan", {{"name", "\xE5\x90\x88\xE5\x90\x8C"}}, erp::kWebServiceUserId);
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->status, 200);
}

// Every kind, paged to the end over HTTP and through the library in this
// process: the same documents, byte for byte, and the same bounds.
TEST_F(ServeHttpTest, PagingEveryKindToTheEndGivesTheLibrarysDocuments) {
    // One library export: whether it succeeded, the page XML, the bound given in and replaced by
    // the library, the max timestamp and the error text.
    struct LibraryPage {
        bool ok;
        std::string xml, timeStamp, maxTimeStamp, error;
    };
    using Library = std::function<LibraryPage(std::string)>;
    // Turns a call that fills a LibraryPage into a Library taking the bound: the bound seeds
    // timeStamp, which each Export takes by reference and replaces with the bound for the next
    // page.
    const auto page = [](auto call) {
        return [call](std::string timeStamp) {
            LibraryPage page{false, {}, std::move(timeStamp), {}, {}};
            page.ok = call(page);
            return page;
        };
    };
    // Seven records per page, small enough that the plan export needs several pages; the plan kind
    // is expected to take more than two.
    constexpr std::int32_t kPer = 7;
    struct Kind {
        std::string path;
        httplib::Params params;
        Library library;
    };
    // Eight kinds in all: the plan, bills with pre 0 and 1, contracts with rp 1 and 0, and
    // deletions of bill types 1, 2 and 3.
    std::vector<Kind> kinds{
        {"/v1/plan", {}, page([](LibraryPage& p) {
             clsArapPlan plan;
             std::string props = LibraryProps(17);
             return plan.Export(props, p.xml, kPer, p.timeStamp, p.maxTimeStamp, p.error);
         })}};
    for (const std::int16_t pre : {0, 1})
        kinds.push_back({"/v1/bills", {{"pre", std::to_string(pre)}}, page([pre](LibraryPage& p) {
                             clsReceiveBill bills;
                             std::string props = LibraryProps(17);
                             return bills.Export(props, p.xml, pre, kPer, p.timeStamp, p.maxTimeStamp, p.error);
                         })});
    for (const std::int16_t rp : {1, 0})
        kinds.push_back({"/v1/contracts", {{"rp", std::to_string(rp)}}, page([rp](LibraryPage& p) {
                             clsContract contracts;
                             std::string props = LibraryProps(17);
                             return contracts.Export(props, p.xml, rp, kPer, p.timeStamp, p.maxTimeStamp, p.error);
                         })});
    for (const std::int16_t type : {1, 2, 3})
        kinds.push_back({"/v1/deletions", {{"bill-type", std::to_string(type)}}, page([type](LibraryPage& p) {
                             clsDataKey keys;
                             return keys.ExportXMLDataKey(LibraryProps(17), type, p.xml, kPer, p.timeStamp,
                                                          p.maxTimeStamp, p.error);
                         })});

    for (const Kind& kind : kinds) {
        // A label for failure messages, e.g. '/v1/bills?pre=0'.
        const std::string what = kind.path + (kind.params.empty() ? "" : "?" + kind.params.begin()->first + "=" +
                                                                           kind.params.begin()->second);
        // An empty bound sends no timestamp parameter on the first page; later pages send the
        // bound the library returned.
        std::string bound;
        int pages = 0;
        do {
            // kPageCap bounds the loop, so a bound that never reaches kZero fails the test instead
            // of hanging it.
            ASSERT_LT(pages, kPageCap) << what << ": paging did not end";
            // The library page comes first, from the same bound the HTTP request will carry, so
            // both describe the same page.
            const LibraryPage expected = kind.library(bound);
            ASSERT_TRUE(expected.ok) << what << ": " << expected.error;
            httplib::Params params = kind.params;
            params.emplace("per-count", std::to_string(kPer));
            if (!bound.empty()) params.emplace("timestamp", bound);
            const auto result = Get(kind.path, params, erp::kWebServiceUserId);
            ASSERT_TRUE(result) << what;
            ASSERT_EQ(result->status, 200) << what << ": " << result->body;
            ASSERT_EQ(result->body, expected.xml) << what << " page " << pages + 1;
            EXPECT_EQ(result->get_header_value("Content-Type"), "application/xml; charset=utf-8");
            EXPECT_EQ(result->get_header_value("Ovardx-TimeStamp"), expected.timeStamp) << what;
            EXPECT_EQ(result->get_header_value("Ovardx-MaxTimeStamp"), expected.maxTimeStamp) << what;
            // Trace: page one sends no timestamp and the library returns bound B1, page two sends
            // timestamp=B1, and so on until the returned bound equals kZero; do-while runs a kind
            // of a single page once.
            bound = expected.timeStamp;
            ++pages;
        } while (bound != kZero);
        if (kind.path == "/v1/plan") {
            // Only the plan is required to span more than two pages at seven per page.
            EXPECT_GT(pages, 2);
        }
    }
}

// Three new contracts are imported, then the same document again with add-new-only=1 and
// check-by-uuid=0: the second saves none and skips all three, and exactly three rows carry the
// prefix.
TEST_F(ServeHttpTest, ContractImportsSayWhatWasSavedAndSkipped) {
    const std::vector<std::string> numbers = Numbers("HT-HTTP", 3);
    const std::string document = NewContractsDocument(LibraryProps(16), numbers);

    const auto first = Post("/v1/contracts", document, erp::kWebServiceUserId);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body;
    // Compared as whole JSON, so the answer must hold these three fields and no others.
    EXPECT_EQ(Body(first), json({{"saved", 3}, {"skipped", 0}, {"records", 3}}));

    const auto again = Post("/v1/contracts?add-new-only=1&check-by-uuid=0", document, erp::kWebServiceUserId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_EQ(Body(again), json({{"saved", 0}, {"skipped", 3}, {"records", 3}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'HT-HTTP-%'"), 3);

    struct Refused {
        std::string body;
        std::string message;
    };
    const std::vector<Refused> refused{
        {"<Contract><Record>", "The XML document is refused: line 1"},
        {"<Delete/>", "The XML document is refused"},
        {"", "The XML document is refused"},
    };
    for (const Refused& r : refused) {
        const auto result = Post("/v1/contracts", r.body, erp::kWebServiceUserId);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 422) << r.body;
        EXPECT_EQ(Body(result)["error"], "unprocessable");
        EXPECT_EQ(Body(result)["saved"], 0);
        EXPECT_NE(Body(result)["message"].get<std::string>().find(r.message), std::string::npos) << result->body;
    }
    // A bad flag value is the client's input and answers 400, apart from a bad document, which
    // answers 422.
    const auto badType = Post("/v1/contracts?system-type=x", document, erp::kWebServiceUserId);
    ASSERT_TRUE(badType);
    EXPECT_EQ(badType->status, 400);
}

TEST_F(ServeHttpTest, AValidateOnlyImportReportsEachContractAndSavesNothing) {
    const std::vector<std::string> numbers = Numbers("HT-CHECK", 2);
    std::string document = NewContractsDocument(LibraryProps(16), numbers);
    // The first contract names a customer the database does not have.
    const std::size_t number = document.find("<Number>", document.find("<Customer>"));
    ASSERT_NE(number, std::string::npos);
    document.insert(number + 8, "GONE-");
    const std::string saved = "SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'HT-CHECK-%'";

    // With validate-only alone, the unknown customer is listed as unresolved yet the contract
    // still counts as new and none is refused.
    const auto checked = Post("/v1/contracts?validate-only=1", document, erp::kWebServiceUserId);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 200) << checked->body;
    const json answer = Body(checked);
    EXPECT_EQ(answer["saved"], 0);
    EXPECT_EQ(answer["new"], 2);
    EXPECT_EQ(answer["refused"], 0);
    ASSERT_EQ(answer["contracts"].size(), 2u);
    EXPECT_EQ(answer["contracts"][0]["contract-no"], numbers[0]);
    EXPECT_EQ(answer["contracts"][0]["outcome"], "new");
    ASSERT_EQ(answer["contracts"][0]["unresolved"].size(), 1u) << checked->body;
    EXPECT_EQ(answer["contracts"][0]["unresolved"][0]["field"], "Customer");
    EXPECT_EQ(answer["contracts"][0]["unresolved"][0]["number"].get<std::string>().rfind("GONE-", 0), 0u);
    EXPECT_TRUE(answer["contracts"][1]["unresolved"].empty());
    EXPECT_EQ(Count(saved), 0);

    // Adding require-references turns the same unresolved customer into a refusal of the first
    // contract, with the customer number in its error, and still nothing is saved.
    const auto strictCheck = Post("/v1/contracts?validate-only=1&require-references=1", document, erp::kWebServiceUserId);
    ASSERT_TRUE(strictCheck);
    EXPECT_EQ(strictCheck->status, 200) << strictCheck->body;
    EXPECT_EQ(Body(strictCheck)["refused"], 1);
    EXPECT_EQ(Body(strictCheck)["contracts"][0]["outcome"], "refused");
    EXPECT_NE(Body(strictCheck)["contracts"][0]["error"].get<std::string>().find("Customer Number='GONE-"),
              std::string::npos);
    EXPECT_EQ(Count(saved), 0);

    // The real import refuses the first contract, naming it; nothing saved.
    const auto strict = Post("/v1/contracts?require-references=1", document, erp::kWebServiceUserId);
    ASSERT_TRUE(strict);
    // Without validate-only the import answers 422 and its message names both the contract number
    // and the missing customer.
    EXPECT_EQ(strict->status, 422) << strict->body;
    EXPECT_EQ(Body(strict)["saved"], 0);
    const std::string message = Body(strict)["message"];
    EXPECT_NE(message.find("ContractNo '" + numbers[0] + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("Customer Number='GONE-"), std::string::npos) << message;
    EXPECT_EQ(Count(saved), 0);

    // Flag values other than the accepted ones answer 400 for both flags.
    for (const char* query : {"?validate-only=2", "?require-references=yes"}) {
        const auto bad = Post(std::string("/v1/contracts") + query, document, erp::kWebServiceUserId);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400) << query;
    }
}

TEST_F(ServeHttpTest, DeletionImportsDeleteWhatTheyNameAndReportFailures) {
    sqlite::Database db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadOnly);
    // Two receive bills with FRP=1 and FPre=0, lowest FBillID first; importing their UUIDs as bill
    // type 1 must delete both.
    sqlite::Statement bills(db, "SELECT UUID FROM t_RP_NewReceiveBill WHERE FRP=1 AND FPre=0 ORDER BY FBillID LIMIT 2");
    std::vector<std::string> uuids;
    while (bills.Step()) uuids.push_back(bills.ColumnText(0));
    ASSERT_EQ(uuids.size(), 2u);
    // Builds a <Delete> with one <Record><UUID> per id; for ids a and b:
    // <Delete><Record><UUID>a</UUID></Record><Record><UUID>b</UUID></Record></Delete>.
    const auto document = [](const std::vector<std::string>& each) {
        std::string xml = "<Delete>";
        for (const std::string& uuid : each) xml += "<Record><UUID>" + uuid + "</UUID></Record>";
        return xml + "</Delete>";
    };

    const auto deleted = Post("/v1/deletions?bill-type=1", document(uuids), erp::kWebServiceUserId);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_EQ(Body(deleted), json({{"deleted", 2}}));

    // An advance receipt named as a receive bill: the component refuses it.
    sqlite::Statement advance(db, "SELECT UUID FROM t_RP_NewReceiveBill WHERE FRP=1 AND FPre=1 LIMIT 1");
    // A row with FPre=1, named below as bill type 1, which the import is expected to refuse.
    ASSERT_TRUE(advance.Step());
    const auto refused = Post("/v1/deletions?bill-type=1", document({advance.ColumnText(0)}), erp::kWebServiceUserId);
    ASSERT_TRUE(refused);
    // The status is the one of the failure's kind, as the library records
    // it for the same call in this process.
    clsDataKey keys;
    std::string props = LibraryProps(17), error;
    // The same refused call is made through the library here so that LastCallFailure holds its
    // failure kind; FailureStatus turns that kind into the status HTTP must show.
    ASSERT_FALSE(keys.ImportXMLDataKey(props, 1, document({advance.ColumnText(0)}), error));
    EXPECT_EQ(refused->status, serve::Endpoints::FailureStatus(LastCallFailure().Kind, true)) << refused->body;
    EXPECT_EQ(Body(refused)["deleted"], 0);
    // The failure message must name the UUID that was refused, and nothing is counted as deleted.
    EXPECT_NE(Body(refused)["message"].get<std::string>().find(advance.ColumnText(0)), std::string::npos);

    // Without bill-type the deletion import answers 400 before touching the named bills.
    const auto noType = Post("/v1/deletions", document(uuids), erp::kWebServiceUserId);
    ASSERT_TRUE(noType);
    EXPECT_EQ(noType->status, 400);
}

TEST_F(ServeHttpTest, BodiesOverTheLimitAreRefusedUnread) {
    const std::int64_t contracts = Count("SELECT COUNT(*) FROM t_RPContract");
    // maxBodyBytes + 1 spaces alone exceed the limit, before the wrapping tags add more.
    const std::string large(service_->Config().maxBodyBytes + 1, ' ');
    const auto declared = Post("/v1/contracts", "<Contract>" + large + "</Contract>", erp::kWebServiceUserId);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->status, 413);
    EXPECT_EQ(Body(declared)["error"], "payload_too_large");
    // The 413 answer closes the connection, since the unread body is not consumed.
    EXPECT_EQ(declared->get_header_value("Connection"), "close");

    // Chunked, so no length is declared: the reading stops at the limit.
    std::size_t sent = 0;
    // Streams 64 KiB chunks and stops once more than 4 MiB was handed over; sent must stay below 4
    // MiB, so the server stopped taking the body before 64 chunks were sent.
    const auto chunked = service_->Client().Post(
        "/v1/contracts", BearerOf(erp::kWebServiceUserId),
        [&sent](std::size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, ' ');
            if (sent > 4 * 1024 * 1024) return false;  // the server stopped reading long before
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
        },
        "application/xml");
    // The Result may be empty when the server closed the connection while the body was still being
    // sent.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);  // or the connection closed while sending
    }
    EXPECT_LT(sent, 4u * 1024 * 1024);

    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), contracts);
    // The refused upload still leaves an access line with the caller's key id and status 413.
    EXPECT_TRUE(LogShows({{"key_id", "user-17"}, {"method", "POST"}, {"path", "/v1/contracts"}, {"status", 413}}));
}

TEST_F(ServeHttpTest, WhatNoEndpointTakesIsRefusedAsJson) {
    auto client = service_->Client();
    const auto missing = client.Get("/v1/nothing", BearerOf(17));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(Body(missing)["error"], "not_found");

    const auto method = client.Delete("/v1/contracts", BearerOf(17));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->status, 405);
    // DELETE on contracts is 405 and Allow lists the methods that path takes.
    EXPECT_EQ(method->get_header_value("Allow"), "GET, HEAD, POST");

    const auto postPlan = client.Post("/v1/plan", BearerOf(17), "x", "text/plain");
    ASSERT_TRUE(postPlan);
    EXPECT_EQ(postPlan->status, 405);

    // A raw Request is built because the Get helpers send no body; a GET carrying one is answered
    // 400.
    httplib::Request request;
    request.method = "GET";
    request.path = "/v1/plan";
    request.headers = BearerOf(17);
    request.body = "<x/>";
    const auto getWithBody = client.send(request);
    ASSERT_TRUE(getWithBody);
    EXPECT_EQ(getWithBody->status, 400);
}

TEST_F(ServeHttpTest, EveryAnswerCarriesTheRequestIdAndSoDoesItsAccessLine) {
    // 32 lowercase hex characters: the form of an id the server makes when it does not echo the
    // client's.
    const std::regex made("[0-9a-f]{32}");
    struct Case {
        std::string sent;  // empty: no header
        bool echoed;
    };
    // Ids up to 128 printable characters are echoed; 129 characters, a space or bytes beyond ASCII
    // are replaced by a made id.
    const std::vector<Case> cases{
        {"", false},
        {"client-id-42", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"two words", false},
        {"caf\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        // Both a served path and a 404 must carry the id, so it is set whatever the outcome.
        for (const std::string path : {"/v1/plan", "/v1/nothing"}) {
            httplib::Headers headers = BearerOf(erp::kWebServiceUserId);
            if (!c.sent.empty()) headers.emplace("X-Request-Id", c.sent);
            const auto result = service_->Client().Get(path, {{"per-count", "1"}}, headers);
            ASSERT_TRUE(result);
            const std::string id = result->get_header_value("X-Request-Id");
            if (c.echoed) {
                EXPECT_EQ(id, c.sent) << path;
            } else {
                EXPECT_TRUE(std::regex_match(id, made)) << path << " '" << c.sent << "' -> '" << id << "'";
            }
            // The access line for the request carries the same id the answer returned.
            EXPECT_TRUE(LogShows({{"path", path}, {"request_id", id}})) << "no access line with " << id;
        }
    }
}

TEST_F(ServeHttpTest, HealthNeedsNoKeyAndSaysTheVersion) {
    const auto result = service_->Client().Get("/v1/health");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(Body(result)["status"], "ok");
    EXPECT_EQ(Body(result)["database"], "reachable");
    // The version field must be present and not empty; its value is not checked.
    EXPECT_FALSE(Body(result)["version"].get<std::string>().empty());
}

TEST_F(ServeHttpTest, ReadyNeedsNoKeyAndSaysWhatItChecked) {
    const auto result = service_->Client().Get("/v1/ready");
    ASSERT_TRUE(result);
    // The log text is printed on failure, since readiness depends on checks made at start.
    EXPECT_EQ(result->status, 200) << result->body << "\n" << service_->Log().Text();
    EXPECT_EQ(Body(result)["status"], "ready");
    EXPECT_EQ(Body(result)["database"], "reachable");
    EXPECT_EQ(Body(result)["schemas"], "loaded");
    EXPECT_EQ(Body(result)["draining"], false);
}

// A database that went away: the server's failure, 503 with Retry-After,
// and errors say so without naming the file or the connect string.
TEST(ServeErrorsTest, ErrorsNeverShowThePathOrTheConnectString) {
    // Own service and database, since the file is deleted under the running service and shared
    // tests would be affected.
    erp::RegisterErpComponents();
    TemporaryFolder folder;
    const auto path = folder.Path() / "secret-name.db";
    erp::CreateDemoDatabase(path);
    RunningService service(TestConfig(path));
    // The database and its SQLite -wal and -shm side files are removed after start, so the service
    // runs on with its database gone.
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");

    const auto page = service.Client().Get("/v1/plan", BearerOf(erp::kWebServiceUserId));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 503) << page->body;
    EXPECT_EQ(Body(page)["error"], "unavailable");
    EXPECT_EQ(page->get_header_value("Retry-After"), "1");
    const auto health = service.Client().Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    const auto ready = service.Client().Get("/v1/ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 503);
    EXPECT_EQ(Body(ready)["database"], "unreachable");
    EXPECT_EQ(Body(ready)["status"], "unavailable");
    // All three bodies are checked for the file name, the folder path and the 'Data Source' text
    // of a connect string.
    for (const auto* body : {&page->body, &health->body, &ready->body}) {
        EXPECT_EQ(body->find("secret-name"), std::string::npos) << *body;
        EXPECT_EQ(body->find(folder.Path().string()), std::string::npos) << *body;
        EXPECT_EQ(body->find("Data Source"), std::string::npos) << *body;
    }
    // The message names the failing part as '[database]' instead of the file.
    EXPECT_NE(Body(page)["message"].get<std::string>().find("[database]"), std::string::npos) << page->body;
    // The library's error arrives in its fields, not as its labelled text.
    EXPECT_EQ(Body(page)["kind"], "unavailable");
    // The library's number and source arrive as fields: the number is not zero and the source is
    // not the service's own label.
    EXPECT_NE(Body(page)["number"], 0) << page->body;
    EXPECT_NE(Body(page)["source"], "ovardx serve") << page->body;
    EXPECT_EQ(Body(page)["description"].get<std::string>().find("Error "), std::string::npos) << page->body;
    EXPECT_EQ(Body(page)["request_id"], page->get_header_value("X-Request-Id"));
    // The log, too, must not hold the file name.
    EXPECT_EQ(service.Log().Text().find("secret-name"), std::string::npos);
}

TEST_F(ServeHttpTest, AnAddressInUseStopsTheStart) {
    serve::ServeConfig config = TestConfig(DatabasePath());
    // A second service on the port the suite's service already holds.
    config.port = service_->Port();
    serve::WebService second(config, *serve::StandardErrorLog());
    // Construction succeeds; Bind is where the taken address throws ConfigError.
    EXPECT_THROW(second.Bind(), serve::ConfigError);
}

TEST(ServeErrorsTest, ADatabaseThatDoesNotAnswerStopsTheStart) {
    TemporaryFolder folder;
    // Here construction itself throws, before any Bind, when the database file does not exist.
    EXPECT_THROW(serve::WebService(TestConfig(folder.Path() / "missing.db"), *serve::StandardErrorLog()),
                 serve::ConfigError);
}

TEST(ServeTlsTest, ServesHttpsWithTheConfiguredCertificate) {
    erp::RegisterErpComponents();
    TemporaryFolder folder;
    const auto database = folder.Path() / "demo.db";
    erp::CreateDemoDatabase(database);
    serve::ServeConfig config = TestConfig(database);
    config.tlsCert = (folder.Path() / "cert.pem").string();
    config.tlsKey = (folder.Path() / "key.pem").string();
    // Writes a self-signed certificate and key to the configured paths before the service starts.
    WriteSelfSignedCertificate(config.tlsCert, config.tlsKey);
    RunningService service(config);

    httplib::SSLClient client("127.0.0.1", service.Port());
    // The self-signed certificate is its own CA, so verification succeeds only against the
    // configured certificate.
    client.set_ca_cert_path(config.tlsCert.c_str());
    client.enable_server_certificate_verification(true);
    const auto page = client.Get("/v1/plan", {{"per-count", "1"}}, BearerOf(erp::kWebServiceUserId));
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<ArApPlan"), std::string::npos);
    // Plain HTTP on the HTTPS port gets no answer.
    EXPECT_FALSE(service.Client().Get("/v1/health"));

    // Pointing the key path at the certificate file makes construction throw ConfigError.
    config.tlsKey = (folder.Path() / "cert.pem").string();
    EXPECT_THROW(serve::WebService(config, *serve::StandardErrorLog()), serve::ConfigError);
}

}  // namespace
}  // namespace ovardx::testing
