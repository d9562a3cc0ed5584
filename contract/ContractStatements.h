#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ovardx/Query.h"

namespace ovardx::contracts {

// The newest FModifyTime of all contracts on side iRP, filtered or not.
Query ContractMaxTimeStampStatement(std::int16_t iRP);

// The page query: at most lPerCount contracts (no limit for 0) of side iRP
// and system type 1 changed after timeStamp, narrowed by the host's T-SQL
// condition filter (kept as written) when it is not empty, oldest change
// first, with the names of their contract type (FContractTypeName) and
// checker (FCheckerName). A filter whose parentheses do not balance is
// refused (see CheckHostCondition).
Query ContractPageStatement(std::int32_t lPerCount, std::int16_t iRP, const std::string& timeStamp,
                            const std::string& filter);

// The entry lines and the collection plan lines of a contract.
Query ContractEntriesStatement(std::int32_t contractId);
Query ContractSchemesStatement(std::int32_t contractId);

// Lookups of the import. itemClassName is "Currency", "Item" or
// "MeasureUnit" (compared exactly); KnowsReferenceClass is false for
// another name, which has no statements.
bool KnowsReferenceClass(std::string_view itemClassName);
Query ReferenceByUuidStatement(std::string_view itemClassName, std::int32_t itemClassId, std::string_view uuid);
Query ReferenceByNumberStatement(std::string_view itemClassName, std::int32_t itemClassId, std::string_view number,
                                 std::string_view name);
Query ContractByUuidStatement(std::string_view uuid);
Query ContractByNumberStatement(std::int16_t frp, std::string_view number);

}  // namespace ovardx::contracts
