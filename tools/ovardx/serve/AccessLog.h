#pragma once

#include <cstdint>
#include <optional>

#include "tools/ovardx/serve/HttpMessage.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::serve {

// Writes the access line of an answer, one JSON object:
//   {"time", "level": "info", "message": "access", "request_id", "remote",
//    "method", "path", "status", "bytes", "duration_ms", "erp_user", "key_id",
//    "records"}
// path is without the query (filter values are the partner's data); bytes
// the body as sent (compressed, when it was); key_id the name of the key in
// the configuration, never the key; records those of the page, of the
// imported contracts document, or the documents an import of deletions
// deleted. erp_user and key_id are null for a request without a valid key,
// records for an answer that counted none, duration_ms and request_id for
// a request refused before its head was whole.
void LogAccess(LogSink& log, const HttpRequest& req, const HttpResponse& res, const ApiKey* key,
               std::optional<std::int64_t> records);

}  // namespace ovardx::serve
