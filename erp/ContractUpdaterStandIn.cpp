/*
 * Saves and deletes the ERP's contracts in the embedded database through statements kept prepared
 * on the thread's connection. Each statement runs through a StatementRun, which resets it and
 * clears its bindings when it goes out of scope. Save calls JoinTrialRun before opening a
 * Transaction, so inside a trial run the Transaction becomes a savepoint. It then inserts or
 * replaces the header, clears and rewrites the entry and scheme lines, commits, and only then
 * calls NoteErpWrite. Any raise on the way unwinds the Transaction, whose destructor rolls back
 * every row written by that call.
 */
#include "erp/ContractUpdaterStandIn.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "database/StatementClock.h"
#include "erp/DecimalColumn.h"
#include "erp/ErpComponents.h"
#include "ovardx/Error.h"
#include "ovardx/TrialRun.h"
#include "ovardx/ValueDictionary.h"

namespace ovardx::erp {

namespace {

// Runs one kept statement that returns no rows (transaction control).
void RunKept(ErpConnection& connection, std::string_view sql) {
    const StatementRun run(connection, sql);
    run->Step();
}

// BEGIN IMMEDIATE on construction, or a savepoint inside the transaction
// a trial run keeps open; rolls back unless Commit ran.
class Transaction {
public:
    explicit Transaction(ErpConnection& connection)
        : connection_(connection), nested_(sqlite3_get_autocommit(connection.Db().get()) == 0) {
        RunKept(connection_, nested_ ? "SAVEPOINT contract_save" : "BEGIN IMMEDIATE");
    }
    // Runs on every early exit, including a raise from Save or Delete before Commit.
    ~Transaction() {
        if (!committed_) {
            try {
                // Also in a call stopped by its time limit or cancelled: the
                // thread keeps the connection, which must not keep the lock.
                const sqlite::UnstoppableStatements undo;
                if (nested_) {
                    // ROLLBACK TO undoes the save's rows but leaves the savepoint open; the
                    // RELEASE after it removes it, so the outer transaction goes on without this
                    // save's writes.
                    RunKept(connection_, "ROLLBACK TO contract_save");
                    RunKept(connection_, "RELEASE contract_save");
                } else
                    RunKept(connection_, "ROLLBACK");
            } catch (...) {
                // Closing the connection rolls back as well.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        // When nested, RELEASE only folds the save into the outer transaction; that transaction's
        // end decides whether the rows stay.
        RunKept(connection_, nested_ ? "RELEASE contract_save" : "COMMIT");
        committed_ = true;
    }

private:
    ErpConnection& connection_;
    const bool nested_;
    // Set only after the commit statement succeeded; if COMMIT raises, the destructor still rolls
    // back.
    bool committed_ = false;
};

// Inside a trial run, the thread's connection holds one write transaction
// open from the first save of the trial to its end, when the trial rolls it
// back; each save is a savepoint inside it.
void JoinTrialRun(sqlite::Database& db) {
    // Returns when no trial is open, or when a transaction is already open, as on the second save
    // of the same trial. So a single BEGIN covers the whole trial.
    if (!TrialRunOpen() || sqlite3_get_autocommit(db.get()) == 0) return;
    db.Exec("BEGIN IMMEDIATE");
    sqlite3* const handle = db.get();
    // The key is built from the handle's address and the callback captures only the raw handle.
    // RollBackErpDatabase looks the handle up among the kept connections and does nothing if it
    // has been closed meanwhile.
    EnlistInTrialRun("erp-sqlite:" + std::to_string(reinterpret_cast<std::uintptr_t>(handle)),
                     [handle] { RollBackErpDatabase(handle); });
}

// The record of a list item; a list item that is no record raises 424.
const ValueDictionary& RecordOf(const Variant& item) { return *item.AsRecord(); }

Variant Optional(const ValueDictionary& record, std::string_view key) {
    // An absent key binds NULL instead of being looked up with GetValue.
    return record.GetValueOr(key, Variant::Null());
}

// An amount as the ERP's DECIMAL(28,10) column stores it.
Variant Amount(const ValueDictionary& record, std::string_view key) {
    // Passes the column name and this component's source into DecimalColumnValue, so an overflow
    // or a non-number names the offending field.
    return DecimalColumnValue(record.GetValue(key), key, kContractUpdaterSource);
}

// What the import hands over, ?1 to ?16 (see BindHeader); FReceiveAmountFor
// is the ERP's own and is written for a new contract only.
constexpr std::string_view kInsertHeader =
    "INSERT INTO t_RPContract (FRP, FSystemType, FContractTypeID, FContractNo, FContractName,"
    " FDate, FCustomer, FDepartment, FEmployee, FCurrencyID, FExchangeRate, FTotalAmountFor,"
    " FTotalAmount, FCashDiscount, FExplanation, FText, FReceiveAmountFor)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
// Binds the same ?1 to ?16 as the insert, with ?17 as the id. FReceiveAmountFor is not among the
// columns, so an update keeps the received amount the ERP keeps.
constexpr std::string_view kUpdateHeader =
    "UPDATE t_RPContract SET FRP=?1, FSystemType=?2, FContractTypeID=?3, FContractNo=?4, FContractName=?5,"
    " FDate=?6, FCustomer=?7, FDepartment=?8, FEmployee=?9, FCurrencyID=?10, FExchangeRate=?11,"
    " FTotalAmountFor=?12, FTotalAmount=?13, FCashDiscount=?14, FExplanation=?15, FText=?16"
    " WHERE FContractID=?17";
constexpr std::string_view kTakenNumber =
    "SELECT FContractID FROM t_RPContract WHERE FRP=?1 AND FContractNo=?2 AND FSystemType=?3"
    " AND FContractNo<>''";
constexpr std::string_view kClearEntries = "DELETE FROM t_rpcontractentry WHERE FContractID=?1";
constexpr std::string_view kClearSchemes = "DELETE FROM t_rpcontractscheme WHERE FContractID=?1";
constexpr std::string_view kInsertEntry =
    "INSERT INTO t_rpcontractentry (FContractID, FIndex, FProductID, FUnitID, FQuantity,"
    " FPriceFor, FTaxPriceFor, FTaxRate, FBusinessDiscountRate, FBusinessDiscountFor,"
    " FAmountFor, FTaxFor, FAmountIncludeTaxFor, FExplanation)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr std::string_view kInsertScheme =
    "INSERT INTO t_rpcontractscheme (FContractID, FIndex, FReceiveDate, FAmountFor,"
    " FCurrencyID, FExchangeRate) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kDeleteContract = "DELETE FROM t_RPContract WHERE FContractID=?1 AND (FRP<>0)=?2";

// All amounts are converted before the first Bind, so a bad amount raises before anything is
// bound. FTotalAmount is derived as FTotalAmountFor times FExchangeRate: 100 and 6.5 give 650. It
// is null when either factor is null, and the product goes through DecimalColumnValue again, so it
// can overflow even when both factors fit.
void BindHeader(sqlite::Statement& statement, const ValueDictionary& header) {
    const Variant exchangeRate = Amount(header, "FExchangeRate");
    const Variant totalAmountFor = Amount(header, "FTotalAmountFor");
    const Variant totalAmount =
        exchangeRate.IsNull() || totalAmountFor.IsNull()
            ? Variant::Null()
            : DecimalColumnValue(Variant(totalAmountFor.ToDouble() * exchangeRate.ToDouble()), "FTotalAmount",
                                 kContractUpdaterSource);
    statement.Bind(1, header.GetValue("FRP"));
    statement.Bind(2, header.GetValue("FSystemType"));
    statement.Bind(3, header.GetValue("FContractTypeID"));
    statement.Bind(4, header.GetValue("FContractNo"));
    statement.Bind(5, header.GetValue("FContractName"));
    statement.Bind(6, header.GetValue("FDate"));
    statement.Bind(7, header.GetValue("FCustomer"));
    statement.Bind(8, Optional(header, "FDepartment"));
    statement.Bind(9, Optional(header, "FEmployee"));
    statement.Bind(10, header.GetValue("FCurrencyID"));
    statement.Bind(11, exchangeRate);
    statement.Bind(12, totalAmountFor);
    statement.Bind(13, totalAmount);
    statement.Bind(14, header.GetValue("FCashDiscount"));
    statement.Bind(15, header.GetValue("FExplanation"));
    statement.Bind(16, header.GetValue("FText"));
}

std::int64_t InsertHeader(ErpConnection& connection, const ValueDictionary& header) {
    const StatementRun insert(connection, kInsertHeader);
    BindHeader(*insert, header);
    // ?17 is only in the insert, so a new contract gets FReceiveAmountFor from the header.
    insert->Bind(17, Amount(header, "FReceiveAmountFor"));
    insert->Step();
    // The rowid of the new header row, which Save uses for its lines and answers as the contract
    // id.
    return connection.Db().LastInsertRowId();
}

// A new contract may not take the number of one saved meanwhile (by another
// import that also found none): checked inside the write transaction, so no
// other writer can come between the check and the insert.
void RefuseTakenNumber(ErpConnection& connection, const ValueDictionary& header) {
    const StatementRun twin(connection, kTakenNumber);
    twin->Bind(1, header.GetValue("FRP"));
    twin->Bind(2, header.GetValue("FContractNo"));
    twin->Bind(3, header.GetValue("FSystemType"));
    // Step returning false means no row matched, so the number is free.
    if (!twin->Step()) return;
    Raise(kIntegrityViolation, kContractUpdaterSource,
          "合同号已存在 (FContractNo " + header.GetValue("FContractNo").ToText() + ", FRP " +
              header.GetValue("FRP").ToText() + ", FSystemType " + header.GetValue("FSystemType").ToText() +
              ", FContractID " + std::to_string(twin->ColumnInt64(0)) + ")");
}

void ReplaceHeader(ErpConnection& connection, const ValueDictionary& header, std::int64_t id) {
    const StatementRun update(connection, kUpdateHeader);
    BindHeader(*update, header);
    update->Bind(17, id);
    update->Step();
    // No changed row means no contract with that id, and the raise rolls back through Save's
    // Transaction.
    if (connection.Db().Changes() == 0)
        Raise(errnum::kApplicationError, kContractUpdaterSource,
              "合同不存在 (FContractID " + std::to_string(id) + ")", FailureKind::NotFound);
}

void ClearLines(ErpConnection& connection, std::string_view sql, std::int64_t id) {
    const StatementRun clear(connection, sql);
    clear->Bind(1, id);
    clear->Step();
}

// Entries are written first, then schemes, each numbered from 1 in list order: three entries get
// FIndex 1, 2 and 3, and the schemes start again at 1.
void ReplaceLines(ErpConnection& connection, std::int64_t id, const ValueVector& schemes,
                  const ValueVector& entries) {
    ClearLines(connection, kClearEntries, id);
    ClearLines(connection, kClearSchemes, id);

    const StatementRun entry(connection, kInsertEntry);
    std::int64_t index = 0;
    for (const Variant& item : entries) {
        // A list item that is not a record raises here, mid-loop. The lines already written in
        // this call are then rolled back with the transaction.
        const ValueDictionary& line = RecordOf(item);
        // The kept statement ran in the previous pass; it must be reset before it can be bound and
        // stepped again, because StatementRun resets only when it leaves scope.
        entry->Reset();
        entry->Bind(1, id);
        entry->Bind(2, ++index);
        entry->Bind(3, line.GetValue("FProductID"));
        entry->Bind(4, line.GetValue("FUnitID"));
        entry->Bind(5, Amount(line, "FQuantity"));
        entry->Bind(6, Amount(line, "FPriceFor"));
        entry->Bind(7, Amount(line, "FTaxPriceFor"));
        entry->Bind(8, Amount(line, "FTaxRate"));
        entry->Bind(9, Amount(line, "FBusinessDiscountRate"));
        entry->Bind(10, Amount(line, "FBusinessDiscountFor"));
        entry->Bind(11, Amount(line, "FAmountFor"));
        entry->Bind(12, Amount(line, "FTaxFor"));
        entry->Bind(13, Amount(line, "FAmountIncludeTaxFor"));
        entry->Bind(14, Optional(line, "FExplanation"));
        entry->Step();
    }

    const StatementRun scheme(connection, kInsertScheme);
    index = 0;
    for (const Variant& item : schemes) {
        const ValueDictionary& line = RecordOf(item);
        scheme->Reset();
        scheme->Bind(1, id);
        scheme->Bind(2, ++index);
        scheme->Bind(3, line.GetValue("FReceiveDate"));
        scheme->Bind(4, Amount(line, "FAmountFor"));
        scheme->Bind(5, line.GetValue("FCurrencyID"));
        scheme->Bind(6, Amount(line, "FExchangeRate"));
        scheme->Step();
    }
}

}  // namespace

Variant ContractUpdaterStandIn::Save(std::string& strPropsString, std::shared_ptr<ValueDictionary>& header,
                                     std::shared_ptr<ValueVector>& schemes, std::shared_ptr<ValueVector>& entries) {
    // All three must be present before a connection is opened.
    if (!header || !schemes || !entries) RaiseRuntime(errnum::kObjectRequired, "Save needs a header and two lists");
    // A missing FContractID counts as 0 and therefore inserts a new contract.
    const std::int32_t requestedId = header->GetValueOr("FContractID", 0).ToInt32();
    ErpConnection& connection = ErpDatabase(strPropsString);
    // Must come before the Transaction: the transaction it opens makes the Transaction below
    // choose a savepoint.
    JoinTrialRun(connection.Db());
    Transaction transaction(connection);
    std::int64_t id = requestedId;
    if (requestedId == 0) {
        // Runs inside the immediate transaction, right before the insert that depends on its
        // answer.
        RefuseTakenNumber(connection, *header);
        id = InsertHeader(connection, *header);
    } else
        ReplaceHeader(connection, *header, requestedId);
    ReplaceLines(connection, id, *schemes, *entries);
    transaction.Commit();
    // Called only after a successful commit; a failed save records no write.
    NoteErpWrite(connection);
    // The rowid is narrowed to the 32-bit id the component answers.
    return Variant(static_cast<std::int32_t>(id));
}

// Does not call JoinTrialRun; it nests as a savepoint only when a transaction is already open on
// the connection.
void ContractUpdaterStandIn::Delete(std::string& strPropsString, std::int32_t& contractId, bool& receivable) {
    ErpConnection& connection = ErpDatabase(strPropsString);
    Transaction transaction(connection);
    {
        const StatementRun remove(connection, kDeleteContract);
        remove->Bind(1, static_cast<std::int64_t>(contractId));
        remove->Bind(2, static_cast<std::int64_t>(receivable ? 1 : 0));
        remove->Step();
    }
    // Checked before Commit, so a missing contract raises and the destructor rolls the empty
    // transaction back.
    if (connection.Db().Changes() == 0)
        Raise(errnum::kApplicationError, kContractUpdaterSource,
              "合同不存在 (FContractID " + std::to_string(contractId) + ", FRP " + (receivable ? "1" : "0") + ")",
              FailureKind::NotFound);
    transaction.Commit();
    NoteErpWrite(connection);
}

}  // namespace ovardx::erp
