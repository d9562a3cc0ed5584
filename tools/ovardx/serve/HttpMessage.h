#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovardx::serve {

// A request as the endpoints see it: complete, its framing already checked.
// Header names compare without regard to letter case.
struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // decoded, without the query
    std::multimap<std::string, std::string> params;  // the decoded query, in request order
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    bool keepAlive = true;
    std::chrono::steady_clock::time_point start;  // when its head was complete
    std::string requestId;  // set once the head is in; echoed in X-Request-Id

    // The first value of the header, or empty.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    std::size_t HeaderCount(std::string_view name) const;
    // Content-Length above 0, or a Transfer-Encoding.
    bool HasBody() const;
};

// An answer. A body is sent for every method but HEAD, whose answer says
// only the length the body would have.
struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length and Connection
    std::string body;
    bool close = false;  // end the connection after this answer
    // Set by a handler whose answer says "nothing yet" (an empty page that
    // the client asked to wait for): instead of sending it, the server may
    // run the request again a little later, until this time, holding no
    // worker in between. It sends this answer when it cannot wait longer
    // (the time is up, the service stops, too many requests wait).
    std::optional<std::chrono::steady_clock::time_point> repeatUntil;

    void SetHeader(std::string_view name, std::string value);
    std::string Header(std::string_view name) const;
    void SetContent(std::string text, std::string_view contentType);
};

// The reason phrase of a status ("Not Found" for 404).
std::string_view ReasonPhrase(int status);

// The head of an answer: status line, headers, Content-Length (bodyLength)
// and "Connection: close" when the answer ends the connection.
std::string SerializeHead(const HttpResponse& response, std::size_t bodyLength);

// Splits a request target into its decoded path and query parameters
// (application/x-www-form-urlencoded: '+' is a space). False for a path that
// does not start with '/' or holds a malformed escape.
bool SplitTarget(std::string_view target, std::string& path, std::multimap<std::string, std::string>& params);

}  // namespace ovardx::serve
