/*
 * Builds the ERP demo database on a SQL Server reached through ODBC. It checks the scale and that
 * the target is SQL Server. If the contract table already exists, it either refuses or, when
 * replacement is allowed, drops the known ERP tables. It then runs the embedded schema script
 * batch by batch, writes the generated demo rows into the same target and commits once. The script
 * is split on lines that hold only GO, since each batch is executed on its own.
 */
#include "erp/SqlServerDemoDatabase.h"

#include "erp/DemoData.h"
#include "erp/OdbcDemoTarget.h"
#include "object_library/Text.h"
#include "ovardx/Error.h"

namespace ovardx::erp {

namespace detail {
extern const char kSqlServerSchemaSql[];
}

namespace {

// Passed as the error source with every error raised here.
constexpr const char* kSource = "OVArDataExchange demo database";
constexpr std::int32_t kFileAlreadyExists = 58;

// Dependents first; the triggers go with their tables.
constexpr const char* kTables[] = {
    "COM_DataChange", "t_RP_NewReceiveBill", "t_rpcontractscheme", "t_rpcontractentry", "t_RPContract",
    "t_Rp_plan_ap",   "t_rp_plan_ar",        "t_rp_contact",       "t_RP_SystemEnum",   "t_settle",
    "t_measureunit",  "t_Currency",          "t_item",             "t_AccessControl",   "t_Group",
    "t_User",         "T_SYSTEMPROFILE",
};

// The line is trimmed and compared ignoring case, so " go " separates batches, while "GO;" or "GO
// 5" do not and stay inside the batch as text.
bool IsGoLine(std::string_view line) { return EqualsNoCase(TrimSpace(line), "GO"); }

}  // namespace

std::string_view SqlServerSchemaScript() { return detail::kSqlServerSchemaSql; }

// Trace for "A\nGO\n\nB": "A" gives batch "A\n", GO pushes it, then "" and "B" build "\nB\n",
// which the final flush pushes. A batch that is only blanks is dropped, so repeated or trailing GO
// lines add no empty batch. Each kept line gets a '\n', even a last line that had none.
std::vector<std::string> SqlServerBatches(std::string_view script) {
    std::vector<std::string> batches;
    std::string batch;
    const auto flush = [&] {
        if (batch.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(batch);
        batch.clear();
    };
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        // With no newline left, the rest of the script is the last line and the loop ends after
        // it.
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        if (IsGoLine(line)) {
            flush();
        } else {
            batch += line;
            batch += '\n';
        }
    }
    flush();
    return batches;
}

DemoSummary CreateSqlServerDemoDatabase(const std::string& connectString, int scale, std::uint64_t seed,
                                        bool replace) {
    // The scale is checked before any connection is made.
    if (scale < 1) Raise(errnum::kInvalidProcedureCall, kSource, "The scale must be at least 1");
    OdbcDemoTarget target(connectString);
    if (!target.IsSqlServer()) Raise(errnum::kInvalidProcedureCall, kSource, "The connection string names no SQL Server");
    // The presence of t_RPContract alone decides whether the ERP tables are already there.
    if (target.HasTable("t_RPContract")) {
        if (!replace)
            Raise(kFileAlreadyExists, kSource, "The database already holds the ERP tables; --force replaces them");
        for (const char* table : kTables) target.Execute(std::string("DROP TABLE IF EXISTS ") + table);
    }
    // The schema batches run only after any drops, in script order.
    for (const std::string& batch : SqlServerBatches(SqlServerSchemaScript())) target.Execute(batch);
    DemoSummary summary;
    WriteDemoData(target, scale, seed, summary);
    // Schema and demo data are committed once, after all rows are written.
    target.Commit();
    return summary;
}

}  // namespace ovardx::erp
