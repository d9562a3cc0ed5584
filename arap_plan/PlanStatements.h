#pragma once

#include <cstdint>
#include <string>

#include "ovardx/Query.h"

namespace ovardx {

// The newest FModifyTime of the plan headers.
Query PlanMaxTimeStampStatement();

// The page statement: at most lPerCount plan rows (no limit for 0) whose
// header changed after timeStamp (a bound as ParseTimeStamp answers it),
// oldest first, narrowed by conditions (T-SQL that starts with " and ",
// kept as written).
Query PlanPageStatement(std::int32_t lPerCount, const std::string& timeStamp, const std::string& conditions);

// Every plan row whose header has exactly the row version timeStamp, with
// the same conditions: completes a page that ended inside such a group.
Query PlanGroupStatement(const std::string& timeStamp, const std::string& conditions);

}  // namespace ovardx
