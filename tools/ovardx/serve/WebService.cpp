#include "tools/ovardx/serve/WebService.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "tools/ovardx/serve/ErrorScrubber.h"
#include "tools/ovardx/serve/Exchange.h"
#include "tools/ovardx/serve/PropsString.h"

namespace ovardx::serve {

namespace {

void CheckReadable(const std::string& path, const char* what) {
    if (!std::ifstream(path)) throw ConfigError(std::string(what) + " '" + path + "' cannot be read");
}

ServerSettings SettingsOf(const ServeConfig& config) {
    ServerSettings settings;
    settings.host = config.host;
    settings.port = config.port;
    settings.tlsCert = config.tlsCert;
    settings.tlsKey = config.tlsKey;
    settings.headTimeout = std::chrono::seconds(config.headTimeoutSeconds);
    settings.bodyTimeout = std::chrono::seconds(config.readTimeoutSeconds);
    settings.keepAliveTimeout = std::chrono::seconds(config.keepAliveSeconds);
    settings.writeTimeout = std::chrono::seconds(config.writeTimeoutSeconds);
    settings.drainTimeout = std::chrono::seconds(config.drainTimeoutSeconds);
    settings.maxConnections = config.maxConnections;
    settings.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    settings.read.maxBodyBytes = config.maxBodyBytes;
    return settings;
}

// Each connection is a descriptor: the soft limit is raised as far as the
// hard one allows, so that max-connections can be reached.
void AllowDescriptorsFor(int connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(connections) + 256;  // the database, logs, the listener
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

WebService::WebService(ServeConfig config, LogSink& log)
    : config_(std::move(config)), log_(log), endpoints_(config_, log_), workers_(config_.workers, config_.queue) {
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (config_.Tls()) {
        CheckReadable(config_.tlsCert, "tls-cert");
        CheckReadable(config_.tlsKey, "tls-key");
    }
    server_ = std::make_unique<HttpServer>(SettingsOf(config_), endpoints_, workers_);
    endpoints_.WatchServer(*server_);
    AllowDescriptorsFor(config_.maxConnections);

    const ErrorScrubber scrub(config_.connectString);
    if (const std::string error = CheckDatabase(config_.connectString); !error.empty())
        throw ConfigError("the database of connect-string does not answer: " + scrub(error));
    for (const ApiKey& key : config_.keys) {
        const GateVerdict gate =
            ProbeGate(BuildPropsString(config_.connectString, key.user, config_.setupType, key.language,
                                       config_.commandTimeoutSeconds));
        if (gate.kind == GateVerdict::Kind::Failed)
            throw ConfigError("the access check of key '" + key.id + "' fails: " + scrub(gate.text));
        if (gate.kind == GateVerdict::Kind::Refused)
            log_.Warning("key '" + key.id + "': ERP user " + std::to_string(key.user) +
                         " is refused by the access gate; its requests will be answered 403");
    }
}

WebService::~WebService() = default;

int WebService::Bind() {
    port_ = server_->Bind();
    return port_;
}

std::string WebService::Url() const {
    const bool v6 = config_.host.find(':') != std::string::npos;
    return std::string(config_.Tls() ? "https://" : "http://") + (v6 ? "[" + config_.host + "]" : config_.host) + ":" +
           std::to_string(port_);
}

void WebService::Run() {
    workers_.Start();
    server_->Run();
    workers_.Shutdown();
}

void WebService::Stop() { server_->Stop(); }

}  // namespace ovardx::serve
