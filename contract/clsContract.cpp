/*
 * Contract exchange object. Export pages contracts out as XML through RunPagedExport. Import reads
 * an XML document and imports the contracts in it. ValidateImport runs the same import inside a
 * TrialRun and returns the checks it collected. Each public call first passes the ObjectCall guard
 * on m_bInCall, so a nested call is refused, and then AuthorizeSession. The setters store
 * properties that every later call reads until they are changed. The connection is opened for each
 * call and closed on the way out: with CloseConn on success, with CloseConnection after a caught
 * error, and again in the destructor.
 */
#include "ovardx/clsContract.h"

#include "components/BuiltInComponents.h"
#include "contract/ContractImport.h"
#include "contract/ContractRecords.h"
#include "contract/ContractStatements.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/TrialRun.h"
#include "ovardx/XmlComponents.h"
#include "session/AccessCheck.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/ErrorText.h"
#include "session/ObjectCall.h"
#include "session/OpenConnection.h"
#include "session/PagedExport.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"

namespace ovardx {

using contracts::BuildContractRecords;
using contracts::ContractImportSettings;
using contracts::ContractMaxTimeStampStatement;
using contracts::ContractPageStatement;
using contracts::ContractProgress;
using contracts::ContractTrial;
using contracts::ImportContractDocument;

namespace {

// Tells RunPagedExport about the contract export: the ArContract.xsd schema, the Contract element,
// the name of the call and the "Language" property.
constexpr PagedExportSpec kContractExport{"ArContract.xsd", "Contract", "OVArDataExchange.clsContract.Export",
                                          "Language"};
// Import and ValidateImport word their refusals and caught errors in this fixed language, not in
// the session's "Language" property.
constexpr const char* kImportLanguage = "chs";

}  // namespace

// Both steps run before any export or import can need the components or SchemaFolder().
clsContract::clsContract() {
    EnsureBuiltInComponents();
    EnsureSchemaFolder();
}

// Closes any connection a call left open.
clsContract::~clsContract() { CloseConnection(m_Connection); }

// Only Export reads the filter, passing it into ContractPageStatement; neither import uses it.
void clsContract::Filter(std::string text) { m_strFilter = std::move(text); }
void clsContract::CheckByUUID(bool value) { m_bCheckByUUID = value; }
void clsContract::AddNewOnly(bool value) { m_bAddNewOnly = value; }
void clsContract::RequireReferences(bool value) { m_bRequireReferences = value; }
void clsContract::bProgress(bool value) { m_bProgress = value; }
void clsContract::OnProgress(ProgressHandler handler) { m_Progress = std::move(handler); }

// An empty handler converts to false, so nothing is raised until OnProgress has set one.
void clsContract::RaiseProgress(std::int32_t lCur, std::int32_t lTotal) {
    // A copy: the handler may replace itself while it runs.
    if (const ProgressHandler handler = m_Progress) handler(lCur, lTotal);
}

// The lambda runs inside RunPagedExport with the opened connection. It reads the newest timestamp
// for side iRP, opens a page after timeStamp bounded by FModifyTime, and builds the records of
// that page.
bool clsContract::Export(std::string& strPropsString, std::string& strXML, std::int16_t iRP, std::int32_t lPerCount,
                         std::string& strTimeStamp, std::string& strMaxTimeStamp, std::string& strError) {
    return RunPagedExport(
        kContractExport, m_Connection, m_bInCall, strPropsString, strXML, strTimeStamp, strMaxTimeStamp, strError,
        [&](DatabaseConnection& connection, std::string& timeStamp, std::string& maxTimeStamp) {
            maxTimeStamp = ReadMaxTimeStamp(connection, ContractMaxTimeStampStatement(iRP));
            auto page = OpenPage(connection, ContractPageStatement(lPerCount, iRP, timeStamp, m_strFilter), timeStamp,
                                 "FModifyTime");
            ContractProgress progress;
            // Progress reaches the export only when bProgress is set; otherwise an empty
            // ContractProgress is passed on.
            if (m_bProgress) progress = [this](std::int32_t lCur, std::int32_t lTotal) { RaiseProgress(lCur, lTotal); };
            return BuildContractRecords(connection, page.get(), progress);
        });
}

// Drops the error text into a local; the shorter overloads below drop the max timestamp and the
// timestamp in the same way.
bool clsContract::Export(std::string& strPropsString, std::string& strXML, std::int16_t iRP, std::int32_t lPerCount,
                         std::string& strTimeStamp, std::string& strMaxTimeStamp) {
    std::string strError;
    return Export(strPropsString, strXML, iRP, lPerCount, strTimeStamp, strMaxTimeStamp, strError);
}

bool clsContract::Export(std::string& strPropsString, std::string& strXML, std::int16_t iRP, std::int32_t lPerCount,
                         std::string& strTimeStamp) {
    std::string strMaxTimeStamp;
    return Export(strPropsString, strXML, iRP, lPerCount, strTimeStamp, strMaxTimeStamp);
}

// With no timestamp given, the export starts from an empty one.
bool clsContract::Export(std::string& strPropsString, std::string& strXML, std::int16_t iRP, std::int32_t lPerCount) {
    std::string strTimeStamp;
    return Export(strPropsString, strXML, iRP, lPerCount, strTimeStamp);
}

bool clsContract::Import(std::string& strPropsString, const std::string& strXML, std::string& strError,
                         const Variant& lSystemType) {
    // A nested call returns false with a refusal text and never touches the connection.
    const ObjectCall call(m_bInCall);
    if (!call.Entered()) {
        strError = NestedCallRefusal("OVArDataExchange.clsContract.Import", kImportLanguage);
        return false;
    }
    if (!AuthorizeSession(strPropsString, strError)) return false;
    try {
        // The system type is stored on the object before the connection opens; a value that does
        // not convert ends in the catch below.
        m_lSystemType = lSystemType.ToInt32();
        OpenConnection(m_Connection);
        // A snapshot of the current properties. Unlike Export, Import always passes a progress
        // handler, whether or not bProgress is set.
        const ContractImportSettings settings{m_bCheckByUUID, m_bAddNewOnly, m_lSystemType, m_bRequireReferences};
        const bool result = ImportContractDocument(
            *m_Connection, strPropsString, strXML, SchemaFolder() + "ArContract.xsd", strError, settings,
            [this](std::int32_t lCur, std::int32_t lTotal) { RaiseProgress(lCur, lTotal); });
        // On success the connection is closed with CloseConn; the failure path uses
        // CloseConnection instead.
        m_Connection->CloseConn();
        // The only false answer: the reader refused the document.
        return CallAnswered(result, FailureKind::Input, kXmlReaderProgId, strError);
    } catch (...) {
        // The caught error becomes the text, and the connection is closed so that the next call
        // opens a new one.
        strError = BuildErrorText(CaughtErrorRecord(), kImportLanguage);
        CloseConnection(m_Connection);
        return CaughtCallFailed();
    }
}

bool clsContract::ValidateImport(std::string& strPropsString, const std::string& strXML,
                                 std::vector<ContractImportCheck>& checks, std::string& strError,
                                 const Variant& lSystemType) {
    // Cleared first, so a refused or failing call leaves no checks from an earlier call.
    checks.clear();
    const ObjectCall call(m_bInCall);
    if (!call.Entered()) {
        strError = NestedCallRefusal("OVArDataExchange.clsContract.ValidateImport", kImportLanguage);
        return false;
    }
    if (!AuthorizeSession(strPropsString, strError)) return false;
    try {
        // Kept local here; Import also stores it in m_lSystemType.
        const std::int32_t systemType = lSystemType.ToInt32();
        OpenConnection(m_Connection);
        const ContractImportSettings settings{m_bCheckByUUID, m_bAddNewOnly, systemType, m_bRequireReferences};
        ContractTrial trial;
        bool result = false;
        {
            // Everything the contract component writes is rolled back here.
            const TrialRun run;
            // The trial run passes no progress handler; the checks go into trial.
            result = ImportContractDocument(*m_Connection, strPropsString, strXML, SchemaFolder() + "ArContract.xsd",
                                            strError, settings, {}, &trial);
        }
        m_Connection->CloseConn();
        // The checks are handed over only when the reader accepted the document.
        if (result) checks = std::move(trial.checks);
        return CallAnswered(result, FailureKind::Input, kXmlReaderProgId, strError);
    } catch (...) {
        strError = BuildErrorText(CaughtErrorRecord(), kImportLanguage);
        CloseConnection(m_Connection);
        return CaughtCallFailed();
    }
}

}  // namespace ovardx
