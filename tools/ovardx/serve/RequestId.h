#pragma once

#include <string>
#include <string_view>

namespace ovardx::serve {

// The id of one request, echoed in its answer's X-Request-Id and written in
// the service's log lines about it: the client's own when it sent one of 1
// to 128 visible ASCII characters (no blanks, so a log line still splits on
// them), else 32 random hexadecimal digits (128 bits).
std::string RequestIdFor(std::string_view fromClient);

}  // namespace ovardx::serve
