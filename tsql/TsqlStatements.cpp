/*
 * Rewrites T-SQL TOP into SQLite LIMIT and refuses statement-level constructs with no faithful
 * translation, by marking tokens rather than building text. StatementTranslator visits each token
 * once, in order, keeping a stack of Level records, one per open parenthesis. VisitSelect stores a
 * TOP count on the current level and drops the TOP tokens. When that level ends, at its ")", at a
 * ";" on the outer level or at the end of the text, FinishLevel appends " LIMIT n" to the trailer
 * of the level's last significant token. Render then writes the result.
 */
#include "tsql/TsqlStatements.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ovardx::sqlite {

namespace {

// Sentinel for "no token", also answered by NextSignificant at the end of the list.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The tokens of one parenthesis level: the whole statement at the outer level,
// a sub-select, an argument list.
struct Level {
    std::optional<std::string> limit;  // from TOP
    std::size_t lastToken = kNone;     // last significant token at this level
    // Once set, a later TOP on the same level is refused; a UNION after a TOP on the level is
    // refused in VisitWord.
    bool compound = false;             // UNION, EXCEPT or INTERSECT seen
};

class StatementTranslator {
public:
    explicit StatementTranslator(std::vector<Token>& tokens) : tokens_(tokens) {}

    // The outer level is pushed first, and a ")" never pops it, so levels_ is never empty while
    // visiting.
    void Run() {
        levels_.emplace_back();
        for (std::size_t i = 0; i < tokens_.size(); ++i) Visit(i);
        // Missing ")" leaves inner levels open; SQLite reports the syntax.
        FinishLevel(levels_.front());
    }

private:
    // Blanks and comments are neither given a LIMIT nor taken as the next word.
    bool Significant(std::size_t i) const {
        return tokens_[i].kind != TokenKind::Space && tokens_[i].kind != TokenKind::Comment;
    }

    std::size_t NextSignificant(std::size_t i) const {
        for (++i; i < tokens_.size(); ++i) {
            if (Significant(i)) return i;
        }
        return kNone;
    }

    bool IsWord(std::size_t i, std::string_view word) const {
        return i != kNone && tokens_[i].kind == TokenKind::Word && EqualsNoCase(tokens_[i].text, word);
    }
    bool IsKind(std::size_t i, TokenKind kind) const { return i != kNone && tokens_[i].kind == kind; }

    // Whether token i is a word used as a keyword, not as part of a.b.
    bool StandsAlone(std::size_t i) const {
        // Only the direct neighbours are checked, so in "x.go" the word is part of a name, but "x
        // . go" with blanks counts as standing alone.
        const bool dotBefore = i > 0 && tokens_[i - 1].text == ".";
        const bool dotAfter = i + 1 < tokens_.size() && tokens_[i + 1].text == ".";
        return !dotBefore && !dotAfter;
    }

    // Drops tokens first..last and the blanks after them.
    void Drop(std::size_t first, std::size_t last) {
        // The blanks after the run go too, so "SELECT TOP 5 a" renders as "SELECT a" with a single
        // blank.
        for (std::size_t i = first; i <= last; ++i) tokens_[i].dropped = true;
        for (std::size_t i = last + 1; i < tokens_.size() && !Significant(i); ++i) tokens_[i].dropped = true;
    }

    void FinishLevel(Level& level) {
        // For "SELECT TOP 3 a FROM t ORDER BY a" the trailer lands on the last "a", giving "...
        // ORDER BY a LIMIT 3". The level is then reset, so the next statement starts clean.
        if (level.limit && level.lastToken != kNone) tokens_[level.lastToken].trailer += " LIMIT " + *level.limit;
        level = Level{};
    }

    // TOP and its count are marked dropped before the loop reaches them, so they are never visited
    // and never become a level's last token.
    void Visit(std::size_t i) {
        // Dropped tokens (TOP n) are done with.
        if (!Significant(i) || tokens_[i].dropped) return;
        switch (tokens_[i].kind) {
            case TokenKind::Open:
                // The "(" counts as the outer level's last token; the early return keeps it off
                // the new inner level.
                levels_.back().lastToken = i;
                levels_.emplace_back();
                return;
            case TokenKind::Close:
                // The inner level finishes before the ")" is recorded, so its LIMIT goes before
                // the ")", and the ")" then becomes the outer level's last token.
                if (levels_.size() > 1) {
                    FinishLevel(levels_.back());
                    levels_.pop_back();
                }
                break;
            case TokenKind::Semicolon:
                // A ";" inside parentheses changes nothing. The return keeps the reset outer level
                // from recording it, so "SELECT TOP 2 a FROM t; SELECT b" becomes "SELECT a FROM t
                // LIMIT 2; SELECT b".
                if (levels_.size() == 1) FinishLevel(levels_.back());
                return;
            case TokenKind::Word: VisitWord(i); break;
            default: break;
        }
        levels_.back().lastToken = i;
    }

    void VisitWord(std::size_t i) {
        const Token& token = tokens_[i];
        const std::size_t next = NextSignificant(i);
        const std::string_view word = token.text;
        Level& level = levels_.back();

        if (EqualsNoCase(word, "SELECT")) {
            VisitSelect(i);
        } else if (EqualsNoCase(word, "UNION") || EqualsNoCase(word, "EXCEPT") || EqualsNoCase(word, "INTERSECT")) {
            if (level.limit) RefuseTranslation(token.offset, "TOP in a branch of a UNION");
            level.compound = true;
        } else if (StandsAlone(i) && (EqualsNoCase(word, "DECLARE") || EqualsNoCase(word, "EXEC") ||
                                      EqualsNoCase(word, "EXECUTE") || EqualsNoCase(word, "GO"))) {
            RefuseTranslation(token.offset, std::string(word) + " (T-SQL batch command)");
        } else if (EqualsNoCase(word, "WITH") && IsKind(next, TokenKind::Open)) {
            RefuseTranslation(token.offset, "table hint WITH (...)");
        } else if (EqualsNoCase(word, "LIKE") && IsKind(next, TokenKind::String) &&
                   tokens_[next].text.find('[') != std::string_view::npos) {
            RefuseTranslation(token.offset, "LIKE pattern with a [ ] character class");
        }
    }

    // TOP counts only directly after SELECT, or after SELECT DISTINCT or SELECT ALL. The count
    // must be "n" or "(n)" with n all digits, so "TOP (5+1)" and "TOP 1.5" are refused. The tokens
    // from TOP through the count or its ")" are dropped.
    void VisitSelect(std::size_t select) {
        std::size_t i = NextSignificant(select);
        if (IsWord(i, "DISTINCT") || IsWord(i, "ALL")) i = NextSignificant(i);
        if (!IsWord(i, "TOP")) return;
        const std::size_t top = i;
        Level& level = levels_.back();
        if (level.compound) RefuseTranslation(tokens_[top].offset, "TOP in a branch of a UNION");

        std::size_t last = NextSignificant(top);
        std::optional<std::string> count;
        auto isInteger = [this](std::size_t j) {
            // A Number token of digits alone excludes "1.5" and "1e3".
            return IsKind(j, TokenKind::Number) && std::all_of(tokens_[j].text.begin(), tokens_[j].text.end(), IsDigit);
        };
        if (isInteger(last)) {
            count = std::string(tokens_[last].text);
        } else if (IsKind(last, TokenKind::Open)) {
            const std::size_t value = NextSignificant(last);
            const std::size_t close = NextSignificant(value);
            if (isInteger(value) && IsKind(close, TokenKind::Close)) {
                count = std::string(tokens_[value].text);
                last = close;
            }
        }
        if (!count) RefuseTranslation(tokens_[top].offset, "TOP without a whole number");
        const std::size_t after = NextSignificant(last);
        if (IsWord(after, "PERCENT")) RefuseTranslation(tokens_[top].offset, "TOP ... PERCENT");
        if (IsWord(after, "WITH") && IsWord(NextSignificant(after), "TIES")) {
            RefuseTranslation(tokens_[top].offset, "TOP ... WITH TIES");
        }
        level.limit = count;
        Drop(top, last);
    }

    std::vector<Token>& tokens_;
    std::vector<Level> levels_;
};

}  // namespace

void TranslateStatements(std::vector<Token>& tokens) { StatementTranslator(tokens).Run(); }

}  // namespace ovardx::sqlite
