/*
 * Implements the request and response helpers: case-insensitive lookups over header vectors,
 * setting a response header in place, and reason phrases. It also writes a response head whose
 * Content-Length and Connection lines come from the caller's length and the close flag, never from
 * stored headers. SplitTarget turns a raw request target into a percent-decoded path and a
 * multimap of query pairs, decoding each part only after it has been split off.
 */
#include "tools/ovardx/serve/HttpMessage.h"

#include <algorithm>
#include <optional>

#include "object_library/Text.h"

namespace ovardx::serve {

namespace {

// Gives the value 0 to 15 of one hex digit in either letter case, and nullopt for any other
// character.
std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// %XX escapes, and '+' as a space where plusIsSpace (the query).
std::optional<std::string> Decode(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A '%' needs two more characters. For "ab%4" (size 4), i=2 and i+2=4, so decoding
            // fails. "%2F" gives 2*16+15 = 47, which is '/'.
            if (i + 2 >= text.size()) return std::nullopt;
            const auto high = HexDigit(text[i + 1]);
            const auto low = HexDigit(text[i + 2]);
            if (!high || !low) return std::nullopt;
            decoded += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else {
            decoded += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return decoded;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    // Returns the first match in stored order, or empty when there is none, so an empty value and
    // a missing header look alike here; HasHeader tells them apart.
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

std::size_t HttpRequest::HeaderCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [name](const auto& header) { return EqualsNoCase(header.first, name); }));
}

bool HttpRequest::HasBody() const {
    if (HasHeader("Transfer-Encoding")) return true;
    const std::string length = Header("Content-Length");
    // Content-Length is compared as text: only an empty value or exactly "0" means no body.
    return !length.empty() && length != "0";
}

void HttpResponse::SetHeader(std::string_view name, std::string value) {
    // A match keeps its place and its original name spelling, and only its value changes; with no
    // match the header is appended at the end.
    for (auto& [key, existing] : headers)
        if (EqualsNoCase(key, name)) {
            existing = std::move(value);
            return;
        }
    headers.emplace_back(std::string(name), std::move(value));
}

std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

void HttpResponse::SetContent(std::string text, std::string_view contentType) {
    body = std::move(text);
    // Going through SetHeader means a later call replaces the Content-Type instead of adding a
    // second one.
    SetHeader("Content-Type", std::string(contentType));
}

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        // Codes not listed get a phrase by class: 302 gives OK, 429 gives Bad Request, 502 gives
        // Internal Server Error.
        default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

std::string SerializeHead(const HttpResponse& response, std::size_t bodyLength) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head += ReasonPhrase(response.status);
    head += "\r\n";
    for (const auto& [name, value] : response.headers) {
        // Stored Content-Length and Connection headers are skipped so that each appears once,
        // taken from bodyLength and close. Example: a 404 with the header X: y, bodyLength 9 and
        // close set gives HTTP/1.1 404 Not Found, X: y, Content-Length: 9, Connection: close, then
        // an empty line.
        if (EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Connection")) continue;
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    if (response.close) head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

bool SplitTarget(std::string_view target, std::string& path, std::multimap<std::string, std::string>& params) {
    const std::size_t question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    if (rawPath.empty() || rawPath.front() != '/') return false;
    const auto decodedPath = Decode(rawPath, false);
    if (!decodedPath) return false;
    path = *decodedPath;
    // params is cleared only once the path has decoded. After a bad path it is left untouched;
    // after a bad query it holds the pairs that came before the bad one.
    params.clear();
    if (question == std::string_view::npos) return true;
    std::string_view query = target.substr(question + 1);
    const std::size_t fragment = query.find('#');
    if (fragment != std::string_view::npos) query = query.substr(0, fragment);
    // Pairs are split on raw '&' and '=' before decoding, so %26 and %3D end up inside names and
    // values. Empty pairs, as in a=1&&b=2, are skipped. A pair without '=' gets an empty value,
    // and repeated names are all kept.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        const auto name = Decode(pair.substr(0, equals), true);
        const auto value = Decode(equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1), true);
        if (!name || !value) return false;
        params.emplace(*name, *value);
    }
    return true;
}

}  // namespace ovardx::serve
