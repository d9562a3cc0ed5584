// clsContract at the C boundary.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "c_api/ExportPage.h"
#include "c_api/Handles.h"
#include "c_api/UserInterrupt.h"

using namespace ovardx::capi;

namespace {

// Writes text as a quoted JSON string, escaping quote, backslash and the common control characters
// by name.
void AppendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Builds a JSON array with one object per check. Each object carries record, rp, contract_no,
// outcome, contract_id, entries and schemes, a list of unresolved references (field, number, name
// and uuid), and error. An empty vector gives "[]".
std::string ReportJson(const std::vector<ovardx::ContractImportCheck>& checks) {
    std::string out = "[";
    for (const ovardx::ContractImportCheck& check : checks) {
        // Anything after the opening "[" means an earlier object, so commas go only between
        // objects.
        if (out.size() > 1) out += ",";
        out += "{\"record\":" + std::to_string(check.lRecord) + ",\"rp\":" + std::to_string(check.iRP) +
               ",\"contract_no\":";
        AppendJsonText(out, check.strContractNo);
        out += ",\"outcome\":\"" + std::string(OutcomeName(check.outcome)) +
               "\",\"contract_id\":" + std::to_string(check.lContractID) +
               ",\"entries\":" + std::to_string(check.lEntries) + ",\"schemes\":" + std::to_string(check.lSchemes) +
               ",\"unresolved\":[";
        // The same rule for the unresolved list, which has no bracket of its own to test.
        bool first = true;
        for (const ovardx::ContractReferenceMiss& miss : check.unresolved) {
            out += first ? "{" : ",{";
            first = false;
            out += "\"field\":";
            AppendJsonText(out, miss.strField);
            out += ",\"number\":";
            AppendJsonText(out, miss.strNumber);
            out += ",\"name\":";
            AppendJsonText(out, miss.strName);
            out += ",\"uuid\":";
            AppendJsonText(out, miss.strUUID);
            out += "}";
        }
        out += "],\"error\":";
        AppendJsonText(out, check.strError);
        out += "}";
    }
    return out + "]";
}

}  // namespace

extern "C" {

// Create clears *contract and *error first, then answers 1 with a new handle or 0 with error text.
int ovardx_contract_create(ovardx_contract** contract, char** error) { return Create(contract, error); }

void ovardx_contract_release(ovardx_contract* contract) { delete contract; }

int ovardx_contract_export(ovardx_contract* contract, const char* props, char** xml, int16_t rp, int32_t per_count,
                           const char* time_stamp, char** time_stamp_out, char** max_time_stamp, char** error) {
    // ExportPage converts the C strings to and from ExportStrings around the call; the lambda
    // captures only the two plain numbers.
    return ExportPage(contract, props, time_stamp, xml, time_stamp_out, max_time_stamp, error,
                      [rp, per_count](ovardx::clsContract& object, ExportStrings& s) {
                          return object.Export(s.props, s.xml, rp, per_count, s.timeStamp, s.maxTimeStamp,
                                               s.error);
                      });
}

int ovardx_contract_import(ovardx_contract* contract, const char* props, const char* xml, char** error,
                           int32_t system_type) {
    // Cleared before anything can fail, so the caller never frees a stale pointer.
    if (error != nullptr) *error = nullptr;
    return Guarded(props, error, [&] {
        ovardx::clsContract& object = Use(contract);
        std::string strProps = TextIn(props), strError;
        const bool imported = object.Import(strProps, TextIn(xml), strError, ovardx::Variant(system_type));
        // A refusal from Import comes back as false with text: that text is handed over here, and
        // Guarded then answers 0 without recording success, leaving the failure that Import
        // recorded.
        if (!imported) HandOver(error, CopyForCaller(strError));
        return imported;
    });
}

int ovardx_contract_validate_import(ovardx_contract* contract, const char* props, const char* xml, char** report,
                                    char** error, int32_t system_type) {
    // Both outputs are cleared, because a refusal fills only error and a success fills only
    // report.
    if (report != nullptr) *report = nullptr;
    if (error != nullptr) *error = nullptr;
    return Guarded(props, error, [&] {
        ovardx::clsContract& object = Use(contract);
        std::string strProps = TextIn(props), strError;
        std::vector<ovardx::ContractImportCheck> checks;
        const bool checked =
            object.ValidateImport(strProps, TextIn(xml), checks, strError, ovardx::Variant(system_type));
        if (!checked) {
            HandOver(error, CopyForCaller(strError));
            return false;
        }
        // The report is built only when validation ran. Refusals of single contracts appear inside
        // it, not in error.
        HandOver(report, CopyForCaller(ReportJson(checks)));
        return true;
    });
}

int ovardx_contract_require_references(ovardx_contract* contract, int value) {
    // No error out-argument: a failure shows only through the 0 answer and
    // ovardx_last_failure_kind.
    return Guarded(nullptr, nullptr, [&] {
        // Any nonzero int counts as true.
        Use(contract).RequireReferences(value != 0);
        return true;
    });
}

int ovardx_contract_filter(ovardx_contract* contract, const char* text) {
    return Guarded(nullptr, nullptr, [&] {
        Use(contract).Filter(TextIn(text));
        return true;
    });
}

int ovardx_contract_check_by_uuid(ovardx_contract* contract, int value) {
    return Guarded(nullptr, nullptr, [&] {
        Use(contract).CheckByUUID(value != 0);
        return true;
    });
}

int ovardx_contract_add_new_only(ovardx_contract* contract, int value) {
    return Guarded(nullptr, nullptr, [&] {
        Use(contract).AddNewOnly(value != 0);
        return true;
    });
}

int ovardx_contract_b_progress(ovardx_contract* contract, int value) {
    return Guarded(nullptr, nullptr, [&] {
        Use(contract).bProgress(value != 0);
        return true;
    });
}

int ovardx_contract_on_progress(ovardx_contract* contract, ovardx_progress_callback callback, void* user) {
    return Guarded(nullptr, nullptr, [&] {
        ovardx::clsContract& object = Use(contract);
        if (callback == nullptr) {
            // A NULL callback removes the one set before.
            object.OnProgress({});
        } else {
            object.OnProgress([callback, user](std::int32_t cur, std::int32_t total) {
                // A nonzero answer from the callback raises the user interrupt inside the progress
                // report, which ends the running call with that error.
                if (callback(user, cur, total) != 0) RaiseUserInterrupt();
            });
        }
        return true;
    });
}

}  // extern "C"
