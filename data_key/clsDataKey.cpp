/*
 * Deletion exchange object. ExportXMLDataKey pages the change log's deletions out as a Delete
 * document through RunPagedExport. ImportXMLDataKey reads such a document and applies each
 * deletion through ApplyDeletionDocument. ChangeTypeOfBillType maps the bill type to a change
 * type, and m_iChangeType remembers the last known one across calls. Each call passes the
 * nested-call guard, then AuthorizeSession; the connection opens for the call and closes on every
 * exit path.
 */
#include "ovardx/clsDataKey.h"

#include "components/BuiltInComponents.h"
#include "data_key/DeletionImport.h"
#include "data_key/DeletionKeyRecords.h"
#include "data_key/DeletionStatements.h"
#include "data_key/DeletionTypes.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/XmlComponents.h"
#include "session/AccessCheck.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/ErrorText.h"
#include "session/LocalizedText.h"
#include "session/MParse.h"
#include "session/ObjectCall.h"
#include "session/OpenConnection.h"
#include "session/PagedExport.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"

namespace ovardx {

namespace {

constexpr PagedExportSpec kDeletionExport{"Delete.xsd", "Delete", "OVArDataExchange.clsDataKey.ExportXMLDataKey",
                                          "Language"};

}  // namespace

clsDataKey::clsDataKey() {
    // Both steps run before any call can need the components or SchemaFolder().
    EnsureBuiltInComponents();
    EnsureSchemaFolder();
}

// Closes any connection a call left open.
clsDataKey::~clsDataKey() { CloseConnection(m_Connection); }

bool clsDataKey::ExportXMLDataKey(const std::string& strPropsString, std::int16_t iBillType, std::string& strXML,
                                  std::int32_t lPerCount, std::string& strTimeStamp, std::string& strMaxTimeStamp,
                                  std::string& strError) {
    // The lambda runs inside RunPagedExport with the opened connection and fills one page, bounded
    // by FTimeStamp.
    return RunPagedExport(kDeletionExport, m_Connection, m_bInCall, strPropsString, strXML, strTimeStamp, strMaxTimeStamp,
                          strError,
                          [&](DatabaseConnection& connection, std::string& timeStamp, std::string& maxTimeStamp) {
                              // An unknown type keeps the kind of the object's previous call.
                              m_iChangeType = ChangeTypeOfBillType(iBillType).value_or(m_iChangeType);
                              maxTimeStamp =
                                  ReadMaxTimeStamp(connection, DeletionMaxTimeStampStatement(m_iChangeType));
                              auto page = OpenPage(connection, DeletionPageStatement(m_iChangeType, lPerCount, timeStamp),
                                                   timeStamp, "FTimeStamp");
                              const std::string language = GetPropFromString(strPropsString, "Language");
                              // Each record gets the change type's default remark, loaded in the
                              // session's language.
                              return BuildKeyRecords(page.get(),
                                                     LoadLocalizedText(RemarkDefaultText(m_iChangeType), language));
                          });
}

// Drops the error text into a local; the shorter overloads below drop the max timestamp and then
// the timestamp, which starts empty.
bool clsDataKey::ExportXMLDataKey(const std::string& strPropsString, std::int16_t iBillType, std::string& strXML,
                                  std::int32_t lPerCount, std::string& strTimeStamp, std::string& strMaxTimeStamp) {
    std::string strError;
    return ExportXMLDataKey(strPropsString, iBillType, strXML, lPerCount, strTimeStamp, strMaxTimeStamp, strError);
}

bool clsDataKey::ExportXMLDataKey(const std::string& strPropsString, std::int16_t iBillType, std::string& strXML,
                                  std::int32_t lPerCount, std::string& strTimeStamp) {
    std::string strMaxTimeStamp;
    return ExportXMLDataKey(strPropsString, iBillType, strXML, lPerCount, strTimeStamp, strMaxTimeStamp);
}

bool clsDataKey::ExportXMLDataKey(const std::string& strPropsString, std::int16_t iBillType, std::string& strXML,
                                  std::int32_t lPerCount) {
    std::string strTimeStamp;
    return ExportXMLDataKey(strPropsString, iBillType, strXML, lPerCount, strTimeStamp);
}

bool clsDataKey::ImportXMLDataKey(std::string& strPropsString, std::int16_t iBillType, const std::string& strXML,
                                  std::string& strError) {
    // The language is read first, so that even the nested-call refusal is worded in it.
    const std::string language = GetPropFromString(strPropsString, "language");
    const ObjectCall call(m_bInCall);
    if (!call.Entered()) {
        strError = NestedCallRefusal("OVArDataExchange.clsDataKey.ImportXMLDataKey", language);
        return false;
    }
    if (!AuthorizeSession(strPropsString, strError)) return false;
    // An unknown bill type leaves m_iChangeType as it was, but passes on no change type, so
    // ApplyDeletionDocument raises for the document's first item.
    const std::optional<std::int16_t> changeType = ChangeTypeOfBillType(iBillType);
    if (changeType) m_iChangeType = *changeType;
    try {
        OpenConnection(m_Connection);
        const bool read =
            ApplyDeletionDocument(*m_Connection, strPropsString, strXML, SchemaFolder() + "\\Delete.xsd", strError,
                                  changeType);
        // On success the connection is closed with CloseConn; the catch below uses
        // CloseConnection.
        m_Connection->CloseConn();
        // The only false answer: the reader refused the document.
        return CallAnswered(read, FailureKind::Input, kXmlReaderProgId, strError);
    } catch (...) {
        // The caught error becomes the text, and the connection is closed so that the next call
        // opens a new one.
        strError = BuildErrorText(CaughtErrorRecord(), language);
        CloseConnection(m_Connection);
        return CaughtCallFailed();
    }
}

}  // namespace ovardx
