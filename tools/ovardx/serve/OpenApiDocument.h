#pragma once

#include <string_view>

namespace ovardx::serve {

// The service's interface as an OpenAPI 3.1 document (openapi.json beside
// this header, with the build's version), compiled in so that the service
// answers it without looking for a file.
std::string_view OpenApiDocument();

}  // namespace ovardx::serve
