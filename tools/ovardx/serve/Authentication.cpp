#include "tools/ovardx/serve/Authentication.h"

#include "object_library/Text.h"
#include "tools/ovardx/serve/KeyHash.h"

namespace ovardx::serve {

namespace {

// The token of "Bearer TOKEN" (the scheme in any letter case), or nothing.
std::string_view BearerToken(std::string_view header) {
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size() || !StartsWithNoCase(header, kScheme)) return {};
    return TrimBlanks(header.substr(kScheme.size()));
}

}  // namespace

const ApiKey* Authentication::Find(std::string_view authorizationHeader) const {
    const std::string_view token = BearerToken(authorizationHeader);
    if (!IsAcceptableKey(token)) return nullptr;
    const ApiKey* found = nullptr;
    for (const ApiKey& key : keys_)
        if (KeyMatches(token, key.hash) && found == nullptr) found = &key;
    return found;
}

}  // namespace ovardx::serve
