#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/ovardx/serve/HttpMessage.h"

namespace ovardx::serve {

struct ReadLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    std::uint64_t maxBodyBytes = 64u << 20;
};

// Reads the requests of one connection from its bytes, one request at a
// time, as strict HTTP/1.1 (Boost.Beast's parser and the checks below):
// a Content-Length given twice, or as a list, or together with a
// Transfer-Encoding, a Transfer-Encoding other than "chunked", a repeated
// Authorization or Host, or an HTTP/1.1 request without Host is refused
// with 400; a body beyond maxBodyBytes with 413.
//
//   RequestReader reader(limits);
//   pending.erase(0, reader.Feed(pending));   // as often as bytes arrive
//   if (reader.CurrentStage() == RequestReader::Stage::Complete) ... reader.Request() ...
//   reader.Next();                            // then the next request
//
// Feed takes no byte past the end of a request: what is left belongs to the
// next one (pipelining). Not thread-safe; one reader per connection.
class RequestReader {
public:
    enum class Stage {
        Head,      // before the head is complete
        Body,      // the head is complete and checked; the body is arriving
        Complete,  // the whole request is in
        Refused,   // the bytes are no acceptable request; the connection must close
    };

    explicit RequestReader(ReadLimits limits);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Takes what it can of bytes; answers how many bytes it took. Until the
    // head is complete it may take none and must be given the rest again
    // with more after it. It stops after the head, so that the head can be
    // looked at before the body is read; the next call (even with no bytes)
    // goes on with the body.
    std::size_t Feed(std::string_view bytes);

    Stage CurrentStage() const { return stage_; }
    // Whether any byte of the current request has been given to Feed.
    bool Started() const { return started_; }
    // From Body on: the request (its body once Complete).
    HttpRequest& Request() { return request_; }
    // The length the head declared, if it declared one.
    std::optional<std::uint64_t> DeclaredLength() const { return declaredLength_; }
    // Whether the client waits for "100 Continue" before sending its body.
    bool ExpectsContinue() const;
    // From now on the body is read and thrown away, not kept.
    void DropBody() { dropBody_ = true; }

    // In Refused: the status (400, 413, 431) and the message for the client.
    int RefusalStatus() const { return refusalStatus_; }
    const std::string& RefusalMessage() const { return refusalMessage_; }

    // Ready for the next request on the connection.
    void Next();

private:
    struct Parser;

    void Refuse(int status, std::string message);
    void TakeHead();
    void FeedBody(std::string_view bytes, std::size_t& taken);

    const ReadLimits limits_;
    std::unique_ptr<Parser> parser_;
    Stage stage_ = Stage::Head;
    bool started_ = false;
    bool dropBody_ = false;
    std::uint64_t bodyBytes_ = 0;
    std::optional<std::uint64_t> declaredLength_;
    HttpRequest request_;
    int refusalStatus_ = 0;
    std::string refusalMessage_;
};

// The checks of a complete head beyond what the parser does; answers the
// reason for a 400, or empty when the head is acceptable.
std::string FramingProblem(const HttpRequest& head, bool http11);

}  // namespace ovardx::serve
