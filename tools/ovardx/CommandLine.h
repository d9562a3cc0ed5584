#pragma once

#include <vector>

#include <CLI/CLI.hpp>

#include "tools/ovardx/Subcommand.h"

namespace ovardx::tool {

// What the tool's programs share about their command line: the main parser
// with the tool's description, --version and example...
CLI::App& ToolParser(CLI::App& app);

// ...and its run: parses argv with app, then runs the command chosen among
// commands after registering the ERP's business components. Answers the
// exit status: 0 for help, 2 for a usage error (a missing or unknown
// subcommand named with the known ones), 1 for an error the command
// raised (reported on standard error), else the command's own.
int RunCommandLine(CLI::App& app, const std::vector<Subcommand>& commands, int argc, char** argv);

}  // namespace ovardx::tool
