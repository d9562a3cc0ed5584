#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/ovardx/serve/HttpMessage.h"

namespace ovardx::serve {

// The shapes of the service's answers. Errors are JSON objects
// {"error": CODE, "message": TEXT} with a short code per status
// ("bad_request", "unauthorized", "forbidden", ...), so a client can branch
// on the code and show the message.

// The code of an error status ("bad_request" for 400 ...).
std::string_view ErrorCode(int status);

void AnswerJson(HttpResponse& res, int status, const nlohmann::json& body);
void AnswerError(HttpResponse& res, int status, std::string_view message);
// An error object with more members (the counts of an import).
nlohmann::json ErrorBody(int status, std::string_view message);

}  // namespace ovardx::serve
