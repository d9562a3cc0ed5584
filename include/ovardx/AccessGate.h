#pragma once

#include <string>

#include "ovardx/Export.h"

namespace ovardx {

// Whether the access gate admits the user the property string names, and
// nothing else: the gate every public method runs first, with the same
// property string, connection and rights, and no statement beyond it. For
// hosts that check their configuration before serving.
//
// True when the user is admitted (error emptied). Otherwise false with the
// gate's text in error (its localized refusal, or the three-line error
// text), and LastCallFailure() tells the two apart: AccessRefused for a
// refusal, the error's own kind (Unavailable for a database that cannot
// answer now, ...) for a failure. Never throws.
OVARDX_EXPORT bool CheckAccess(const std::string& propsString, std::string& error) noexcept;

}  // namespace ovardx
