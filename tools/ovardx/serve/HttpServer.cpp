#include "tools/ovardx/serve/HttpServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <atomic>
#include <mutex>
#include <map>
#include <optional>
#include <unordered_map>

#include "ovardx/CallControl.h"
#include "tools/ovardx/serve/Compression.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/RequestId.h"
#include "tools/ovardx/serve/ServeConfig.h"
#include "tools/ovardx/serve/WorkerPool.h"

namespace ovardx::serve {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
// Bytes of the next requests kept while one request runs; beyond them the
// connection is not read until the answer is out.
constexpr std::size_t kKeptWhileWorking = 64 * 1024;
// After a refusal the connection reads and drops what the client still
// sends for this long, so that the answer is not lost to a reset; at most
// this much besides the rest of a declared body.
constexpr std::chrono::seconds kLinger{2};
constexpr std::uint64_t kLingerBytes = 64 * 1024;
// Connections over the caps answered 503 at once; beyond them a connection
// over the caps is closed unanswered.
constexpr int kMaxRefusing = 64;
// After the drain timeout and the cancellation, the time requests get to
// return before their connections are closed regardless.
constexpr std::chrono::seconds kAfterCancel{3};

// What the server does to its connections, whatever their stream.
class Connection {
public:
    virtual ~Connection() = default;
    // The service stops: a connection whose request head is not complete closes.
    virtual void OnStop() = 0;
    // The drain timeout passed: running requests are cancelled, bodies still arriving are given up.
    virtual void OnDrainOver() = 0;
    virtual void CloseNow() = 0;
};

}  // namespace

class HttpServer::Core {
public:
    Core(ServerSettings settings, HttpApplication& application, WorkerPool& workers)
        : settings_(std::move(settings)), application_(application), workers_(workers) {
        if (!settings_.tlsCert.empty()) tls_.emplace(MakeTlsContext());
    }

    int Bind();
    void Run();
    void Stop() {
        asio::post(io_, [this] { BeginStop(); });
    }

    // Called by connections, on the I/O thread.
    void Forget(Connection* connection, const std::string& address, bool counted);
    bool Draining() const { return draining_; }

    asio::io_context io_;
    const ServerSettings settings_;
    HttpApplication& application_;
    WorkerPool& workers_;
    std::atomic<int> open_{0};
    std::atomic<int> working_{0};
    std::atomic<int> waiting_{0};

private:
    asio::ssl::context MakeTlsContext() const;
    void Accept();
    void OnAccepted(const ErrorCode& error, tcp::socket socket);
    void BeginStop();
    void DrainOver();
    void FinishIfDone();

    std::optional<asio::ssl::context> tls_;
    tcp::acceptor acceptor_{io_};
    asio::steady_timer acceptRetry_{io_};
    asio::steady_timer drainTimer_{io_};
    std::atomic<bool> draining_{false};  // set on the I/O thread, read by workers too
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
    std::map<std::string, int, std::less<>> perAddress_;
    int refusing_ = 0;
};

namespace {

template <class Stream>
class StreamConnection final : public Connection, public std::enable_shared_from_this<StreamConnection<Stream>> {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

    // counted: within the caps, served; else answered 503 and closed.
    StreamConnection(HttpServer::Core& core, Stream stream, std::string address, bool counted)
        : core_(core),
          stream_(std::move(stream)),
          timer_(core.io_),
          waitTimer_(core.io_),
          address_(std::move(address)),
          counted_(counted),
          reader_(core.settings_.read) {}

    void Start() {
        ArmDeadline(core_.settings_.headTimeout);
        if (!counted_) return RefuseOverCaps();
        if constexpr (kTls) {
            state_ = State::Handshake;
            stream_.async_handshake(asio::ssl::stream_base::server, [self = Self()](const ErrorCode& error) {
                if (self->state_ != State::Handshake) return;
                if (error) return self->CloseNow();
                self->state_ = State::Idle;
                self->StartRead();
            });
        } else {
            StartRead();
        }
    }

    void OnStop() override {
        if (state_ == State::Handshake || state_ == State::Idle || state_ == State::Head) CloseNow();
        // A waiting request gets the answer it holds now.
        if (state_ == State::Waiting) SendHeld();
    }

    void OnDrainOver() override {
        if (state_ == State::Working && token_) token_->Cancel();
        if (state_ == State::Body) CloseNow();
    }

    void CloseNow() override {
        if (state_ == State::Closed) return;
        if (state_ == State::Working && token_) token_->Cancel();
        if (state_ == State::Waiting) StopWaiting();
        state_ = State::Closed;
        ++deadline_;
        timer_.cancel();
        {
            // A worker may be writing an answer on the descriptor right now.
            const std::lock_guard lock(socketMutex_);
            ErrorCode ignored;
            Socket().close(ignored);
        }
        core_.Forget(this, address_, counted_);
    }

private:
    // Waiting: between two runs of a request whose answer may wait; no worker is held.
    enum class State { Handshake, Idle, Head, Body, Working, Waiting, Writing, Lingering, Closed };

    std::shared_ptr<StreamConnection> Self() { return this->shared_from_this(); }

    tcp::socket& Socket() {
        if constexpr (kTls)
            return stream_.next_layer();
        else
            return stream_;
    }

    void ArmDeadline(std::chrono::seconds after) {
        const unsigned generation = ++deadline_;
        timer_.expires_after(after);
        timer_.async_wait([self = Self(), generation](const ErrorCode& error) {
            if (!error && generation == self->deadline_) self->OnDeadline();
        });
    }

    void CancelDeadline() {
        ++deadline_;
        timer_.cancel();
    }

    void OnDeadline() {
        switch (state_) {
            case State::Body: {
                // The head is in and the client is told why; a slow head is just closed.
                HttpResponse answer;
                core_.application_.Refusal(answer, 408, "the document did not arrive within the read timeout");
                answer.close = true;
                return Send(std::move(answer), reader_.Request());
            }
            case State::Working:
            case State::Waiting:
            case State::Closed: return;
            default: return CloseNow();
        }
    }

    void StartRead() {
        if (reading_ || state_ == State::Closed) return;
        if ((state_ == State::Working || state_ == State::Waiting) && pending_.size() >= kKeptWhileWorking) return;
        reading_ = true;
        stream_.async_read_some(asio::buffer(buffer_), [self = Self()](const ErrorCode& error, std::size_t length) {
            self->OnRead(error, length);
        });
    }

    void OnRead(const ErrorCode& error, std::size_t length) {
        reading_ = false;
        switch (state_) {
            case State::Closed: return;
            case State::Lingering:
                if (error || length >= lingerBudget_) return CloseNow();
                lingerBudget_ -= length;
                return StartRead();
            case State::Working:
            case State::Writing:
                if (error) {
                    // The client went away (or half-closed): a running request is
                    // cancelled, its answer has nobody to go to.
                    peerGone_ = true;
                    if (token_) token_->Cancel();
                    return;
                }
                pending_.append(buffer_.data(), length);
                return StartRead();
            case State::Waiting:
                if (error) {
                    // Nobody is left to answer: the wait ends here.
                    peerGone_ = true;
                    core_.application_.Answered(request_, admission_.context, held_);
                    return CloseNow();
                }
                pending_.append(buffer_.data(), length);
                return StartRead();
            default:
                if (error) return CloseNow();
                pending_.append(buffer_.data(), length);
                return Process();
        }
    }

    // Takes the bytes received as far as they go: head, admission, body,
    // then the request to a worker.
    void Process() {
        for (;;) {
            const std::size_t taken = reader_.Feed(pending_);
            pending_.erase(0, taken);
            if (state_ == State::Idle && reader_.Started()) {
                state_ = State::Head;
                // A connection's first head has had its deadline since it was accepted.
                if (keptAlive_) ArmDeadline(core_.settings_.headTimeout);
            }
            switch (reader_.CurrentStage()) {
                case RequestReader::Stage::Refused: {
                    HttpResponse answer;
                    core_.application_.Refusal(answer, reader_.RefusalStatus(), reader_.RefusalMessage());
                    answer.close = true;
                    return Send(std::move(answer), reader_.Request());
                }
                case RequestReader::Stage::Head: return StartRead();
                case RequestReader::Stage::Body:
                    if (!headSeen_) {
                        if (!OnHead()) return;
                        state_ = State::Body;
                        ArmDeadline(core_.settings_.bodyTimeout);
                        if (reader_.ExpectsContinue() && !refusal_) return SendContinue();
                        continue;
                    }
                    if (taken == 0) return StartRead();
                    continue;
                case RequestReader::Stage::Complete:
                    if (!headSeen_ && !OnHead()) return;
                    return OnComplete();
            }
        }
    }

    // False once the head was refused (the answer is on its way).
    bool OnHead() {
        headSeen_ = true;
        HttpRequest& head = reader_.Request();
        head.remoteAddress = address_;
        head.requestId = RequestIdFor(head.Header("X-Request-Id"));
        HttpResponse answer;
        if (core_.Draining()) {
            core_.application_.Refusal(answer, 503, "the service is shutting down");
            answer.SetHeader("Retry-After", "1");
            answer.close = true;
            Send(std::move(answer), head);
            return false;
        }
        try {
            admission_ = core_.application_.Admit(head, answer);
        } catch (const std::exception&) {
            answer = HttpResponse{};
            core_.application_.Refusal(answer, 500, "internal error");
            admission_.verdict = HttpApplication::Verdict::RefuseNow;
        }
        switch (admission_.verdict) {
            case HttpApplication::Verdict::Serve: return true;
            case HttpApplication::Verdict::RefuseAfterBody:
                reader_.DropBody();
                refusal_ = std::move(answer);
                return true;
            case HttpApplication::Verdict::RefuseNow: break;
        }
        answer.close = true;
        Send(std::move(answer), head);
        return false;
    }

    void SendContinue() {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = Self()](const ErrorCode& error, std::size_t) {
                              if (self->state_ != State::Body) return;
                              if (error) return self->CloseNow();
                              self->Process();
                          });
    }

    void OnComplete() {
        if (refusal_) {
            HttpResponse answer = std::move(*refusal_);
            refusal_.reset();
            return Send(std::move(answer), reader_.Request());
        }
        request_ = std::move(reader_.Request());
        CancelDeadline();
        if (!RunOnWorker()) return;
        // While the request runs the connection is read on, to see the client leave.
        StartRead();
    }

    // Hands request_ to a worker; false when none takes it, and then
    // fallback (a waiting request's held answer) or a 503 is on its way.
    bool RunOnWorker(std::optional<HttpResponse> fallback = std::nullopt) {
        state_ = State::Working;
        token_ = std::make_shared<CancellationToken>();
        ++core_.working_;
        auto job = [self = Self(), token = token_, work = asio::make_work_guard(core_.io_)]() mutable {
            HttpResponse answer;
            SetThreadCancellation(token);
            const RequestLogScope logScope(self->request_.requestId);
            try {
                self->core_.application_.Serve(self->request_, self->admission_.context, answer);
            } catch (const std::exception&) {
                answer = HttpResponse{};
                self->core_.application_.Refusal(answer, 500, "internal error");
            }
            SetThreadCancellation(nullptr);
            asio::io_context& io = self->core_.io_;
            if (answer.repeatUntil && Clock::now() < *answer.repeatUntil && !self->core_.Draining()) {
                asio::post(io, [self = std::move(self), answer = std::move(answer)]() mutable {
                    self->OnMayWait(std::move(answer));
                });
                return;
            }
            // The answer leaves from here when the socket takes it at once:
            // waking the I/O thread first would add a thread switch to
            // every request. The I/O thread sends what is left and does the
            // bookkeeping.
            std::string head = self->PrepareAnswer(answer, self->request_);
            const std::size_t sent = self->SendDirect(head, answer);
            asio::post(io, [self = std::move(self), answer = std::move(answer), head = std::move(head), sent]() mutable {
                self->OnServed(std::move(answer), std::move(head), sent);
            });
        };
        if (!core_.workers_.TryPost(std::move(job))) {
            --core_.working_;
            token_.reset();
            if (fallback) {
                Send(std::move(*fallback), request_);
                return false;
            }
            HttpResponse busy;
            core_.application_.Refusal(busy, 503, "every worker is busy; try again");
            busy.SetHeader("Retry-After", "1");
            Send(std::move(busy), request_);
            return false;
        }
        return true;
    }

    // A worker's answer that may wait: held, and the request run again
    // after a rest, unless the wait cannot go on.
    void OnMayWait(HttpResponse answer) {
        --core_.working_;
        token_.reset();
        if (state_ == State::Closed) return;
        if (peerGone_) {
            core_.application_.Answered(request_, admission_.context, answer);
            return CloseNow();
        }
        const auto until = *answer.repeatUntil;
        const auto now = Clock::now();
        if (core_.Draining() || now >= until || core_.waiting_ >= core_.settings_.maxWaiting)
            return Send(std::move(answer), request_);
        held_ = std::move(answer);
        state_ = State::Waiting;
        ++core_.waiting_;
        const auto rest = std::min<Clock::duration>(core_.settings_.waitRecheck, until - now);
        waitTimer_.expires_after(rest);
        waitTimer_.async_wait([self = Self()](const ErrorCode& error) {
            if (!error && self->state_ == State::Waiting) self->Recheck();
        });
    }

    void StopWaiting() {
        --core_.waiting_;
        waitTimer_.cancel();
    }

    // The rest is over: the request runs again; with no worker free, the
    // held answer goes out.
    void Recheck() {
        StopWaiting();
        HttpResponse held = std::move(held_);
        held_ = HttpResponse{};
        if (core_.Draining()) return Send(std::move(held), request_);
        RunOnWorker(std::move(held));
    }

    // Ends a wait now with the answer held (the service stops).
    void SendHeld() {
        StopWaiting();
        HttpResponse held = std::move(held_);
        held_ = HttpResponse{};
        Send(std::move(held), request_);
    }

    void OnServed(HttpResponse answer, std::string head, std::size_t sent) {
        --core_.working_;
        token_.reset();
        if (state_ == State::Closed) return;
        if (peerGone_) {
            core_.application_.Answered(request_, admission_.context, answer);
            return CloseNow();
        }
        SendPrepared(std::move(answer), std::move(head), request_, sent);
    }

    // Whether the answer ends the connection, and its head; on any thread.
    std::string PrepareAnswer(HttpResponse& answer, const HttpRequest& request) const {
        if (!request.keepAlive || core_.Draining()) answer.close = true;
        if (!request.requestId.empty()) answer.SetHeader("X-Request-Id", request.requestId);
        core_.application_.Finish(request, answer);
        try {
            CompressForClient(request, answer);
        } catch (const std::exception&) {
            // zlib out of memory: the body goes as it is.
        }
        return SerializeHead(answer, answer.body.size());
    }

    // On a worker: writes as much of the answer as the socket takes without
    // waiting; answers the bytes written. Plain TCP only (TLS keeps its
    // state on the I/O thread).
    std::size_t SendDirect(const std::string& head, const HttpResponse& answer) {
        if constexpr (kTls) {
            return 0;
        } else {
            const std::lock_guard lock(socketMutex_);
            if (!stream_.is_open()) return 0;
            const bool withBody = request_.method != "HEAD";
            std::array<iovec, 2> parts{iovec{const_cast<char*>(head.data()), head.size()},
                                       iovec{const_cast<char*>(answer.body.data()), withBody ? answer.body.size() : 0}};
            msghdr message{};
            message.msg_iov = parts.data();
            message.msg_iovlen = parts.size();
            for (;;) {
                const ssize_t written = ::sendmsg(stream_.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (written < 0 && errno == EINTR) continue;
                // Anything else (would block, reset) is left to the I/O thread.
                return written < 0 ? 0 : static_cast<std::size_t>(written);
            }
        }
    }

    void Send(HttpResponse answer, const HttpRequest& request) {
        std::string head = PrepareAnswer(answer, request);
        SendPrepared(std::move(answer), std::move(head), request, 0);
    }

    // Sends the answer from byte `sent` on (what a worker wrote already).
    void SendPrepared(HttpResponse answer, std::string head, const HttpRequest& request, std::size_t sent) {
        state_ = State::Writing;
        answer_ = std::move(answer);
        answerHead_ = std::move(head);
        answering_ = &request;
        const std::size_t bodyLength = request.method != "HEAD" ? answer_.body.size() : 0;
        if (sent >= answerHead_.size() + bodyLength) return OnWritten({});
        const std::size_t inHead = std::min(sent, answerHead_.size());
        const std::size_t inBody = sent - inHead;
        const std::array<asio::const_buffer, 2> buffers{
            asio::buffer(answerHead_.data() + inHead, answerHead_.size() - inHead),
            asio::buffer(answer_.body.data() + inBody, bodyLength - inBody)};
        ArmDeadline(core_.settings_.writeTimeout);
        asio::async_write(stream_, buffers, [self = Self()](const ErrorCode& error, std::size_t) {
            self->OnWritten(error);
        });
    }

    void OnWritten(const ErrorCode& error) {
        core_.application_.Answered(*answering_, admission_.context, answer_);
        admission_ = {};
        if (state_ == State::Closed) return;
        if (error) return CloseNow();
        if (answer_.close || peerGone_) return Linger();
        reader_.Next();
        headSeen_ = false;
        request_ = HttpRequest{};
        answer_ = HttpResponse{};
        state_ = State::Idle;
        keptAlive_ = true;
        ArmDeadline(core_.settings_.keepAliveTimeout);
        if (!pending_.empty()) return Process();
        StartRead();
    }

    // Ends the connection without losing the answer just sent: no more
    // writes, and what the client still sends is read and dropped for a
    // moment, as a reset would discard the answer at the client's side.
    void Linger() {
        state_ = State::Lingering;
        const std::uint64_t declared = reader_.DeclaredLength().value_or(0);
        lingerBudget_ = kLingerBytes + std::min(declared, core_.settings_.read.maxBodyBytes + kLingerBytes);
        pending_.clear();
        ErrorCode ignored;
        Socket().shutdown(tcp::socket::shutdown_send, ignored);
        ArmDeadline(kLinger);
        StartRead();
    }

    // A connection over the caps: 503 and close.
    void RefuseOverCaps() {
        HttpResponse answer;
        core_.application_.Refusal(answer, 503, "too many connections; try again");
        answer.SetHeader("Retry-After", "1");
        answer.close = true;
        state_ = State::Writing;
        answer_ = std::move(answer);
        answerHead_ = SerializeHead(answer_, answer_.body.size());
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(answerHead_), asio::buffer(answer_.body)};
        asio::async_write(stream_, buffers, [self = Self()](const ErrorCode& error, std::size_t) {
            if (self->state_ == State::Closed) return;
            if (error) return self->CloseNow();
            self->Linger();
        });
    }

    HttpServer::Core& core_;
    Stream stream_;
    asio::steady_timer timer_;
    asio::steady_timer waitTimer_;  // the rest of a waiting request
    const std::string address_;
    const bool counted_;
    RequestReader reader_;
    std::string pending_;  // received, not yet taken by the reader
    std::array<char, kReadChunk> buffer_{};
    State state_ = State::Idle;
    unsigned deadline_ = 0;  // the generation of the armed deadline
    bool reading_ = false;
    bool headSeen_ = false;
    bool keptAlive_ = false;  // waiting for a second or later request
    bool peerGone_ = false;
    std::uint64_t lingerBudget_ = 0;  // bytes still dropped before a lingering connection closes
    HttpApplication::Admission admission_;
    std::optional<HttpResponse> refusal_;  // sent once the body has been read
    HttpRequest request_;                  // the request in a worker
    std::shared_ptr<CancellationToken> token_;
    HttpResponse answer_;
    HttpResponse held_;  // the answer a waiting request sends if the wait ends
    std::string answerHead_;
    const HttpRequest* answering_ = nullptr;
    std::mutex socketMutex_;  // a worker's direct write against the I/O thread's close
};

}  // namespace

asio::ssl::context HttpServer::Core::MakeTlsContext() const {
    asio::ssl::context context(asio::ssl::context::tls_server);
    context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
    ErrorCode error;
    context.use_certificate_chain_file(settings_.tlsCert, error);
    if (!error) context.use_private_key_file(settings_.tlsKey, asio::ssl::context::pem, error);
    if (error || SSL_CTX_check_private_key(context.native_handle()) != 1)
        throw ConfigError("tls-cert and tls-key do not load as a PEM certificate and its private key");
    return context;
}

int HttpServer::Core::Bind() {
    const std::string where = settings_.host + ":" + std::to_string(settings_.port);
    try {
        tcp::resolver resolver(io_);
        const auto found = resolver.resolve(settings_.host, std::to_string(settings_.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service);
        const tcp::endpoint endpoint = found.begin()->endpoint();
        acceptor_.open(endpoint.protocol());
        // Reuses an address only from connections of an earlier run, never
        // from a service still listening on it.
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        // A long queue: connections beyond it lose their SYN and retry a second later.
        acceptor_.listen(asio::socket_base::max_listen_connections);
        return acceptor_.local_endpoint().port();
    } catch (const boost::system::system_error& error) {
        ErrorCode ignored;
        acceptor_.close(ignored);
        throw ConfigError("cannot listen on " + where + ": " + error.code().message());
    }
}

void HttpServer::Core::Run() {
    asio::post(io_, [this] {
        if (!draining_) Accept();
    });
    io_.run();
}

void HttpServer::Core::Accept() {
    if (!acceptor_.is_open()) return;
    acceptor_.async_accept([this](const ErrorCode& error, tcp::socket socket) { OnAccepted(error, std::move(socket)); });
}

void HttpServer::Core::OnAccepted(const ErrorCode& error, tcp::socket socket) {
    if (draining_ || !acceptor_.is_open()) return;
    if (error) {
        // Out of descriptors, most likely: try again shortly rather than spin.
        acceptRetry_.expires_after(std::chrono::milliseconds(100));
        acceptRetry_.async_wait([this](const ErrorCode& cancelled) {
            if (!cancelled && !draining_) Accept();
        });
        return;
    }
    ErrorCode problem;
    const tcp::endpoint remote = socket.remote_endpoint(problem);
    if (problem) return Accept();
    // An answer leaves in one write, but the kernel would still hold back a
    // small last segment for the client's delayed ACK.
    socket.set_option(tcp::no_delay(true), problem);
    std::string address = remote.address().to_string();

    const auto known = perAddress_.find(address);
    const int fromAddress = known == perAddress_.end() ? 0 : known->second;
    const bool withinCaps =
        open_ < settings_.maxConnections && fromAddress < settings_.maxConnectionsPerAddress;
    if (!withinCaps && (tls_ || refusing_ >= kMaxRefusing)) {
        socket.close(problem);  // not even a refusal can be afforded (or spoken, before a handshake)
        return Accept();
    }
    if (withinCaps) {
        ++perAddress_[address];
        ++open_;
    } else {
        ++refusing_;
    }
    const auto start = [this](auto connection) {
        connections_.emplace(connection.get(), connection);
        connection->Start();
    };
    if (tls_)
        start(std::make_shared<StreamConnection<asio::ssl::stream<tcp::socket>>>(
            *this, asio::ssl::stream<tcp::socket>(std::move(socket), *tls_), address, withinCaps));
    else
        start(std::make_shared<StreamConnection<tcp::socket>>(*this, std::move(socket), address, withinCaps));
    Accept();
}

void HttpServer::Core::Forget(Connection* connection, const std::string& address, bool counted) {
    connections_.erase(connection);
    if (counted) {
        --open_;
        if (const auto found = perAddress_.find(address); found != perAddress_.end() && --found->second <= 0)
            perAddress_.erase(found);
    } else {
        --refusing_;
    }
    FinishIfDone();
}

void HttpServer::Core::BeginStop() {
    if (draining_) return;
    draining_ = true;
    ErrorCode ignored;
    acceptor_.close(ignored);
    acceptRetry_.cancel();
    for (const auto& [raw, weak] : std::unordered_map(connections_))
        if (const auto connection = weak.lock()) connection->OnStop();
    drainTimer_.expires_after(settings_.drainTimeout);
    drainTimer_.async_wait([this](const ErrorCode& error) {
        if (!error) DrainOver();
    });
    FinishIfDone();
}

void HttpServer::Core::DrainOver() {
    for (const auto& [raw, weak] : std::unordered_map(connections_))
        if (const auto connection = weak.lock()) connection->OnDrainOver();
    drainTimer_.expires_after(kAfterCancel);
    drainTimer_.async_wait([this](const ErrorCode& error) {
        if (error) return;
        for (const auto& [raw, weak] : std::unordered_map(connections_))
            if (const auto connection = weak.lock()) connection->CloseNow();
    });
    FinishIfDone();
}

void HttpServer::Core::FinishIfDone() {
    // With no connection left, nothing is waited for but the workers'
    // answers, which the I/O loop waits for by itself.
    if (draining_ && connections_.empty()) drainTimer_.cancel();
}

HttpServer::HttpServer(ServerSettings settings, HttpApplication& application, WorkerPool& workers)
    : core_(std::make_unique<Core>(std::move(settings), application, workers)) {}

HttpServer::~HttpServer() = default;

int HttpServer::Bind() { return core_->Bind(); }

void HttpServer::Run() { core_->Run(); }

void HttpServer::Stop() { core_->Stop(); }

int HttpServer::OpenConnections() const { return core_->open_; }

int HttpServer::RequestsInWorkers() const { return core_->working_; }

int HttpServer::WaitingRequests() const { return core_->waiting_; }

bool HttpServer::Draining() const { return core_->Draining(); }

}  // namespace ovardx::serve
