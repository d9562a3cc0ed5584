// The ODBC functions the library calls, for the tool: libodbc (and the
// driver manager's own libraries) load only when a connection uses ODBC.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "tools/ovardx/DeferredLibrary.h"

namespace {

// Shared by every forwarder in this file: whichever one is called first loads libodbc for all of
// them. Each later forwarder's first call only adds a lookup of its own symbol.
constinit ovardx::tool::DeferredLibrary odbc(OVARDX_ODBC_SONAME);

// Resolves name in libodbc as a pointer of type Function. It raises std::runtime_error, with the
// loader's reason, when the library cannot be loaded or lacks the symbol.
template <typename Function>
Function* Odbc(const char* name) {
    return ovardx::tool::DeferredFunction<Function>(odbc, name);
}

}  // namespace

// Each forwarder takes its type from the ODBC header's declaration through decltype. A definition
// whose parameters drift from the header therefore fails to compile instead of passing arguments
// wrongly.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    // Looked up once, on the first call. If libodbc is missing, this call raises
    // std::runtime_error instead of answering an SQLRETURN, and the next call tries again.
    static auto* const real = Odbc<decltype(SQLAllocHandle)>("SQLAllocHandle");
    return real(type, input, output);
}

// All ten arguments pass in their declared order; the value and indicator pointers go to the
// driver untouched.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction,
                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                                   SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) {
    static auto* const real = Odbc<decltype(SQLBindParameter)>("SQLBindParameter");
    return real(statement, number, direction, cType, sqlType, size, digits, value, bufferLength, indicator);
}

// The wide and narrow forms are separate symbols in libodbc, so only the wide one defined here is
// forwarded.
SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT textMax, SQLSMALLINT* textLength, SQLLEN* number) {
    static auto* const real = Odbc<decltype(SQLColAttributeW)>("SQLColAttributeW");
    return real(statement, column, field, text, textMax, textLength, number);
}

// Every output pointer goes to the real function, which fills them itself.
SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT statement, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT nameMax,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
    static auto* const real = Odbc<decltype(SQLDescribeColW)>("SQLDescribeColW");
    return real(statement, column, name, nameMax, nameLength, type, size, digits, nullable);
}

// Its lookup happens only when a connection first closes, so a missing symbol shows up that late
// in a run.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
    static auto* const real = Odbc<decltype(SQLDisconnect)>("SQLDisconnect");
    return real(connection);
}

// Both connection strings and their lengths, and the completion mode, pass through unchanged.
SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR* in, SQLSMALLINT inLength,
                                    SQLWCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                    SQLUSMALLINT completion) {
    static auto* const real = Odbc<decltype(SQLDriverConnectW)>("SQLDriverConnectW");
    return real(connection, window, in, inLength, out, outMax, outLength, completion);
}

// The direction argument, which asks for the first or the next driver, is forwarded as given.
SQLRETURN SQL_API SQLDriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR* description,
                              SQLSMALLINT descriptionMax, SQLSMALLINT* descriptionLength, SQLWCHAR* attributes,
                              SQLSMALLINT attributesMax, SQLSMALLINT* attributesLength) {
    static auto* const real = Odbc<decltype(SQLDriversW)>("SQLDriversW");
    return real(environment, direction, description, descriptionMax, descriptionLength, attributes, attributesMax,
                attributesLength);
}

// Whether it commits or rolls back is left to completion, which passes through.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
    static auto* const real = Odbc<decltype(SQLEndTran)>("SQLEndTran");
    return real(type, handle, completion);
}

// The narrow and wide execute calls each resolve under their own name, so loading one does not
// resolve the other.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLExecDirect)>("SQLExecDirect");
    return real(statement, text, length);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLExecDirectW)>("SQLExecDirectW");
    return real(statement, text, length);
}

// Called once per execution; after the first call, each call costs only the indirect jump through
// real.
SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
    static auto* const real = Odbc<decltype(SQLExecute)>("SQLExecute");
    return real(statement);
}

// On the per-row path, only the first fetch pays for the lookup.
SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
    static auto* const real = Odbc<decltype(SQLFetch)>("SQLFetch");
    return real(statement);
}

// May run from destructors at exit. The odbc object it uses is never destroyed and its handle
// never closed, so the call still reaches libodbc then.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    static auto* const real = Odbc<decltype(SQLFreeHandle)>("SQLFreeHandle");
    return real(type, handle);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    static auto* const real = Odbc<decltype(SQLFreeStmt)>("SQLFreeStmt");
    return real(statement, option);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER bufferLength, SQLINTEGER* length) {
    static auto* const real = Odbc<decltype(SQLGetConnectAttr)>("SQLGetConnectAttr");
    return real(connection, attribute, value, bufferLength, length);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN bufferLength, SQLLEN* indicator) {
    static auto* const real = Odbc<decltype(SQLGetData)>("SQLGetData");
    return real(statement, column, type, value, bufferLength, indicator);
}

// The narrow and wide diagnostic readers are forwarded separately, each under its own symbol.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT messageMax,
                                SQLSMALLINT* messageLength) {
    static auto* const real = Odbc<decltype(SQLGetDiagRec)>("SQLGetDiagRec");
    return real(type, handle, record, state, native, message, messageMax, messageLength);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT messageMax,
                                 SQLSMALLINT* messageLength) {
    static auto* const real = Odbc<decltype(SQLGetDiagRecW)>("SQLGetDiagRecW");
    return real(type, handle, record, state, native, message, messageMax, messageLength);
}

// GetInfo and GetInfoW share a signature but are distinct symbols, so each has its own cached
// pointer.
SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT bufferLength,
                             SQLSMALLINT* length) {
    static auto* const real = Odbc<decltype(SQLGetInfo)>("SQLGetInfo");
    return real(connection, info, value, bufferLength, length);
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC connection, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* length) {
    static auto* const real = Odbc<decltype(SQLGetInfoW)>("SQLGetInfoW");
    return real(connection, info, value, bufferLength, length);
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT statement) {
    static auto* const real = Odbc<decltype(SQLMoreResults)>("SQLMoreResults");
    return real(statement);
}

// count is written by the real function; nothing here reads or checks it.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
    static auto* const real = Odbc<decltype(SQLNumResultCols)>("SQLNumResultCols");
    return real(statement, count);
}

// Like execute, prepare has narrow and wide forms, each resolved on its own first call.
SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLPrepare)>("SQLPrepare");
    return real(statement, text, length);
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLPrepareW)>("SQLPrepareW");
    return real(statement, text, length);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLSetConnectAttr)>("SQLSetConnectAttr");
    return real(connection, attribute, value, length);
}

// An environment attribute set through here is among the first ODBC calls to reach libodbc.
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLSetEnvAttr)>("SQLSetEnvAttr");
    return real(environment, attribute, value, length);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    static auto* const real = Odbc<decltype(SQLSetStmtAttr)>("SQLSetStmtAttr");
    return real(statement, attribute, value, length);
}
