/*
 * Picks the ODBC driver used to reach SQL Server and works out which dialect of connection-string
 * keys that driver speaks. The driver manager's list of installed drivers is read once through the
 * shared environment and then cached for the process. ChooseSqlServerDriver accepts a configured
 * name when that name is installed or looks like a file path. Otherwise it walks kPreferred in
 * order and takes the first installed match. The chosen name is then classified by DialectOf, and
 * when no choice can be made it raises kOpenError listing what is installed.
 */
#include "odbc_backend/OdbcDrivers.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>

#include "object_library/Text.h"
#include "odbc_backend/OdbcConnectionString.h"
#include "odbc_backend/OdbcHandles.h"
#include "odbc_backend/OdbcText.h"
#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

// Searched in this order, so Driver 18 wins over 17 and both win over FreeTDS when several are
// installed; names are compared case-insensitively.
constexpr std::array<std::string_view, 3> kPreferred = {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server",
                                                        "FreeTDS"};

bool Contains(std::string_view text, std::string_view part) {
    return FindNoCase(text, part) != std::string_view::npos;
}

// Matches by substring, case-insensitively, so both display names and driver library file names
// classify. Anything not recognised as FreeTDS or version 17 is taken as Vendor18, including a
// configured path to a library none of these substrings match.
DriverDialect DialectOf(std::string_view name) {
    if (Contains(name, "freetds") || Contains(name, "tdsodbc")) return DriverDialect::FreeTds;
    if (Contains(name, "Driver 17") || Contains(name, "msodbcsql17") || Contains(name, "msodbcsql-17"))
        return DriverDialect::Vendor17;
    return DriverDialect::Vendor18;
}

// Quotes each name and joins the names with commas, e.g. {"A","B"} gives 'A', 'B'. An empty list
// reads "none", so the error texts never end in a blank.
std::string Listing(const std::vector<std::string>& installed) {
    if (installed.empty()) return "none";
    std::string list;
    for (const std::string& name : installed) list += (list.empty() ? "'" : ", '") + name + "'";
    return list;
}

// Enumerates with SQL_FETCH_FIRST, then SQL_FETCH_NEXT, until a call stops succeeding (SQL_NO_DATA
// at the end, or any error). Attributes go into a two-unit buffer because only names are kept. The
// name length is clamped to 511 units so the view stays inside the 512-unit buffer.
std::vector<std::string> ReadInstalledDrivers() {
    std::vector<std::string> drivers;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[512];
        SQLWCHAR attributes[2];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(SharedEnvironment(), direction, name, 512, &nameLength, attributes, 2,
                                         &attributesLength);
        if (!SQL_SUCCEEDED(rc)) break;
        drivers.push_back(ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name),
                                                     std::min<std::size_t>(static_cast<std::size_t>(nameLength), 511))));
        direction = SQL_FETCH_NEXT;
    }
    return drivers;
}

}  // namespace

// A function-local static, so the list is read on first use under C++'s thread-safe static
// initialization; a driver installed later is not seen by this process.
const std::vector<std::string>& InstalledDrivers() {
    static const std::vector<std::string> drivers = ReadInstalledDrivers();
    return drivers;
}

// A configured name containing '/' is treated as a library path and passed through unchecked; any
// other configured name must match an installed driver case-insensitively. The returned name is
// the configured text as given, or the installed spelling when it was chosen from kPreferred.
SqlServerDriver ChooseSqlServerDriver(std::string_view configured, const std::vector<std::string>& installed) {
    if (!configured.empty()) {
        const bool isPath = configured.find('/') != std::string_view::npos;
        const bool known = std::any_of(installed.begin(), installed.end(),
                                       [&](const std::string& name) { return EqualsNoCase(name, configured); });
        if (!isPath && !known)
            sqlite::RaiseProviderError(sqlite::kOpenError, "The ODBC driver '" + std::string(configured) +
                                                               "' named by the configuration (OdbcDriver) is not "
                                                               "installed; installed drivers: " + Listing(installed));
        return {std::string(configured), DialectOf(configured)};
    }
    for (const std::string_view preferred : kPreferred) {
        for (const std::string& name : installed)
            if (EqualsNoCase(name, preferred)) return {name, DialectOf(name)};
    }
    sqlite::RaiseProviderError(sqlite::kOpenError,
                               "No ODBC driver for SQL Server is installed (looked for 'ODBC Driver 18 for SQL Server', "
                               "'ODBC Driver 17 for SQL Server' and 'FreeTDS'; installed drivers: " +
                                   Listing(installed) + "); install one, or name it with OdbcDriver in the configuration");
}

}  // namespace ovardx::odbc
