#pragma once

#include <cstddef>

#include "ovardx/DateTime.h"

namespace ovardx {

// Room for every text the writers below produce, whatever the fields hold.
inline constexpr std::size_t kDateTimeTextCapacity = 32;

// The texts of DateTime::DateText and DateTime::ToXmlText, byte for byte,
// written into out (at least kDateTimeTextCapacity chars) without
// allocating; each answers the end of what it wrote (no NUL is added).
char* WriteDateText(const DateTime& value, char* out);
char* WriteXmlDateTimeText(const DateTime& value, char* out);

}  // namespace ovardx
