/*
 * Picks the id a request is known by: the client's own value when it is short and printable, else
 * a new random one.
 */
#include "tools/ovardx/serve/RequestId.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ovardx::serve {

namespace {

constexpr std::size_t kMaxClientId = 128;

bool IsUsable(std::string_view id) {
    // Between 1 and 128 bytes, each from 0x21 to 0x7E. Empty, long, blank or control-byte ids are
    // set aside for a fresh random id.
    return !id.empty() && id.size() <= kMaxClientId &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

std::string RequestIdFor(std::string_view fromClient) {
    if (IsUsable(fromClient)) return std::string(fromClient);
    std::array<unsigned char, 16> bytes{};
    // A failed draw throws rather than answering an id made from unfilled bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("OpenSSL has no random bytes");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        // High nibble first: the byte 0xA7 gives a7, and the 16 bytes give 32 digits.
        id += kDigits[b >> 4];
        id += kDigits[b & 0x0F];
    }
    return id;
}

}  // namespace ovardx::serve
