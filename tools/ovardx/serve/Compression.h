#pragma once

#include <string>
#include <string_view>

#include "tools/ovardx/serve/HttpMessage.h"

namespace ovardx::serve {

// Bodies below this many bytes are sent as they are: gzip would save a few
// bytes at best and cost a round of zlib for each.
constexpr std::size_t kSmallestCompressed = 1024;

// Whether an Accept-Encoding value admits gzip: "gzip" (or "x-gzip") or "*"
// with a q-value above 0; an explicit "gzip;q=0" refuses it even beside
// "*". Names and parameters compare without regard to letter case.
bool AcceptsGzip(std::string_view acceptEncoding);

// The gzip member (RFC 1952) of data; raises std::runtime_error when zlib fails.
std::string Gzip(std::string_view data);

// Compresses the answer's body in place when the request admits gzip and
// the body is large enough, setting Content-Encoding; an answer whose body
// could be compressed says Vary: Accept-Encoding either way, for caches.
void CompressForClient(const HttpRequest& request, HttpResponse& answer);

}  // namespace ovardx::serve
