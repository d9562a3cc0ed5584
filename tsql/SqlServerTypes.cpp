/*
 * Converts SQL Server CAST and CONVERT type names to SqlServerType values and back. One table of
 * name and family pairs serves both directions. Parse strips blanks, lowercases the text, looks
 * the name up in the table and then checks the parenthesized arguments family by family. ToText
 * looks the family up to get its name and appends the stored arguments. So "Decimal (18, 2)" and
 * "decimal(18,2)" parse to the same value, which ToText writes as "decimal(18,2)".
 */
#include "tsql/SqlServerTypes.h"

#include <array>
#include <charconv>
#include <vector>

#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

using Family = SqlServerType::Family;

struct FamilyName {
    std::string_view name;
    Family family;
};

// "numeric" and "decimal" both map to Decimal; since NameOf takes the first match, ToText always
// writes "decimal" for either.
constexpr std::array kFamilies{
    FamilyName{"datetime", Family::DateTime}, FamilyName{"smalldatetime", Family::SmallDateTime},
    FamilyName{"date", Family::Date},         FamilyName{"datetime2", Family::DateTime2},
    FamilyName{"tinyint", Family::TinyInt},   FamilyName{"smallint", Family::SmallInt},
    FamilyName{"int", Family::Int},           FamilyName{"bigint", Family::BigInt},
    FamilyName{"bit", Family::Bit},           FamilyName{"decimal", Family::Decimal},
    FamilyName{"numeric", Family::Decimal},   FamilyName{"float", Family::Float},
    FamilyName{"real", Family::Real},         FamilyName{"char", Family::Char},
    FamilyName{"varchar", Family::VarChar},   FamilyName{"nchar", Family::NChar},
    FamilyName{"nvarchar", Family::NVarChar},
};

// Linear search in table order; the empty view is answered only for a family missing from
// kFamilies.
std::string_view NameOf(Family family) {
    for (const FamilyName& entry : kFamilies) {
        if (entry.family == family) return entry.name;
    }
    return {};
}

// Lower case, blanks removed.
std::string Normalized(std::string_view text) {
    // Blanks are removed inside words too, so "var char ( 10 )" normalizes to "varchar(10)".
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        out += AsciiLower(c);
    }
    return out;
}

// The whole text must parse as a base-10 int: empty text, trailing characters or overflow give
// nothing. A leading '-' is accepted by from_chars, so "-1" yields -1 and the callers' range
// checks reject it.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

bool SqlServerType::IsDate() const {
    return family == Family::DateTime || family == Family::SmallDateTime || family == Family::Date ||
           family == Family::DateTime2;
}

bool SqlServerType::IsText() const {
    return family == Family::Char || family == Family::VarChar || family == Family::NChar ||
           family == Family::NVarChar;
}

bool SqlServerType::IsInteger() const {
    return family == Family::TinyInt || family == Family::SmallInt || family == Family::Int ||
           family == Family::BigInt || family == Family::Bit;
}

// Any family that is no date type falls to the default and is reported as datetime with precision
// 3.
DateTypeInfo SqlServerType::DateInfo() const {
    switch (family) {
        case Family::SmallDateTime: return {DateType::SmallDateTime, 0};
        case Family::Date: return {DateType::Date, 0};
        case Family::DateTime2: return {DateType::DateTime2, precision};
        default: return {DateType::DateTime, 3};
    }
}

// Text families always carry a length, so a bare parsed "varchar" is written as "varchar(30)" from
// the field default, and kMax as "(max)".
std::string SqlServerType::ToText() const {
    std::string text(NameOf(family));
    if (family == Family::Decimal) {
        text += "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    } else if (family == Family::DateTime2) {
        text += "(" + std::to_string(precision) + ")";
    } else if (IsText()) {
        text += length == kMax ? std::string("(max)") : "(" + std::to_string(length) + ")";
    }
    return text;
}

std::optional<SqlServerType> SqlServerType::Parse(std::string_view text) {
    const std::string normalized = Normalized(text);
    const std::size_t open = normalized.find('(');
    // With no '(' the substr length is npos, so the name is the whole normalized text.
    const std::string_view name = std::string_view(normalized).substr(0, open);
    std::vector<std::string_view> arguments;
    if (open != std::string::npos) {
        if (normalized.back() != ')') return std::nullopt;
        // The arguments lie between the first '(' and the final ')'; "decimal(18,2)" gives "18"
        // and "2". Empty parentheses give one empty argument, which Number rejects.
        std::string_view inside = std::string_view(normalized).substr(open + 1, normalized.size() - open - 2);
        while (true) {
            const std::size_t comma = inside.find(',');
            arguments.push_back(inside.substr(0, comma));
            if (comma == std::string_view::npos) break;
            inside.remove_prefix(comma + 1);
        }
    }
    SqlServerType type;
    bool known = false;
    // The loop does not break; table names are distinct, so at most one entry matches.
    for (const FamilyName& entry : kFamilies) {
        if (entry.name == name) {
            type.family = entry.family;
            known = true;
        }
    }
    if (!known) return std::nullopt;

    // Defaults are precision 18 and scale 0; one argument sets precision and leaves scale 0.
    // "decimal(5,6)" fails because scale exceeds precision.
    if (type.family == Family::Decimal) {
        type.precision = 18;
        if (arguments.size() > 2) return std::nullopt;
        if (!arguments.empty()) {
            const auto precision = Number(arguments[0]);
            const auto scale = arguments.size() == 2 ? Number(arguments[1]) : std::optional<int>(0);
            if (!precision || !scale || *precision < 1 || *precision > 38 || *scale < 0 || *scale > *precision)
                return std::nullopt;
            type.precision = *precision;
            type.scale = *scale;
        }
        return type;
    }
    if (type.family == Family::DateTime2) {
        type.precision = 7;
        if (arguments.size() > 1) return std::nullopt;
        if (arguments.size() == 1) {
            const auto precision = Number(arguments[0]);
            if (!precision || *precision < 0 || *precision > 7) return std::nullopt;
            type.precision = *precision;
        }
        return type;
    }
    if (type.IsText()) {
        if (arguments.size() > 1) return std::nullopt;
        if (arguments.size() == 1) {
            const bool wide = type.family == Family::NChar || type.family == Family::NVarChar;
            const bool variable = type.family == Family::VarChar || type.family == Family::NVarChar;
            // "max" is accepted only for varchar and nvarchar; "char(max)" reaches Number("max")
            // and fails.
            if (arguments[0] == "max" && variable) {
                type.length = kMax;
            } else {
                const auto length = Number(arguments[0]);
                // Upper bound 4000 for nchar and nvarchar, 8000 for char and varchar; without an
                // argument the struct's default length stays.
                if (!length || *length < 1 || *length > (wide ? 4000 : 8000)) return std::nullopt;
                type.length = *length;
            }
        }
        return type;
    }
    // Families that take no arguments (int, bit, float, datetime, ...) reject any parenthesized
    // list.
    if (!arguments.empty()) return std::nullopt;
    return type;
}

}  // namespace ovardx::sqlite
