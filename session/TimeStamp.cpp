#include "session/TimeStamp.h"

#include <algorithm>

namespace ovardx {

namespace {

// Digits of a row version: eight bytes.
constexpr std::size_t kRowVersionDigits = 16;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string TimeStampToHex(const Variant& value) noexcept {
    try {
        if (value.kind() != Variant::Kind::Bytes) return kZeroTimeStamp;
        return "0x" + HexDigits(value.AsBytes());
    } catch (...) {
        return kZeroTimeStamp;
    }
}

std::optional<std::string> ParseTimeStamp(std::string_view text) {
    if (text.empty()) return std::string(kZeroTimeStamp);
    if (!text.starts_with("0x")) return std::nullopt;
    const std::string_view digits = text.substr(2);
    if (digits.empty() || digits.size() > kRowVersionDigits || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return std::nullopt;
    // Row versions compare as 8-byte numbers: a shorter literal would compare
    // as a shorter blob and answer a false end of paging.
    return "0x" + std::string(kRowVersionDigits - digits.size(), '0') + std::string(digits);
}

std::string QuotedBound(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string quoted = "'";
    for (const char c : text.substr(0, kShown)) quoted += c >= 0x20 && c < 0x7F ? c : '?';
    if (text.size() > kShown) quoted += "...";
    return quoted + "'";
}

}  // namespace ovardx
