// How the translation types operators and comparisons, and what it does to
// keep SQL Server's meaning on SQLite (see TsqlTranslator.h for the rules).
#include <algorithm>
#include <charconv>

#include "object_library/Text.h"
#include "ovardx/Error.h"
#include "tsql/SqlServerDates.h"
#include "tsql/TsqlExpressionTranslator.h"

namespace ovardx::sqlite {

namespace {

// The collation the connection registers so that date-time text compares by value; it is appended
// as COLLATE DATETIME.
constexpr const char* kDateTimeCollation = "DATETIME";
// SQLite's built-in case-insensitive collation, put on text comparisons where neither side is a
// column, to match the server's case-insensitive comparisons.
constexpr const char* kTextCollation = "NOCASE";

// Unknown, NULL and conditions carry no type a rule could check.
bool Untyped(ValueType type) {
    return type == ValueType::Unknown || type == ValueType::Null || type == ValueType::Condition;
}

// Date + number works on SQL Server for datetime and smalldatetime only.
bool AddsDays(ValueType type) { return type == ValueType::DateTime || type == ValueType::SmallDateTime; }

// The text of a string literal token: 'it''s' and N'x' -> it's and x.

std::string Quoted(std::string_view text) {
    // Builds a SQL string literal from plain text by doubling each quote, so it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// True only for a non-empty run of ASCII digits; a sign, a point or a blank makes it false.
bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number a literal converts to for a number of `type`, as SQLite text;
// nothing when SQL Server's conversion would fail or change it.
std::optional<std::string> NumberLiteral(std::string_view text, ValueType type) {
    // Blanks around the text are trimmed, then one leading sign is noted and removed before the
    // text is split at the first point: for " -12.50" this gives negative, integer "12" and
    // fraction "50".
    text = TrimBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    const std::string_view integer = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // A bit target accepts only the digit 0 or 1.
    if (type == ValueType::Bit) {
        if (text == "0" || text == "1") return std::string(text);
        return std::nullopt;
    }
    // from_chars fails when the value overflows 64 bits, so such text is refused, and so is any
    // point or exponent; "007" becomes 7, "-007" becomes -7.
    if (type == ValueType::Integer) {
        std::int64_t value = 0;
        if (!IsDigits(text) || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
            return std::nullopt;
        return std::to_string(negative ? -value : value);
    }
    // A decimal needs digits on at least one side of the point: ".5" gives 0.5, "5." gives 5,
    // "12.50" stays 12.50, and "." or "1e3" give nothing.
    const bool digits = (integer.empty() || IsDigits(integer)) && (fraction.empty() || IsDigits(fraction)) &&
                        !(integer.empty() && fraction.empty());
    if (!digits) return std::nullopt;
    return (negative ? "-" : "") + std::string(integer.empty() ? "0" : integer) +
           (fraction.empty() ? "" : "." + std::string(fraction));
}

// SQL Server converts the lower of two types to the higher.
int Precedence(ValueType type) {
    // The higher value wins, so in date against text the text (2) converts to the date (6);
    // Unknown, Null and Condition get 0, which means Unify never chooses them over a typed
    // operand.
    switch (type) {
        case ValueType::DateTime2: return 9;
        case ValueType::DateTime: return 8;
        case ValueType::SmallDateTime: return 7;
        case ValueType::Date: return 6;
        case ValueType::Decimal: return 5;
        case ValueType::Integer: return 4;
        case ValueType::Bit: return 3;
        case ValueType::Text: return 2;
        case ValueType::Binary: return 1;
        default: return 0;
    }
}

// The type name handed to ovardx_cast; datetime2 is spelled with precision 7, and datetime and any
// type not listed fall to "datetime".
std::string DateTypeText(ValueType type) {
    switch (type) {
        case ValueType::SmallDateTime: return "smalldatetime";
        case ValueType::Date: return "date";
        case ValueType::DateTime2: return "datetime2(7)";
        default: return "datetime";
    }
}

}  // namespace

// Bit counts as a number, so a bit takes part in numeric comparisons and in the arithmetic rules.
bool IsNumber(ValueType type) {
    return type == ValueType::Integer || type == ValueType::Decimal || type == ValueType::Bit;
}

bool IsDate(ValueType type) {
    return type == ValueType::DateTime || type == ValueType::SmallDateTime || type == ValueType::Date ||
           type == ValueType::DateTime2;
}

// Phrases used inside refusal messages; smalldatetime and datetime share "a date-time", and the
// final return covers a value outside the listed enumerators.
std::string Describe(ValueType type) {
    switch (type) {
        case ValueType::Unknown: return "a value of unknown type";
        case ValueType::Null: return "NULL";
        case ValueType::Condition: return "a condition";
        case ValueType::Text: return "text";
        case ValueType::Bit: return "a bit";
        case ValueType::Integer: return "an integer";
        case ValueType::Decimal: return "a decimal number";
        case ValueType::Date: return "a date";
        case ValueType::SmallDateTime:
        case ValueType::DateTime: return "a date-time";
        case ValueType::DateTime2: return "a datetime2";
        case ValueType::Binary: return "binary data";
    }
    return "a value";
}

// Maps a declared column type to a translator type: float and real fold into Decimal, and any
// family not listed becomes Text when IsText says so, otherwise Integer.
ValueType TypeOf(const SqlServerType& type) {
    using Family = SqlServerType::Family;
    switch (type.family) {
        case Family::DateTime: return ValueType::DateTime;
        case Family::SmallDateTime: return ValueType::SmallDateTime;
        case Family::Date: return ValueType::Date;
        case Family::DateTime2: return ValueType::DateTime2;
        case Family::Bit: return ValueType::Bit;
        case Family::Decimal:
        case Family::Float:
        case Family::Real: return ValueType::Decimal;
        default: return type.IsText() ? ValueType::Text : ValueType::Integer;
    }
}

// Anything that is not one of the listed date types is treated as datetime, as in DateTypeText.
DateTypeInfo DateInfoOf(ValueType type) {
    switch (type) {
        case ValueType::SmallDateTime: return {DateType::SmallDateTime, 0};
        case ValueType::Date: return {DateType::Date, 0};
        case ValueType::DateTime2: return {DateType::DateTime2, 7};
        default: return {DateType::DateTime, 3};
    }
}

// A primary operand gets COLLATE directly after its last token; any other operand is parenthesized
// first so the collation binds to the whole expression, e.g. a + b becomes (a + b) COLLATE NOCASE.
// Either way the operand then counts as explicitly collated, which keeps later rules from adding a
// second collation.
void ExpressionTranslator::Collate(Operand& operand, std::string_view collation) {
    if (operand.primary) {
        tokens_[operand.last].after += " COLLATE " + std::string(collation);
    } else {
        Wrap(operand, "(", ") COLLATE " + std::string(collation));
        operand.primary = true;
    }
    operand.collation = Collation::Explicit;
}

void ExpressionTranslator::SortCollation(Operand& operand) {
    // A DATETIME column of another schema may lack the collation, and no
    // other one orders dates; text keeps a column's declared collation.
    if (IsDate(operand.type) && operand.collation != Collation::Explicit) Collate(operand, kDateTimeCollation);
    // NOCASE goes only on text with no collation at all; any other state, such as a column's
    // declared collation, is left alone.
    if (operand.type == ValueType::Text && operand.collation == Collation::None) Collate(operand, kTextCollation);
}

// Converts one operand towards target or refuses the statement. An untyped side, or a type already
// equal to target, passes unchanged, so the function is cheap to call for every operand of a
// construct.
void ExpressionTranslator::Coerce(Operand& operand, ValueType target, std::size_t at, std::string_view construct) {
    const ValueType source = operand.type;
    if (source == target || Untyped(source) || Untyped(target)) return;
    const std::string mismatch = std::string(construct) + " of " + Describe(target) + " with " + Describe(source);
    if (IsDate(target)) {
        if (IsDate(source)) return;  // the server converts; the DATETIME collation compares values
        if (source != ValueType::Text) RefuseTranslation(Offset(at), mismatch);
        // A text literal is converted now, at translation time, with the server's literal rules;
        // text that is no date refuses at the literal's own offset.
        if (operand.literal != kNoToken) {
            const std::string text = LiteralText(tokens_[operand.literal].text);
            DateTime value;
            try {
                value = ConvertTextToDate(text, DateInfoOf(target), DateText::Literal);
            } catch (const Error&) {
                RefuseTranslation(Offset(operand.literal), std::string(construct) + " of " + Describe(target) +
                                                               " with text that is no date");
            }
            // A literal the collation reads as the same value stays as written.
            if (DateTime::Parse(text) != value) tokens_[operand.literal].out = Quoted(CanonicalDateText(value));
        } else {
            // Text that is not a literal is converted at run time, e.g. col becomes
            // ovardx_cast(col,'date'); the wrapped expression is no longer a column, so its
            // collation state is reset to None.
            Wrap(operand, "ovardx_cast(", ",'" + DateTypeText(target) + "')");
            operand.primary = true;
            operand.collation = Collation::None;
        }
        // Recording the target type lets later rules, such as the collation choice in Compare,
        // treat the operand as a date.
        operand.type = target;
        return;
    }
    if (IsNumber(target)) {
        // A number of equal or lower precedence needs nothing, e.g. a bit (3) against an integer
        // (4); a higher one, such as a decimal against an integer target, falls through to the
        // refusal.
        if (IsNumber(source) && Precedence(source) <= Precedence(target)) return;
        if (source == ValueType::Text && operand.literal != kNoToken) {
            // A text literal against a number becomes that number: '12' against an integer is
            // rendered 12, and against a bit only '0' or '1' pass.
            const auto number = NumberLiteral(LiteralText(tokens_[operand.literal].text), target);
            if (!number) {
                RefuseTranslation(Offset(operand.literal), std::string(construct) + " of " + Describe(target) +
                                                               " with text that is no such number");
            }
            tokens_[operand.literal].out = *number;
            operand.type = target;
            operand.collation = Collation::None;
            return;
        }
    }
    // Every other pairing refuses, among them text that is not a literal against a number, and a
    // number against text.
    RefuseTranslation(Offset(at), mismatch);
}

// The operand with the higher precedence sets the target, and ties go to the left, so equal types
// coerce the right side, which returns at once. The left side is converted only when patchLeft
// allows it.
void ExpressionTranslator::Compare(Operand& left, Operand& right, std::size_t at, bool patchLeft) {
    const ValueType l = left.type;
    const ValueType r = right.type;
    if (Untyped(l) || Untyped(r)) return;
    // Binary compares only with binary; the precedence order could otherwise convert it.
    if (l == ValueType::Binary || r == ValueType::Binary) {
        if (l != r) RefuseTranslation(Offset(at), "comparison of " + Describe(l) + " with " + Describe(r));
        return;
    }
    const bool leftHigher = Precedence(l) >= Precedence(r);
    const ValueType target = leftHigher ? l : r;
    if (leftHigher) {
        Coerce(right, target, at, "comparison");
    } else if (patchLeft) {
        Coerce(left, target, at, "comparison");
    } else if (l != r) {
        RefuseTranslation(Offset(at), "comparison of " + Describe(l) + " with " + Describe(r));
    }
    // SQLite compares with a column's collating sequence, with BINARY when
    // neither side is a column; the server with its collation. Dates always
    // get DATETIME: a DATETIME column of another schema may lack it.
    if (!patchLeft || left.collation == Collation::Explicit || right.collation == Collation::Explicit) return;
    if (IsDate(target)) Collate(left, kDateTimeCollation);
    // NOCASE goes on the left only when neither side has a collation of its own, i.e. neither is a
    // column.
    if (target == ValueType::Text && left.collation == Collation::None && right.collation == Collation::None)
        Collate(left, kTextCollation);
}

// Used where the values of the right side cannot be rewritten: only the type families have to
// match (dates; numbers with bit; text; binary), and nothing is converted.
void ExpressionTranslator::CompareWithQuery(Operand& left, ValueType values, std::size_t at) {
    const ValueType type = left.type;
    if (Untyped(type) || Untyped(values)) return;
    const auto family = [](ValueType t) { return IsDate(t) ? 1 : IsNumber(t) ? 2 : t == ValueType::Text ? 3 : 4; };
    if (family(type) != family(values))
        RefuseTranslation(Offset(at), "comparison of " + Describe(type) + " with " + Describe(values));
    if (IsDate(type) && left.collation != Collation::Explicit) Collate(left, kDateTimeCollation);
}

// A missing right operand skips the type check; SQLite then reports the syntax.
Operand ExpressionTranslator::Comparison(Operand left, std::size_t op, Operand right) {
    if (right.Exists()) Compare(left, right, op, true);
    // T-SQL's "not less" and "not greater".
    if (tokens_[op].text == "!<") tokens_[op].out = ">=";
    if (tokens_[op].text == "!>") tokens_[op].out = "<=";
    return Condition(left, op, right);
}

Operand ExpressionTranslator::Like(Operand left, std::size_t op, Operand pattern) {
    // The server converts a number or date to text first, in its own format.
    for (const Operand* side : {&left, &pattern}) {
        const ValueType type = side->type;
        // Text, integers, bits and untyped operands pass; for decimals, dates and binary the
        // server's own text form could differ from SQLite's.
        if (type == ValueType::Decimal || IsDate(type) || type == ValueType::Binary)
            RefuseTranslation(Offset(op), "LIKE on " + Describe(type));
    }
    return Condition(left, op, pattern);
}

// The operand of highest precedence becomes the common target, and each operand is coerced to it:
// integer and '5' give Integer, with the literal rendered as 5. Null has precedence 0, so only
// NULL operands give Null.
ValueType ExpressionTranslator::Unify(std::vector<Operand>& operands, std::size_t at, std::string_view construct) {
    ValueType target = ValueType::Null;
    bool unknown = false;
    for (const Operand& operand : operands) {
        // An unknown operand or a condition makes the result Unknown, but the typed operands are
        // still coerced to the target.
        if (operand.type == ValueType::Unknown || operand.type == ValueType::Condition) unknown = true;
        if (Precedence(operand.type) > Precedence(target)) target = operand.type;
    }
    if (target == ValueType::Binary) {
        for (const Operand& operand : operands) {
            if (operand.type != ValueType::Binary && !Untyped(operand.type))
                RefuseTranslation(Offset(at), std::string(construct) + " of binary data with " + Describe(operand.type));
        }
    }
    // Binary has the lowest nonzero precedence, so a binary target means every typed operand is
    // binary, and the check above has already refused any other.
    for (Operand& operand : operands) Coerce(operand, target, at, construct);
    return unknown ? ValueType::Unknown : target;
}

// The result spans from the operator to the end of the operand. It drops the operand's literal,
// collation and primary flag, so a later coercion wraps -'5' as a whole instead of rewriting the
// literal token inside it.
Operand ExpressionTranslator::Negation(std::size_t op, Operand operand) {
    Operand result = operand;
    result.first = op;
    result.primary = false;
    result.collation = Collation::None;
    result.literal = kNoToken;
    if (!operand.Exists()) {
        // Without an operand the result ends at the operator, and SQLite reports the syntax.
        result.last = op;
        return result;
    }
    const ValueType type = operand.type;
    const bool bitwise = tokens_[op].text == "~";
    // Untyped operands and numbers pass, except ~ on a decimal; everything else, e.g. unary - on
    // text or a date, refuses.
    if (Untyped(type) || (IsNumber(type) && !(bitwise && type == ValueType::Decimal))) return result;
    RefuseTranslation(Offset(op), "unary " + std::string(tokens_[op].text) + " on " + Describe(type));
}

// Types a binary operator from its operand types and rewrites it where SQLite would differ:
// parentheses for & and |, || for text, and ovardx_datetime_add/_sub for a date plus or minus
// days. Every other typed pair refuses.
Operand ExpressionTranslator::Arithmetic(Operand left, std::size_t op, Operand right) {
    const std::string_view o = tokens_[op].text;
    const std::string name(o);
    Operand result;
    result.first = left.first;
    result.last = right.Exists() ? right.last : op;
    result.primary = false;
    if (!right.Exists()) return result;  // SQLite reports the syntax
    if (o == "^") RefuseTranslation(Offset(op), "operator ^ (exclusive or)");
    const ValueType l = left.type;
    const ValueType r = right.type;
    // NULL makes the result NULL whatever the other type, so the result takes the other operand's
    // type.
    if (l == ValueType::Null || r == ValueType::Null) {
        result.type = l == ValueType::Null ? r : l;  // NULL either way
        return result;
    }
    // Unlike comparisons, arithmetic refuses an operand of unknown type, since the operator's
    // meaning depends on both types.
    if (Untyped(l) || Untyped(r)) RefuseTranslation(Offset(op), name + " with an operand of unknown type");

    if (IsNumber(l) && IsNumber(r)) {
        // The server has no arithmetic on two bits, only & and |.
        if (l == ValueType::Bit && r == ValueType::Bit && o != "&" && o != "|")
            RefuseTranslation(Offset(op), name + " of a bit and a bit");
        // Any decimal operand makes the result decimal; integers and bits give an integer.
        const bool decimal = l == ValueType::Decimal || r == ValueType::Decimal;
        result.type = decimal ? ValueType::Decimal : ValueType::Integer;
        if (o == "&" || o == "|") {
            if (decimal) RefuseTranslation(Offset(op), name + " on a decimal number");
            // Same level as + and - in T-SQL, below them in SQLite.
            Wrap(result, "(", ")");
            result.primary = true;
        } else if (o == "%" && decimal) {
            RefuseTranslation(Offset(op), "% with a non-integer operand");
        } else if (o == "/" && decimal) {
            // A DECIMAL column stores integral values as integers; the
            // server divides them as decimals.
            Wrap(left, "CAST(", " AS REAL)");
        }
        return result;
    }
    // Text + text becomes (a || b), which gives the same result as the server's concatenation.
    if (o == "+" && l == ValueType::Text && r == ValueType::Text) {
        tokens_[op].out = "||";
        Wrap(result, "(", ")");
        result.primary = true;
        result.type = ValueType::Text;
        return result;
    }
    // Only datetime and smalldatetime add days: datetime + number, datetime - number and number +
    // datetime qualify, while number - datetime does not.
    const bool dateLeft = AddsDays(l) && IsNumber(r) && (o == "+" || o == "-");
    const bool dateRight = IsNumber(l) && AddsDays(r) && o == "+";
    if (dateLeft || dateRight) {
        // Days, fractions being parts of a day, as the server adds a number
        // to a datetime.
        result.type = dateLeft ? l : r;
        // A smalldatetime result passes its type as an extra argument; datetime passes none.
        const std::string type = result.type == ValueType::SmallDateTime ? ",'smalldatetime'" : "";
        tokens_[op].out = ",";
        // The operator token becomes a comma and the whole expression is wrapped, so d - 1.5
        // renders as ovardx_datetime_sub(d , 1.5), with ,'smalldatetime' before the closing
        // parenthesis when d is a smalldatetime.
        Wrap(result, o == "+" ? "ovardx_datetime_add(" : "ovardx_datetime_sub(", type + ")");
        result.primary = true;
        return result;
    }
    // Reached for date and datetime2 with a number, and for number - datetime, which the server
    // refuses as well.
    if ((IsDate(l) && IsNumber(r)) || (IsNumber(l) && IsDate(r)))
        RefuseTranslation(Offset(op), name + " of a number and " + Describe(IsDate(l) ? l : r));
    RefuseTranslation(Offset(op), name + " of " + Describe(l) + " and " + Describe(r));
}

}  // namespace ovardx::sqlite
