// The notifications through libsystemd's sd_notify.
#include "tools/ovardx/serve/SystemdNotify.h"

#include <systemd/sd-daemon.h>

#include <ctime>
#include <string>

namespace ovardx::serve {

namespace {

// sd_notify answers 0 without $NOTIFY_SOCKET and a negative errno when the
// message cannot be sent; neither is a reason to stop serving.
void Send(const std::string& message) { static_cast<void>(::sd_notify(0, message.c_str())); }

}  // namespace

void NotifyReady(std::string_view status) { Send("READY=1\nSTATUS=" + std::string(status)); }

// systemd orders a reload's messages by this clock (MONOTONIC_USEC, systemd
// 253 and later; older ones ignore it).
void NotifyReloading() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    Send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(micros) + "\nSTATUS=reloading the configuration");
}

void NotifyStopping() { Send("STOPPING=1\nSTATUS=draining: requests in progress finish"); }

bool SystemdNotifyBuiltIn() { return true; }

}  // namespace ovardx::serve
