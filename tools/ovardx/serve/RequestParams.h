#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ovardx::serve {

// A request the service refuses before the library sees it (answered 400),
// with the query parameter at fault.
class BadRequest : public std::runtime_error {
public:
    BadRequest(std::string parameter, const std::string& message)
        : std::runtime_error(message), parameter_(std::move(parameter)) {}
    const std::string& Parameter() const noexcept { return parameter_; }

private:
    std::string parameter_;
};

// The query parameters of one request, checked against what the endpoint
// takes: a name the endpoint does not know, or one given twice, is refused,
// so a request cannot slip in a user, a database or anything else unnoticed.
// Every refusal is a BadRequest naming the parameter.
class RequestParams {
public:
    // params: name and value, in request order (duplicates included).
    RequestParams(const std::multimap<std::string, std::string>& params,
                  std::initializer_list<std::string_view> allowed);

    // The value, or fallback when absent.
    std::string Text(std::string_view name, std::string fallback = {}) const;
    std::int64_t Number(std::string_view name, std::int64_t low, std::int64_t high, std::int64_t fallback) const;
    // "1"/"true" or "0"/"false".
    bool Flag(std::string_view name, bool fallback) const;
    bool Has(std::string_view name) const { return values_.contains(name); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// "timestamp": empty (from the beginning) or "0x" and 1 to 16 hex digits.
std::string TimeStampParam(const RequestParams& params);

// The plan filter text ("UUID=..||Number=..||DateFrom=..") from the query
// keys uuid, number, name, date-from and date-to, with the operator's TSql
// last. A value that could start another criterion or key ('|', "TSql",
// '=') or is no date where a date belongs is refused.
std::string PlanFilterText(const RequestParams& params, const std::string& operatorTsql);

// "language": chs, cht or eng, else the key's own.
std::string LanguageParam(const RequestParams& params, const std::string& keyLanguage);

}  // namespace ovardx::serve
