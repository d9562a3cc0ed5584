/*
 * Runs a program as a child process with its standard output and standard error joined on one
 * pipe. A background thread keeps reading that pipe into a shared buffer until end of file. Tests
 * watch that buffer through WaitFor and WaitForPort. The buffer is guarded by mutex_, and grown_
 * wakes waiters on each new chunk and once more at the end. Wait reaps the child and caches its
 * exit status in status_. The destructor kills and reaps any child that was never waited for, then
 * joins the reader.
 */
#include "tests/serve/ServeProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace ovardx::testing {

// Delegates with the built tool's path as the program.
ToolChild::ToolChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
    : ToolChild(Program{OVARDX_TOOL_PATH}, arguments, environment) {}

ToolChild::ToolChild(const Program& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment) {
    std::vector<std::string> all{program.path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must stay alive until posix_spawn has copied
    // them.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each) variables.emplace_back(*each);
    // Added variables come after every inherited one, so a name present in both appears twice in
    // envp.
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    // The child keeps only its dup'd standard output and standard error; closing both pipe ends
    // there lets the reader see end of file once the child's streams are gone.
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failed != 0) {
        ::close(pipe[0]);
        throw std::runtime_error("cannot start " + all.front());
    }
    // Each chunk is appended under the lock and wakes every waiter; closed_ is set last so WaitFor
    // stops waiting once no more output can come.
    reader_ = std::thread([this, fd = pipe[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
            grown_.notify_all();
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        closed_ = true;
        grown_.notify_all();
    });
}

ToolChild::~ToolChild() {
    // A negative status_ means the child was never reaped: it is killed and reaped so the join
    // below does not wait on a running child.
    if (status_ < 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    if (reader_.joinable()) reader_.join();
}

std::string ToolChild::WaitFor(const std::string& text) {
    std::unique_lock lock(mutex_);
    // Returns the whole output in every case (text found, stream closed, or 20 s passed), so
    // callers must search it themselves.
    grown_.wait_for(lock, std::chrono::seconds(20),
                    [&] { return output_.find(text) != std::string::npos || closed_; });
    return output_;
}

int ToolChild::WaitForPort() {
    const std::string marker = "listening on http://127.0.0.1:";
    const std::string text = WaitFor(marker);
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) throw std::runtime_error("the service did not start:\n" + text);
    return std::stoi(text.substr(at + marker.size()));
}

int ToolChild::Wait() {
    if (status_ >= 0) return status_;
    int raw = 0;
    // A failed waitpid is recorded as 255 so later calls return at once.
    if (::waitpid(pid_, &raw, 0) != pid_) return status_ = 255;
    // A child ended by SIGKILL (9) gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

std::string ToolChild::Output() {
    // Joining only after Wait makes the returned output complete; before the child is reaped it is
    // a snapshot so far.
    if (reader_.joinable() && status_ >= 0) reader_.join();
    std::lock_guard lock(mutex_);
    return output_;
}

}  // namespace ovardx::testing
