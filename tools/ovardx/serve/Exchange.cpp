/*
 * Runs the library's export, import, validation, access and health calls for the service, turning
 * every outcome into a plain result struct. Each call builds its library object inside a try
 * block, configures it and makes the call. A false answer takes its failure kind from the thread's
 * last recorded call failure. Any exception becomes the caught text and kind, produced by
 * rethrowing it inside the handler. Imports run under a CountingScope whose saved or deleted
 * counts are read after the try, whatever happened inside it.
 */
#include "tools/ovardx/serve/Exchange.h"

#include <exception>
#include <memory>

#include "ovardx/AccessGate.h"
#include "ovardx/CallControl.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/Error.h"
#include "ovardx/Variant.h"
#include "ovardx/clsArapPlan.h"
#include "ovardx/clsContract.h"
#include "ovardx/clsDataKey.h"
#include "ovardx/clsReceiveBill.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"
#include "tools/ovardx/serve/ComponentCounters.h"
#include "xml/SchemaCache.h"

namespace ovardx::serve {

namespace {

// The text of what a library constructor or component raised.
std::string CaughtText() {
    // Must run inside a catch handler: throw; rethrows the exception being handled, and with none
    // active std::terminate is called. For a library Error with Number 5 the text starts Error
    // number:5, followed by lines for its source and description.
    try {
        throw;
    } catch (const Error& error) {
        const ErrorRecord& record = error.record();
        return "Error number:" + std::to_string(record.Number) + "\nError source:" + record.Source +
               "\nError description:" + record.Description;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// The kind of what a library constructor or component raised.
FailureKind CaughtKind() {
    // The same rethrow rule applies here; anything that is not a library Error counts as Internal.
    try {
        throw;
    } catch (const Error& error) {
        return error.kind();
    } catch (...) {
        return FailureKind::Internal;
    }
}

// The kind of the failure the calling thread's last call recorded.
FailureKind LastKind() { return LastCallFailure().Kind; }

// Runs one export call with a fresh object made by make().
template <class Object, class Call>
Page RunExport(const std::string& timeStamp, Call call) {
    // Object is default-constructed inside the try, so a throwing constructor is caught as well.
    // timeStamp is stored before the call, so a failed page still carries the caller's value; the
    // call works on page.timeStamp.
    Page page;
    page.timeStamp = timeStamp;
    try {
        Object object;
        page.ok = call(object, page);
        // On a false answer, the error text is whatever the call wrote into page.error; only the
        // kind is filled in here.
        if (!page.ok) page.kind = LastKind();
    } catch (...) {
        page.ok = false;
        page.error = CaughtText();
        page.kind = CaughtKind();
    }
    return page;
}

}  // namespace

Page ExportPlan(const std::string& props, const std::string& filter, std::int32_t perCount,
                const std::string& timeStamp) {
    return RunExport<clsArapPlan>(timeStamp, [&](clsArapPlan& plan, Page& page) {
        // Export gets a modifiable copy because props is a const reference. The filter is set
        // before the export runs.
        std::string properties = props;
        plan.Filter(filter);
        return plan.Export(properties, page.xml, perCount, page.timeStamp, page.maxTimeStamp, page.error);
    });
}

Page ExportBills(const std::string& props, const std::string& filter, std::int16_t pre, std::int32_t perCount,
                 const std::string& timeStamp) {
    return RunExport<clsReceiveBill>(timeStamp, [&](clsReceiveBill& bills, Page& page) {
        std::string properties = props;
        bills.Filter(filter);
        return bills.Export(properties, page.xml, pre, perCount, page.timeStamp, page.maxTimeStamp, page.error);
    });
}

Page ExportContracts(const std::string& props, const std::string& filter, std::int16_t rp, std::int32_t perCount,
                     const std::string& timeStamp) {
    return RunExport<clsContract>(timeStamp, [&](clsContract& contracts, Page& page) {
        std::string properties = props;
        contracts.Filter(filter);
        return contracts.Export(properties, page.xml, rp, perCount, page.timeStamp, page.maxTimeStamp, page.error);
    });
}

Page ExportDeletions(const std::string& props, std::int16_t billType, std::int32_t perCount,
                     const std::string& timeStamp) {
    return RunExport<clsDataKey>(timeStamp, [&](clsDataKey& keys, Page& page) {
        // Unlike the other exports, props goes in directly and no filter is set.
        return keys.ExportXMLDataKey(props, billType, page.xml, perCount, page.timeStamp, page.maxTimeStamp,
                                     page.error);
    });
}

ImportResult ImportContracts(const std::string& props, const std::string& xml, const ContractImportOptions& options) {
    ImportResult result;
    // The scope is created before the try, so the saved count is read even when the import throws.
    const CountingScope counting;
    try {
        clsContract contracts;
        contracts.CheckByUUID(options.checkByUuid);
        contracts.AddNewOnly(options.addNewOnly);
        contracts.RequireReferences(options.requireReferences);
        // The callback keeps handled and records current while the import runs. It refers to
        // result, which outlives contracts, since contracts is destroyed at the end of the try. If
        // the callback never runs, records stays -1.
        contracts.OnProgress([&result](std::int32_t done, std::int32_t total) {
            result.handled = done;
            result.records = total;
        });
        std::string properties = props;
        // systemType is passed wrapped in a Variant.
        result.ok = contracts.Import(properties, xml, result.error, Variant(options.systemType));
        if (!result.ok) result.kind = LastKind();
    } catch (...) {
        result.ok = false;
        result.error = CaughtText();
        result.kind = CaughtKind();
    }
    result.saved = counting.Counts().saved;
    return result;
}

ValidationResult ValidateContracts(const std::string& props, const std::string& xml,
                                   const ContractImportOptions& options) {
    // Takes the same options as ImportContracts, but there is no progress callback and no
    // counting; ValidateImport fills checks.
    ValidationResult result;
    try {
        clsContract contracts;
        contracts.CheckByUUID(options.checkByUuid);
        contracts.AddNewOnly(options.addNewOnly);
        contracts.RequireReferences(options.requireReferences);
        std::string properties = props;
        result.ok = contracts.ValidateImport(properties, xml, result.checks, result.error, Variant(options.systemType));
        if (!result.ok) result.kind = LastKind();
    } catch (...) {
        result.ok = false;
        result.error = CaughtText();
        result.kind = CaughtKind();
    }
    return result;
}

ImportResult ImportDeletions(const std::string& props, std::int16_t billType, const std::string& xml) {
    ImportResult result;
    const CountingScope counting;
    try {
        clsDataKey keys;
        std::string properties = props;
        result.ok = keys.ImportXMLDataKey(properties, billType, xml, result.error);
        if (!result.ok) result.kind = LastKind();
    } catch (...) {
        result.ok = false;
        result.error = CaughtText();
        result.kind = CaughtKind();
    }
    // deleted comes from the counting scope, not from the call's answer.
    result.deleted = counting.Counts().deleted;
    return result;
}

GateVerdict AskGate(const std::string& props) {
    try {
        std::string text;
        // Admitted carries no text. A false answer is Refused only when the thread's last failure
        // is AccessRefused; any other failure is Failed. Both carry the gate's text.
        if (CheckAccess(props, text)) return {GateVerdict::Kind::Admitted, {}};
        if (LastKind() == FailureKind::AccessRefused) return {GateVerdict::Kind::Refused, text};
        return {GateVerdict::Kind::Failed, text};
    } catch (...) {
        return {GateVerdict::Kind::Failed, CaughtText()};
    }
}

std::string CheckDatabase(const std::string& connectString) {
    try {
        // The library registers its built-in components (the connection
        // among them) when its first object is made.
        const clsDataKey registersComponents;
        // The connection component is obtained from the registry by its prog id, which only works
        // after the registering object above exists.
        const auto connection = ComponentRegistry::Create<DatabaseConnection>(kConnectionProgId);
        connection->ConnString(connectString);
        std::string sql = "SELECT FValue FROM T_SYSTEMPROFILE WHERE FCategory='Base' AND FKey='ServicePack'";
        const std::shared_ptr<Recordset> rows = connection->GetAnyRecordSet(sql);
        connection->CloseConn();
        // A null recordset and an empty one give the same message; the connection is already
        // closed when either is checked.
        if (!rows || rows->Eof()) return "the database has no service pack row (T_SYSTEMPROFILE): is it an ERP database?";
        return {};
    } catch (...) {
        return CaughtText();
    }
}

std::string CheckSchemas() {
    try {
        const clsDataKey registersComponents;  // the registry read by the schema folder
        EnsureSchemaFolder();
        // The first schema that fails to read or compile throws, so its text is returned and the
        // later ones are not tried.
        for (const char* name : {"ArApPlan.xsd", "ReceiveBill.xsd", "ArContract.xsd", "Delete.xsd"})
            xml::CompiledSchema(ResolveSchemaPath(SchemaFolder() + name));  // as the exports find them
        return {};
    } catch (...) {
        return CaughtText();
    }
}

}  // namespace ovardx::serve
