/*
 * Builds and runs the `ovardx serve` web service. The constructor checks a configuration: the TLS
 * files can be read, the database answers, and the access gate answers for each key. It then wraps
 * the configuration in a Generation held by a ReloadableApplication, and the HttpServer and
 * WorkerPool serve from that. Reload first copies back the settings the socket, pool and server
 * were built with, then runs the same check on the new configuration and swaps the generation only
 * when the check passes. Run starts the worker threads, serves until Stop makes the server's Run
 * return, then shuts the pool down.
 */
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

// Opening an ifstream is the whole test, so a missing file and an unreadable one both fail it; the
// message names the setting (what) and the path.
void CheckReadable(const std::string& path, const char* what) {
    if (!std::ifstream(path)) throw ConfigError(std::string(what) + " '" + path + "' cannot be read");
}

// Every field copied here is also one that KeepRestartOnly holds at its running value, because the
// server is made only once, from the first configuration; the second counts become
// std::chrono::seconds.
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
    // An infinite soft limit, or one already at least wanted, is left as it is.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        // With max-connections 1000, wanted is 1256: a soft limit of 1024 under a hard one of 4096
        // becomes 1256, and under a hard one of 1100 it becomes 1100.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// What the service checks before it serves with a configuration, at start
// and at a reload: the TLS files read, the database answers, and the access
// gate answers for each key.
void CheckBeforeServing(const ServeConfig& config, LogSink& log) {
    if (config.Tls()) {
        CheckReadable(config.tlsCert, "tls-cert");
        CheckReadable(config.tlsKey, "tls-key");
    }
    // Error texts from the database and from the gate pass through scrub, made from the connect
    // string, before they go into a ConfigError.
    const ErrorScrubber scrub(config.connectString);
    if (const std::string error = CheckDatabase(config.connectString); !error.empty())
        throw ConfigError("the database of connect-string does not answer: " + scrub(error));
    // Each key is asked about with its own ERP user and language; a Failed verdict rejects the
    // whole configuration, while a Refused one only warns, so the service still starts.
    for (const ApiKey& key : config.keys) {
        const GateVerdict gate = AskGate(BuildPropsString(config.connectString, key.user, config.setupType,
                                                            key.language, config.commandTimeoutSeconds));
        if (gate.kind == GateVerdict::Kind::Failed)
            throw ConfigError("the access check of key '" + key.id + "' fails: " + scrub(gate.text));
        if (gate.kind == GateVerdict::Kind::Refused)
            log.Warning("key '" + key.id + "': ERP user " + std::to_string(key.user) +
                        " is refused by the access gate; its requests will be answered 403");
    }
}

// config is taken by value so the checked copy moves into the Generation; when the check throws,
// no Generation is made and the caller's running one stays.
std::shared_ptr<Generation> CheckedGeneration(ServeConfig config, LogSink& log, Metrics& metrics) {
    CheckBeforeServing(config, log);
    return std::make_shared<Generation>(std::move(config), log, metrics);
}

}  // namespace

// The lambda takes a pointer to member, so one helper compares and copies a field of any type.
// Host and port are compared together and reported once as listen. Running port 8080 and workers
// 4, next port 9090 and workers 8: next gets 8080 and 4 back, and the answer is {listen, workers}.
std::vector<std::string> KeepRestartOnly(const ServeConfig& running, ServeConfig& next) {
    std::vector<std::string> changed;
    const auto keep = [&](const char* name, auto ServeConfig::*field) {
        if (next.*field != running.*field) changed.emplace_back(name);
        next.*field = running.*field;
    };
    if (next.host != running.host || next.port != running.port) changed.emplace_back("listen");
    next.host = running.host;
    next.port = running.port;
    keep("tls-cert", &ServeConfig::tlsCert);
    keep("tls-key", &ServeConfig::tlsKey);
    keep("workers", &ServeConfig::workers);
    keep("queue", &ServeConfig::queue);
    keep("max-body-bytes", &ServeConfig::maxBodyBytes);
    keep("head-timeout", &ServeConfig::headTimeoutSeconds);
    keep("read-timeout", &ServeConfig::readTimeoutSeconds);
    keep("write-timeout", &ServeConfig::writeTimeoutSeconds);
    keep("keep-alive-timeout", &ServeConfig::keepAliveSeconds);
    keep("drain-timeout", &ServeConfig::drainTimeoutSeconds);
    keep("max-connections", &ServeConfig::maxConnections);
    keep("max-connections-per-address", &ServeConfig::maxConnectionsPerAddress);
    return changed;
}

// Declaration order makes this work: metrics_ is built before application_ receives it, and
// application_ is built before workers_, whose size and queue come from the first generation. A
// ConfigError from the check leaves no object behind.
WebService::WebService(ServeConfig config, LogSink& log)
    : log_(log),
      metrics_(OVARDX_SERVE_VERSION),
      application_(CheckedGeneration(std::move(config), log, metrics_)),
      workers_(application_.Current()->config.workers, application_.Current()->config.queue) {
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::shared_ptr<const Generation> first = application_.Current();
    server_ = std::make_unique<HttpServer>(SettingsOf(first->config), application_, workers_);
    // The gauges read server_ through this, so they hold only while this WebService lives.
    metrics_.WatchConnections([this] { return server_->OpenConnections(); },
                              [this] { return server_->RequestsInWorkers(); });
    // The limit follows the first configuration's max-connections, which a reload never changes.
    AllowDescriptorsFor(first->config.maxConnections);
}

// The frozen settings are copied back before the check, so the check reads the TLS files the
// running server uses. The warning is logged only after the check passes, and a throw from
// CheckedGeneration leaves application_ as it was.
void WebService::Reload(ServeConfig next) {
    const std::vector<std::string> restartOnly = KeepRestartOnly(application_.Current()->config, next);
    std::shared_ptr<Generation> generation = CheckedGeneration(std::move(next), log_, metrics_);
    if (!restartOnly.empty()) {
        std::string names;
        // Joins with commas: {listen, workers} gives "listen, workers".
        for (const std::string& name : restartOnly) names += (names.empty() ? "" : ", ") + name;
        log_.Warning("reload: " + names + " changed; the running service keeps the old value until it is restarted");
    }
    application_.Replace(std::move(generation));
}

WebService::~WebService() = default;

int WebService::Bind() {
    // port_ keeps the bound port for Url; when the configuration asks for port 0, this is the port
    // the system picked.
    port_ = server_->Bind();
    return port_;
}

std::string WebService::Url() const {
    const std::shared_ptr<const Generation> current = application_.Current();
    const ServeConfig& config = current->config;
    const bool v6 = config.host.find(':') != std::string::npos;
    return std::string(config.Tls() ? "https://" : "http://") + (v6 ? "[" + config.host + "]" : config.host) + ":" +
           std::to_string(port_);
}

// Threads start only here. Shutdown, reached once server_->Run returns, runs what is still queued
// and joins the threads.
void WebService::Run() {
    workers_.Start();
    server_->Run();
    workers_.Shutdown();
}

void WebService::Stop() { server_->Stop(); }

}  // namespace ovardx::serve
