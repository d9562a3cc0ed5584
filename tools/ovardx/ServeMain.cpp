// ovardx-serve: the program behind `ovardx serve`, which the tool runs in
// its place; it parses the same command line as the tool.
#include <CLI/CLI.hpp>

#include "tools/ovardx/CommandLine.h"
#include "tools/ovardx/Subcommand.h"

int main(int argc, char** argv) {
    CLI::App app;
    ovardx::tool::ToolParser(app);
    const std::vector<ovardx::tool::Subcommand> commands{ovardx::tool::AddServeCommand(app)};
    return ovardx::tool::RunCommandLine(app, commands, argc, argv);
}
