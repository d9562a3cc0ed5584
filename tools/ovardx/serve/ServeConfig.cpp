/*
 * Turns the text of the service's INI file into a ServeConfig, checking every value as it is read.
 * LoadServeConfig reads the file whole and hands the text to ParseServeConfig, which drives inih
 * with ReadLine over a LineSource, so each handler call knows the line it is on. Reader::Handler
 * passes each name = value to OnValue, which sends [serve] names through the ServeNames table and
 * [key:...] names to SetKeyValue. The first ConfigError is kept as "file:line: message" and later
 * values are ignored. After the parse, CheckWhole checks what only the whole file shows: a
 * connect-string, tls-cert with tls-key, and at least one key that has both hash and user.
 */
#include "tools/ovardx/serve/ServeConfig.h"

#include <ini.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/PropsString.h"

namespace ovardx::serve {

namespace {

constexpr std::string_view kKeyPrefix = "key:";

// Feeds inih one line at a time and remembers which line it is on, so that
// an error found in the handler can name its line. A line longer than
// inih's buffer is refused rather than read as two.
struct LineSource {
    // The text not yet handed to inih; shrinks by one line per ReadLine call.
    std::string_view rest;
    // How many lines ReadLine has handed out, so the number of the line inih is working on.
    int line = 0;
    // The number of the first line that did not fit inih's buffer; 0 while none.
    int tooLong = 0;
};

char* ReadLine(char* buffer, int size, void* stream) {
    auto* source = static_cast<LineSource*>(stream);
    // A size under 2 leaves no room for one character and the terminator.
    if (source->rest.empty() || size < 2) return nullptr;
    const std::size_t newline = source->rest.find('\n');
    const std::size_t length = newline == std::string_view::npos ? source->rest.size() : newline + 1;
    ++source->line;
    if (length > static_cast<std::size_t>(size) - 1) {
        source->tooLong = source->line;
        return nullptr;
    }
    std::memcpy(buffer, source->rest.data(), length);
    buffer[length] = '\0';
    source->rest.remove_prefix(length);
    return buffer;
}

// from_chars must take the whole text, so "8 ", "8x" and "+8" are refused, not read as 8. The
// range is checked in long before narrowing, so the int cast keeps the value for every range used
// here.
int WholeNumber(std::string_view text, long low, long high, const std::string& what) {
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < low || number > high)
        throw ConfigError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(number);
}

// As WholeNumber, but unsigned: "-1" fails from_chars, and 0 is below the lower bound of 1. The
// upper bound is 2147483648.
std::uint64_t ByteCount(std::string_view text, const std::string& what) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 31;  // the library's own document limit
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 1 || number > kLargest)
        throw ConfigError(what + " must be a number of bytes from 1 to " + std::to_string(kLargest));
    return number;
}

// "host:port", "[v6-address]:port".
void ReadListen(std::string_view text, ServeConfig& config) {
    // The last colon splits, so the colons of a v6 address stay in the host: "[::1]:8080" gives
    // host "::1" and port 8080. ":8080" (colon at 0) and a text with no colon are refused; "host:"
    // fails in WholeNumber on the empty port.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) throw ConfigError("listen must be address:port");
    std::string_view host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    config.host = std::string(host);
    config.port = WholeNumber(text.substr(colon + 1), 0, 65535, "the port of listen");
}

// "none" (the default) or "required".
void ReadProbeKey(std::string_view text, ServeConfig& config) {
    if (text != "none" && text != "required") throw ConfigError("probe-key must be none or required");
    config.probesNeedKey = text == "required";
}

// The names of [serve], each with what it sets.
using Setter = std::function<void(std::string_view value, ServeConfig&)>;
// Built once on first use. std::less<> lets find look up the string_view name without making a
// std::string. Every setter checks its own value and throws ConfigError with the name it sets.
const std::map<std::string, Setter, std::less<>>& ServeNames() {
    static const std::map<std::string, Setter, std::less<>> names{
        {"listen", ReadListen},
        {"connect-string", [](std::string_view v, ServeConfig& c) { c.connectString = CheckConnectString(v); }},
        {"setup-type", [](std::string_view v, ServeConfig& c) { c.setupType = CheckPropertyWord(v, "setup-type"); }},
        {"workers", [](std::string_view v, ServeConfig& c) { c.workers = WholeNumber(v, 1, 1024, "workers"); }},
        {"queue", [](std::string_view v, ServeConfig& c) { c.queue = WholeNumber(v, 1, 65536, "queue"); }},
        {"max-body-bytes", [](std::string_view v, ServeConfig& c) { c.maxBodyBytes = ByteCount(v, "max-body-bytes"); }},
        {"max-imports", [](std::string_view v, ServeConfig& c) { c.maxImports = WholeNumber(v, 1, 1024, "max-imports"); }},
        {"max-per-count",
         [](std::string_view v, ServeConfig& c) { c.maxPerCount = WholeNumber(v, 1, 1000000, "max-per-count"); }},
        {"head-timeout",
         [](std::string_view v, ServeConfig& c) { c.headTimeoutSeconds = WholeNumber(v, 1, 3600, "head-timeout"); }},
        {"command-timeout",
         [](std::string_view v, ServeConfig& c) { c.commandTimeoutSeconds = WholeNumber(v, 0, 86400, "command-timeout"); }},
        {"drain-timeout",
         [](std::string_view v, ServeConfig& c) { c.drainTimeoutSeconds = WholeNumber(v, 0, 3600, "drain-timeout"); }},
        {"max-connections",
         [](std::string_view v, ServeConfig& c) { c.maxConnections = WholeNumber(v, 1, 1000000, "max-connections"); }},
        {"max-connections-per-address",
         [](std::string_view v, ServeConfig& c) {
             c.maxConnectionsPerAddress = WholeNumber(v, 1, 1000000, "max-connections-per-address");
         }},
        {"read-timeout",
         [](std::string_view v, ServeConfig& c) { c.readTimeoutSeconds = WholeNumber(v, 1, 3600, "read-timeout"); }},
        {"write-timeout",
         [](std::string_view v, ServeConfig& c) { c.writeTimeoutSeconds = WholeNumber(v, 1, 3600, "write-timeout"); }},
        {"keep-alive-timeout",
         [](std::string_view v, ServeConfig& c) { c.keepAliveSeconds = WholeNumber(v, 1, 300, "keep-alive-timeout"); }},
        {"probe-key", ReadProbeKey},
        {"tls-cert", [](std::string_view v, ServeConfig& c) { c.tlsCert = v; }},
        {"tls-key", [](std::string_view v, ServeConfig& c) { c.tlsKey = v; }},
        {"plan-tsql", [](std::string_view v, ServeConfig& c) { c.planTsql = CheckOperatorSql(v, "plan-tsql"); }},
        {"bill-filter", [](std::string_view v, ServeConfig& c) { c.billFilter = CheckOperatorSql(v, "bill-filter"); }},
        {"contract-filter",
         [](std::string_view v, ServeConfig& c) { c.contractFilter = CheckOperatorSql(v, "contract-filter"); }},
    };
    return names;
}

// Only hash, user and language are allowed in a key section; user takes the 16-bit signed range.
void SetKeyValue(std::string_view name, std::string_view value, ApiKey& key) {
    if (name == "hash") {
        if (!IsKeyHash(value)) throw ConfigError("hash is not what `ovardx serve --hash-key` prints");
        key.hash = value;
    } else if (name == "user") {
        key.user = WholeNumber(value, -32768, 32767, "user");
    } else if (name == "language") {
        key.language = CheckLanguage(value);
    } else {
        throw ConfigError("unknown name '" + std::string(name) + "' in a [key:...] section");
    }
}

// The state of one parse, kept across inih's handler calls.
struct Reader {
    LineSource source;
    std::string name;
    ServeConfig config;
    std::set<std::string, std::less<>> seen;  // "section/name"
    std::set<std::string, std::less<>> sections;
    std::string lastSection;
    std::map<std::string, int> keyLines;  // key id -> its first line
    std::map<std::string, std::set<std::string, std::less<>>> keyNames;
    std::map<std::string, std::pair<std::string, int>, std::less<>> hashes;  // hash -> key id and its line
    std::string error;

    void OnValue(std::string_view section, std::string_view key, std::string_view value) {
        // inih reports each value with its section, so a section change is seen on the first value
        // after a header; a section seen earlier that comes back after another one is refused.
        if (section != lastSection) {
            if (!sections.insert(std::string(section)).second)
                throw ConfigError("section [" + std::string(section) + "] appears twice");
            lastSection = section;
        }
        // "serve/workers" given twice is refused, even with the same value.
        if (!seen.insert(std::string(section) + "/" + std::string(key)).second)
            throw ConfigError("'" + std::string(key) + "' is given twice in [" + std::string(section) + "]");
        if (section == "serve") {
            const auto setter = ServeNames().find(key);
            if (setter == ServeNames().end())
                throw ConfigError("unknown name '" + std::string(key) + "' in [serve]");
            setter->second(value, config);
        } else if (section.starts_with(kKeyPrefix)) {
            const std::string id(section.substr(kKeyPrefix.size()));
            CheckKeyId(id);
            // keyLines keeps the line of a key section's first value, for CheckWhole's messages.
            // The first value also adds the ApiKey with user 0 and language "chs" until its own
            // values are set.
            auto [at, added] = keyLines.emplace(id, source.line);
            if (added) config.keys.push_back(ApiKey{id, {}, 0, "chs"});
            keyNames[id].insert(std::string(key));
            // The duplicate check comes before SetKeyValue checks the hash's form.
            if (key == "hash") CheckHashOnce(id, value);
            // Key ids are unique in config.keys because keyLines adds each id once, so this sets
            // one entry.
            for (ApiKey& each : config.keys)
                if (each.id == id) SetKeyValue(key, value, each);
        } else {
            throw ConfigError("unknown section [" + std::string(section) + "]");
        }
    }

    // Two sections with one hash are one key acting as two users: which one
    // a caller gets would depend on the order of the file.
    void CheckHashOnce(const std::string& id, std::string_view hash) {
        const auto [at, added] = hashes.emplace(std::string(hash), std::make_pair(id, source.line));
        if (!added)
            throw ConfigError("[key:" + id + "] has the same hash as [key:" + at->second.first + "] on line " +
                              std::to_string(at->second.second));
    }

    static void CheckKeyId(const std::string& id) {
        const bool ok = !id.empty() && id.size() <= 64 && id.find_first_not_of(
                                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789._-") == std::string::npos;
        if (!ok) throw ConfigError("a key's name (after 'key:') takes letters, digits, '.', '_' and '-' only");
    }

    // inih's callback: 1 goes on, 0 reports an error on the line. Once error holds a message every
    // later value is skipped, so the message stays the one for the first problem. A null value is
    // read as empty.
    static int Handler(void* user, const char* section, const char* key, const char* value) {
        auto* reader = static_cast<Reader*>(user);
        if (!reader->error.empty()) return 0;
        try {
            reader->OnValue(section, key, value != nullptr ? value : "");
            return 1;
        } catch (const ConfigError& problem) {
            reader->error = reader->name + ":" + std::to_string(reader->source.line) + ": " + problem.what();
            return 0;
        }
    }
};

void CheckWhole(const Reader& reader) {
    const ServeConfig& config = reader.config;
    const std::string& name = reader.name;
    if (config.connectString.empty()) throw ConfigError(name + ": [serve] has no connect-string");
    if (config.tlsCert.empty() != config.tlsKey.empty())
        throw ConfigError(name + ": tls-cert and tls-key go together: set both for HTTPS, or neither");
    if (config.keys.empty())
        throw ConfigError(name + ": no [key:NAME] section: nobody could call the service");
    for (const ApiKey& key : config.keys) {
        // at cannot throw: OnValue fills keyLines and keyNames for every id it puts in
        // config.keys.
        const auto& names = reader.keyNames.at(key.id);
        const int line = reader.keyLines.at(key.id);
        for (const char* required : {"hash", "user"})
            if (!names.contains(required))
                throw ConfigError(name + ":" + std::to_string(line) + ": [key:" + key.id + "] has no " + required);
    }
}

}  // namespace

ServeConfig ParseServeConfig(const std::string& text, const std::string& name) {
    // inih works on C strings, so a NUL inside the text would end a line short without notice.
    if (text.find('\0') != std::string::npos) throw ConfigError(name + ": not a text file");
    Reader reader;
    reader.name = name;
    reader.source.rest = text;
    // A positive result is the line number of inih's first error, negative a failure of its own, 0
    // success.
    const int result = ini_parse_stream(ReadLine, &reader.source, &Reader::Handler, &reader);
    // Checked first: ReadLine's nullptr for a long line looks to inih like the end of the text, so
    // the result alone would be 0.
    if (reader.source.tooLong != 0)
        throw ConfigError(name + ":" + std::to_string(reader.source.tooLong) + ": the line is too long");
    if (!reader.error.empty()) throw ConfigError(reader.error);
    // Reached only when the handler found nothing wrong, so the line is malformed syntax rather
    // than a bad value.
    if (result > 0) throw ConfigError(name + ":" + std::to_string(result) + ": not a section, a comment or name = value");
    if (result < 0) throw ConfigError(name + ": cannot be parsed");
    CheckWhole(reader);
    return reader.config;
}

ServeConfig LoadServeConfig(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are, so line numbers and the NUL check see the file
    // itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ConfigError(path.string() + ": cannot be opened for reading");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // bad() is a read error; reaching the end of the file is not one.
    if (file.bad()) throw ConfigError(path.string() + ": cannot be read");
    return ParseServeConfig(text, path.string());
}

}  // namespace ovardx::serve
