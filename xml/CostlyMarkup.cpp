/*
 * Scans XML text once, before it is parsed, and refuses markup that is costly to parse: a comment
 * holding '--', a start tag with more than kMaxAttributesPerElement attributes, or a start tag of
 * kMaxStartTagBytes bytes or more. Comments, CDATA sections, processing instructions, declarations
 * and end tags are skipped to their closing sequence. Quote characters are tracked in start tags,
 * so an '=' or '>' inside an attribute value counts for nothing. The first problem found is
 * returned with its 1-based line, otherwise nothing.
 */
#include "xml/CostlyMarkup.h"

#include <algorithm>
#include <string>

namespace ovardx::xml {

namespace {

// One plus the number of newlines before offset.
int LineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The offset just past the first `close` at or after `from`; npos when the
// text ends first.
std::size_t PastClose(std::string_view text, std::size_t from, std::string_view close) {
    const std::size_t at = text.find(close, from);
    return at == std::string_view::npos ? at : at + close.size();
}

// "element '<name>' <what>; the document is refused" at the line of the
// tag that begins at offset tag.
Problem Refusal(std::string_view xml, std::size_t tag, std::size_t nameEnd, const std::string& what) {
    constexpr std::size_t kShown = 40;
    // Names longer than 40 characters are cut to 40 and shown with "..." behind them.
    const std::string_view name = xml.substr(tag + 1, std::min(nameEnd - tag - 1, kShown));
    return Problem{LineAt(xml, tag), 0,
                   "element '" + std::string(name) + (nameEnd - tag - 1 > kShown ? "..." : "") + "' " + what +
                       "; the document is refused"};
}

bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

}  // namespace

std::optional<Problem> CheckCostlyMarkup(std::string_view xml) {
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--")) {
            // libxml2 reports every "--" inside a comment as an error of
            // its own, formatting each: slow enough to matter in bulk.
            const std::size_t dashes = xml.find("--", at + 4);
            // Only the first '--' after the opening is looked at: when it begins "-->" the comment
            // ends there, otherwise the document is refused.
            if (dashes != std::string_view::npos && xml.substr(dashes, 3) != "-->")
                return Problem{LineAt(xml, dashes), 0,
                               "a comment holds '--', which XML does not allow in one; the document is refused"};
            // A comment with no "--" at all runs to the end of the text, and the npos ends the
            // scan.
            at = dashes == std::string_view::npos ? dashes : dashes + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            at = PastClose(xml, at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = PastClose(xml, at + 2, "?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            at = PastClose(xml, at + 2, ">");
        } else {
            // Any other '<' is taken as a start tag; its name runs up to the first blank, '/' or
            // '>'.
            const std::size_t tag = at++;
            const std::size_t nameEnd = std::find_if(xml.begin() + static_cast<std::ptrdiff_t>(at), xml.end(), EndsName) -
                                        xml.begin();
            std::size_t attributes = 0;
            char quote = 0;
            for (at = nameEnd; at < xml.size(); ++at) {
                const char c = xml[at];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c == '=' && ++attributes > kMaxAttributesPerElement) {
                    return Refusal(xml, tag, nameEnd,
                                   "carries more than " + std::to_string(kMaxAttributesPerElement) +
                                       " attributes (namespace declarations included)");
                }
                // The byte count is measured from the '<', quoted values included.
                if (at - tag >= kMaxStartTagBytes)
                    return Refusal(xml, tag, nameEnd,
                                   "has a start tag longer than " + std::to_string(kMaxStartTagBytes) + " bytes");
            }
        }
        // Only the skipping branches set npos. A start tag without '>' leaves at equal to the
        // size, and the next find from there returns npos.
        if (at == std::string_view::npos) break;
    }
    return std::nullopt;
}

}  // namespace ovardx::xml
