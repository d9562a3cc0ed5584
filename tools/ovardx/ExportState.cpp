/*
 * Stores where a resumable export stands as a line-based text file and reads it back. StateText
 * writes a fixed format line, the identity pairs, then the time-stamp, next-page and finished
 * keys; ParseState reverses it, checking each value and that all required keys appear. Values pass
 * through Escaped and Unescaped so that each stays on one line. ReadStateFile loads the file and
 * hands its bytes to ParseState. IdentityDifference compares a stored identity with this run's and
 * describes each mismatch.
 */
#include "tools/ovardx/ExportState.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "session/TimeStamp.h"

namespace ovardx::tool {

namespace {

// ParseState compares the first line with this text exactly, so any other first line is refused.
constexpr std::string_view kFormatLine = "ovardx-export-state=1";
constexpr std::string_view kTimeStampKey = "time-stamp";
constexpr std::string_view kNextPageKey = "next-page";
constexpr std::string_view kFinishedKey = "finished";

// Only backslash, line feed and carriage return change, so a value never spans lines; "a\b"
// becomes "a\\b". Names are written as they are.
std::string Escaped(std::string_view value) {
    std::string text;
    for (const char c : value) {
        switch (c) {
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            default: text += c;
        }
    }
    return text;
}

// Inverse of Escaped; line only numbers the error message.
std::string Unescaped(std::string_view text, int line) {
    std::string value;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            value += text[at];
            continue;
        }
        // A backslash at the very end reads as '\0' and so raises the unknown-escape error.
        const char next = ++at < text.size() ? text[at] : '\0';
        if (next == '\\') value += '\\';
        else if (next == 'n') value += '\n';
        else if (next == 'r') value += '\r';
        else throw std::runtime_error("line " + std::to_string(line) + " holds an unknown escape");
    }
    return value;
}

std::string Quoted(const std::string* value) { return value == nullptr ? "not given" : "\"" + Escaped(*value) + "\""; }

// Linear scan that answers the first pair with that name, or nullptr.
const std::string* Find(const ExportIdentity& identity, const std::string& name) {
    for (const auto& [key, value] : identity)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace

// Identity pairs keep their vector order, and ParseState reads them back in the same order.
std::string StateText(const ExportState& state) {
    std::string text = std::string(kFormatLine) + "\n";
    for (const auto& [name, value] : state.identity) text += name + "=" + Escaped(value) + "\n";
    text += std::string(kTimeStampKey) + "=" + Escaped(state.timeStamp) + "\n";
    text += std::string(kNextPageKey) + "=" + std::to_string(state.nextPage) + "\n";
    text += std::string(kFinishedKey) + "=" + (state.finished ? "1" : "0") + "\n";
    return text;
}

std::string BoundRefusal(std::string_view text) {
    return "timestamp " + QuotedBound(text) + ": a timestamp is empty or 0x followed by 1 to 16 hexadecimal digits";
}

ExportState ParseState(std::string_view text) {
    ExportState state;
    bool formatSeen = false, timeStampSeen = false, nextPageSeen = false, finishedSeen = false;
    int line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view content = text.substr(0, end);
        // A last line without a line feed still counts; a trailing line feed adds no empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line;
        if (!formatSeen) {
            if (content != kFormatLine) throw std::runtime_error("it does not begin with " + std::string(kFormatLine));
            formatSeen = true;
            continue;
        }
        const std::size_t equals = content.find('=');
        // A blank line, or one starting with '=', is refused.
        if (equals == std::string_view::npos || equals == 0)
            throw std::runtime_error("line " + std::to_string(line) + " is no name=value");
        const std::string name(content.substr(0, equals));
        std::string value = Unescaped(content.substr(equals + 1), line);
        if (name == kTimeStampKey) {
            if (!ParseTimeStamp(value)) throw std::runtime_error("its " + BoundRefusal(value));
            state.timeStamp = std::move(value);
            timeStampSeen = true;
        } else if (name == kNextPageKey) {
            // "12x" leaves rest at 'x', "-3" fails the check against 1, and too many digits give
            // result_out_of_range; each is refused.
            const auto [rest, failure] = std::from_chars(value.data(), value.data() + value.size(), state.nextPage);
            if (failure != std::errc() || rest != value.data() + value.size() || state.nextPage < 1)
                throw std::runtime_error("its next-page is no page number");
            nextPageSeen = true;
        } else if (name == kFinishedKey) {
            if (value != "0" && value != "1") throw std::runtime_error("its finished is neither 0 nor 1");
            state.finished = value == "1";
            finishedSeen = true;
        } else {
            // Every other name joins the identity in file order.
            state.identity.emplace_back(name, std::move(value));
        }
    }
    // A repeated key passes, and its last value wins.
    if (!formatSeen || !timeStampSeen || !nextPageSeen || !finishedSeen)
        throw std::runtime_error("it is incomplete (no format line, time-stamp, next-page or finished)");
    return state;
}

std::optional<ExportState> ReadStateFile(const std::filesystem::path& file) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    // Only a missing file means no state; any other open failure raises its errno.
    if (!in && errno == ENOENT) return std::nullopt;
    if (!in) throw std::system_error(errno, std::generic_category());
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) text.append(chunk, got);
    if (std::ferror(in.get())) throw std::system_error(errno, std::generic_category());
    return ParseState(text);
}

// Pairs are checked from wanted first, then extra stored names. Example: stored {kind=plan,
// filter=a}, wanted {kind=plan, filter=b, db=x} gives: its filter is "a", this run's "b"; its db
// is not given, this run's "x".
std::string IdentityDifference(const ExportIdentity& stored, const ExportIdentity& wanted) {
    std::string difference;
    const auto add = [&](const std::string& name, const std::string* was, const std::string* is) {
        if (!difference.empty()) difference += "; ";
        difference += "its " + name + " is " + Quoted(was) + ", this run's " + Quoted(is);
    };
    for (const auto& [name, value] : wanted)
        if (const std::string* was = Find(stored, name); was == nullptr || *was != value) add(name, was, &value);
    for (const auto& [name, value] : stored)
        if (Find(wanted, name) == nullptr) add(name, &value, nullptr);
    return difference;
}

}  // namespace ovardx::tool
