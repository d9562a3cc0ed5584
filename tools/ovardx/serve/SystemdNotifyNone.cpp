// A build without libsystemd: the service runs the same, and tells systemd
// nothing (a unit then needs Type=exec rather than Type=notify).
#include "tools/ovardx/serve/SystemdNotify.h"

namespace ovardx::serve {

void NotifyReady(std::string_view) {}
void NotifyReloading() {}
void NotifyStopping() {}
bool SystemdNotifyBuiltIn() { return false; }

}  // namespace ovardx::serve
