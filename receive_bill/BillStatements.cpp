#include "receive_bill/BillStatements.h"

#include "session/SqlText.h"

namespace ovardx {

Query BillMaxTimeStampStatement(std::int16_t iPre) {
    Query query("bill.max-timestamp");
    query.Sql("SELECT MAX(FModifyTime) as FMT FROM t_rp_newreceivebill WHERE FRP=1 and FPre=")
        .Integer(SqlType::SmallInt, iPre);
    query.SqliteForm("SELECT MAX(FModifyTime) AS FMT FROM t_rp_newreceivebill WHERE FRP=1 AND FPre=?1");
    return query;
}

Query BillPageStatement(std::int16_t iPre, const std::string& timeStamp, std::int32_t lPerCount,
                        const std::string& filter) {
    CheckHostCondition(filter);
    Query query("bill.page");
    query.Sql(lPerCount != 0 ? "SELECT TOP " + std::to_string(lPerCount) : "SELECT ");
    query.Sql(" r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName FPreparerName ");
    query.Sql(" FROM t_RP_NewReceiveBill r ");
    query.Sql(" left join t_settle s on r.FSettle=s.FItemID ");
    query.Sql(" left join t_RP_SystemEnum e on r.FBillType=e.FItemID ");
    query.Sql(" left join t_user ck on r.FChecker=ck.FUserID ");
    query.Sql(" left join t_user pr on r.FPreparer=pr.FUserID ");
    query.Sql(" WHERE r.FPre= ").Integer(SqlType::SmallInt, iPre);
    query.Sql(" and r.FRP=1 ");
    // The filter narrows a sub-select, so the outer FPre and FRP conditions
    // hold for any condition on the bill's columns.
    query.Sql(" AND r.FBillID in (select FBillID from t_RP_NewReceiveBill where ");
    if (filter.empty())
        query.Sql(" FModifyTime>").RowVersion(timeStamp);
    else
        query.Sql(" (FModifyTime>").RowVersion(timeStamp).Sql(") AND (").HostSql(HostPiece::Condition, filter).Sql(")");
    query.Sql(")");
    query.Sql(" ORDER BY r.FModifyTime");
    // The row the sub-select finds is the outer row itself, so the bound
    // holds for it: SQLite walks the index on FModifyTime from the bound
    // instead of collecting every later key first.
    const std::string subCondition = filter.empty() ? "FModifyTime>?2" : "(FModifyTime>?2) AND ({host})";
    query.SqliteForm(
        "SELECT r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName FPreparerName "
        "FROM t_RP_NewReceiveBill r LEFT JOIN t_settle s ON r.FSettle=s.FItemID "
        "LEFT JOIN t_RP_SystemEnum e ON r.FBillType=e.FItemID LEFT JOIN t_user ck ON r.FChecker=ck.FUserID "
        "LEFT JOIN t_user pr ON r.FPreparer=pr.FUserID WHERE r.FPre=?1 AND r.FRP=1 "
        "AND (r.FModifyTime>?2 AND EXISTS (SELECT 1 FROM t_RP_NewReceiveBill WHERE FBillID=r.FBillID AND (" +
        subCondition + "))) ORDER BY r.FModifyTime" +
        (lPerCount != 0 ? " LIMIT " + std::to_string(lPerCount) : std::string()));
    return query;
}

}  // namespace ovardx
