#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/serve/ServeTestSupport.h"

namespace ovardx::testing {

// The lines of a log as the JSON objects they must be; a line that is not
// one is an object {"unparsed": LINE}, so that a test comparing members
// fails on it with the line in view.
std::vector<nlohmann::json> JsonLines(const std::vector<std::string>& lines);
std::vector<nlohmann::json> JsonLines(std::string_view text);

// Whether one of lines is an access line holding every member of wanted
// with the same value ({"key_id": nullptr} for a request without a key).
bool HasAccessLine(const std::vector<nlohmann::json>& lines, const nlohmann::json& wanted);

// The same for a service's log, waiting for the line (it is written once
// the answer is out).
bool AccessLogged(const MemoryLog& log, const nlohmann::json& wanted);

}  // namespace ovardx::testing
