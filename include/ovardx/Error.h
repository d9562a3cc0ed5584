#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "ovardx/Export.h"

namespace ovardx {

// The error record of a failed call: what the run time, a component or a
// database provider raised. Public methods turn it into the three-line text
// they return in strError; nothing else of it leaves the library.
struct ErrorRecord {
    std::int32_t Number = 0;
    std::string Source;
    std::string Description;

    friend bool operator==(const ErrorRecord&, const ErrorRecord&) = default;
};

// Error numbers the library raises itself. Run-time errors keep the numbers
// hosts know from the original run time; ADO errors keep ADO's.
namespace errnum {
inline constexpr std::int32_t kInvalidProcedureCall = 5;   // missing key, bad argument
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
inline constexpr std::int32_t kObjectRequired = 424;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kDuplicateKey = 457;
inline constexpr std::int32_t kNoCurrentRecord = 3021;     // BOF or EOF is true
inline constexpr std::int32_t kItemNotFound = 3265;        // no field of that name or position
inline constexpr std::int32_t kApplicationError = static_cast<std::int32_t>(0x800400C8u);
}  // namespace errnum

// What a failed call met, as data beside its error record, so that a host can
// decide what to do without reading the error text:
//   Input         the caller's input is refused (a malformed bound, filter or
//                 document): correct it, do not retry as is;
//   NotFound      something the call names does not exist;
//   AccessRefused the access gate refused the session's user;
//   Unavailable   the database or the server cannot serve now (unreachable,
//                 locked, read-only, disk full, statement time limit, call
//                 cancelled): nothing was changed, try again later;
//   Internal      anything else: a fault to report.
enum class FailureKind { None, Input, NotFound, AccessRefused, Unavailable, Internal };

// The one exception type that carries an error record inside the library,
// with the kind of failure it stands for (Internal unless the raiser knows
// better). Every public method catches it (and anything else) in one place.
class OVARDX_EXPORT Error : public std::exception {
public:
    explicit Error(ErrorRecord record, FailureKind kind = FailureKind::Internal);
    Error(std::int32_t number, std::string source, std::string description,
          FailureKind kind = FailureKind::Internal);

    const ErrorRecord& record() const noexcept { return record_; }
    FailureKind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return record_.Description.c_str(); }

private:
    ErrorRecord record_;
    FailureKind kind_;
};

// Source text of errors raised by the library's own run time (conversions,
// records, property parsing).
inline constexpr const char* kRuntimeSource = "OVArDataExchange";

[[noreturn]] OVARDX_EXPORT void Raise(std::int32_t number, std::string source,
                                      std::string description, FailureKind kind = FailureKind::Internal);

// Raises one of the run-time errors above with its standard description.
[[noreturn]] OVARDX_EXPORT void RaiseRuntime(std::int32_t number, std::string detail = {});
// The same with the kind of failure it stands for (Input for a caller's
// malformed argument, say).
[[noreturn]] OVARDX_EXPORT void RaiseRuntime(std::int32_t number, std::string detail, FailureKind kind);

}  // namespace ovardx
