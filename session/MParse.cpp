/*
 * Parses a session property string of key=value pairs separated by semicolons into the thread's
 * PropertyCollection, and reads the database's service pack into thread-local text.
 * StorePropsString clears the previous properties and time limit, then splits off pairs until it
 * reaches an empty key. After that it sets the session command timeout and requires Setuptype.
 * Getters such as GetConnectString and GetUserID read the stored pairs and raise Input errors when
 * a value is missing or bad. ReadServicePack() must come after StorePropsString, because it
 * connects with the stored connection string.
 */
#include "session/MParse.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "object_library/SessionCommandTimeout.h"
#include "object_library/Text.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"

namespace ovardx {

namespace {

constexpr const char* kServicePackSql =
    "SELECT FValue FROM T_SYSTEMPROFILE WHERE FCategory='Base' AND FKey='ServicePack'";

thread_local PropertyCollection t_sessionProperties;
thread_local std::string t_servicePack;

// The statement time limit the properties set, in whole seconds (0: none);
// nothing when they set none.
std::optional<std::chrono::seconds> CommandTimeoutOf(const PropertyCollection& properties) {
    if (!properties.Contains(kCommandTimeoutKey)) return std::nullopt;
    const std::string& text = properties.Get(kCommandTimeoutKey);
    constexpr std::int64_t kLargest = 2147483647;
    std::int64_t seconds = -1;
    const char* end = text.data() + text.size();
    // Example: "30" gives 30 s, while "30s", " 30" and "-5" raise. from_chars on a signed type
    // accepts a minus sign, which is why the negative check is needed.
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc{} || stop != end || seconds < 0 || seconds > kLargest)
        RaiseRuntime(errnum::kInvalidProcedureCall,
                     "the property 'CommandTimeout' value '" + text + "' is not a whole number of seconds from 0 to " +
                         std::to_string(kLargest),
                     FailureKind::Input);
    return std::chrono::seconds(seconds);
}

}  // namespace

const std::pair<std::string, std::string>* PropertyCollection::Find(std::string_view key) const {
    // A linear scan that compares keys without regard to case, so "userid" finds the entry stored
    // as "UserID".
    for (const auto& entry : entries_)
        if (EqualsIgnoreCase(entry.first, key)) return &entry;
    return nullptr;
}

void PropertyCollection::Add(std::string key, std::string value) {
    // Keys that differ only in case count as duplicates.
    if (Find(key) != nullptr)
        RaiseRuntime(errnum::kDuplicateKey, "the property string names the key '" + key + "' more than once",
                     FailureKind::Input);
    entries_.emplace_back(std::move(key), std::move(value));
}

const std::string& PropertyCollection::Get(std::string_view key) const {
    if (const auto* entry = Find(key)) return entry->second;
    RaiseRuntime(errnum::kInvalidProcedureCall,
                 "the property string has no key '" + std::string(key) + "'", FailureKind::Input);
}

bool PropertyCollection::Contains(std::string_view key) const { return Find(key) != nullptr; }

PropertyCollection& SessionProperties() { return t_sessionProperties; }

const std::string& ServicePack() { return t_servicePack; }

// Example: for text "a=b;c" and separator "=", answers "a" and leaves "b;c". With no separator,
// answers the whole text and leaves text empty.
std::string SplitFirst(std::string& text, std::string_view separator) noexcept {
    try {
        const auto at = text.find(separator);
        if (at == std::string::npos) {
            std::string head = std::move(text);
            text.clear();
            return head;
        }
        std::string head = text.substr(0, at);
        text.erase(0, at + separator.size());
        return head;
    } catch (...) {
        // Emptying text makes the next key empty, which ends the parsing loop.
        text.clear();
        return {};
    }
}

std::string ReadPropKey(std::string& text) { return std::string(TrimBlanks(SplitFirst(text, "="))); }

// Only the space character is trimmed in property strings.
std::string ReadPropValue(std::string& text) {
    text = std::string(TrimBlanks(text));
    std::string value;
    // Braces let a value hold semicolons: "{x;y} ;k=v" answers "x;y" and leaves "k=v".
    if (!text.empty() && text.front() == '{') {
        text.erase(0, 1);
        value = SplitFirst(text, "}");
        // Whatever stands between the closing brace and the next ";" is lost.
        SplitFirst(text, ";");
    } else {
        value = SplitFirst(text, ";");
    }
    return std::string(TrimBlanks(value));
}

bool ParsePropsString(const std::string& strPropsString) {
    StorePropsString(strPropsString);
    ReadServicePack();
    return true;
}

void StorePropsString(const std::string& strPropsString) {
    // The properties and the time limit are both reset first, so nothing from an earlier string on
    // this thread survives.
    t_sessionProperties = PropertyCollection{};
    SetSessionCommandTimeout(std::nullopt);
    std::string rest = strPropsString;
    for (;;) {
        std::string key = ReadPropKey(rest);
        // The value is taken off before the key is tested.
        std::string value = ReadPropValue(rest);
        // An empty key ends parsing. This happens with the empty rest after a final ";", or with a
        // pair such as "=v", after which nothing more is read.
        if (key.empty()) break;
        t_sessionProperties.Add(std::move(key), std::move(value));
    }
    // Before the probe: its statement runs under the limit too.
    SetSessionCommandTimeout(CommandTimeoutOf(t_sessionProperties));
    // Raises an Input error when Setuptype is missing, so such a string is refused even though its
    // value is not used here.
    GetPropValue("Setuptype");
}

std::string GetPropValue(std::string_view key) { return t_sessionProperties.Get(key); }

std::string GetConnectString() { return GetPropValue("ConnectString"); }

std::int16_t GetUserID() {
    const std::string text = GetPropValue("UserID");
    try {
        // Example: "40000" raises the overflow error and gets the range message, while "abc" keeps
        // its own error number and gets the not-a-number text. Both are Input failures.
        return Variant(text).ToInt16();
    } catch (const Error& error) {
        const auto number = error.record().Number;
        if (number == errnum::kOverflow)
            RaiseRuntime(number, "the property 'UserID' value '" + text + "' lies outside -32768..32767",
                         FailureKind::Input);
        RaiseRuntime(number, "the property 'UserID' value '" + text + "' is not a number", FailureKind::Input);
    }
}

std::string GetPropFromString(const std::string& strPropsString, const std::string& key) noexcept {
    std::string value;
    try {
        std::string text = strPropsString;
        // The appended ";" ends the last value: for "UserID=5;language=en" and key "language", the
        // value is "en".
        if (text.empty() || text.back() != ';') text += ';';
        const std::string needle = key + "=";
        const auto at = FindNoCase(text, needle);
        if (at != std::string::npos) {
            std::string_view found = std::string_view(text).substr(at);
            found = found.substr(0, found.find(';'));
            if (found.size() > needle.size()) value = std::string(found.substr(needle.size()));
        }
        if (TrimBlanks(key) == "Language" && TrimBlanks(value).empty()) value = "chs";
    } catch (...) {
        // The lookup never fails; it answers what it has.
    }
    return value;
}

void ReadServicePack() {
    const std::string connectString = GetConnectString();
    // Uses a connection of its own, made from the stored connection string, so that string must be
    // stored first.
    const auto connection = ComponentRegistry::Create<DatabaseConnection>(kConnectionProgId);
    connection->ConnString(connectString);
    connection->HoldSnapshot();
    ReadServicePack(*connection);
}

void ReadServicePack(DatabaseConnection& connection) {
    const std::shared_ptr<Recordset> rows = connection.Run(
        Query("session.service-pack").Sql(kServicePackSql).SqliteForm(kServicePackSql));
    if (!rows) RaiseRuntime(errnum::kObjectRequired, "the service pack query answered no recordset");
    // A missing ServicePack row is not an error; the stored text keeps whatever it held before.
    if (rows->Eof()) return;
    const Variant value = rows->Value("FValue");
    if (value.IsNull())
        RaiseRuntime(errnum::kInvalidUseOfNull, "the service pack (T_SYSTEMPROFILE.FValue) is Null");
    t_servicePack = value.ToText();
}

}  // namespace ovardx
