/*
 * Deletes one receive bill or advance receipt on the calling thread's kept ERP connection through
 * a kept DELETE, marks the file as written by this process, and reports a missing bill as
 * NotFound.
 */
#include "erp/BillUpdaterStandIn.h"

#include "erp/ErpComponents.h"
#include "ovardx/Error.h"

namespace ovardx::erp {

void BillUpdaterStandIn::DeleteReceiveBill(std::string& strPropsString, std::int32_t& billId, bool& receivable,
                                           std::int16_t kind) {
    // Checked before the property string is read or a connection opened, so a bad kind never
    // touches the database.
    if (kind != 0 && kind != 1)
        RaiseRuntime(errnum::kInvalidProcedureCall, "the kind of bill must be 0 or 1, not " + std::to_string(kind));
    ErpConnection& connection = ErpDatabase(strPropsString);
    {
        // One statement: the change-log trigger runs inside it, so the bill
        // and its log row go together or not at all.
        const StatementRun remove(connection,
                                  "DELETE FROM t_RP_NewReceiveBill WHERE FBillID=?1 AND (FRP<>0)=?2 AND FPre=?3");
        remove->Bind(1, static_cast<std::int64_t>(billId));
        // SQLite evaluates (FRP<>0) to 0 or 1, so receivable is bound as exactly 0 or 1 to compare
        // with it.
        remove->Bind(2, static_cast<std::int64_t>(receivable ? 1 : 0));
        remove->Bind(3, static_cast<std::int64_t>(kind));
        remove->Step();
    }
    NoteErpWrite(connection);
    // Changes counts the rows of the DELETE above, so 0 means no bill with that id, FRP flag and
    // kind.
    if (connection.Db().Changes() == 0)
        Raise(errnum::kApplicationError, kBillUpdaterSource,
              std::string(kind == 1 ? "预收单" : "收款单") + "不存在 (FBillID " + std::to_string(billId) + ", FRP " +
                  (receivable ? "1" : "0") + ")",
              FailureKind::NotFound);
}

}  // namespace ovardx::erp
