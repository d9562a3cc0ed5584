#pragma once

#include <string_view>

namespace ovardx::xml {

// The built-in simple types a plain schema uses, as far as their values are
// checked apart.
enum class PlainValueType { String, Decimal, Integer, Int, Short, Long, Boolean, Date, DateTime, HexBinary, Other };

// Whether libxml2's check of a value of the type surely takes the text as
// it is (no whitespace normalization). The commonest forms of each type,
// as documents write them, are recognized here; any other text answers
// false, and libxml2's own check decides it.
bool SurelyValidValue(PlainValueType type, std::string_view text);

}  // namespace ovardx::xml
