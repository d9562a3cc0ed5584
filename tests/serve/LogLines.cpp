/*
 * Turns log text into one JSON object per non-empty line and searches them for an access line
 * carrying every wanted member; AccessLogged repeats that search over a MemoryLog's lines through
 * Eventually until it succeeds or gives up.
 */
#include "tests/serve/LogLines.h"

namespace ovardx::testing {

using json = nlohmann::json;

std::vector<json> JsonLines(const std::vector<std::string>& lines) {
    std::vector<json> parsed;
    for (const std::string& line : lines) {
        // With exceptions off, bad input gives a discarded value, which is not an object, so the
        // line is wrapped as unparsed.
        json object = json::parse(line, nullptr, false);
        parsed.push_back(object.is_object() ? std::move(object) : json{{"unparsed", line}});
    }
    return parsed;
}

std::vector<json> JsonLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // An end of 0 is an empty line and is dropped; npos takes the rest of the text as the last
        // line.
        if (end != 0) lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return JsonLines(lines);
}

bool HasAccessLine(const std::vector<json>& lines, const json& wanted) {
    for (const json& line : lines) {
        if (line.value("message", "") != "access") continue;
        bool all = true;
        for (const auto& [name, value] : wanted.items()) all = all && line.contains(name) && line[name] == value;
        if (all) return true;
    }
    return false;
}

bool AccessLogged(const MemoryLog& log, const json& wanted) {
    return Eventually([&] { return HasAccessLine(JsonLines(log.Lines()), wanted); });
}

}  // namespace ovardx::testing
