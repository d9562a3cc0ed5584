#pragma once

#include <cstdint>
#include <string>

#include "ovardx/Query.h"

namespace ovardx {

// The newest FModifyTime of the receivable bills with FPre iPre.
Query BillMaxTimeStampStatement(std::int16_t iPre);

// The page statement: at most lPerCount receivable bills with FPre iPre (no
// limit for 0) whose FModifyTime is after timeStamp and that meet filter (a
// T-SQL condition of the host, kept as written; none when empty), oldest
// first, with the names of their settle entry, bill type, checker and
// preparer. A filter whose parentheses do not balance is refused (see
// CheckHostCondition): it would close the statement's own parentheses.
Query BillPageStatement(std::int16_t iPre, const std::string& timeStamp, std::int32_t lPerCount,
                        const std::string& filter);

}  // namespace ovardx
