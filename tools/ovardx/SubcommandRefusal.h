#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace ovardx::tool {

// After a parse of app failed for a missing or an extra argument: when the
// command the arguments reached needs a subcommand and got none, or got a
// name it does not know, the message
// that says so and lists the known ones ("ovardx: unknown subcommand
// 'frob' of 'ovardx export'; the known ones are plan, bill, ..."). Empty
// for every other parse error, which CLI11 words itself.
std::string SubcommandRefusal(const CLI::App& app);

}  // namespace ovardx::tool
