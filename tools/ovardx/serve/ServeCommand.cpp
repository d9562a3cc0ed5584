// ovardx serve: the six operations over HTTP.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "tools/ovardx/Subcommand.h"
#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/ServeConfig.h"
#include "tools/ovardx/serve/SystemdNotify.h"
#include "tools/ovardx/serve/WebService.h"

namespace ovardx::tool {

namespace {

struct ServeOptions {
    std::string config;
    bool foreground = false;
    bool check = false;
    std::string hashKey;
    bool newKey = false;
};

int PrintHash(std::string key) {
    if (key == "-" && !std::getline(std::cin, key)) {
        std::cerr << "ovardx serve: no key on standard input\n";
        return 2;
    }
    if (!serve::IsAcceptableKey(key)) {
        std::cerr << "ovardx serve: a key takes 32 to 256 characters of A-Z a-z 0-9 - . _ ~ + / "
                     "(`ovardx serve --new-key` makes one)\n";
        return 2;
    }
    std::cout << serve::HashKey(key) << "\n";
    return 0;
}

int PrintNewKey() {
    const std::string key = serve::NewKey();
    std::cout << key << "\n" << serve::HashKey(key) << "\n";
    return 0;
}

std::string ReadyStatus(const serve::WebService& service) {
    const serve::ServeConfig config = service.Config();
    return "listening on " + service.Url() + " with " + std::to_string(config.workers) + " workers, " +
           std::to_string(config.keys.size()) + " keys";
}

// Waits for SIGTERM, SIGINT and SIGHUP (blocked in every thread, so only
// this one takes them): SIGHUP reloads the configuration file, the others
// stop the service. Ends by itself when the service does.
class SignalWatch {
public:
    SignalWatch(serve::WebService& service, serve::LogSink& log, std::string configFile)
        : configFile_(std::move(configFile)), thread_([this, &service, &log] { Watch(service, log); }) {}
    ~SignalWatch() {
        done_ = true;
        thread_.join();
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    static void BlockSignals() {
        const sigset_t set = Signals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }

private:
    static sigset_t Signals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        return set;
    }

    void Watch(serve::WebService& service, serve::LogSink& log) {
        const sigset_t set = Signals();
        const timespec tick{0, 100'000'000};
        while (!done_) {
            const int signal = sigtimedwait(&set, nullptr, &tick);
            if (signal < 0) continue;
            if (signal == SIGHUP) {
                Reload(service, log);
                continue;
            }
            // Refuse new requests first: once the line is logged, none is served.
            service.Stop();
            serve::NotifyStopping();
            log.Info(std::string("shutting down on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                     ": requests in progress finish, new ones are refused");
            return AwaitEnd(service, log);
        }
    }

    // A configuration that fails the start's checks is refused whole, and
    // the running one stays.
    void Reload(serve::WebService& service, serve::LogSink& log) const {
        serve::NotifyReloading();
        log.Info("reloading " + configFile_ + " on SIGHUP");
        try {
            service.Reload(serve::LoadServeConfig(configFile_));
            log.Info("reloaded " + configFile_ + ": " + std::to_string(service.Config().keys.size()) +
                     " keys; requests in progress finish on the previous configuration");
        } catch (const std::exception& error) {
            // Whatever went wrong, the service goes on serving as it did.
            log.Error(std::string("reload refused, the running configuration stays: ") + error.what());
        }
        serve::NotifyReady(ReadyStatus(service));
    }

    // Requests are cancelled after the drain timeout; one that ignores its
    // cancellation must not keep the process, which ends regardless a
    // little later.
    void AwaitEnd(const serve::WebService& service, serve::LogSink& log) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::seconds(service.Config().drainTimeoutSeconds) + kGraceAfterDrain;
        while (!done_) {
            if (std::chrono::steady_clock::now() > deadline) {
                log.Error("requests still run after the drain timeout and their cancellation; exiting");
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static constexpr std::chrono::seconds kGraceAfterDrain{5};

    const std::string configFile_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Leaves the terminal: the parent reports the child and exits, the child
// goes on in a session of its own with standard input and output on
// /dev/null, and standard error too when the lines go to syslog. Called
// before any thread starts.
void Detach(const std::string& url, bool toSyslog) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) throw serve::ConfigError(std::string("cannot fork: ") + std::strerror(errno));
    if (child > 0) {
        std::cout << "ovardx serve: listening on " << url << " (process " << child << ", logging to "
                  << (toSyslog ? "syslog" : "standard error") << ")" << std::endl;
        ::_exit(0);
    }
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (toSyslog) ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) ::close(null);
    }
}

int RunServe(const ServeOptions& options) {
    if (!options.hashKey.empty()) return PrintHash(options.hashKey);
    if (options.newKey) return PrintNewKey();
    if (options.config.empty()) {
        std::cerr << "ovardx serve: --config FILE is required\n";
        return 2;
    }
    // Without a syslog socket (a container, a minimal system) syslog(3)
    // drops every line: they go to standard error, which systemd's journal
    // or the supervisor keeps.
    const bool toSyslog = !options.foreground && !options.check && serve::SyslogSocketPresent();
    const std::unique_ptr<serve::LogSink> sink = toSyslog ? serve::SyslogLog() : serve::StandardErrorLog();
    serve::LogSink& log = *sink;
    try {
        serve::WebService service(serve::LoadServeConfig(options.config), log);
        if (options.check) {
            std::cout << "ovardx serve: the configuration " << options.config << " is fine\n";
            return 0;
        }
        service.Bind();
        if (!options.foreground) Detach(service.Url(), toSyslog);
        SignalWatch::BlockSignals();
        {
            // The watch ends before "stopped" is logged, so its line of the
            // signal that stopped the service comes first.
            const SignalWatch watch(service, log, options.config);
            log.Info(ReadyStatus(service));
            serve::NotifyReady(ReadyStatus(service));
            service.Run();
        }
        log.Info("stopped");
        return 0;
    } catch (const serve::ConfigError& error) {
        log.Error(std::string("cannot serve: ") + error.what());
        if (toSyslog) std::cerr << "ovardx serve: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

Subcommand AddServeCommand(CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App* parser = app.add_subcommand("serve", "Serve the exports and imports over HTTP(S) to holders of API keys");
    CLI::Option* config = parser->add_option("--config", options->config, "The service's INI configuration file");
    CLI::Option* foreground =
        parser->add_flag("--foreground", options->foreground, "Stay in the foreground and log to standard error");
    CLI::Option* check = parser->add_flag("--check", options->check, "Check the configuration and the database, then exit");
    CLI::Option* hash = parser->add_option("--hash-key", options->hashKey,
                                           "Print the hash of KEY for a [key:NAME] section (- reads KEY from standard input)");
    CLI::Option* newKey = parser->add_flag("--new-key", options->newKey, "Print a new random key and its hash");
    hash->excludes(config)->excludes(newKey)->excludes(foreground)->excludes(check);
    newKey->excludes(config)->excludes(foreground)->excludes(check);
    parser->footer("Example: a key for a partner, then the service in the foreground:\n"
                   "  ovardx serve --new-key\n"
                   "  ovardx serve --config serve.ini --check && ovardx serve --config serve.ini --foreground\n"
                   "SIGHUP reloads the configuration file and its keys; SIGTERM finishes the requests in\n"
                   "progress and stops. Without --foreground the service detaches and logs to syslog, or to\n"
                   "standard error when there is no /dev/log.");
    return {parser, [options] { return RunServe(*options); }};
}

}  // namespace ovardx::tool
