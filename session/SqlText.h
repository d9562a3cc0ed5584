#pragma once

#include <string>
#include <string_view>

#include "ovardx/Variant.h"

namespace ovardx {

// A value for a place between single quotes in a statement: every single
// quote doubled, so the value can never end the literal and change what the
// statement does.
std::string QuoteSqlText(std::string_view value);

// True for null, empty and the empty text: the "no value" test the records
// make with NullToDefault(value, "") = "".
bool IsNullOrEmptyText(const Variant& value);

// True when text holds nothing but blanks (space, tab, line breaks). A
// blank UUID names no document: lookups by it are not made.
bool IsBlank(std::string_view text);

// Refuses a condition of the host that cannot stand inside the library's
// parentheses as written: one whose parentheses do not balance (outside
// quoted text and names), or whose quoted text or name does not end. Such a
// condition would close or swallow the statement's own text and change what
// the statement means; refused with run-time error 5, kind Input, naming the
// 1-based character, before any statement runs, on every backend alike.
void CheckHostCondition(std::string_view condition);

}  // namespace ovardx
