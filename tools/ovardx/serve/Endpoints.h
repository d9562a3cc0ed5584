#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <semaphore>
#include <string>

#include "ovardx/Error.h"
#include "tools/ovardx/serve/AccessLog.h"
#include "tools/ovardx/serve/Authentication.h"
#include "tools/ovardx/serve/ErrorScrubber.h"
#include "tools/ovardx/serve/Exchange.h"
#include "tools/ovardx/serve/HttpServer.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/Metrics.h"
#include "tools/ovardx/serve/RequestParams.h"
#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::serve {

// The service's endpoints under /v1:
//
//   GET  /v1/health                       no key; database reachable, version
//   GET  /v1/ready                        no key; database, schemas, not draining
//   GET  /v1/openapi.json                 no key; the published interface
//   GET  /metrics                         no key; the counters, Prometheus text format
//   GET  /v1/plan        clsArapPlan.Export
//   GET  /v1/bills       clsReceiveBill.Export
//   GET  /v1/contracts   clsContract.Export
//   GET  /v1/deletions   clsDataKey.ExportXMLDataKey
//
// The four page endpoints take wait=SECONDS (0 to 60, default 0): an empty
// page is then held until a change gives a page or the time is up, and the
// request is run again meanwhile without holding a worker (HttpServer).
//   POST /v1/contracts   clsContract.Import (validate-only=1: ValidateImport)
//   POST /v1/deletions   clsDataKey.ImportXMLDataKey
//
// Once a head is in, and before its body is read, Admit refuses what no
// handler takes (unknown paths, other methods, bodies on GET), checks the
// key (probes need one only with probe-key = required) and takes an
// import slot. Handlers read the query, make one library
// call and map its answer to a status.
class Endpoints final : public HttpApplication {
public:
    using Clock = std::chrono::steady_clock;
    // The longest wait=SECONDS a page request may ask for.
    static constexpr long long kMaxWaitSeconds = 60;

    // metrics outlives the endpoints: its counts go on across reloads.
    Endpoints(const ServeConfig& config, LogSink& log, Metrics& metrics);
    Endpoints(const Endpoints&) = delete;
    Endpoints& operator=(const Endpoints&) = delete;

    Admission Admit(const HttpRequest& head, HttpResponse& answer) override;
    void Serve(const HttpRequest& request, const std::shared_ptr<void>& context, HttpResponse& answer) override;
    void Refusal(HttpResponse& answer, int status, std::string_view message) override;
    void Finish(const HttpRequest& request, HttpResponse& answer) const override;
    void Answered(const HttpRequest& request, const std::shared_ptr<void>& context,
                  const HttpResponse& answer) override;

    // The status of a failed call, from the kind of its failure the library
    // recorded: 503 (with Retry-After) when the server cannot serve now (a
    // database locked, full, read-only or unreachable, a statement stopped),
    // never a 4xx; 403 refused by the gate; 404 not found; the caller's input
    // 400 for exports, 422 for imports; else 500.
    static int FailureStatus(FailureKind kind, bool import);


private:
    struct Context;

    void Health(const HttpRequest& req, HttpResponse& res) const;
    void Ready(const HttpRequest& req, HttpResponse& res) const;
    void Interface(const HttpRequest& req, HttpResponse& res) const;
    void AnswerMetrics(const HttpRequest& req, HttpResponse& res) const;
    void Dispatch(const HttpRequest& request, Context& context, HttpResponse& answer);
    void ExportPlan(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const;
    void ExportBills(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const;
    void ExportContracts(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const;
    void ExportDeletions(const HttpRequest& req, HttpResponse& res, const ApiKey& key) const;
    void ImportContracts(const HttpRequest& req, HttpResponse& res, const ApiKey& key, Context& outcome) const;
    void ImportDeletions(const HttpRequest& req, HttpResponse& res, const ApiKey& key, Context& outcome) const;
    void ValidateContracts(HttpResponse& res, const std::string& props, const std::string& xml,
                           const ContractImportOptions& options) const;

    std::string Props(const ApiKey& key, const RequestParams& params) const;
    // per-count, after checking the page endpoints' other common parameter, wait.
    std::int32_t PerCount(const RequestParams& params) const;
    // With wait, an empty page may be held until then (HttpResponse::repeatUntil).
    void AnswerPage(HttpResponse& res, const Page& page, std::optional<Clock::time_point> wait) const;
    // When a page request's wait (0 to kMaxWaitSeconds) ends; none for 0.
    static std::optional<Clock::time_point> WaitUntil(const HttpRequest& req, const RequestParams& params);
    std::string FailureMessage(int status, const std::string& error) const;

    const ServeConfig& config_;
    LogSink& log_;
    const Authentication auth_;
    const ErrorScrubber scrub_;
    std::counting_semaphore<1024> importSlots_;
    Metrics& metrics_;
};

}  // namespace ovardx::serve
