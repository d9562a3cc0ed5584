#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovardx/Error.h"
#include "tools/ovardx/serve/HttpMessage.h"

namespace ovardx::serve {

// The shapes of the service's answers. Every error answer is one JSON object:
//
//   error        a short code per status ("bad_request", "unauthorized", ...)
//   message      the text to show (the same as description)
//   number       the library's error number; 0 for the service's own refusals
//   source       where the error was raised ("ovardx serve" for the service's own)
//   description  what went wrong, in the language the key's configuration names
//   kind         "input", "not-found", "access-refused", "unavailable" or
//                "internal": what the caller should do about it
//   request_id   the request's id (also in X-Request-Id); null for a request
//                refused before its head was read whole
//   parameter    the query parameter at fault, only where there is one
//
// so that a client branches on error or kind and shows message.

// The source of the errors the service raises itself.
inline constexpr std::string_view kServiceSource = "ovardx serve";

// The code of an error status ("bad_request" for 400 ...).
std::string_view ErrorCode(int status);

// The kind of a refusal the service makes itself, from its status.
FailureKind StatusKind(int status);

// The three fields of a library error text. The library returns its errors
// as three lines with labels in the session's language
// ("Error number:5\r\nError source:S\r\nError description:D"); a text of
// another shape (the access gate's refusal) is all description.
struct ErrorFields {
    std::int64_t number = 0;
    std::string source;
    std::string description;
};
ErrorFields SplitErrorText(std::string_view text);

void AnswerJson(HttpResponse& res, int status, const nlohmann::json& body);

// An error of the service's own: number 0, its source, the kind its status
// stands for; parameter names the query parameter at fault, if any.
nlohmann::json ErrorBody(int status, std::string_view message, std::string_view parameter = {});
void AnswerError(HttpResponse& res, int status, std::string_view message, std::string_view parameter = {});

// An error the library answered: its text split into its fields, with the
// kind of failure the library recorded for the call.
nlohmann::json LibraryErrorBody(int status, FailureKind kind, std::string_view text);

// Puts the request's id into an error body (request_id); any other answer
// is left as it is.
void StampRequestId(HttpResponse& res, std::string_view requestId);

}  // namespace ovardx::serve
