#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "tools/ovardx/serve/HttpMessage.h"
#include "tools/ovardx/serve/RequestReader.h"

namespace ovardx::serve {

class WorkerPool;

// What the HTTP server asks of the service it carries.
class HttpApplication {
public:
    enum class Verdict {
        Serve,            // read the body, then serve the request on a worker
        RefuseAfterBody,  // read and drop the body, then send the refusal; the connection stays
        RefuseNow,        // send the refusal unread and close the connection
    };
    struct Admission {
        Verdict verdict = Verdict::Serve;
        // Kept with the request until its answer is out (a key, an import
        // slot); handed to Serve and Answered.
        std::shared_ptr<void> context;
    };

    virtual ~HttpApplication() = default;
    // On the I/O thread, once a head is complete and before its body is
    // read: quick checks only (route, method, key). Fills answer for a
    // refusal.
    virtual Admission Admit(const HttpRequest& head, HttpResponse& answer) = 0;
    // On a worker, with the whole request. May throw; that is answered 500.
    virtual void Serve(const HttpRequest& request, const std::shared_ptr<void>& context, HttpResponse& answer) = 0;
    // The server's own refusals (malformed requests, timeouts, limits),
    // in the application's shape.
    virtual void Refusal(HttpResponse& answer, int status, std::string_view message) = 0;
    // Just before an answer's head is written, on any thread: the last
    // touch of every answer, the server's own refusals included (the
    // request's id in an error body). The request's id may be empty.
    virtual void Finish(const HttpRequest&, HttpResponse&) const {}
    // Once per answer, when it was sent or could not be (the access log).
    virtual void Answered(const HttpRequest& request, const std::shared_ptr<void>& context,
                          const HttpResponse& answer) = 0;
};

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string tlsCert;  // PEM files; both empty for plain HTTP
    std::string tlsKey;
    std::chrono::seconds headTimeout{10};       // a connection's TLS handshake and whole request head
    std::chrono::seconds bodyTimeout{30};       // a whole request body
    std::chrono::seconds keepAliveTimeout{5};   // an idle connection between requests
    std::chrono::seconds writeTimeout{30};      // a whole answer
    std::chrono::seconds drainTimeout{10};      // after Stop, before running requests are cancelled
    int maxConnections = 1024;
    // Requests whose answer may wait (HttpResponse::repeatUntil) that are
    // held at once; beyond them an answer is sent as it is.
    int maxWaiting = 256;
    // How long a waiting request rests between two runs.
    std::chrono::milliseconds waitRecheck{250};
    int maxConnectionsPerAddress = 256;
    ReadLimits read;
};

// An HTTP/1.1 server on one I/O thread (Boost.Asio): a connection costs a
// socket and its buffers, never a thread, until its request is complete;
// then the request runs on the worker pool while the connection waits for
// its answer and watches for the client going away (which cancels the
// request). Pipelined requests are answered one after another, in order.
// An answer that may wait (HttpResponse::repeatUntil) is held on the I/O
// side: the request runs again on a worker every waitRecheck until it
// answers otherwise or its time is up; a client that goes away, or Stop,
// ends the wait (Stop sends the held answer).
//
//   HttpServer server(settings, application, pool);  // raises ConfigError for TLS files
//   const int port = server.Bind();                  // raises ConfigError
//   server.Run();                                    // in the serving thread, until Stop
//   server.Stop();                                   // from any thread
//
// Stop refuses new requests (new connections, and heads that are not yet
// complete), lets the requests whose head arrived finish, cancels those
// still running after the drain timeout, and Run returns once every
// connection has closed and every worker's request has returned.
class HttpServer {
public:
    HttpServer(ServerSettings settings, HttpApplication& application, WorkerPool& workers);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Bind();
    void Run();
    void Stop();

    // Open connections, for tests and the done-when checks: total.
    int OpenConnections() const;
    // Requests in a worker now.
    int RequestsInWorkers() const;
    // Requests waiting between two runs (holding no worker).
    int WaitingRequests() const;
    // Whether Stop took effect: new heads are refused from then on.
    bool Draining() const;

    class Core;  // the I/O loop and its connections, in HttpServer.cpp

private:
    std::unique_ptr<Core> core_;
};

}  // namespace ovardx::serve
