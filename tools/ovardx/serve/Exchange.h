#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovardx/Error.h"
#include "ovardx/clsContract.h"

namespace ovardx::serve {

// The library's calls as the service makes them: each creates its own
// library object on the calling thread, makes one call and answers what the
// call answered, with the kind of a failure as the library recorded it for
// the thread right after the call (LastCallFailure). Nothing here throws.

struct Page {
    bool ok = false;
    std::string xml;
    std::string timeStamp;     // on failure, what was passed in
    std::string maxTimeStamp;
    std::string error;
    FailureKind kind = FailureKind::None;  // on failure, what the library said it was
};

Page ExportPlan(const std::string& props, const std::string& filter, std::int32_t perCount,
                const std::string& timeStamp);
Page ExportBills(const std::string& props, const std::string& filter, std::int16_t pre, std::int32_t perCount,
                 const std::string& timeStamp);
Page ExportContracts(const std::string& props, const std::string& filter, std::int16_t rp, std::int32_t perCount,
                     const std::string& timeStamp);
Page ExportDeletions(const std::string& props, std::int16_t billType, std::int32_t perCount,
                     const std::string& timeStamp);

struct ImportResult {
    bool ok = false;
    std::string error;
    int records = -1;  // records in the document, when the import got that far
    int handled = 0;   // records saved or skipped
    int saved = 0;     // contracts saved
    int deleted = 0;   // documents deleted
    FailureKind kind = FailureKind::None;  // on failure, what the library said it was
};

struct ContractImportOptions {
    bool checkByUuid = false;
    bool addNewOnly = false;
    bool requireReferences = false;
    std::int32_t systemType = 1;
};

ImportResult ImportContracts(const std::string& props, const std::string& xml, const ContractImportOptions& options);

// A validate-only contract import (clsContract::ValidateImport).
struct ValidationResult {
    bool ok = false;
    std::string error;
    std::vector<ContractImportCheck> checks;  // one per record, on success
    FailureKind kind = FailureKind::None;     // on failure, what the library said it was
};
ValidationResult ValidateContracts(const std::string& props, const std::string& xml,
                                   const ContractImportOptions& options);
ImportResult ImportDeletions(const std::string& props, std::int16_t billType, const std::string& xml);

// What the library's access gate says about the user of props; runs the
// gate alone (CheckAccess), nothing else.
struct GateVerdict {
    enum class Kind { Admitted, Refused, Failed } kind = Kind::Failed;
    std::string text;  // the refusal, or the error text
};
GateVerdict AskGate(const std::string& props);

// Whether the database answers: reads its service pack row through the
// library's connection component. Answers the error text, empty when fine.
std::string CheckDatabase(const std::string& connectString);

// Empty when the four document schemas, found where the exports look for
// them, read and compile on this thread; else the error text.
std::string CheckSchemas();

}  // namespace ovardx::serve
