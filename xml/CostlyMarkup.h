#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "xml/XmlError.h"

namespace ovardx::xml {

// The most attributes one start tag may carry, namespace declarations
// included. The exchanged documents carry at most the instance's xmlns and
// xsi ones; libxml2 checks each attribute and declaration of a tag against
// all before it, so their count must be bounded before it reads the tag.
inline constexpr std::size_t kMaxAttributesPerElement = 64;

// The longest start tag accepted, in bytes. libxml2 reads a start tag anew
// with each chunk it is fed until the tag is complete, so a long one costs
// time quadratic in its length; no exchanged document needs one this long.
inline constexpr std::size_t kMaxStartTagBytes = 64 * 1024;

// The first start tag of xml that carries more than kMaxAttributesPerElement
// attributes or is longer than kMaxStartTagBytes, or the first comment that
// holds "--" (libxml2 reports each "--" as an error of its own), as the
// problem to report with its line, or nothing. One pass over the text, each
// byte read once: CDATA sections, processing instructions, declarations and
// end tags are skipped whole; in a start tag every '=' outside a quoted
// value counts. Text that is not well-formed is left to the parser to refuse.
std::optional<Problem> CheckCostlyMarkup(std::string_view xml);

}  // namespace ovardx::xml
