// Function calls, CAST and CONVERT: which T-SQL functions the translation
// carries over to SQLite and how (see TsqlTranslator.h for the list).
#include <algorithm>
#include <charconv>

#include "object_library/Text.h"
#include "ovardx/Error.h"
#include "tsql/SqlServerConversions.h"
#include "tsql/SqlServerDates.h"
#include "tsql/TsqlExpressionTranslator.h"

namespace ovardx::sqlite {

namespace {

// GETDATE and SYSDATETIME are replaced by this whole SQLite expression, local wall-clock time with
// fractional seconds; GETUTCDATE gets kUtcNow, the same without the local-time modifier.
constexpr const char* kLocalNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";
constexpr const char* kUtcNow = "strftime('%Y-%m-%d %H:%M:%f','now')";

// The text of a string literal token: 'it''s' and N'x' -> it's and x.

std::string ArgumentCount(std::size_t count) {
    // Builds the count phrase used in refusal messages, singular only for one: 1 gives "1
    // argument" and 0 gives "0 arguments".
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Types accepted where a function wants text: text itself, integers and bits, plus NULL and
// untyped operands so that they are let through; decimals, dates, binary and conditions are not.
bool IsTextual(ValueType type) {
    return type == ValueType::Text || type == ValueType::Integer || type == ValueType::Bit ||
           type == ValueType::Null || type == ValueType::Unknown;
}

// Number types plus NULL and untyped operands, which are let through rather than refused.
bool IsNumeric(ValueType type) {
    return IsNumber(type) || type == ValueType::Null || type == ValueType::Unknown;
}

}  // namespace

// Expects the current token to be the call's ")" and consumes it, returning its index for the
// caller's rewrites; a missing one is reported at the function name, shown in upper case.
std::size_t ExpressionTranslator::CloseOfCall(std::size_t name) {
    if (!AtKind(TokenKind::Close))
        RefuseTranslation(Offset(name), ToUpperAscii(tokens_[name].text) + " without its closing parenthesis");
    return Advance();
}

// Reads the first argument of DATEADD, DATEDIFF or DATEPART, which must be a bare word that
// DatePartNamed knows, and answers its index. A missing token is reported at the function name, an
// unknown word at its own offset.
std::size_t ExpressionTranslator::ParseDatePart(std::size_t name) {
    const std::size_t part = Peek();
    const auto known = part != kNoToken && tokens_[part].kind == TokenKind::Word
                           ? DatePartNamed(tokens_[part].text)
                           : std::nullopt;
    if (!known) {
        RefuseTranslation(part == kNoToken ? Offset(name) : Offset(part),
                          ToUpperAscii(tokens_[name].text) + " with a date part it does not know");
    }
    // The word becomes a quoted string holding DatePartName's spelling, so the SQLite function
    // receives the part as an ordinary text argument.
    tokens_[part].out = "'" + std::string(DatePartName(*known)) + "'";
    Advance();
    return part;
}

// Answers the operands of a call up to, not including, its ")": none for "f()". The loop stops
// when ParseExpression finds nothing or no comma follows. The caller checks the ")" with
// CloseOfCall and the count itself.
std::vector<Operand> ExpressionTranslator::ParseArguments() {
    std::vector<Operand> arguments;
    if (AtKind(TokenKind::Close)) return arguments;
    // The modifier is stepped over without a rewrite, so it reaches the output as written and no
    // operand is made of it.
    if (AtWord("distinct") || AtWord("all")) Advance();  // COUNT(DISTINCT x), SUM(ALL x)
    while (true) {
        Operand argument = ParseExpression();
        if (!argument.Exists()) break;
        arguments.push_back(argument);
        if (!AtText(",")) break;
        Advance();
    }
    return arguments;
}

// Reads a type name word and, when "(" follows, every token Advance steps over up to the first ")"
// or the end. Their texts are joined with nothing between, so varchar(10) gives "varchar(10)".
// first and last receive the span so ParseConvert can replace it. With no word at all, the refusal
// is placed at character 1.
SqlServerType ExpressionTranslator::ParseTypeName(std::size_t& first, std::size_t& last) {
    first = Peek();
    if (first == kNoToken || tokens_[first].kind != TokenKind::Word)
        RefuseTranslation(first == kNoToken ? 0 : Offset(first), "conversion without a type name");
    std::string text(tokens_[first].text);
    last = Advance();
    if (AtKind(TokenKind::Open)) {
        while (Peek() != kNoToken) {
            last = Advance();
            text += tokens_[last].text;
            if (tokens_[last].kind == TokenKind::Close) break;
        }
    }
    const auto type = SqlServerType::Parse(text);
    if (!type) RefuseTranslation(Offset(first), "conversion to " + ToLowerAscii(text));
    return *type;
}

// Decides, before anything is rewritten, whether converting the operand's type to the target keeps
// SQL Server's meaning, and refuses otherwise. It sets dropStyle when a given style has no effect,
// so that the caller removes it from the output. The checks branch on the target: date, text or
// anything else.
void ExpressionTranslator::CheckConversion(std::size_t name, const Operand& value, const SqlServerType& target,
                                           std::optional<int> style, bool& dropStyle) {
    const ValueType source = value.type;
    const std::string construct = ToUpperAscii(tokens_[name].text) + " to " + target.ToText();
    const auto refuse = [&](std::string_view why) { RefuseTranslation(Offset(name), construct + " " + std::string(why)); };
    dropStyle = false;
    // Binary values and conditions are refused whatever the target.
    if (source == ValueType::Binary || source == ValueType::Condition) refuse("from " + Describe(source));
    if (target.IsDate()) {
        // From a non-date source, a date target takes only the styles that IsIsoInputStyle
        // accepts.
        if (style && !IsDate(source)) {
            if (!IsIsoInputStyle(*style)) refuse("with style " + std::to_string(*style));
        }
        dropStyle = IsDate(source);  // the server ignores it between dates
        // Numbers may become only datetime or smalldatetime; other date targets from a number are
        // refused.
        if (source == ValueType::Bit) refuse("from a bit");
        if (IsNumber(source) && target.family != SqlServerType::Family::DateTime &&
            target.family != SqlServerType::Family::SmallDateTime)
            refuse("from a number");
    } else if (target.IsText()) {
        if (style) {
            // The early return skips both the refusal of dates without a style below and the
            // literal check, which applies only to non-text targets anyway.
            if (IsDate(source)) {
                if (!IsExactDateStyle(*style, DateInfoOf(source).type)) refuse("with style " + std::to_string(*style));
                return;
            }
            // A style's effect depends on the source type, so an untyped source with a style is
            // refused.
            if (source == ValueType::Unknown) refuse("with a style from a value of unknown type");
            dropStyle = true;  // text and integers ignore it
        }
        if (IsDate(source)) refuse("from " + Describe(source) + " without a style it writes exactly");
        if (source == ValueType::Decimal) refuse("from a decimal number");
        if (source == ValueType::Unknown) refuse("from a value of unknown type");
    } else {
        // Number and other non-date, non-text targets accept only style 0, which is then dropped
        // like an absent style.
        if (style && *style != 0) refuse("with a style");
        dropStyle = style.has_value();
        if (IsDate(source)) refuse("from " + Describe(source));
    }
    // A literal converts now: what the server would refuse, the translation
    // refuses where it stands.
    if (value.literal != kNoToken && !target.IsText()) {
        try {
            ConvertValue(target, LiteralText(tokens_[value.literal].text), dropStyle ? std::nullopt : style,
                         DateText::Literal);
        } catch (const Error&) {
            RefuseTranslation(Offset(value.literal), construct + " of text it cannot convert");
        }
    }
}

// Called with the name consumed and "(" current. The value is parsed before AS, then the type;
// CheckConversion runs with no style before any token changes.
Operand ExpressionTranslator::ParseCast(std::size_t name) {
    // CAST(x AS type) -> ovardx_cast(x,'type')
    Advance();  // "("
    Operand value = ParseExpression();
    if (!value.Exists() || !AtWord("as")) RefuseTranslation(Offset(name), "CAST without AS and a type");
    Advance();
    std::size_t typeFirst = kNoToken;
    std::size_t typeLast = kNoToken;
    const SqlServerType target = ParseTypeName(typeFirst, typeLast);
    const std::size_t close = CloseOfCall(name);
    bool dropStyle = false;
    CheckConversion(name, value, target, std::nullopt, dropStyle);
    tokens_[name].out = "ovardx_cast";
    // Drops AS, the type tokens and their blanks, but keeps the ")" that closes the rewritten
    // call.
    DropTokens(value.last + 1, close - 1);
    // Appended to the value's last token, so the quoted type renders right after the value and
    // before the kept ")".
    tokens_[value.last].after += ",'" + target.ToText() + "'";
    Operand result;
    result.first = name;
    result.last = close;
    // The call's type becomes the target's, so operators and functions around it see the converted
    // type.
    result.type = TypeOf(target);
    return result;
}

// The type comes first in CONVERT. Its first token is replaced by the quoted type text and the
// rest of its tokens are dropped; a style stays as the third argument unless CheckConversion drops
// it. For example, CONVERT(int, x, 0) loses ", 0", since style 0 is dropped for non-text targets.
Operand ExpressionTranslator::ParseConvert(std::size_t name) {
    // CONVERT(type, x[, style]) -> ovardx_convert('type',x[,style])
    Advance();  // "("
    std::size_t typeFirst = kNoToken;
    std::size_t typeLast = kNoToken;
    const SqlServerType target = ParseTypeName(typeFirst, typeLast);
    if (!AtText(",")) RefuseTranslation(Offset(name), "CONVERT without a value");
    Advance();
    const Operand value = ParseExpression();
    if (!value.Exists()) RefuseTranslation(Offset(name), "CONVERT without a value");
    std::optional<int> style;
    std::size_t styleLast = value.last;
    if (AtText(",")) {
        Advance();
        const std::size_t styleToken = Peek();
        int number = 0;
        const std::string_view digits = styleToken == kNoToken ? std::string_view{} : tokens_[styleToken].text;
        // The style must be one Number token that from_chars reads to its end. Thus "1.5" and
        // "1e2" stop early and are refused, and "-1" starts with an operator token and is refused
        // too.
        if (styleToken == kNoToken || tokens_[styleToken].kind != TokenKind::Number ||
            std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr != digits.data() + digits.size())
            RefuseTranslation(Offset(name), "CONVERT with a style that is not a whole number");
        style = number;
        styleLast = Advance();
    }
    const std::size_t close = CloseOfCall(name);
    bool dropStyle = false;
    CheckConversion(name, value, target, style, dropStyle);
    tokens_[name].out = "ovardx_convert";
    tokens_[typeFirst].out = "'" + target.ToText() + "'";
    DropTokens(typeFirst + 1, typeLast);
    // Drops the comma and the style, from just after the value through the style token.
    if (style && dropStyle) DropTokens(value.last + 1, styleLast);
    Operand result;
    result.first = name;
    result.last = close;
    result.type = TypeOf(target);
    return result;
}

// YEAR, MONTH and DAY take one argument and get their part injected. The others read a part with
// ParseDatePart and then a comma. All of them end up as one of three SQLite functions with the
// part as a quoted first argument.
Operand ExpressionTranslator::ParseDateFunction(std::size_t name) {
    const std::string function = ToLowerAscii(tokens_[name].text);
    const std::size_t open = Advance();
    std::size_t part = kNoToken;
    std::optional<DatePart> datePart;
    if (function == "year" || function == "month" || function == "day") {
        datePart = DatePartNamed(function);
        // The "(" gets the part spliced in, so YEAR(d) renders as ovardx_datepart('year',d).
        tokens_[open].out = "('" + function + "',";
    } else {
        part = ParseDatePart(name);
        // ParseDatePart has already refused unknown words, so this lookup succeeds.
        datePart = DatePartNamed(tokens_[part].text);
        if (!AtText(",")) RefuseTranslation(Offset(name), ToUpperAscii(function) + " without its arguments");
        Advance();
    }
    std::vector<Operand> arguments = ParseArguments();
    const std::size_t close = CloseOfCall(name);
    // The counts leave out the part. The refusal message adds it back, so DATEDIFF(day, d) has one
    // operand and reads "DATEDIFF with 2 arguments".
    const std::size_t expected = function == "dateadd" || function == "datediff" ? 2 : 1;
    if (arguments.size() != expected)
        RefuseTranslation(Offset(name), ToUpperAscii(function) + " with " + ArgumentCount(arguments.size() + (part != kNoToken)));

    Operand result;
    result.first = name;
    result.last = close;
    result.type = ValueType::Integer;
    // Which arguments are dates: DATEADD(part, number, date), DATEDIFF(part,
    // date, date), DATEPART(part, date).
    const std::size_t firstDate = function == "dateadd" ? 1 : 0;
    for (std::size_t i = firstDate; i < arguments.size(); ++i) {
        const Operand& date = arguments[i];
        if (!IsDate(date.type) && !IsNumeric(date.type) && date.type != ValueType::Text)
            RefuseTranslation(Offset(name), ToUpperAscii(function) + " of " + Describe(date.type));
        // Asking for a time part of a date-only value is refused.
        if (date.type == ValueType::Date && IsTimePart(*datePart))
            RefuseTranslation(Offset(name), ToUpperAscii(function) + " with date part " +
                                                std::string(DatePartName(*datePart)) + " on a date");
        if (date.literal != kNoToken) {
            // The server reads DATEADD's text as datetime, the others' as datetime2.
            const DateTypeInfo type = function == "dateadd" ? DateTypeInfo{DateType::DateTime, 3}
                                                            : DateTypeInfo{DateType::DateTime2, 7};
            try {
                ConvertTextToDate(LiteralText(tokens_[date.literal].text), type, DateText::Literal);
            } catch (const Error&) {
                RefuseTranslation(Offset(date.literal), ToUpperAscii(function) + " of text that is no date");
            }
        }
    }
    if (function == "dateadd") {
        const Operand& amount = arguments[0];
        if (!IsNumeric(amount.type)) RefuseTranslation(Offset(name), "DATEADD of " + Describe(amount.type));
        const Operand& date = arguments[1];
        // DATEADD keeps a date operand's type, keeps an untyped operand untyped, and reads text or
        // numbers as datetime.
        result.type = IsDate(date.type) ? date.type : date.type == ValueType::Unknown ? ValueType::Unknown
                                                                                       : ValueType::DateTime;
        // For every date type but datetime, the type name is appended after the date as an extra
        // argument, e.g. DATEADD(day, 1, d) with d a date gains ",'date'". Date types other than
        // date and smalldatetime are all passed as datetime2(7).
        if (IsDate(date.type) && date.type != ValueType::DateTime) {
            tokens_[date.last].after += ",'" +
                                        std::string(date.type == ValueType::Date            ? "date"
                                                    : date.type == ValueType::SmallDateTime ? "smalldatetime"
                                                                                            : "datetime2(7)") +
                                        "'";
        }
    }
    tokens_[name].out = function == "dateadd" || function == "datediff" ? "ovardx_" + function : "ovardx_datepart";
    return result;
}

// Dispatches CAST, CONVERT and the date functions to their parsers. Other calls are parsed
// generically, checked for argument count and operand types, and renamed where SQLite's spelling
// differs; any function not listed is refused by its name as written.
Operand ExpressionTranslator::ParseCall(std::size_t name) {
    Nesting nesting(*this);
    // Steps past the name if the caller left it current, so each branch starts at "(".
    if (Peek() == name) Advance();
    const std::string function = ToLowerAscii(tokens_[name].text);
    if (function == "cast") return ParseCast(name);
    if (function == "convert") return ParseConvert(name);
    if (function == "dateadd" || function == "datediff" || function == "datepart" || function == "year" ||
        function == "month" || function == "day") {
        return ParseDateFunction(name);
    }
    const std::size_t open = Advance();
    std::vector<Operand> arguments = ParseArguments();
    const std::size_t close = CloseOfCall(name);
    // A call followed by OVER is a window function and is refused at OVER.
    if (AtWord("over")) RefuseTranslation(Offset(Peek()), "window function OVER (...)");

    const std::string shown = ToUpperAscii(tokens_[name].text);
    const auto arity = [&](std::size_t low, std::size_t high) {
        if (arguments.size() < low || arguments.size() > high)
            RefuseTranslation(Offset(name), shown + " with " + ArgumentCount(arguments.size()));
    };
    const auto require = [&](const Operand& argument, bool allowed) {
        if (!allowed) RefuseTranslation(Offset(name), shown + " of " + Describe(argument.type));
    };
    Operand result;
    result.first = name;
    result.last = close;

    // The whole call is replaced: the name's text becomes the strftime expression and the
    // parentheses are dropped.
    if (function == "getdate" || function == "getutcdate" || function == "sysdatetime") {
        arity(0, 0);
        tokens_[name].out = function == "getutcdate" ? kUtcNow : kLocalNow;
        DropTokens(name + 1, close);  // the parentheses and anything between them
        result.type = function == "sysdatetime" ? ValueType::DateTime2 : ValueType::DateTime;
    } else if (function == "isnull") {
        // The replacement takes the first argument's type.
        arity(2, 2);
        // The second argument is coerced to the first's type. The result takes the first's type,
        // unless the first is a NULL literal.
        tokens_[name].out = "IFNULL";
        Coerce(arguments[1], arguments[0].type, name, "ISNULL");
        result.type = arguments[0].type == ValueType::Null ? arguments[1].type : arguments[0].type;
    } else if (function == "coalesce") {
        // The upper bound only keeps the count finite; Unify settles one type for all arguments.
        arity(2, 1000);
        result.type = Unify(arguments, name, "COALESCE");
    } else if (function == "nullif") {
        arity(2, 2);
        // The two values are checked the way a comparison between them is.
        Compare(arguments[0], arguments[1], name, true);
        result.type = arguments[0].type;
    } else if (function == "abs") {
        arity(1, 1);
        // Bits are refused even though IsNumeric accepts them.
        require(arguments[0], IsNumeric(arguments[0].type) && arguments[0].type != ValueType::Bit);
        result.type = arguments[0].type;
    } else if (function == "ltrim" || function == "rtrim") {
        arity(1, 1);
        require(arguments[0], IsTextual(arguments[0].type));
        result.type = ValueType::Text;
    } else if (function == "len") {
        // LEN ignores trailing blanks.
        arity(1, 1);
        require(arguments[0], IsTextual(arguments[0].type));
        // The "(" becomes "(RTRIM(" and the ")" becomes "))", so LEN(x) renders as
        // LENGTH(RTRIM(x)) and LEN('ab  ') counts 2.
        tokens_[name].out = "LENGTH";
        tokens_[open].out = "(RTRIM(";
        tokens_[close].out = "))";
        result.type = ValueType::Integer;
    } else if (function == "count") {
        arity(0, 1);
        result.type = ValueType::Integer;
    } else if (function == "min" || function == "max") {
        arity(1, 1);  // SQLite's two-argument forms are no T-SQL
        SortCollation(arguments[0]);
        result.type = arguments[0].type;
    } else if (function == "sum") {
        arity(1, 1);
        require(arguments[0], IsNumeric(arguments[0].type) && arguments[0].type != ValueType::Bit);
        result.type = arguments[0].type;
    } else if (function == "substring" || function == "left" || function == "right" || function == "charindex" ||
               function == "replace") {
        // SUBSTRING and REPLACE take three arguments, LEFT and RIGHT two, and CHARINDEX two or
        // three.
        const bool search = function == "charindex";
        if (function == "substring" || function == "replace") arity(3, 3);
        if (function == "left" || function == "right") arity(2, 2);
        if (search) arity(2, 3);
        // Which arguments are text and which are numbers.
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // REPLACE wants text everywhere. CHARINDEX wants text in its first two places and a
            // number in its optional third. SUBSTRING, LEFT and RIGHT want text first and numbers
            // after.
            const bool text = function == "replace" || i == 0 || (search && i == 1);
            require(arguments[i], text ? IsTextual(arguments[i].type) : IsNumeric(arguments[i].type));
        }
        tokens_[name].out = "ovardx_" + function;
        result.type = search ? ValueType::Integer : ValueType::Text;
    } else {
        RefuseTranslation(Offset(name), "function " + std::string(tokens_[name].text));
    }
    return result;
}

}  // namespace ovardx::sqlite
