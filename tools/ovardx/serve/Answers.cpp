/*
 * Builds the service's JSON answers. ErrorCode and StatusKind map an HTTP status to the error code
 * and kind. SplitErrorText parses a library error text into number, source and description, and
 * Body assembles the object that ErrorBody and LibraryErrorBody return. AnswerJson serializes a
 * body into the response. StampRequestId runs on a finished response: it reparses a JSON error
 * body and fills in request_id, which Body always sets to null.
 */
#include "tools/ovardx/serve/Answers.h"

#include <charconv>

#include "ovardx/CallControl.h"

namespace ovardx::serve {

namespace {

using json = nlohmann::json;

// The next line of text from `at` (without its CR LF or LF), moving `at`
// past it; false when no line break follows.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line) {
    // Only '\n' ends a line, and a trailing '\r' is dropped, so CR LF and LF both work. For
    // example, "5\r\nX" read from 0 gives "5", with at now 3.
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return true;
}

// What follows a line's label ("Error source:" in English, "错误源:" in
// Chinese): the text after its first ':'.
bool AfterLabel(std::string_view line, std::string_view& value) {
    const std::size_t colon = line.find(':');
    // A line that starts with ':' has no label, so the text is not taken as the library's shape.
    if (colon == std::string_view::npos || colon == 0) return false;
    value = line.substr(colon + 1);
    return true;
}

// message and description get the same text; request_id stays null until StampRequestId fills it.
json Body(int status, std::int64_t number, std::string_view source, std::string_view description,
          FailureKind kind) {
    // Library texts are UTF-8; AnswerJson replaces anything else.
    return {{"error", ErrorCode(status)},
            {"message", std::string(description)},
            {"number", number},
            {"source", std::string(source)},
            {"description", std::string(description)},
            {"kind", FailureKindName(kind)},
            {"request_id", nullptr}};
}

}  // namespace

std::string_view ErrorCode(int status) {
    switch (status) {
        case 400: return "bad_request";
        case 401: return "unauthorized";
        case 403: return "forbidden";
        case 404: return "not_found";
        case 405: return "method_not_allowed";
        case 408: return "request_timeout";
        case 411: return "length_required";
        case 413: return "payload_too_large";
        case 414: return "uri_too_long";
        case 422: return "unprocessable";
        case 431: return "header_too_large";
        case 503: return "unavailable";
        default: return status >= 500 ? "internal" : "error";
    }
}

FailureKind StatusKind(int status) {
    switch (status) {
        case 401:
        case 403: return FailureKind::AccessRefused;
        case 404: return FailureKind::NotFound;
        case 503: return FailureKind::Unavailable;
        // Other 4xx statuses, such as 400 or 413, count as input errors; every status outside 400
        // to 499 counts as internal.
        default: return status >= 400 && status < 500 ? FailureKind::Input : FailureKind::Internal;
    }
}

ErrorFields SplitErrorText(std::string_view text) {
    std::size_t at = 0;
    std::string_view numberLine, sourceLine, number, source, description;
    // The description is everything after the second line break, so it may span several lines.
    // "Error number:5\r\nError source:S\r\nError description:D" gives {5, "S", "D"}.
    if (NextLine(text, at, numberLine) && NextLine(text, at, sourceLine) && AfterLabel(numberLine, number) &&
        AfterLabel(sourceLine, source) && AfterLabel(text.substr(at), description)) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must parse whole: "Error number: 5" fails on the space, and the whole text
        // then falls back to being the description.
        if (error == std::errc{} && end == number.data() + number.size() && !number.empty())
            return {value, std::string(source), std::string(description)};
    }
    // Any other shape gets number 0, the runtime source, and the whole text as the description.
    return {0, kRuntimeSource, std::string(text)};
}

void AnswerJson(HttpResponse& res, int status, const json& body) {
    res.status = status;
    // The replace handler substitutes invalid UTF-8 instead of letting dump throw.
    res.SetContent(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                   "application/json; charset=utf-8");
}

json ErrorBody(int status, std::string_view message, std::string_view parameter) {
    json body = Body(status, 0, kServiceSource, message, StatusKind(status));
    if (!parameter.empty()) body["parameter"] = std::string(parameter);
    return body;
}

void AnswerError(HttpResponse& res, int status, std::string_view message, std::string_view parameter) {
    AnswerJson(res, status, ErrorBody(status, message, parameter));
}

json LibraryErrorBody(int status, FailureKind kind, std::string_view text) {
    const ErrorFields fields = SplitErrorText(text);
    return Body(status, fields.number, fields.source, fields.description,
                kind == FailureKind::None ? StatusKind(status) : kind);
}

void StampRequestId(HttpResponse& res, std::string_view requestId) {
    // Only error answers with a JSON body and a non-empty id are changed.
    if (res.status < 400 || requestId.empty() || !res.Header("Content-Type").starts_with("application/json"))
        return;
    // Parsing without exceptions gives a discarded value, not an object, when the body is not
    // valid JSON.
    json body = json::parse(res.body, nullptr, false);
    if (!body.is_object() || !body.contains("request_id")) return;
    body["request_id"] = std::string(requestId);
    // The body is written again through AnswerJson, which replaces the old body and sets the
    // content type again.
    AnswerJson(res, res.status, body);
}

}  // namespace ovardx::serve
