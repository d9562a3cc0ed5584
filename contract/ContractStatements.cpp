/*
 * Builds the named Query objects that contract paging and the import's lookups run. Each statement
 * carries a T-SQL text with typed bound values, plus a SQLite form with numbered ?N placeholders
 * for the same values. Reference lookups come from the kReferenceClasses table. ReferenceBase
 * supplies the T-SQL head and query name, ReferenceForm supplies the SQLite head with numbered
 * conditions, and the by-UUID and by-number statements append their own conditions to both.
 * Unknown class names yield no SQL text.
 */
#include "contract/ContractStatements.h"

#include <initializer_list>

#include "session/SqlText.h"

namespace ovardx::contracts {

namespace {

// These are declared ahead because ReferenceForm calls ClassOf before its definition.
struct ReferenceClass;
const ReferenceClass* ClassOf(std::string_view itemClassName);

// A reference class's table, with the length of its FName column.
struct ReferenceClass {
    std::string_view name;
    // This becomes part of the query name, as in "reference.item.by-uuid".
    std::string_view id;  // "reference.currency"...
    // This is the declared length of the name parameter in the T-SQL by-number lookup.
    std::int32_t nameLength;
    // The SQLite form up to the lookup's own condition; for Item, ?1 is the
    // item class.
    std::string_view sqliteBase;
    int parameters;  // of the base
};

// Classes are found by exact comparison of name.
constexpr ReferenceClass kReferenceClasses[] = {
    {"Currency", "currency", 80, "SELECT FCurrencyID AS FItemID FROM t_Currency WHERE 1=1", 0},
    {"Item", "item", 255, "SELECT FItemID FROM t_Item WHERE FItemClassID=?1", 1},
    {"MeasureUnit", "measure-unit", 80, "SELECT FMeasureUnitID AS FItemID FROM t_measureunit WHERE 1=1", 0},
};

// The SQLite form of a lookup: the base, then the conditions on parameters
// numbered after the base's.
std::string ReferenceForm(std::string_view itemClassName, std::initializer_list<std::string_view> columns) {
    const ReferenceClass* known = ClassOf(itemClassName);
    if (!known) return {};
    std::string form(known->sqliteBase);
    // Numbering continues after the base's parameters. ReferenceForm("Item", {"FNumber", "FName"})
    // gives "... WHERE FItemClassID=?1 AND FNumber=?2 AND FName=?3", while for Currency the UUID
    // takes ?1.
    int parameter = known->parameters;
    for (const std::string_view column : columns)
        form += " AND " + std::string(column) + "=?" + std::to_string(++parameter);
    return form;
}


const ReferenceClass* ClassOf(std::string_view itemClassName) {
    for (const ReferenceClass& known : kReferenceClasses)
        if (known.name == itemClassName) return &known;
    return nullptr;
}

// The lookup's statement up to its own condition: the table and class.
Query ReferenceBase(std::string_view itemClassName, std::int32_t itemClassId, std::string_view lookup) {
    const ReferenceClass* known = ClassOf(itemClassName);
    // An unknown class still gets a name with "unknown", but none of the branches below adds SQL
    // to it.
    Query query("reference." + std::string(known ? known->id : "unknown") + "." + std::string(lookup));
    if (itemClassName == "Currency") query.Sql("SELECT FCurrencyID as FItemID FROM t_Currency  WHERE 1=1 ");
    // Only Item binds itemClassId; Currency and MeasureUnit ignore it.
    if (itemClassName == "Item")
        query.Sql("SELECT FItemID FROM t_Item  WHERE FItemClassID=").Integer(SqlType::Int, itemClassId);
    if (itemClassName == "MeasureUnit") query.Sql(" select FMeasureUnitID as FItemID from t_measureunit  WHERE 1=1 ");
    return query;
}

}  // namespace

Query ContractMaxTimeStampStatement(std::int16_t iRP) {
    Query query("contract.max-timestamp");
    // The maximum spans every contract of the side, whatever its system type.
    query.Sql("SELECT MAX(FModifyTime) as FMT FROM t_rpcontract WHERE FRP= ").Integer(SqlType::SmallInt, iRP);
    query.SqliteForm("SELECT MAX(FModifyTime) AS FMT FROM t_rpcontract WHERE FRP=?1");
    return query;
}

Query ContractPageStatement(std::int32_t lPerCount, std::int16_t iRP, const std::string& timeStamp,
                            const std::string& filter) {
    // The filter is checked before any of it reaches the statement text.
    CheckHostCondition(filter);
    Query query("contract.page");
    // T-SQL limits the page with TOP, and the SQLite form appends LIMIT after ORDER BY instead. A
    // value of 0 means no limit in either form.
    query.Sql(lPerCount != 0 ? "SELECT TOP " + std::to_string(lPerCount) : std::string("SELECT "));
    query.Sql(" c.*,e.FName FContractTypeName,u.FName FCheckerName ");
    query.Sql(" from t_RPContract c ");
    query.Sql(" left join t_rp_systemenum e on c.FContractTypeID=e.FItemID ");
    query.Sql(" left join t_user u on c.FXItemID=u.FUserID ");
    query.Sql(" where c.FRP=").Integer(SqlType::SmallInt, iRP);
    query.Sql(" and c.FSystemType=1 ");
    // The contract ids come from a sub-select on the change bound and, when given, the filter.
    query.Sql(" and c.FContractID in(select FContractID from t_RPContract where ");
    if (filter.empty())
        query.Sql("FModifyTime>").RowVersion(timeStamp);
    else
        query.Sql("(FModifyTime>").RowVersion(timeStamp).Sql(") AND (").HostSql(HostPiece::Condition, filter).Sql(")");
    query.Sql(" ) ");
    query.Sql(" ORDER BY c.FModifyTime");
    // The row the sub-select finds is the outer row itself, so the bound
    // holds for it: SQLite walks the index on FModifyTime from the bound
    // instead of collecting every later key first.
    const std::string subCondition = filter.empty() ? "FModifyTime>?2" : "(FModifyTime>?2) AND ({host})";
    // Here ?1 is iRP and ?2 the time stamp.
    query.SqliteForm(
        "SELECT c.*,e.FName FContractTypeName,u.FName FCheckerName FROM t_RPContract c "
        "LEFT JOIN t_rp_systemenum e ON c.FContractTypeID=e.FItemID LEFT JOIN t_user u ON c.FXItemID=u.FUserID "
        "WHERE c.FRP=?1 AND c.FSystemType=1 "
        "AND (c.FModifyTime>?2 AND EXISTS (SELECT 1 FROM t_RPContract WHERE FContractID=c.FContractID AND (" +
        subCondition + "))) ORDER BY c.FModifyTime" +
        (lPerCount != 0 ? " LIMIT " + std::to_string(lPerCount) : std::string()));
    return query;
}

Query ContractEntriesStatement(std::int32_t contractId) {
    Query query("contract.entries");
    query.Sql(" select * from t_rpcontractentry where FContractID=").Integer(SqlType::Int, contractId);
    query.SqliteForm("SELECT * FROM t_rpcontractentry WHERE FContractID=?1");
    return query;
}

Query ContractSchemesStatement(std::int32_t contractId) {
    Query query("contract.schemes");
    query.Sql(" select * from t_rpcontractscheme where FContractID=").Integer(SqlType::Int, contractId);
    query.SqliteForm("SELECT * FROM t_rpcontractscheme WHERE FContractID=?1");
    return query;
}

bool KnowsReferenceClass(std::string_view itemClassName) { return ClassOf(itemClassName) != nullptr; }

Query ReferenceByUuidStatement(std::string_view itemClassName, std::int32_t itemClassId, std::string_view uuid) {
    Query query = ReferenceBase(itemClassName, itemClassId, "by-uuid");
    // The UUID is bound as NVarChar of length 40, the same as the contract UUID lookup.
    query.Sql(" and UUID=").Text(SqlType::NVarChar, 40, uuid);
    query.SqliteForm(ReferenceForm(itemClassName, {"UUID"}));
    return query;
}

Query ReferenceByNumberStatement(std::string_view itemClassName, std::int32_t itemClassId, std::string_view number,
                                 std::string_view name) {
    const ReferenceClass* known = ClassOf(itemClassName);
    Query query = ReferenceBase(itemClassName, itemClassId, "by-number");
    query.Sql(" and FNumber=").Text(SqlType::NVarChar, 80, number);
    // Item names are bound with length 255; an unknown class falls back to 80.
    query.Sql(" AND FName=").Text(SqlType::NVarChar, known ? known->nameLength : 80, name);
    query.SqliteForm(ReferenceForm(itemClassName, {"FNumber", "FName"}));
    return query;
}

Query ContractByUuidStatement(std::string_view uuid) {
    Query query("contract.by-uuid");
    query.Sql("Select FContractID From t_Rpcontract Where UUID=").Text(SqlType::NVarChar, 40, uuid);
    query.SqliteForm("SELECT FContractID FROM t_Rpcontract WHERE UUID=?1");
    return query;
}

Query ContractByNumberStatement(std::int16_t frp, std::string_view number) {
    Query query("contract.by-number");
    query.Sql("Select FContractID from t_Rpcontract  Where FRP=").Integer(SqlType::SmallInt, frp);
    // Together with FRP, the contract number is bound as NVarChar of length 255.
    query.Sql(" AND FContractNo=").Text(SqlType::NVarChar, 255, number);
    query.SqliteForm("SELECT FContractID FROM t_Rpcontract WHERE FRP=?1 AND FContractNo=?2");
    return query;
}

}  // namespace ovardx::contracts
