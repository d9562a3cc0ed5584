/*
 * Reads one HTTP request from bytes fed in pieces, using a Beast request parser with extra checks
 * of its own. Feed passes bytes to the parser until the head is whole. TakeHead then copies and
 * checks the head, and later Feed calls go to FeedBody, which counts the body against its limit.
 * Any problem leaves the reader in the Refused stage with a status and message. Next must be
 * called before a second request on the same connection, as it builds a fresh parser and clears
 * every per-request field.
 */
#include "tools/ovardx/serve/RequestReader.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <limits>

#include "object_library/Text.h"

namespace ovardx::serve {

namespace http = boost::beast::http;

struct RequestReader::Parser {
    explicit Parser(const ReadLimits& limits) {
        // Clamps the head limit to the parser's 32-bit range, so a larger configured limit acts as
        // UINT32_MAX.
        parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.maxHeadBytes, UINT32_MAX)));
        // The body is counted here, not by the parser: its limit would refuse
        // an over-long Content-Length before the head is known, and the
        // refusal is answered (and logged) for a known request. (No limit
        // at all, boost::none, compares as exceeded in Beast 1.74.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    }
    http::request_parser<http::string_body> parser;
};

namespace {

std::string Text(boost::beast::string_view text) { return std::string(text.data(), text.size()); }

}  // namespace

RequestReader::RequestReader(ReadLimits limits) : limits_(limits), parser_(std::make_unique<Parser>(limits_)) {}

RequestReader::~RequestReader() = default;

void RequestReader::Next() {
    // A Beast parser reads one message only, so each request gets a new one.
    parser_ = std::make_unique<Parser>(limits_);
    stage_ = Stage::Head;
    started_ = false;
    dropBody_ = false;
    bodyBytes_ = 0;
    declaredLength_.reset();
    request_ = HttpRequest{};
    refusalStatus_ = 0;
    refusalMessage_.clear();
}

bool RequestReader::ExpectsContinue() const { return EqualsNoCase(request_.Header("Expect"), "100-continue"); }

void RequestReader::Refuse(int status, std::string message) {
    stage_ = Stage::Refused;
    refusalStatus_ = status;
    refusalMessage_ = std::move(message);
}

std::size_t RequestReader::Feed(std::string_view bytes) {
    // Once the request is complete or refused, no byte is taken, and the caller keeps whatever
    // remains.
    if (stage_ == Stage::Complete || stage_ == Stage::Refused) return 0;
    // Empty input while waiting for the head changes nothing, started_ included.
    if (stage_ == Stage::Head && bytes.empty()) return 0;
    started_ = true;
    std::size_t taken = 0;
    if (stage_ == Stage::Head) {
        boost::beast::error_code error;
        // In the head stage put stops at the end of the head. taken can then be less than
        // bytes.size(), and the rest is expected back in the next Feed call.
        taken = parser_->parser.put(boost::asio::const_buffer(bytes.data(), bytes.size()), error);
        if (error == http::error::need_more) return taken;
        if (error == http::error::header_limit)
            return Refuse(431, "the request head is longer than " + std::to_string(limits_.maxHeadBytes) + " bytes"), 0;
        if (error) return Refuse(400, "the request is no valid HTTP/1.1: " + error.message()), 0;
        if (parser_->parser.is_header_done()) TakeHead();
        // The head is looked at before any byte of the body is taken.
        return taken;
    }
    FeedBody(bytes, taken);
    return taken;
}

void RequestReader::TakeHead() {
    const auto& head = parser_->parser.get();
    request_.method = Text(head.method_string());
    request_.target = Text(head.target());
    for (const auto& field : head) request_.headers.emplace_back(Text(field.name_string()), Text(field.value()));
    // An HTTP/1.0 connection ends with its answer: such a client would wait
    // for "Connection: keep-alive" to be named before it reuses one.
    request_.keepAlive = head.version() == 11 && head.keep_alive();
    // start is set before the checks below, so a refused head still has a time to measure from.
    request_.start = std::chrono::steady_clock::now();
    if (head.version() != 10 && head.version() != 11)
        return Refuse(400, "only HTTP/1.0 and HTTP/1.1 are served");
    if (const std::string problem = FramingProblem(request_, head.version() == 11); !problem.empty())
        return Refuse(400, problem);
    if (!SplitTarget(request_.target, request_.path, request_.params))
        return Refuse(400, "the request target is no path with a well-formed query");
    // Absent for a chunked body, whose size is known only as it arrives.
    if (const auto length = parser_->parser.content_length()) declaredLength_ = *length;
    // With no length or a length of 0 the parser is already done, and the request is complete at
    // once.
    stage_ = parser_->parser.is_done() ? Stage::Complete : Stage::Body;
}

void RequestReader::FeedBody(std::string_view bytes, std::size_t& taken) {
    // A declared length over the limit is refused before any body byte is read.
    if (declaredLength_ && *declaredLength_ > limits_.maxBodyBytes)
        return Refuse(413, "the document is larger than the " + std::to_string(limits_.maxBodyBytes) +
                               " bytes this service takes");
    auto& parser = parser_->parser;
    std::string& body = parser.get().body();
    while (taken < bytes.size() && !parser.is_done()) {
        boost::beast::error_code error;
        const std::size_t before = body.size();
        const std::size_t step =
            parser.put(boost::asio::const_buffer(bytes.data() + taken, bytes.size() - taken), error);
        taken += step;
        // Counts decoded body bytes, not bytes from the wire, so chunk framing does not count
        // against the limit.
        bodyBytes_ += body.size() - before;
        if (bodyBytes_ > limits_.maxBodyBytes)
            return Refuse(413, "the document is larger than the " + std::to_string(limits_.maxBodyBytes) +
                                   " bytes this service takes");
        // When dropBody_ is set the counted bytes are thrown away, so counting goes on without the
        // body being kept.
        if (dropBody_) body.clear();
        if (error == http::error::need_more) break;
        if (error) return Refuse(400, "the request body is malformed: " + error.message());
        // A put that took nothing and gave no error would loop here forever, so the loop stops and
        // waits for more bytes.
        if (step == 0) break;
    }
    if (parser.is_done()) {
        // The body moves into request_ only once the whole message is read.
        request_.body = std::move(body);
        stage_ = Stage::Complete;
    }
}

std::string FramingProblem(const HttpRequest& head, bool http11) {
    const std::size_t lengths = head.HeaderCount("Content-Length");
    const std::size_t encodings = head.HeaderCount("Transfer-Encoding");
    if (lengths > 1) return "Content-Length is given more than once";
    if (lengths == 1) {
        const std::string length = head.Header("Content-Length");
        // Digits only: a sign, a blank or a list such as "5, 5" is refused.
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)
            return "Content-Length must be one number";
    }
    // A message framed both ways is refused outright rather than read by one of the two.
    if (lengths > 0 && encodings > 0) return "Content-Length and Transfer-Encoding exclude each other";
    // Only a single Transfer-Encoding header, and only the word chunked in any case. A value such
    // as gzip, chunked is refused.
    if (encodings > 1 || (encodings == 1 && !EqualsNoCase(head.Header("Transfer-Encoding"), "chunked")))
        return "the only Transfer-Encoding taken is chunked";
    if (head.HeaderCount("Authorization") > 1) return "Authorization is given more than once";
    const std::size_t hosts = head.HeaderCount("Host");
    if (hosts > 1) return "Host is given more than once";
    // HTTP/1.0 may leave out Host, while 1.1 must name exactly one.
    if (http11 && hosts == 0) return "an HTTP/1.1 request must name its Host";
    return {};
}

}  // namespace ovardx::serve
