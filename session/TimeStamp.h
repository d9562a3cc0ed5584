#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ovardx/Variant.h"

namespace ovardx {

// The timestamp text that stands for "no timestamp".
inline constexpr const char* kZeroTimeStamp = "0x0000000000000000";

// A row version as timestamp text: "0x" and two upper-case hexadecimal digits
// per byte ("0x" for an empty array). Null, or any value that is not a byte
// array, gives kZeroTimeStamp. Never throws.
std::string TimeStampToHex(const Variant& value) noexcept;

// The one reading of a bound a caller passes: "" is the start
// (kZeroTimeStamp); "0x" and 1 to 16 hexadecimal digits (either case) is the
// number they denote, answered as the 8-byte row version's text, the digits
// padded on the left with zeros to 16 and otherwise kept as written (so a
// 16-digit bound comes back unchanged). Anything else answers nothing. The
// answer is always a binary literal SQL may carry as it stands.
std::optional<std::string> ParseTimeStamp(std::string_view text);

// A bound as a refusal names it: in single quotes, at most 40 characters of
// it ("..." after them), bytes outside printable ASCII shown as '?'.
std::string QuotedBound(std::string_view text);

}  // namespace ovardx
