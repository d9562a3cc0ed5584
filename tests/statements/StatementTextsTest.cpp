// The statements the subsystems define, pinned: the id, the whole T-SQL text a
// connection that takes text receives, and the typed parameters in order.
// The text is the one SQL Server gets, so a change to it must show here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arap_plan/PlanStatements.h"
#include "contract/ContractStatements.h"
#include "data_key/DeletionStatements.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/Error.h"
#include "ovardx/Query.h"
#include "receive_bill/BillStatements.h"
#include "session/SqlText.h"

namespace ovardx {
namespace {

// The lower row-version bound as the statements take it. kBoundBytes below holds the same 8 bytes
// with the most significant first: the literal ends in 07d1, and the array ends in 0x07, 0xD1.
constexpr const char* kBound = "0x00000000000007d1";
const Bytes kBoundBytes{0, 0, 0, 0, 0, 0, 0x07, 0xD1};

// One expected parameter. The length is 0 for the integer types, 8 for row versions, and for
// NVarChar the width the statement gives that column (40, 80 or 255 here).
struct Parameter {
    SqlType type;
    std::int32_t length;
    Variant value;
};

// A statement paired with the id, the full text and the typed parameters it must produce.
struct PinnedStatement {
    Query query;
    std::string id;
    std::string text;
    std::vector<Parameter> parameters;
};

// Long texts are split into fixed-width adjacent literals, and the compiler joins them. Runs of
// spaces and the mixed case of table names are part of what is pinned.
std::vector<PinnedStatement> PinnedStatements() {
    // PlanMaxTimeStampStatement binds nothing, because its values are literals. PlanGroupStatement
    // binds the bound three times because it appears three times in the text. A quote in a value
    // is doubled in the text ('O''Neil') but kept single in the parameter. MeasureUnit's class
    // argument 7 appears neither in the text nor among the parameters.
    return {
        {PlanMaxTimeStampStatement(),
         "plan.max-timestamp",
         "SELECT MAX(FModifyTime) as FMT FROM t_RP_Contact WHERE FRP=1 and FType in(3,13) ",
         {}},
        {PlanPageStatement(5, kBound, " and c.FCustomer=4"),
         "plan.page",
         "SELECT TOP 5 c.FNumber,d.FDate FArDate,  c.FExchangerate,d.FRemainAmountFor FAmountFor, c.FModifyTim"
         "e,c.FCustomer,c.FCurrencyID,c.FContractNo,e.FContractID  from t_rp_contact c  join t_item i on c.FCu"
         "stomer=i.FitemID  join t_currency b on c.FCurrencyID=b.FCurrencyID  join (select FOrgID,FDate,FRemai"
         "nAmountFor from t_rp_plan_ar union select FOrgID,FDate,FRemainAmountFor from t_Rp_plan_ap) d on c.FI"
         "D=d.FOrgID  left join t_rpContract e on c.FContractNo=e.FContractNo where c.FRP=1 and c.FType in(3,1"
         "3)  and d.FRemainAmountFor<>0  and   c.FModifyTime>0x00000000000007d1 and c.FCustomer=4 ORDER BY c.F"
         "ModifyTime",
         {{SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {PlanPageStatement(0, kBound, ""),
         "plan.page",
         "SELECT  c.FNumber,d.FDate FArDate,  c.FExchangerate,d.FRemainAmountFor FAmountFor, c.FModifyTime,c.F"
         "Customer,c.FCurrencyID,c.FContractNo,e.FContractID  from t_rp_contact c  join t_item i on c.FCustome"
         "r=i.FitemID  join t_currency b on c.FCurrencyID=b.FCurrencyID  join (select FOrgID,FDate,FRemainAmou"
         "ntFor from t_rp_plan_ar union select FOrgID,FDate,FRemainAmountFor from t_Rp_plan_ap) d on c.FID=d.F"
         "OrgID  left join t_rpContract e on c.FContractNo=e.FContractNo where c.FRP=1 and c.FType in(3,13)  a"
         "nd d.FRemainAmountFor<>0  and   c.FModifyTime>0x00000000000007d1 ORDER BY c.FModifyTime",
         {{SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {PlanGroupStatement(kBound, " and c.FCustomer=4"),
         "plan.group",
         "SELECT  c.FNumber,d.FDate FArDate,  c.FExchangerate,d.FRemainAmountFor FAmountFor, c.FModifyTime,c.F"
         "Customer,c.FCurrencyID,c.FContractNo,e.FContractID  from t_rp_contact c  join t_item i on c.FCustome"
         "r=i.FitemID  join t_currency b on c.FCurrencyID=b.FCurrencyID  join (select FOrgID,FDate,FRemainAmou"
         "ntFor from t_rp_plan_ar where FOrgID in (select FID from t_rp_contact where FModifyTime=0x0000000000"
         "0007d1) union select FOrgID,FDate,FRemainAmountFor from t_Rp_plan_ap where FOrgID in (select FID fro"
         "m t_rp_contact where FModifyTime=0x00000000000007d1)) d on c.FID=d.FOrgID  left join t_rpContract e "
         "on c.FContractNo=e.FContractNo where c.FRP=1 and c.FType in(3,13)  and d.FRemainAmountFor<>0  and   "
         "c.FModifyTime=0x00000000000007d1 and c.FCustomer=4 ORDER BY c.FModifyTime",
         {{SqlType::RowVersion, 8, Variant(kBoundBytes)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {BillMaxTimeStampStatement(1),
         "bill.max-timestamp",
         "SELECT MAX(FModifyTime) as FMT FROM t_rp_newreceivebill WHERE FRP=1 and FPre=1",
         {{SqlType::SmallInt, 0, Variant(1)}}},
        {BillPageStatement(0, kBound, 10, ""),
         "bill.page",
         "SELECT TOP 10 r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName FPreparer"
         "Name  FROM t_RP_NewReceiveBill r  left join t_settle s on r.FSettle=s.FItemID  left join t_RP_System"
         "Enum e on r.FBillType=e.FItemID  left join t_user ck on r.FChecker=ck.FUserID  left join t_user pr o"
         "n r.FPreparer=pr.FUserID  WHERE r.FPre= 0 and r.FRP=1  AND r.FBillID in (select FBillID from t_RP_Ne"
         "wReceiveBill where  FModifyTime>0x00000000000007d1) ORDER BY r.FModifyTime",
         {{SqlType::SmallInt, 0, Variant(0)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {BillPageStatement(1, kBound, 0, "FAmount>0"),
         "bill.page",
         "SELECT  r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName FPreparerName  "
         "FROM t_RP_NewReceiveBill r  left join t_settle s on r.FSettle=s.FItemID  left join t_RP_SystemEnum e"
         " on r.FBillType=e.FItemID  left join t_user ck on r.FChecker=ck.FUserID  left join t_user pr on r.FP"
         "reparer=pr.FUserID  WHERE r.FPre= 1 and r.FRP=1  AND r.FBillID in (select FBillID from t_RP_NewRecei"
         "veBill where  (FModifyTime>0x00000000000007d1) AND (FAmount>0)) ORDER BY r.FModifyTime",
         {{SqlType::SmallInt, 0, Variant(1)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {contracts::ContractMaxTimeStampStatement(1),
         "contract.max-timestamp",
         "SELECT MAX(FModifyTime) as FMT FROM t_rpcontract WHERE FRP= 1",
         {{SqlType::SmallInt, 0, Variant(1)}}},
        {contracts::ContractPageStatement(3, 2, kBound, ""),
         "contract.page",
         "SELECT TOP 3 c.*,e.FName FContractTypeName,u.FName FCheckerName  from t_RPContract c  left join t_rp"
         "_systemenum e on c.FContractTypeID=e.FItemID  left join t_user u on c.FXItemID=u.FUserID  where c.FR"
         "P=2 and c.FSystemType=1  and c.FContractID in(select FContractID from t_RPContract where FModifyTime"
         ">0x00000000000007d1 )  ORDER BY c.FModifyTime",
         {{SqlType::SmallInt, 0, Variant(2)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {contracts::ContractPageStatement(0, 1, kBound, "FContractNo like 'C%'"),
         "contract.page",
         "SELECT  c.*,e.FName FContractTypeName,u.FName FCheckerName  from t_RPContract c  left join t_rp_syst"
         "emenum e on c.FContractTypeID=e.FItemID  left join t_user u on c.FXItemID=u.FUserID  where c.FRP=1 a"
         "nd c.FSystemType=1  and c.FContractID in(select FContractID from t_RPContract where (FModifyTime>0x0"
         "0000000000007d1) AND (FContractNo like 'C%') )  ORDER BY c.FModifyTime",
         {{SqlType::SmallInt, 0, Variant(1)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {contracts::ContractEntriesStatement(42),
         "contract.entries",
         " select * from t_rpcontractentry where FContractID=42",
         {{SqlType::Int, 0, Variant(42)}}},
        {contracts::ContractSchemesStatement(42),
         "contract.schemes",
         " select * from t_rpcontractscheme where FContractID=42",
         {{SqlType::Int, 0, Variant(42)}}},
        {contracts::ReferenceByUuidStatement("Currency", 0, "O'Neil"),
         "reference.currency.by-uuid",
         "SELECT FCurrencyID as FItemID FROM t_Currency  WHERE 1=1  and UUID='O''Neil'",
         {{SqlType::NVarChar, 40, Variant("O'Neil")}}},
        {contracts::ReferenceByNumberStatement("Item", 1, "01.001", "A'b"),
         "reference.item.by-number",
         "SELECT FItemID FROM t_Item  WHERE FItemClassID=1 and FNumber='01.001' AND FName='A''b'",
         {{SqlType::Int, 0, Variant(1)}, {SqlType::NVarChar, 80, Variant("01.001")}, {SqlType::NVarChar, 255, Variant("A'b")}}},
        {contracts::ReferenceByNumberStatement("MeasureUnit", 7, "kg", "Kilo"),
         "reference.measure-unit.by-number",
         " select FMeasureUnitID as FItemID from t_measureunit  WHERE 1=1  and FNumber='kg' AND FName='Kilo'",
         {{SqlType::NVarChar, 80, Variant("kg")}, {SqlType::NVarChar, 80, Variant("Kilo")}}},
        {contracts::ContractByUuidStatement("u-1"),
         "contract.by-uuid",
         "Select FContractID From t_Rpcontract Where UUID='u-1'",
         {{SqlType::NVarChar, 40, Variant("u-1")}}},
        {contracts::ContractByNumberStatement(1, "C'1"),
         "contract.by-number",
         "Select FContractID from t_Rpcontract  Where FRP=1 AND FContractNo='C''1'",
         {{SqlType::SmallInt, 0, Variant(1)}, {SqlType::NVarChar, 255, Variant("C'1")}}},
        {DeletionMaxTimeStampStatement(3),
         "deletion.max-timestamp",
         "SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=3 and FIfDelete=1 "
         " ",
         {{SqlType::Int, 0, Variant(3)}}},
        {DeletionPageStatement(3, 100, kBound),
         "deletion.page",
         "SELECT TOP 100 * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=3 and FIfDelete=1  and (FTimeSt"
         "amp>0x00000000000007d1) ORDER BY FTimeStamp",
         {{SqlType::Int, 0, Variant(3)}, {SqlType::RowVersion, 8, Variant(kBoundBytes)}}},
        {ContractByUuidStatement("u'2"),
         "deletion.contract-by-uuid",
         "SELECT FContractID,FRP FROM t_RPContract WHERE UUID='u''2'",
         {{SqlType::NVarChar, 40, Variant("u'2")}}},
        {BillByUuidStatement("u3"),
         "deletion.bill-by-uuid",
         "select FBillID,FRP from t_rp_newreceivebill WHERE UUID='u3'",
         {{SqlType::NVarChar, 40, Variant("u3")}}},
    };
}

// For each pinned statement the test checks the id, the text, each parameter and the agreement
// between template and text.
TEST(StatementTextsTest, EachStatementKeepsItsIdTextAndTypedParameters) {
    for (const PinnedStatement& pinned : PinnedStatements()) {
        SCOPED_TRACE(pinned.id + "\n" + pinned.text);
        EXPECT_EQ(pinned.query.Id(), pinned.id);
        EXPECT_EQ(pinned.query.Text(), pinned.text);
        // Bound by reference, because the rendering loop below reads each parameter's literal.
        const std::vector<QueryParameter>& actual = pinned.query.Parameters();
        ASSERT_EQ(actual.size(), pinned.parameters.size());
        for (std::size_t index = 0; index < actual.size(); ++index) {
            SCOPED_TRACE("parameter " + std::to_string(index + 1));
            // Each parameter is checked for its SQL type, length and value separately, so the
            // trace shows which one differs.
            EXPECT_EQ(actual[index].type, pinned.parameters[index].type);
            EXPECT_EQ(actual[index].length, pinned.parameters[index].length);
            EXPECT_EQ(actual[index].value, pinned.parameters[index].value);
        }
        // The template a binding backend prepares: one marker per parameter,
        // and the text once each marker is replaced by its literal.
        std::string rendered;
        // next counts the markers replaced so far. A '?' beyond the last parameter is copied
        // unchanged, so the comparison with the text exposes it.
        std::size_t next = 0;
        // Each '?' takes the next parameter's literal. For the rendered text to equal the pinned
        // one, an NVarChar literal must carry its quotes with inner quotes doubled, and a row
        // version must render as its 0x hex form.
        for (const char c : pinned.query.Template()) {
            if (c == '?' && next < actual.size())
                rendered += actual[next++].literal;
            else
                rendered += c;
        }
        // Every parameter must have consumed a marker, so a template with too few markers fails
        // here.
        EXPECT_EQ(next, actual.size());
        // Together with the check above, this ties the template plus literals to exactly the text
        // that SQL Server receives.
        EXPECT_EQ(rendered, pinned.text);
    }
}

// A connection the host registers implements GetAnyRecordSet only.
class TextOnlyConnection final : public DatabaseConnection {
public:
    // Connecting is a no-op. The class only records texts.
    void ConnString(const std::string&) override {}
    // Records each text it is given and answers with an empty recordset of no columns and no rows.
    std::shared_ptr<Recordset> GetAnyRecordSet(std::string& sql) override {
        received.push_back(sql);
        return std::make_shared<Recordset>(std::vector<std::string>{}, std::vector<std::vector<Variant>>{});
    }
    void CloseConn() override {}
    // Every text passed to GetAnyRecordSet, in the order received.
    std::vector<std::string> received;
};

// Run is inherited from DatabaseConnection. On a connection that overrides only GetAnyRecordSet,
// it must send the whole literal text once, not the template.
TEST(StatementTextsTest, AConnectionThatTakesTextReceivesTheWholeText) {
    TextOnlyConnection connection;
    const Query query = contracts::ContractByNumberStatement(1, "C'1");
    connection.Run(query);
    EXPECT_EQ(connection.received, std::vector<std::string>{query.Text()});
}

// A host condition is spliced inside the statement's own parentheses. It must not close them early
// or leave a parenthesis, quote or bracket open.
TEST(StatementTextsTest, HostConditionsMustKeepTheStatementsParentheses) {
    // The accepted cases show that parentheses inside '...', "..." and [...] are not counted, and
    // that a doubled quote stays inside its string. "FAmount>0) OR (1=1" balances overall yet is
    // refused, because it closes the statement's parenthesis first.
    static const struct {
        const char* condition;
        bool refused;
    } cases[] = {
        {"", false},
        {"FAmount>0", false},
        {"(FAmount>0) OR (FNumber IN ('a', 'b'))", false},
        {"FNumber=')' AND [odd(name]=1", false},
        {"FNumber='it''s (' AND \"x)\"=1", false},
        {"FAmount>0) OR (1=1", true},
        {"FAmount>0)", true},
        {"(FAmount>0", true},
        {"FNumber='open", true},
        {"[FNumber=1", true},
    };
    // Accepted conditions must not throw. Refused ones go through the try below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        if (!c.refused) {
            EXPECT_NO_THROW(CheckHostCondition(c.condition));
            continue;
        }
        // A refusal must be an Error numbered kInvalidProcedureCall and classed as an input
        // failure. Returning normally is reported as a failure.
        try {
            CheckHostCondition(c.condition);
            ADD_FAILURE() << "not refused";
        } catch (const Error& error) {
            EXPECT_EQ(error.record().Number, errnum::kInvalidProcedureCall);
            EXPECT_EQ(error.kind(), FailureKind::Input);
        }
    }
    // The page statements refuse it before building anything.
    EXPECT_THROW(BillPageStatement(0, kBound, 10, "FAmount>0) OR (1=1"), Error);
    // ContractPageStatement, given the same condition, must throw as well.
    EXPECT_THROW(contracts::ContractPageStatement(10, 1, kBound, "FAmount>0) OR (1=1"), Error);
}

}  // namespace
}  // namespace ovardx
