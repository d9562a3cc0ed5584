#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovardx::odbc {

// SQLite text whose numbered markers (?1, ?2, ...) became the plain "?" an
// ODBC driver counts, and for each "?" in order the index (0-based) of the
// parameter it stands for: a parameter used twice is bound twice.
struct PositionalText {
    std::string text;
    std::vector<std::size_t> order;
};

// Rewrites the markers of `sqlite` outside string literals, quoted names and
// comments. A bare "?" takes the number after the largest used so far, as
// SQLite numbers it. A marker beyond `parameterCount`, or any other marker
// form (:name, @name, $name), raises kStatementError.
PositionalText PositionalMarkers(std::string_view sqlite, std::size_t parameterCount);

}  // namespace ovardx::odbc
