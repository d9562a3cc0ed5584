#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/ovardx/serve/ComponentCounters.h"
#include "tools/ovardx/serve/HttpServer.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/Metrics.h"
#include "tools/ovardx/serve/ReloadableApplication.h"
#include "tools/ovardx/serve/ServeConfig.h"
#include "tools/ovardx/serve/WorkerPool.h"

namespace ovardx::serve {

// The web service of `ovardx serve`: the endpoints on an HTTP/1.1 server
// (HTTPS when the configuration names a certificate and key), a bounded
// worker pool, deadlines, connection caps and size limits from the
// configuration.
//
//   WebService service(config, log);   // checks, or raises ConfigError
//   const int port = service.Bind();
//   std::thread serving([&] { service.Run(); });
//   ...
//   service.Reload(newConfig);          // from any thread, while it serves
//   service.Stop();                     // from any thread
//   serving.join();
//
// The business components the imports go through must be registered before
// the service is made (it counts their calls).
class WebService {
public:
    // Checks what can be checked before serving, like `nginx -t`: the
    // database answers, the certificate and key load. A key whose ERP user
    // the access gate refuses is logged as a warning (rights can be granted
    // later). Raises ConfigError.
    WebService(ServeConfig config, LogSink& log);
    // Run must have returned (or never been called).
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Opens the listening socket; answers its port (the free one the system
    // picked for port 0). Raises ConfigError when the address is taken.
    int Bind();

    // Serves until Stop(); returns once every connection has closed and
    // every request in a worker has returned.
    void Run();

    // New requests are refused (the listening socket closes; heads that
    // arrive on open connections are answered 503), requests whose head
    // arrived finish; after drain-timeout the ones still running are
    // cancelled.
    void Stop();

    // Checks next as the constructor does and, when it passes, serves new
    // requests with it; requests in progress finish on the configuration
    // they started with. What only a restart can change (KeepRestartOnly) keeps
    // its running value, and a warning names what was changed. Raises
    // ConfigError, and then the running configuration stays.
    void Reload(ServeConfig next);

    // The configuration new requests are served with.
    ServeConfig Config() const { return application_.Current()->config; }
    std::string Url() const;
    // Open connections and requests in a worker now (tests, checks by hand).
    int OpenConnections() const { return server_->OpenConnections(); }
    int RequestsInWorkers() const { return server_->RequestsInWorkers(); }
    int WaitingRequests() const { return server_->WaitingRequests(); }
    bool Draining() const { return server_->Draining(); }

private:
    LogSink& log_;
    ComponentCounters counters_;
    Metrics metrics_;
    ReloadableApplication application_;
    WorkerPool workers_;
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
};

// The settings the listening socket, the worker pool and the HTTP server
// are made with: a reload cannot change them. Copies them from running into
// next and answers the names of those that differed.
std::vector<std::string> KeepRestartOnly(const ServeConfig& running, ServeConfig& next);

}  // namespace ovardx::serve
