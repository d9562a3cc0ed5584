#include "arap_plan/PlanStatements.h"

namespace ovardx {

namespace {

void AddColumnsAndHeaders(Query& query, std::int32_t lPerCount) {
    query.Sql(lPerCount != 0 ? "SELECT TOP " + std::to_string(lPerCount) : "SELECT ");
    query.Sql(" c.FNumber,d.FDate FArDate, ");
    query.Sql(" c.FExchangerate,d.FRemainAmountFor FAmountFor,");
    query.Sql(" c.FModifyTime,c.FCustomer,c.FCurrencyID,c.FContractNo,e.FContractID ");
    query.Sql(" from t_rp_contact c ");
    query.Sql(" join t_item i on c.FCustomer=i.FitemID ");
    query.Sql(" join t_currency b on c.FCurrencyID=b.FCurrencyID ");
}

void AddRest(Query& query, std::string_view boundComparison, const std::string& timeStamp,
             const std::string& conditions) {
    query.Sql(" left join t_rpContract e on c.FContractNo=e.FContractNo");
    query.Sql(" where c.FRP=1 and c.FType in(3,13)  and d.FRemainAmountFor<>0 ");
    query.Sql(boundComparison).RowVersion(timeStamp);
    query.HostSql(HostPiece::MoreConditions, conditions);
    query.Sql(" ORDER BY c.FModifyTime");
}

// The SQLite forms read the entries from t_rp_plan_union, which triggers
// keep equal to the union of the two plan tables (schema/erp.sql), through
// its index, where SQLite would build the union whole for every statement;
// and they state the order of the rows of one header (date, amount,
// contract), where SQLite would give them in an order of its plan. The
// union keeps one of the rows equal by value, as UNION does.
constexpr const char* kSqliteColumns =
    "SELECT c.FNumber,d.FDate FArDate, c.FExchangerate,d.FRemainAmountFor FAmountFor, c.FModifyTime,c.FCustomer,"
    "c.FCurrencyID,c.FContractNo,e.FContractID FROM t_rp_contact c JOIN t_item i ON c.FCustomer=i.FItemID "
    "JOIN t_currency b ON c.FCurrencyID=b.FCurrencyID "
    "JOIN (SELECT FOrgID,FDate,FRemainAmountFor FROM t_rp_plan_union) d ON c.FID=d.FOrgID "
    "LEFT JOIN t_rpContract e ON c.FContractNo=e.FContractNo "
    "WHERE c.FRP=1 AND c.FType IN (3,13) AND d.FRemainAmountFor<>0 ";
constexpr const char* kSqliteOrder =
    " ORDER BY c.FModifyTime, d.FDate COLLATE DATETIME, d.FRemainAmountFor, e.FContractID";

std::string SqliteLimit(std::int32_t lPerCount) {
    return lPerCount != 0 ? " LIMIT " + std::to_string(lPerCount) : std::string();
}

}  // namespace

Query PlanMaxTimeStampStatement() {
    Query query("plan.max-timestamp");
    query.Sql("SELECT MAX(FModifyTime) as FMT FROM t_RP_Contact WHERE FRP=1 and FType in(3,13) ");
    query.SqliteForm("SELECT MAX(FModifyTime) AS FMT FROM t_RP_Contact WHERE FRP=1 AND FType IN (3,13)");
    return query;
}

Query PlanPageStatement(std::int32_t lPerCount, const std::string& timeStamp, const std::string& conditions) {
    Query query("plan.page");
    AddColumnsAndHeaders(query, lPerCount);
    query.Sql(" join (select FOrgID,FDate,FRemainAmountFor from t_rp_plan_ar union select FOrgID,FDate,"
              "FRemainAmountFor from t_Rp_plan_ap) d on c.FID=d.FOrgID ");
    AddRest(query, " and   c.FModifyTime>", timeStamp, conditions);
    query.SqliteForm(std::string(kSqliteColumns) + "AND c.FModifyTime>?1 {host}" + kSqliteOrder +
                     SqliteLimit(lPerCount));
    return query;
}

Query PlanGroupStatement(const std::string& timeStamp, const std::string& conditions) {
    // Only the group's own entries are combined: the database then need not
    // build the union of the whole plan tables a second time for the page.
    Query query("plan.group");
    AddColumnsAndHeaders(query, 0);
    query.Sql(" join (select FOrgID,FDate,FRemainAmountFor from t_rp_plan_ar where FOrgID in (select FID from "
              "t_rp_contact where FModifyTime=")
        .RowVersion(timeStamp)
        .Sql(") union select FOrgID,FDate,FRemainAmountFor from t_Rp_plan_ap where FOrgID in (select FID from "
             "t_rp_contact where FModifyTime=")
        .RowVersion(timeStamp)
        .Sql(")) d on c.FID=d.FOrgID ");
    AddRest(query, " and   c.FModifyTime=", timeStamp, conditions);
    // The group's headers are found by their row version; the union table
    // then gives their entries through its index on FOrgID.
    query.SqliteForm(std::string(kSqliteColumns) + "AND c.FModifyTime=?3 {host}" + kSqliteOrder);
    return query;
}

}  // namespace ovardx
