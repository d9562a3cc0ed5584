/*
 * Walks a token list of T-SQL once and patches tokens in place so that SQLite computes what SQL
 * Server would. Run drives ScanClauses. ScanClauses keeps a Clauses state per statement that says
 * whether the next tokens are expressions, table references or DDL to step over. Expressions go to
 * a recursive-descent parser, ParseExpression down to ParsePrimary, which returns Operand spans
 * with their known types. The typing rules then rewrite those spans through Wrap, DropTokens and
 * the tokens' out text. All reading goes through the single cursor pos_, which skips space,
 * comments and dropped tokens. Nesting guards bound the recursion, and constructs SQLite cannot
 * reproduce end in RefuseTranslation.
 */
#include "tsql/TsqlExpressionTranslator.h"

#include <algorithm>

#include "tsql/TsqlExpressions.h"

namespace ovardx::sqlite {

namespace {

// Limit on depth_, which counts live Nesting guards; the guard that would make the 201st level
// refuses.
constexpr int kMaxDepth = 200;

// Words that are never a column in an expression: they end it, or open a
// clause.
constexpr std::string_view kReserved[] = {
    "add",      "all",       "alter",    "and",       "any",     "apply",    "as",        "asc",
    "attach",   "begin",     "between",  "by",        "case",    "collate",  "commit",    "create",
    "cross",    "delete",    "desc",     "detach",    "distinct", "drop",    "else",      "end",
    "escape",   "except",    "exists",   "fetch",     "for",     "from",     "full",      "group",
    "having",   "in",        "index",    "inner",     "insert",  "intersect", "into",     "is",
    "join",     "left",      "like",     "limit",     "natural", "not",      "null",      "offset",
    "on",       "option",    "or",       "order",     "outer",   "over",     "percent",   "pragma",
    "release",  "returning", "right",    "rollback",  "savepoint", "select", "set",       "some",
    "table",    "then",      "ties",     "top",       "union",   "update",   "using",     "values",
    "when",     "where",
};

// Comparison ignores ASCII case, so "FROM" and "from" are both reserved.
bool IsReserved(std::string_view word) {
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](std::string_view r) { return EqualsNoCase(word, r); });
}

bool IsAnyOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return EqualsNoCase(word, w); });
}

// The name a Name token stands for: "a b" and [a b] are both a b.
std::string Unquoted(std::string_view name) {
    // Text shorter than two characters, or not opening with '"' or '[', is the name as written.
    if (name.size() < 2 || (name.front() != '"' && name.front() != '[')) return std::string(name);
    const char close = name.front() == '"' ? '"' : ']';
    std::string out;
    // The first and last characters are dropped and a doubled closing character inside collapses
    // to one: "[a]]b]" gives a]b, and the ++i skips the second ']'.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        if (name[i] == close) ++i;
    }
    return out;
}

// Both an unknown column and one with an Ambiguous kind give Unknown.
ValueType TypeOfColumn(std::optional<ColumnKind> kind) {
    if (!kind) return ValueType::Unknown;
    switch (*kind) {
        case ColumnKind::Text: return ValueType::Text;
        case ColumnKind::Integer: return ValueType::Integer;
        case ColumnKind::Decimal: return ValueType::Decimal;
        case ColumnKind::DateTime: return ValueType::DateTime;
        case ColumnKind::Binary: return ValueType::Binary;
        case ColumnKind::Bit: return ValueType::Bit;
        case ColumnKind::Ambiguous: break;
    }
    return ValueType::Unknown;
}

ValueType TypeOfNumber(std::string_view text) {
    // SQL Server: digits alone are an int up to 2^31-1, a decimal beyond; a
    // point makes a decimal, an exponent a float.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return ValueType::Decimal;
    // Leading zeros are stripped before the length test, so "0002147483647" is an Integer. An
    // all-zero "000" leaves an empty view, also an Integer.
    const std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // Equal-length digit strings compare like numbers: "2147483647" is Integer, "2147483648"
    // Decimal. Any non-digit, a point or an exponent, already gave Decimal above.
    return digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647") ? ValueType::Integer
                                                                                  : ValueType::Decimal;
}

}  // namespace

void TranslateExpressions(std::vector<Token>& tokens, const ColumnTypes& types) {
    // A temporary translator patches `tokens` over their whole length.
    ExpressionTranslator(tokens, types).Run();
}

// --- cursor -------------------------------------------------------------------------

std::size_t ExpressionTranslator::NextAfter(std::size_t token) const {
    // kNoToken starts the search at index 0; otherwise the search starts strictly after `token`.
    for (std::size_t i = token == kNoToken ? 0 : token + 1; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment && !t.dropped) return i;
    }
    return kNoToken;
}

std::size_t ExpressionTranslator::Peek() const {
    if (pos_ >= tokens_.size()) return kNoToken;
    const Token& t = tokens_[pos_];
    // Peek does not move the cursor; it reports pos_ itself when that token is significant, else
    // the next significant one.
    if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment && !t.dropped) return pos_;
    return NextAfter(pos_);
}

std::size_t ExpressionTranslator::Advance() {
    const std::size_t current = Peek();
    // At the end pos_ is set to the token count, so every later Peek answers kNoToken and Advance
    // returns kNoToken.
    pos_ = current == kNoToken ? tokens_.size() : current + 1;
    return current;
}

bool ExpressionTranslator::IsWordAt(std::size_t token, std::string_view word) const {
    return token != kNoToken && tokens_[token].kind == TokenKind::Word && EqualsNoCase(tokens_[token].text, word);
}

bool ExpressionTranslator::AtWord(std::string_view word) const { return IsWordAt(Peek(), word); }

bool ExpressionTranslator::AtText(std::string_view text) const {
    const std::size_t i = Peek();
    // Only Other tokens match, so a string literal ',' never counts as a separator.
    return i != kNoToken && tokens_[i].kind == TokenKind::Other && tokens_[i].text == text;
}

bool ExpressionTranslator::AtKind(TokenKind kind) const {
    const std::size_t i = Peek();
    return i != kNoToken && tokens_[i].kind == kind;
}

ExpressionTranslator::Nesting::Nesting(ExpressionTranslator& owner) : owner_(owner) {
    // The constructor raises depth_ and the destructor lowers it, so a guard per recursive call
    // bounds the depth. The refusal points at the current token, or offset 0 at the end of text.
    if (++owner_.depth_ > kMaxDepth) {
        const std::size_t at = owner_.Peek();
        RefuseTranslation(at == kNoToken ? 0 : owner_.Offset(at), "expression nested too deeply");
    }
}

// --- patches --------------------------------------------------------------------------

void ExpressionTranslator::Wrap(Operand& operand, std::string_view before, std::string_view after) {
    Token& first = tokens_[operand.first];
    // New text goes in front of the existing before-text and after the existing after-text, so a
    // later Wrap encloses an earlier one. Wrapping x in "CAST(" " AS TEXT)" and then in "(" ")"
    // gives (CAST(x AS TEXT)).
    first.before = std::string(before) + first.before;
    tokens_[operand.last].after += after;
}

void ExpressionTranslator::DropTokens(std::size_t first, std::size_t last) {
    // The range is inclusive and clamped to the token count; dropped tokens become invisible to
    // Peek and NextAfter.
    for (std::size_t i = first; i <= last && i < tokens_.size(); ++i) tokens_[i].dropped = true;
}

// --- statements and clauses -------------------------------------------------------

void ExpressionTranslator::Run() {
    while (Peek() != kNoToken) {
        ScanClauses(false);
        // A top-level ScanClauses returns before the end only at a ")" it cannot match; stepping
        // over it keeps the loop moving.
        Advance();  // a ")" without its "(": SQLite reports it
    }
}

// Precondition: the cursor is at "(". Inner groups recurse so that their ")" is not taken as this
// group's. An unclosed group runs to the end of the text.
void ExpressionTranslator::SkipGroup() {
    Nesting nesting(*this);
    Advance();  // "("
    for (std::size_t i = Peek(); i != kNoToken; i = Peek()) {
        if (tokens_[i].kind == TokenKind::Close) {
            Advance();
            return;
        }
        if (tokens_[i].kind == TokenKind::Open) {
            SkipGroup();
        } else {
            Advance();
        }
    }
}

bool ExpressionTranslator::StartsSkippedStatement() const {
    const std::size_t first = Peek();
    // Checks only the statement's first significant word.
    return first != kNoToken && tokens_[first].kind == TokenKind::Word &&
           IsAnyOf(tokens_[first].text, {"create", "alter", "drop", "pragma", "attach", "detach", "begin", "commit",
                                         "end", "rollback", "savepoint", "release", "vacuum", "reindex", "analyze",
                                         "explain"});
}

bool ExpressionTranslator::StartsTrigger() const {
    std::size_t i = Peek();
    if (!IsWordAt(i, "create")) return false;
    i = NextAfter(i);
    // Matches CREATE TRIGGER with an optional TEMP or TEMPORARY before TRIGGER.
    if (IsWordAt(i, "temp") || IsWordAt(i, "temporary")) i = NextAfter(i);
    return IsWordAt(i, "trigger");
}

bool ExpressionTranslator::TakeClauseKeyword(Clauses& state) {
    const std::size_t i = Peek();
    // Precondition: the token at the cursor is a Word, as ScanClauses checks before calling.
    const std::string_view word = tokens_[i].text;
    const std::size_t next = NextAfter(i);
    const bool call = next != kNoToken && tokens_[next].kind == TokenKind::Open;
    // SELECT is tested before the Skip check, so a query inside DDL, such as CREATE VIEW v AS
    // SELECT ..., still has its expressions parsed.
    if (EqualsNoCase(word, "select")) {
        state.clause = Clause::Expressions;
        state.sorting = false;
        // Only the first SELECT of this level is pending, so later UNION branches do not change
        // the type answered for a sub-select.
        if (!state.firstItemSeen) state.firstItemPending = true;
    } else if (state.clause == Clause::Skip || (IsAnyOf(word, {"left", "right"}) && call)) {
        return false;  // DDL keeps its words; LEFT( and RIGHT( are functions
    } else if (IsAnyOf(word, {"from", "join", "into", "update", "apply", "table", "insert", "delete"}) ||
               (EqualsNoCase(word, "with") && !call)) {
        state.clause = Clause::Tables;
        state.tablesKeyword = i;
    } else if (IsAnyOf(word, {"where", "on", "having", "set", "values", "limit", "offset", "returning"})) {
        state.clause = Clause::Expressions;
        state.sorting = false;
    } else if (EqualsNoCase(word, "by")) {
        state.clause = Clause::Expressions;
        // BY makes sorting items only when ORDER or GROUP was the last taken keyword.
        state.sorting = IsWordAt(state.lastKeyword, "order") || IsWordAt(state.lastKeyword, "group");
    } else if (!IsAnyOf(word, {"group", "order", "inner", "left", "right", "full", "outer", "cross", "natural",
                               "union", "except", "intersect", "all", "distinct", "as", "asc", "desc"})) {
        return false;
    }
    state.lastKeyword = i;
    Advance();
    return true;
}

void ExpressionTranslator::ScanTableToken(const Clauses& state) {
    const std::size_t i = Peek();
    const Token& token = tokens_[i];
    // A "(" among tables opens a derived table or a CTE body, scanned as its own level; its ")" is
    // taken here.
    if (token.kind == TokenKind::Open) {
        Advance();
        ScanClauses(true);
        if (AtKind(TokenKind::Close)) Advance();
        return;
    }
    const std::size_t next = NextAfter(i);
    if ((token.kind == TokenKind::Word || token.kind == TokenKind::Name) && next != kNoToken &&
        tokens_[next].kind == TokenKind::Open) {
        // INSERT INTO t(a, b) and WITH x(a) AS name columns; FROM f(...)
        // calls a table-valued function SQLite lacks.
        const std::size_t keyword = state.tablesKeyword;
        // A word followed by "(" is accepted only after INTO, WITH or TABLE, as a column list that
        // is skipped whole. After FROM or JOIN, FROM f(1) is refused.
        if (!IsWordAt(keyword, "into") && !IsWordAt(keyword, "with") && !IsWordAt(keyword, "table"))
            RefuseTranslation(token.offset, "table-valued function " + std::string(token.text));
        Advance();
        SkipGroup();
        return;
    }
    // Table names, aliases, dots and commas are stepped over unchanged.
    Advance();
}

void ExpressionTranslator::ScanExpressionItem(Clauses& state) {
    if (AtText(",")) {
        Advance();
        return;
    }
    Operand item = ParseExpression();
    if (!item.Exists()) {
        // ParseExpression yields nothing for reserved words and punctuation that open no operand;
        // stepping over the token keeps the scan moving.
        Advance();  // a word that opens nothing here: SQLite judges it
        return;
    }
    // The first select item's type is recorded once per level, whatever follows.
    if (state.firstItemPending) {
        state.firstItem = item.type;
        state.firstItemPending = false;
        state.firstItemSeen = true;
    }
    // ORDER BY and GROUP BY items are given the sort collation one by one as they are parsed.
    if (state.sorting) SortCollation(item);
}

ValueType ExpressionTranslator::ScanClauses(bool nested) {
    Nesting nesting(*this);
    // A trigger's body is SQLite's own (RAISE, NEW.x) and holds ";": skipped
    // whole, to its END.
    bool trigger = !nested && StartsTrigger();
    Clauses state;
    state.clause = StartsSkippedStatement() ? Clause::Skip : Clause::Expressions;
    while (true) {
        const std::size_t i = Peek();
        if (i == kNoToken) return state.firstItem;
        const Token& token = tokens_[i];
        if (token.kind == TokenKind::Semicolon) {
            Advance();
            // After a ";" at the top level, outside a trigger, the next statement is judged
            // afresh. Nested levels keep their clause across a ";".
            if (!nested && !trigger) {
                trigger = StartsTrigger();
                state.clause = StartsSkippedStatement() ? Clause::Skip : Clause::Expressions;
            }
            state.sorting = false;
            continue;
        }
        if (trigger) {
            // The trigger body ends at its END word; groups inside it are skipped balanced.
            if (IsWordAt(i, "end")) trigger = false;
            if (token.kind == TokenKind::Open) {
                SkipGroup();
            } else {
                Advance();
            }
            continue;
        }
        // The ")" of a nested level is the caller's; a stray one at the top
        // too (Run steps over it).
        if (token.kind == TokenKind::Close) return state.firstItem;
        // A word that TakeClauseKeyword declines is handled by the current clause below.
        if (token.kind == TokenKind::Word && TakeClauseKeyword(state)) continue;
        switch (state.clause) {
            case Clause::Skip:
                if (token.kind == TokenKind::Open) {
                    SkipGroup();
                } else {
                    Advance();
                }
                break;
            case Clause::Tables: ScanTableToken(state); break;
            case Clause::Expressions: ScanExpressionItem(state); break;
        }
    }
}

// --- expressions --------------------------------------------------------------------

Operand ExpressionTranslator::Condition(const Operand& left, std::size_t op, const Operand& right) const {
    Operand result;
    // A missing left side, as for NOT, makes the span start at the operator. A missing right side
    // makes it end at the operator, or at the left side's end.
    result.first = left.Exists() ? left.first : op;
    result.last = right.Exists() ? right.last : (op != kNoToken ? op : left.last);
    result.type = ValueType::Condition;
    // Marked not primary because the span is a whole condition rather than a single operand.
    result.primary = false;
    return result;
}

Operand ExpressionTranslator::ParseExpression() {
    Nesting nesting(*this);
    // OR binds loosest; `a OR b AND c` parses as a OR (b AND c), with ParseAnd reading the AND.
    Operand left = ParseAnd();
    while (left.Exists() && AtWord("or")) {
        const std::size_t op = Advance();
        const Operand right = ParseAnd();
        left = Condition(left, op, right);
    }
    return left;
}

Operand ExpressionTranslator::ParseAnd() {
    Operand left = ParseNot();
    while (left.Exists() && AtWord("and")) {
        const std::size_t op = Advance();
        const Operand right = ParseNot();
        left = Condition(left, op, right);
    }
    return left;
}

Operand ExpressionTranslator::ParseNot() {
    if (!AtWord("not")) return ParsePredicate();
    Nesting nesting(*this);
    const std::size_t op = Advance();
    // NOT recurses with a guard each time, so long NOT NOT ... chains count against kMaxDepth.
    const Operand operand = ParseNot();
    return Condition(Operand{}, op, operand);
}

Operand ExpressionTranslator::ParsePredicate() {
    Operand left = ParseAdditive();
    if (!left.Exists()) return left;
    const std::size_t i = Peek();
    if (i == kNoToken) return left;
    const Token& token = tokens_[i];
    if (token.kind == TokenKind::Other) {
        static constexpr std::string_view kComparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
        // "==" is refused before the comparison lookup, since it is not one of the listed
        // operators.
        if (token.text == "==") RefuseTranslation(token.offset, "operator ==");
        if (std::find(std::begin(kComparisons), std::end(kComparisons), token.text) == std::end(kComparisons))
            return left;
        const std::size_t op = Advance();
        // The refusal names the quantifier word and points at its offset.
        if (AtWord("all") || AtWord("any") || AtWord("some")) {
            // SQLite has no quantified comparisons.
            RefuseTranslation(Offset(Peek()), "comparison with " + std::string(tokens_[Peek()].text) + " (...)");
        }
        return Comparison(left, op, ParseAdditive());
    }
    std::size_t negation = kNoToken;
    // NOT is taken here only when LIKE, IN or BETWEEN follows. Otherwise the left operand is
    // returned and the word is left to the caller.
    if (AtWord("not") && (IsWordAt(NextAfter(i), "like") || IsWordAt(NextAfter(i), "in") ||
                          IsWordAt(NextAfter(i), "between"))) {
        negation = Advance();
    }
    if (AtWord("like")) {
        const std::size_t op = Advance();
        Operand pattern = ParseAdditive();
        if (AtWord("escape")) {
            Advance();
            const Operand escape = ParseAdditive();
            // The ESCAPE operand extends the pattern's span, so patches Like makes to the pattern
            // enclose the escape clause too.
            if (escape.Exists()) pattern.last = escape.last;
        }
        return Like(left, op, pattern);
    }
    if (AtWord("in")) {
        const std::size_t op = Advance();
        return ParseInList(left, op);
    }
    if (AtWord("between")) {
        const std::size_t op = Advance();
        Operand low = ParseAdditive();
        Operand high;
        // BETWEEN takes its own AND here, so ParseAnd never sees it as a logical AND.
        if (AtWord("and")) {
            Advance();
            high = ParseAdditive();
        }
        if (low.Exists()) Compare(left, low, op, true);
        // The left side is patched by the first comparison only: by low when it exists, otherwise
        // by high.
        if (high.Exists()) Compare(left, high, op, !low.Exists());
        return Condition(left, op, high.Exists() ? high : low);
    }
    if (negation != kNoToken) return Condition(left, negation, Operand{});
    if (AtWord("is")) {
        const std::size_t op = Advance();
        if (AtWord("not")) Advance();
        // IS [NOT] reads its right side as an additive expression, usually NULL.
        Operand value = ParseAdditive();
        return Condition(left, op, value);
    }
    return left;
}

Operand ExpressionTranslator::ParseInList(Operand left, std::size_t in) {
    // IN without "(" still yields a condition over the left side and the IN word.
    if (!AtKind(TokenKind::Open)) return Condition(left, in, Operand{});
    const std::size_t open = Advance();
    Operand list;
    list.first = open;
    list.last = open;
    if (AtWord("select") || AtWord("with")) {
        // A sub-select's values are typed by its first select item and cannot be rewritten, so
        // CompareWithQuery handles them.
        CompareWithQuery(left, ScanClauses(true), in);
    } else {
        bool patchLeft = true;
        while (true) {
            Operand item = ParseExpression();
            if (!item.Exists()) break;
            // Each list item is compared with the left side, but only the first comparison patches
            // the left side.
            Compare(left, item, in, patchLeft);
            patchLeft = false;
            if (!AtText(",")) break;
            Advance();
        }
    }
    // The list's span ends at its ")", or at the "(" when the list is unclosed.
    list.last = TakeClose(open);
    return Condition(left, in, list);
}

Operand ExpressionTranslator::ParseAdditive() {
    Operand left = ParseMultiplicative();
    while (left.Exists()) {
        const std::size_t i = Peek();
        // Only Other tokens can be operators here; a word ends the additive chain.
        if (i == kNoToken || tokens_[i].kind != TokenKind::Other) break;
        const std::string_view op = tokens_[i].text;
        // Refused before the operator check, so these never fall through as the end of the
        // expression.
        if (op == "||" || op == "<<" || op == ">>") RefuseTranslation(tokens_[i].offset, "operator " + std::string(op));
        if (op != "+" && op != "-" && op != "&" && op != "|" && op != "^") break;
        Advance();
        // Bitwise &, | and ^ share the precedence of + and -, and the loop groups them to the
        // left: a - b + c is (a - b) + c.
        left = Arithmetic(left, i, ParseMultiplicative());
    }
    return left;
}

Operand ExpressionTranslator::ParseMultiplicative() {
    Operand left = ParseUnary();
    // *, / and % group to the left over ParseUnary operands.
    while (left.Exists() && (AtText("*") || AtText("/") || AtText("%"))) {
        const std::size_t op = Advance();
        left = Arithmetic(left, op, ParseUnary());
    }
    return left;
}

Operand ExpressionTranslator::ParseUnary() {
    if (!AtText("-") && !AtText("+") && !AtText("~")) return ParsePostfix();
    Nesting nesting(*this);
    const std::size_t op = Advance();
    // Unary -, + and ~ chain through recursion, each level with a guard.
    return Negation(op, ParseUnary());
}

Operand ExpressionTranslator::ParsePostfix() {
    Operand operand = ParsePrimary();
    if (operand.Exists() && AtWord("collate")) {
        // SQL Server's collation names mean nothing to SQLite.
        RefuseTranslation(Offset(Peek()), "COLLATE clause");
    }
    return operand;
}

Operand ExpressionTranslator::ParsePrimary() {
    const std::size_t i = Peek();
    if (i == kNoToken) return {};
    const Token& token = tokens_[i];
    Operand operand;
    operand.first = i;
    operand.last = i;
    switch (token.kind) {
        case TokenKind::String:
            Advance();
            operand.type = ValueType::Text;
            // The literal's index lets the typing rules rewrite the string itself.
            operand.literal = i;
            return operand;
        case TokenKind::Number:
            Advance();
            operand.type = TypeOfNumber(token.text);
            return operand;
        case TokenKind::Hex:
            Advance();
            operand.type = ValueType::Binary;
            return operand;
        case TokenKind::Name: return ParseColumn();
        case TokenKind::Open: return ParseParenthesized();
        case TokenKind::Other:
            // "*" is an operand of Unknown type with no literal or collation.
            if (token.text == "*") {  // SELECT *, COUNT(*)
                Advance();
                return operand;
            }
            // Other punctuation opens no operand; the empty Operand tells the caller nothing was
            // parsed.
            return {};
        case TokenKind::Word: break;
        default: return {};
    }
    const std::size_t next = NextAfter(i);
    const bool call = next != kNoToken && tokens_[next].kind == TokenKind::Open;
    if (EqualsNoCase(token.text, "null")) {
        Advance();
        operand.type = ValueType::Null;
        return operand;
    }
    if (EqualsNoCase(token.text, "case")) return ParseCase();
    // EXISTS counts only when followed by "("; the result's span is widened back to the EXISTS
    // word.
    if (EqualsNoCase(token.text, "exists") && call) {
        Advance();
        Operand query = ParseParenthesized();
        query.first = i;
        query.type = ValueType::Condition;
        return query;
    }
    if (EqualsNoCase(token.text, "current_timestamp")) {
        Advance();
        // The token's out text becomes local time with fractional seconds, typed as datetime.
        tokens_[i].out = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";
        operand.type = ValueType::DateTime;
        return operand;
    }
    // LEFT and RIGHT are reserved yet parsed as calls when "(" follows; other reserved words never
    // are.
    if (call && (!IsReserved(token.text) || IsAnyOf(token.text, {"left", "right"}))) return ParseCall(i);
    if (IsReserved(token.text)) return {};
    // A non-reserved word without "(" is read as a column name.
    return ParseColumn();
}

Operand ExpressionTranslator::ParseColumn() {
    // name, a.name, a.b.name, a.*
    Operand operand;
    operand.first = Peek();
    std::size_t last = Advance();
    while (AtText(".")) {
        const std::size_t dot = Advance();
        const std::size_t part = Peek();
        if (part == kNoToken ||
            !(tokens_[part].kind == TokenKind::Word || tokens_[part].kind == TokenKind::Name ||
              (tokens_[part].kind == TokenKind::Other && tokens_[part].text == "*"))) {
            // A dot followed by nothing nameable ends the column at the dot.
            last = dot;
            break;
        }
        last = Advance();
        // A dotted word followed by "(" is a qualified function call, handed to ParseCall at the
        // function's word.
        if (tokens_[last].kind == TokenKind::Word && AtKind(TokenKind::Open)) return ParseCall(last);
    }
    operand.last = last;
    operand.collation = Collation::Column;
    const Token& name = tokens_[last];
    // Only the last part, unquoted, is looked up: [dbo].[Amount] looks up Amount. The a.* form
    // stays Unknown.
    operand.type = name.kind == TokenKind::Other ? ValueType::Unknown : TypeOfColumn(types_.Find(Unquoted(name.text)));
    return operand;
}

Operand ExpressionTranslator::ParseParenthesized() {
    Nesting nesting(*this);
    const std::size_t open = Advance();
    Operand operand;
    operand.first = open;
    if (AtWord("select") || AtWord("with")) {
        operand.type = ScanClauses(true);
        // A scalar sub-select takes the type of its first select item.
        operand.last = TakeClose(open);
        return operand;
    }
    const Operand inner = ParseExpression();
    // A row value keeps the Unknown type and no collation.
    if (AtText(",")) {
        // A row value or a list: nothing to type.
        while (AtText(",")) {
            Advance();
            ParseExpression();
        }
        operand.last = TakeClose(open);
        return operand;
    }
    // An unclosed group ends at the inner expression's last token, or at the "(" when nothing was
    // inside.
    operand.last = TakeClose(inner.Exists() ? inner.last : open);
    if (!inner.Exists()) return operand;
    operand.type = inner.type;
    operand.collation = inner.collation;  // SQLite keeps a column's collation through parentheses
    operand.literal = inner.literal;
    return operand;
}

std::size_t ExpressionTranslator::TakeClose(std::size_t fallback) {
    // The ")" is taken only when it is the next significant token.
    if (AtKind(TokenKind::Close)) return Advance();
    return fallback;  // unbalanced: SQLite reports it
}

Operand ExpressionTranslator::ParseCase() {
    Nesting nesting(*this);
    const std::size_t start = Advance();
    Operand subject;
    // Without WHEN right after CASE, the expression that follows is the subject of a simple CASE.
    if (!AtWord("when")) subject = ParseExpression();
    std::vector<Operand> results;
    bool patchSubject = true;
    std::size_t last = start;
    while (AtWord("when") || AtWord("then") || AtWord("else")) {
        const std::size_t keyword = Advance();
        Operand value = ParseExpression();
        // A WHEN, THEN or ELSE with no expression after it adds nothing, and the loop tries the
        // next keyword.
        if (!value.Exists()) continue;
        last = value.last;
        if (EqualsNoCase(tokens_[keyword].text, "when")) {
            if (subject.Exists()) {
                // In a simple CASE each WHEN value is compared with the subject, which is patched
                // only by the first comparison.
                Compare(subject, value, keyword, patchSubject);
                patchSubject = false;
            }
        } else {
            // THEN and ELSE values are collected and unified into the type of the CASE.
            results.push_back(value);
        }
    }
    // A missing END leaves the span ending at the last parsed value.
    if (AtWord("end")) last = Advance();
    Operand operand;
    operand.first = start;
    operand.last = last;
    operand.type = Unify(results, start, "CASE");
    return operand;
}

}  // namespace ovardx::sqlite
