/*
 * Builds the queries of the deletion export and import against COM_DataChange, t_RPContract and
 * t_rp_newreceivebill. Each query carries a SQL Server text with typed parameters and a SQLite
 * form whose numbered placeholders follow the same order.
 */
#include "data_key/DeletionStatements.h"

namespace ovardx {

Query DeletionMaxTimeStampStatement(std::int16_t changeType) {
    // Only rows with FSystemFlag=2 and FIfDelete=1 count as deletions.
    Query query("deletion.max-timestamp");
    query.Sql("SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=")
        .Integer(SqlType::Int, changeType)
        .Sql(" and FIfDelete=1  ");
    query.SqliteForm("SELECT MAX(FTimeStamp) AS FMT FROM COM_DataChange WHERE FSystemFlag=2 AND FType=?1 AND FIfDelete=1");
    return query;
}

Query DeletionPageStatement(std::int16_t changeType, std::int32_t lPerCount, const std::string& timeStamp) {
    Query query("deletion.page");
    // An lPerCount of 50 gives "SELECT TOP 50 * ..."; 0 gives no TOP. The SQLite form appends the
    // same count as LIMIT.
    query.Sql(lPerCount != 0 ? "SELECT TOP " + std::to_string(lPerCount) : "SELECT ");
    query.Sql(" * FROM COM_DataChange ");
    query.Sql(" WHERE FSystemFlag=2  AND FType=").Integer(SqlType::Int, changeType);
    query.Sql(" and FIfDelete=1 ");
    // The bound is strict, so the row carrying the previous page's last stamp is not returned
    // again.
    query.Sql(" and (FTimeStamp>").RowVersion(timeStamp).Sql(")");
    // Without an order the server may fill a page with newer rows and the
    // next bound would skip the older ones for good.
    query.Sql(" ORDER BY FTimeStamp");
    query.SqliteForm("SELECT * FROM COM_DataChange WHERE FSystemFlag=2 AND FType=?1 AND FIfDelete=1 AND "
                     "(FTimeStamp>?2) ORDER BY FTimeStamp" +
                     (lPerCount != 0 ? " LIMIT " + std::to_string(lPerCount) : std::string()));
    return query;
}

Query ContractByUuidStatement(std::string_view uuid) {
    Query query("deletion.contract-by-uuid");
    // The UUID is bound as an NVarChar of length 40.
    query.Sql("SELECT FContractID,FRP FROM t_RPContract WHERE UUID=").Text(SqlType::NVarChar, 40, uuid);
    query.SqliteForm("SELECT FContractID,FRP FROM t_RPContract WHERE UUID=?1");
    return query;
}

Query BillByUuidStatement(std::string_view uuid) {
    Query query("deletion.bill-by-uuid");
    query.Sql("select FBillID,FRP from t_rp_newreceivebill WHERE UUID=").Text(SqlType::NVarChar, 40, uuid);
    query.SqliteForm("SELECT FBillID,FRP FROM t_rp_newreceivebill WHERE UUID=?1");
    return query;
}

}  // namespace ovardx
