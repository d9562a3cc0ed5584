// A bound for every loop in the tests that pages until the zero bound: a
// bound that stops moving fails the test at the cap instead of hanging it.
#pragma once

namespace ovardx::testing {

// Far more pages than any demo export has at a page size of one.
inline constexpr int kPageCap = 10000;

}  // namespace ovardx::testing
