#pragma once

#include <filesystem>
#include <vector>

namespace ovardx::tool {

// ovardx serve runs in a program of its own, ovardx-serve, so that the
// tool's other commands load none of the service's libraries (OpenSSL,
// libsystemd, the HTTP layer). It lies beside the tool in the build tree,
// and in the libexec folder of the prefix once installed.

// Where the service program may lie for a tool at toolPath, in the order
// they are tried.
std::vector<std::filesystem::path> ServeProgramCandidates(const std::filesystem::path& toolPath);

// Replaces this process with the service program, given argv as it is
// (its argv[0] is the tool's, so the service's help and messages name the
// tool). Answers only when that failed, after saying why: exit status 1.
int ExecServeProgram(char** argv);

}  // namespace ovardx::tool
