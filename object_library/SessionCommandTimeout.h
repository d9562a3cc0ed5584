#pragma once

#include <chrono>
#include <optional>

namespace ovardx {

// The statement time limit that the calling thread's session sets
// ("CommandTimeout=N" in the property string last parsed on the thread);
// nothing when it sets none, and the library settings decide. Kept with the
// other per-thread call state (CallControl.cpp), below every layer that
// runs statements.
void SetSessionCommandTimeout(std::optional<std::chrono::seconds> limit) noexcept;
std::optional<std::chrono::seconds> SessionCommandTimeout() noexcept;

}  // namespace ovardx
