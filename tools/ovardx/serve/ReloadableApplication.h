#pragma once

#include <atomic>
#include <memory>

#include "tools/ovardx/serve/Endpoints.h"
#include "tools/ovardx/serve/HttpServer.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::serve {

// One configuration and the endpoints made from it.
struct Generation {
    Generation(ServeConfig settings, LogSink& log, Metrics& metrics)
        : config(std::move(settings)), endpoints(config, log, metrics) {}
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    const ServeConfig config;
    Endpoints endpoints;
};

// The application the HTTP server carries, whose configuration can be
// replaced while it serves: each request is admitted by the generation
// current at its head and stays with it until its answer is out, so a
// request in progress finishes on the configuration it started with and an
// old generation lives on until its last request is answered.
class ReloadableApplication final : public HttpApplication {
public:
    explicit ReloadableApplication(std::shared_ptr<Generation> first) : current_(std::move(first)) {}

    // New requests go to next from now on; any thread.
    void Replace(std::shared_ptr<Generation> next) { current_.store(std::move(next)); }
    std::shared_ptr<const Generation> Current() const { return current_.load(); }

    Admission Admit(const HttpRequest& head, HttpResponse& answer) override;
    void Serve(const HttpRequest& request, const std::shared_ptr<void>& context, HttpResponse& answer) override;
    void Refusal(HttpResponse& answer, int status, std::string_view message) override;
    void Finish(const HttpRequest& request, HttpResponse& answer) const override;
    void Answered(const HttpRequest& request, const std::shared_ptr<void>& context,
                  const HttpResponse& answer) override;

private:
    std::atomic<std::shared_ptr<Generation>> current_;
};

}  // namespace ovardx::serve
