#pragma once

#include <string_view>

namespace ovardx::serve {

// Tells systemd what the service is doing, for a unit of Type=notify. Each
// does nothing when the process was not started by systemd ($NOTIFY_SOCKET
// unset) or the tool was built without libsystemd.

// Listening: systemd counts the start as done. status is shown by
// `systemctl status`.
void NotifyReady(std::string_view status);
// A reload begins; NotifyReady tells its end.
void NotifyReloading();
// The service is draining and will exit.
void NotifyStopping();

// Whether this build speaks to systemd at all.
bool SystemdNotifyBuiltIn();

}  // namespace ovardx::serve
