/*
 * Routes the service's HTTP requests and records what each answer carried. Admit runs on a head
 * before its body is read and checks, in order, the route, the method, a stray body, the API key
 * and, for POST, an import slot, leaving what it learnt in a Context. Serve hands that Context to
 * Dispatch, which picks a handler by path and method and turns exceptions into 400 or 500 answers,
 * and Answered writes the access line and the metrics from it. Each page or import handler builds
 * a props string from the key, makes one library call and maps a failure to a status with
 * FailureStatus.
 */
#include "tools/ovardx/serve/Endpoints.h"

#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "tools/ovardx/serve/Answers.h"
#include "tools/ovardx/serve/OpenApiDocument.h"
#include "tools/ovardx/serve/PropsString.h"

namespace ovardx::serve {

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
// AnswerPage compares a page's time stamp with this as text to tell an empty page, the only kind
// that may be held for wait.
constexpr const char* kZeroTimeStamp = "0x0000000000000000";

// Path to the methods it takes; Admit refuses anything outside this table, and Dispatch's last
// branch takes any path its earlier tests did not match, so a new route needs an entry here and a
// branch there.
const std::map<std::string, std::set<std::string>, std::less<>>& Routes() {
    static const std::map<std::string, std::set<std::string>, std::less<>> routes{
        {"/v1/health", {"GET", "HEAD"}},
        {"/v1/ready", {"GET", "HEAD"}},
        {"/v1/openapi.json", {"GET", "HEAD"}},
        {"/v1/plan", {"GET", "HEAD"}},
        {"/v1/bills", {"GET", "HEAD"}},
        {"/v1/contracts", {"GET", "HEAD", "POST"}},
        {"/v1/deletions", {"GET", "HEAD", "POST"}},
        {"/metrics", {"GET", "HEAD"}},
    };
    return routes;
}

// The set keeps its names sorted, so the list is alphabetical: {"GET", "HEAD", "POST"} gives "GET,
// HEAD, POST".
std::string Allowed(const std::set<std::string>& methods) {
    std::string text;
    for (const std::string& method : methods) text += (text.empty() ? "" : ", ") + method;
    return text;
}

void AnswerBusy(HttpResponse& res, std::string_view message) {
    AnswerError(res, 503, message);
    res.SetHeader("Retry-After", "1");
}

// Holds an import slot; gives it back when destroyed.
class ImportSlot {
public:
    // try_acquire never blocks; held_ records whether a slot was taken, so the destructor gives
    // back only what this object holds.
    explicit ImportSlot(std::counting_semaphore<1024>& slots) : slots_(slots), held_(slots.try_acquire()) {}
    ~ImportSlot() {
        if (held_) slots_.release();
    }
    ImportSlot(const ImportSlot&) = delete;
    ImportSlot& operator=(const ImportSlot&) = delete;
    bool Held() const { return held_; }

private:
    std::counting_semaphore<1024>& slots_;
    bool held_;
};

// Empties an import slot holder when it leaves scope.
class SlotReturn {
public:
    explicit SlotReturn(std::optional<ImportSlot>& slot) : slot_(slot) {}
    // Resetting the optional destroys the ImportSlot, which releases the semaphore if it held a
    // slot.
    ~SlotReturn() { slot_.reset(); }
    SlotReturn(const SlotReturn&) = delete;
    SlotReturn& operator=(const SlotReturn&) = delete;

private:
    std::optional<ImportSlot>& slot_;
};

// Scrapers, load balancers and supervisors.
bool IsProbe(std::string_view path) { return path == "/v1/health" || path == "/v1/ready" || path == "/metrics"; }

// The kind of records an export or import path carries, as metrics name it.
std::string_view KindOf(std::string_view path) {
    if (path == "/v1/plan") return "plan";
    if (path == "/v1/bills") return "bills";
    if (path == "/v1/contracts") return "contracts";
    if (path == "/v1/deletions") return "deletions";
    // An empty view for any other path; Serve and Answered then count no records.
    return {};
}

// The library writes each record of a page on a line of its own, indented
// once under the root element.
std::int64_t CountRecords(std::string_view xml) {
    // Matches must start a line with exactly two spaces; a record laid out otherwise is not
    // counted. Searching again from at + 1 finds each occurrence once: a page with three such
    // lines gives 3, an empty page 0.
    static constexpr std::string_view kRecord = "\n  <Record>";
    std::int64_t count = 0;
    for (std::size_t at = xml.find(kRecord); at != std::string_view::npos; at = xml.find(kRecord, at + 1)) ++count;
    return count;
}

// A method as a metrics label: the ones the service answers, or "other"
// (a client's text must not make new series).
std::string_view MethodLabel(std::string_view method) {
    // A string_view into the literal, so the label stays valid after the request is gone.
    for (const std::string_view known : {"GET", "HEAD", "POST"})
        if (method == known) return known;
    return "other";
}

}  // namespace

// What the admission learnt of a request, kept until its answer is out.
struct Endpoints::Context {
    // Null for requests admitted without a key (probes unless configured otherwise, and the
    // interface document) and for ones refused before the key check.
    const ApiKey* key = nullptr;
    // Engaged only for an authenticated POST; it may hold no slot when all were taken, and its
    // destructor releases nothing then.
    std::optional<ImportSlot> slot;
    // What the answer carried, for the access line and the metrics: set by
    // the worker before the answer goes out, read once it is out.
    std::optional<std::int64_t> records;
    std::optional<bool> importSaved;  // set once an import ran: saved or refused
    // Stays 0 unless an import ran; Answered passes it with importSaved.
    std::int64_t changed = 0;          // contracts saved, documents deleted
};

// importSlots_ starts at config.maxImports, which must lie between 0 and 1024, the semaphore's
// maximum. auth_ and scrub_ are built once here, so keys or a connect string changed later take
// effect only in a new Endpoints.
Endpoints::Endpoints(const ServeConfig& config, LogSink& log, Metrics& metrics)
    : config_(config), log_(log), auth_(config.keys), scrub_(config.connectString), importSlots_(config.maxImports),
      metrics_(metrics) {}

HttpApplication::Admission Endpoints::Admit(const HttpRequest& head, HttpResponse& answer) {
    // Made before any check, so refused admissions carry one too and Answered can log them.
    auto context = std::make_shared<Context>();
    // A refused request with a body closes its connection unread; one
    // without keeps it.
    const auto refuse = [&](int status, std::string_view message) {
        AnswerError(answer, status, message);
        return Admission{head.HasBody() ? Verdict::RefuseNow : Verdict::RefuseAfterBody, context};
    };
    // The order of checks decides the status: an unknown path is 404 and a wrong method 405 before
    // any key is looked at, so a request without a key to a missing path gets 404, not 401.
    const auto route = Routes().find(head.path);
    if (route == Routes().end()) return refuse(404, "no such endpoint");
    if (!route->second.contains(head.method)) {
        // The same list goes into Allow and into the message.
        answer.SetHeader("Allow", Allowed(route->second));
        return refuse(405, "this endpoint takes " + Allowed(route->second));
    }
    // HEAD and GET with a body are refused; a POST without one passes here.
    if (head.method != "POST" && head.HasBody()) return refuse(400, "a " + head.method + " request takes no body");
    // Probes of load balancers, supervisors and scrapers carry no key, unless
    // the configuration asks for one; nor does a client reading the
    // published interface.
    if ((IsProbe(head.path) && !config_.probesNeedKey) || head.path == "/v1/openapi.json")
        return {Verdict::Serve, context};

    // Find takes the token after a "Bearer " scheme in any letter case and returns the first
    // configured key whose hash matches, or null for a missing, malformed or unknown token.
    context->key = auth_.Find(head.Header("Authorization"));
    if (context->key == nullptr) {
        answer.SetHeader("WWW-Authenticate", "Bearer realm=\"ovardx\"");
        return refuse(401, "a valid API key is required: Authorization: Bearer KEY");
    }
    if (head.method == "POST") {
        // The slot is taken only after the key check, so unauthenticated posts never use one up.
        context->slot.emplace(importSlots_);
        // The body is read and dropped before the answer: closing a
        // connection with unread bytes resets it, and the reset can reach
        // the client before it has read the 503.
        if (!context->slot->Held()) {
            AnswerBusy(answer, "too many imports are running; try again");
            // RefuseAfterBody with a slot that holds nothing: nothing is released when the context
            // goes.
            return {Verdict::RefuseAfterBody, context};
        }
    }
    return {Verdict::Serve, context};
}

void Endpoints::Serve(const HttpRequest& request, const std::shared_ptr<void>& context, HttpResponse& answer) {
    // The context is the one Admit made for this request, so the cast back to Context is sound
    // only for contexts from Admit.
    auto& known = *static_cast<Context*>(context.get());
    Dispatch(request, known, answer);
    // Counted before the body may be compressed on its way out.
    if (request.method == "GET" && answer.status == 200 && !KindOf(request.path).empty())
        known.records = CountRecords(answer.body);
}

void Endpoints::Dispatch(const HttpRequest& request, Context& context, HttpResponse& answer) {
    // May be null: the probe and interface branches below return before any dereference, and every
    // other path got a key in Admit.
    const ApiKey* key = context.key;
    try {
        if (request.path == "/v1/health") return Health(request, answer);
        if (request.path == "/v1/ready") return Ready(request, answer);
        if (request.path == "/v1/openapi.json") return Interface(request, answer);
        if (request.path == "/metrics") return AnswerMetrics(request, answer);
        if (request.method == "POST") {
            // The import is over when its handler returns: its slot goes back
            // before the answer leaves, so that a client sending its next
            // import on reading this answer finds the slot free.
            const SlotReturn slotBack(context.slot);
            // *key is not null: an admitted POST always passed the key check.
            if (request.path == "/v1/contracts") return ImportContracts(request, answer, *key, context);
            return ImportDeletions(request, answer, *key, context);
        }
        if (request.path == "/v1/plan") return ExportPlan(request, answer, *key);
        if (request.path == "/v1/bills") return ExportBills(request, answer, *key);
        if (request.path == "/v1/contracts") return ExportContracts(request, answer, *key);
        // What is left is GET or HEAD on /v1/deletions.
        return ExportDeletions(request, answer, *key);
    } catch (const BadRequest& bad) {
        // Discards whatever the handler set before throwing, headers included, so the error answer
        // starts clean.
        answer = HttpResponse{};
        // Names the offending parameter along with the message.
        AnswerError(answer, 400, bad.what(), bad.Parameter());
    } catch (const std::exception& error) {
        // The client sees only "internal error"; the log gets the exception text after the
        // scrubber built from the connect string has passed over it.
        log_.Error(std::string("internal error: ") + scrub_(error.what()));
        answer = HttpResponse{};
        AnswerError(answer, 500, "internal error");
    }
}

// Refusals the server makes on its own get the same error body as the endpoints' own.
void Endpoints::Refusal(HttpResponse& answer, int status, std::string_view message) {
    AnswerError(answer, status, message);
}

void Endpoints::Finish(const HttpRequest& request, HttpResponse& answer) const {
    StampRequestId(answer, request.requestId);
}

// context may be null, and then only the access line and the answer counts are written.
void Endpoints::Answered(const HttpRequest& request, const std::shared_ptr<void>& context,
                         const HttpResponse& answer) {
    const auto* known = static_cast<const Context*>(context.get());
    const ApiKey* key = known != nullptr ? known->key : nullptr;
    const std::optional<std::int64_t> records = known != nullptr ? known->records : std::nullopt;
    LogAccess(log_, request, answer, key, records);

    const bool routed = Routes().contains(request.path);
    // A start left at its default means no start was recorded; the duration is reported as -1.
    const double seconds = request.start == Clock::time_point{}
                               ? -1.0
                               : std::chrono::duration<double>(Clock::now() - request.start).count();
    // Paths outside the route table share the label "other", keeping the number of series bounded
    // whatever clients ask for.
    metrics_.CountAnswer(routed ? std::string_view(request.path) : "other", MethodLabel(request.method),
                         answer.status, seconds);
    // Only the access gate answers 403.
    if (answer.status == 403) metrics_.CountGateRefusal();
    if (known == nullptr) return;
    // An import that ran is counted as saved or refused; otherwise a counted GET page as an
    // export. An import refused at admission, or a validate-only run, sets neither and is counted
    // in neither.
    if (known->importSaved) {
        metrics_.CountImport(KindOf(request.path), *known->importSaved, known->changed);
    } else if (records && request.method == "GET") {
        metrics_.CountExported(KindOf(request.path), *records);
    }
}

void Endpoints::AnswerMetrics(const HttpRequest& req, HttpResponse& res) const {
    const RequestParams params(req.params, {});
    res.status = 200;
    res.SetContent(metrics_.Exposition(), "text/plain; version=0.0.4; charset=utf-8");
}

void Endpoints::Health(const HttpRequest& req, HttpResponse& res) const {
    const RequestParams params(req.params, {});
    // Empty when the database answers, else the error text.
    const std::string error = CheckDatabase(config_.connectString);
    if (error.empty()) {
        AnswerJson(res, 200, {{"status", "ok"}, {"database", "reachable"}, {"version", OVARDX_SERVE_VERSION}});
        return;
    }
    log_.Warning("health: the database does not answer: " + scrub_(error));
    json body = ErrorBody(503, "the database does not answer");
    // Adds the status fields to the error body, so a 503 carries both.
    body.update({{"status", "unavailable"}, {"database", "unreachable"}, {"version", OVARDX_SERVE_VERSION}});
    AnswerJson(res, 503, body);
}

void Endpoints::Interface(const HttpRequest& req, HttpResponse& res) const {
    const RequestParams params(req.params, {});
    res.status = 200;
    res.SetContent(std::string(OpenApiDocument()), "application/json; charset=utf-8");
}

// Whether this instance should be given requests. A draining service never
// gets here: the server answers every new head 503 "shutting down".
void Endpoints::Ready(const HttpRequest& req, HttpResponse& res) const {
    const RequestParams params(req.params, {});
    const std::string database = CheckDatabase(config_.connectString);
    const std::string schemas = CheckSchemas();
    // draining is always false here.
    json body{{"database", database.empty() ? "reachable" : "unreachable"},
              {"schemas", schemas.empty() ? "loaded" : "unreadable"},
              {"draining", false}};
    if (database.empty() && schemas.empty()) {
        body["status"] = "ready";
        AnswerJson(res, 200, body);
        return;
    }
    if (!database.empty()) log_.Warning("ready: the database does not answer: " + scrub_(database));
    if (!schemas.empty()) log_.Warning("ready: the schemas cannot be loaded: " + scrub_(schemas));
    // When both fail, the message names the database.
    body.update(ErrorBody(503, !database.empty() ? "the database does not answer" : "the schemas cannot be loaded"));
    body["status"] = "unavailable";
    AnswerJson(res, 503, body);
    // A failed readiness check may clear soon, so the client is told to retry after a second.
    res.SetHeader("Retry-After", "1");
}

std::string Endpoints::Props(const ApiKey& key, const RequestParams& params) const {
    // language may override the key's own, which is the default.
    return BuildPropsString(config_.connectString, key.user, config_.setupType, LanguageParam(params, key.language),
                            config_.commandTimeoutSeconds);
}

std::int32_t Endpoints::PerCount(const RequestParams& params) const {
    // 1 to maxPerCount, default 100 capped by the maximum: with maxPerCount 50 the default is 50,
    // with 1000 it is 100.
    return static_cast<std::int32_t>(params.Number("per-count", 1, config_.maxPerCount, std::min(100, config_.maxPerCount)));
}

void Endpoints::ExportPlan(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const {
    const RequestParams params(req.params, {"timestamp", "per-count", "language", "wait", "uuid", "number", "name",
                                            "date-from", "date-to"});
    const std::string props = Props(key, params);
    // The filter text is built from the request's parameters together with the configured
    // planTsql.
    const std::string filter = PlanFilterText(params, config_.planTsql);
    // wait is read before the library call, so a bad value fails the request before the export
    // runs.
    const auto wait = WaitUntil(req, params);
    AnswerPage(res, serve::ExportPlan(props, filter, PerCount(params), TimeStampParam(params)), wait);
}

void Endpoints::ExportBills(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const {
    const RequestParams params(req.params, {"timestamp", "per-count", "language", "wait", "pre"});
    const std::string props = Props(key, params);
    // pre is 0 or 1, default 1; rp below follows the same rule.
    const auto pre = static_cast<std::int16_t>(params.Number("pre", 0, 1, 1));
    const auto wait = WaitUntil(req, params);
    AnswerPage(res, serve::ExportBills(props, config_.billFilter, pre, PerCount(params), TimeStampParam(params)),
               wait);
}

void Endpoints::ExportContracts(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const {
    const RequestParams params(req.params, {"timestamp", "per-count", "language", "wait", "rp"});
    const std::string props = Props(key, params);
    const auto rp = static_cast<std::int16_t>(params.Number("rp", 0, 1, 1));
    const auto wait = WaitUntil(req, params);
    AnswerPage(res, serve::ExportContracts(props, config_.contractFilter, rp, PerCount(params), TimeStampParam(params)),
               wait);
}

void Endpoints::ExportDeletions(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const {
    const RequestParams params(req.params, {"timestamp", "per-count", "language", "wait", "bill-type"});
    // Checked before Number, so its default 0, outside 1 to 3, is never used.
    if (!params.Has("bill-type")) throw BadRequest("bill-type", "bill-type is required: 1 receive bills, 2 advance receipts, 3 contracts");
    const std::string props = Props(key, params);
    const auto billType = static_cast<std::int16_t>(params.Number("bill-type", 1, 3, 0));
    const auto wait = WaitUntil(req, params);
    AnswerPage(res, serve::ExportDeletions(props, billType, PerCount(params), TimeStampParam(params)), wait);
}

void Endpoints::ImportContracts(const HttpRequest& req, HttpResponse& res, const ApiKey& key,
                                Context& outcome) const {
    const RequestParams params(req.params, {"check-by-uuid", "add-new-only", "system-type", "language",
                                            "validate-only", "require-references"});
    ContractImportOptions options;
    options.checkByUuid = params.Flag("check-by-uuid", false);
    options.addNewOnly = params.Flag("add-new-only", false);
    options.requireReferences = params.Flag("require-references", false);
    // Any 32-bit value is taken; default 1.
    options.systemType = static_cast<std::int32_t>(params.Number(
        "system-type", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1));
    const std::string props = Props(key, params);
    // A validation sets none of the outcome fields, so Answered counts it neither as an import nor
    // as an export.
    if (params.Flag("validate-only", false)) return ValidateContracts(res, props, req.body, options);
    const ImportResult result = serve::ImportContracts(props, req.body, options);
    // A negative count means the library gave none: the answer says null and the access line shows
    // no records.
    if (result.records >= 0) outcome.records = result.records;
    outcome.importSaved = result.ok;
    outcome.changed = result.saved;
    json answer{{"saved", result.saved},
                {"skipped", result.handled - result.saved},
                {"records", result.records >= 0 ? json(result.records) : json(nullptr)}};
    if (result.ok) return AnswerJson(res, 200, answer);
    // import is true, so bad input maps to 422; the saved and skipped counts stay beside the error
    // fields.
    const int status = FailureStatus(result.kind, true);
    answer.update(LibraryErrorBody(status, result.kind, FailureMessage(status, result.error)));
    AnswerJson(res, status, answer);
    if (status == 503) res.SetHeader("Retry-After", "1");
}

// 200 with one finding per contract, refused ones included: the document was
// checked. A failure of the check itself maps as an import's would.
void Endpoints::ValidateContracts(HttpResponse& res, const std::string& props, const std::string& xml,
                                  const ContractImportOptions& options) const {
    const ValidationResult result = serve::ValidateContracts(props, xml, options);
    if (!result.ok) {
        const int status = FailureStatus(result.kind, true);
        AnswerJson(res, status, ErrorBody(status, FailureMessage(status, result.error)));
        if (status == 503) res.SetHeader("Retry-After", "1");
        return;
    }
    json contracts = json::array();
    // Seeded so that all four totals appear in the answer even when zero.
    std::map<std::string, int> totals{{"new", 0}, {"update", 0}, {"skip", 0}, {"refused", 0}};
    for (const ContractImportCheck& check : result.checks) {
        const std::string outcome = OutcomeName(check.outcome);
        ++totals[outcome];
        json unresolved = json::array();
        for (const ContractReferenceMiss& miss : check.unresolved)
            unresolved.push_back(
                {{"field", miss.strField}, {"number", miss.strNumber}, {"name", miss.strName}, {"uuid", miss.strUUID}});
        json entry{{"record", check.lRecord},
                   {"rp", check.iRP},
                   {"contract-no", check.strContractNo},
                   {"outcome", outcome},
                   {"contract-id", check.lContractID > 0 ? json(check.lContractID) : json(nullptr)},
                   {"entries", check.lEntries},
                   {"schemes", check.lSchemes},
                   {"unresolved", std::move(unresolved)}};
        // Error text is scrubbed before it goes back to the client.
        if (!check.strError.empty()) entry["error"] = scrub_(check.strError);
        contracts.push_back(std::move(entry));
    }
    AnswerJson(res, 200,
               {{"validate-only", true},
                {"saved", 0},
                {"records", result.checks.size()},
                {"new", totals["new"]},
                {"update", totals["update"]},
                {"skip", totals["skip"]},
                {"refused", totals["refused"]},
                {"contracts", std::move(contracts)}});
}

void Endpoints::ImportDeletions(const HttpRequest& req, HttpResponse& res, const ApiKey& key,
                                Context& outcome) const {
    const RequestParams params(req.params, {"bill-type", "language"});
    if (!params.Has("bill-type")) throw BadRequest("bill-type", "bill-type is required: 1 receive bills, 2 advance receipts, 3 contracts");
    const auto billType = static_cast<std::int16_t>(params.Number("bill-type", 1, 3, 0));
    const std::string props = Props(key, params);
    const ImportResult result = serve::ImportDeletions(props, billType, req.body);
    // The library does not say how many keys the document held: the access
    // line counts the documents deleted.
    if (result.ok) outcome.records = result.deleted;
    outcome.importSaved = result.ok;
    outcome.changed = result.deleted;
    json answer{{"deleted", result.deleted}};
    if (result.ok) return AnswerJson(res, 200, answer);
    const int status = FailureStatus(result.kind, true);
    answer.update(LibraryErrorBody(status, result.kind, FailureMessage(status, result.error)));
    AnswerJson(res, status, answer);
    if (status == 503) res.SetHeader("Retry-After", "1");
}

std::optional<Clock::time_point> Endpoints::WaitUntil(const HttpRequest& req, const RequestParams& params) {
    // 0 to kMaxWaitSeconds, default 0, which means no wait.
    const auto seconds = params.Number("wait", 0, kMaxWaitSeconds, 0);
    if (seconds == 0) return std::nullopt;
    // The deadline runs from the request's start, so time spent before serving counts against it:
    // wait=10 on a request started at t ends at t + 10 s.
    return (req.start == Clock::time_point{} ? Clock::now() : req.start) + std::chrono::seconds(seconds);
}

void Endpoints::AnswerPage(HttpResponse& res, const Page& page, std::optional<Clock::time_point> wait) const {
    if (page.ok) {
        res.status = 200;
        // An empty page (the bound comes back as zero) may wait for a change.
        if (wait && page.timeStamp == kZeroTimeStamp) res.repeatUntil = wait;
        // Both time stamps go out on every successful page, empty ones included.
        res.SetHeader("Ovardx-TimeStamp", page.timeStamp);
        res.SetHeader("Ovardx-MaxTimeStamp", page.maxTimeStamp);
        res.SetContent(page.xml, "application/xml; charset=utf-8");
        return;
    }
    // import is false: bad input is 400 here.
    const int status = FailureStatus(page.kind, false);
    AnswerJson(res, status, LibraryErrorBody(status, page.kind, FailureMessage(status, page.error)));
    if (status == 503) res.SetHeader("Retry-After", "1");
}

int Endpoints::FailureStatus(FailureKind kind, bool import) {
    switch (kind) {
        case FailureKind::Unavailable: return 503;
        case FailureKind::AccessRefused: return 403;
        case FailureKind::NotFound: return 404;
        case FailureKind::Input: return import ? 422 : 400;
        case FailureKind::Internal:
        // A failure recorded with no kind is treated like an internal one: 500.
        case FailureKind::None: break;
    }
    return 500;
}

std::string Endpoints::FailureMessage(int status, const std::string& error) const {
    // The returned text goes to the client after scrubbing; only 500 and 503 are logged, other
    // statuses are not.
    const std::string message = scrub_(error);
    if (status == 500) log_.Error("library error: " + message);
    if (status == 503) log_.Warning("the server cannot serve now: " + message);
    return message;
}

}  // namespace ovardx::serve
