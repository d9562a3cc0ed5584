/*
 * Finds the service program that belongs to the running tool and replaces this process with it.
 * ServeProgramCandidates builds the paths to try from the tool's folder. ExecServeProgram gets
 * that folder from /proc/self/exe, skips candidates it cannot execute, and execs the first one
 * that it can. It returns 1 only after printing why on standard error: the tool's path is unknown,
 * the exec failed, or no candidate is executable.
 */
#include "tools/ovardx/ServeProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace ovardx::tool {

namespace {

constexpr const char* kServeProgramName = "ovardx-serve";

}  // namespace

std::vector<std::filesystem::path> ServeProgramCandidates(const std::filesystem::path& toolPath) {
    const std::filesystem::path folder = toolPath.parent_path();
    // The second candidate is a build-time path relative to the tool's folder, lexically
    // normalized so that ".." steps fold away.
    return {folder / kServeProgramName, (folder / OVARDX_SERVE_PROGRAM_FROM_TOOL_FOLDER).lexically_normal()};
}

int ExecServeProgram(char** argv) {
    std::error_code error;
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without the tool's own path the candidates would be relative: a
    // program of that name in the caller's folder would run as the service.
    if (error || !tool.is_absolute()) {
        std::fprintf(stderr, "ovardx: cannot locate the service program: the tool's own path is unknown (%s)\n",
                     error ? error.message().c_str() : tool.c_str());
        return 1;
    }
    std::string tried;
    for (const std::filesystem::path& program : ServeProgramCandidates(tool)) {
        // A candidate this process may not execute is skipped and added to the comma-separated
        // list for the final message.
        if (::access(program.c_str(), X_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + program.string();
            continue;
        }
        ::execv(program.c_str(), argv);
        // execv returns only on failure, so the first executable candidate decides the outcome and
        // later ones are never tried.
        std::fprintf(stderr, "ovardx: cannot run the service program %s: %s\n", program.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "ovardx: the service program is not installed (looked for %s)\n", tried.c_str());
    return 1;
}

}  // namespace ovardx::tool
