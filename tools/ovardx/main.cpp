// ovardx: the command-line tool of OVArDataExchange.
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/ovardx/CommandLine.h"
#include "tools/ovardx/ServeProgram.h"
#include "tools/ovardx/Subcommand.h"

namespace {

using ovardx::tool::Subcommand;

// A command of the tool: a subcommand of the tool itself (group "") or of
// its export or import command.
struct Command {
    std::string_view group;
    std::string_view name;
    Subcommand (*add)(CLI::App& parent);
};

// In the order the help lists them.
constexpr Command kCommands[] = {
    {"", "demo-db", ovardx::tool::AddDemoDbCommand},
    {"", "sql", ovardx::tool::AddSqlCommand},
    {"export", "plan", ovardx::tool::AddExportPlanCommand},
    {"export", "bill", ovardx::tool::AddExportBillCommand},
    {"export", "deletions", ovardx::tool::AddExportDeletionsCommand},
    {"import", "deletions", ovardx::tool::AddImportDeletionsCommand},
    {"export", "contract", ovardx::tool::AddExportContractCommand},
    {"import", "contracts", ovardx::tool::AddImportContractsCommand},
};

bool Named(const Command& command, int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    const std::string_view second = argc > 2 ? argv[2] : "";
    return command.group.empty() ? first == command.name : first == command.group && second == command.name;
}

}  // namespace

int main(int argc, char** argv) {
    // The service is a program of its own (its help included), so that no
    // other command loads its libraries.
    if (argc > 1 && std::string_view(argv[1]) == "serve") return ovardx::tool::ExecServeProgram(argv);
    CLI::App app;
    ovardx::tool::ToolParser(app);
    CLI::App* exportCommand = app.add_subcommand("export", "Export a page of ERP data as XML");
    exportCommand->require_subcommand(1);
    exportCommand->footer("Example: every receivable contract, one file per page:\n"
                          "  ovardx export contract --db demo.db --user 17 --all --out contracts");
    CLI::App* importCommand = app.add_subcommand("import", "Apply an XML document to the ERP database");
    importCommand->require_subcommand(1);
    importCommand->footer("Example: save the contracts of a document:\n"
                          "  ovardx import contracts --db demo.db --user 17 contracts.xml");
    const auto parentOf = [&](const Command& command) -> CLI::App& {
        if (command.group == "export") return *exportCommand;
        if (command.group == "import") return *importCommand;
        return app;
    };
    // Only the command the first arguments name is built: building every
    // parser costs each run more than starting the command does. Anything
    // else (help, a mistake) gets them all, for the lists it shows.
    std::vector<Subcommand> commands;
    for (const Command& command : kCommands)
        if (Named(command, argc, argv)) commands.push_back(command.add(parentOf(command)));
    if (commands.empty())
        for (const Command& command : kCommands) commands.push_back(command.add(parentOf(command)));
    // Listed in the help; `ovardx serve ...` never gets this far.
    app.add_subcommand("serve", ovardx::tool::kServeSummary);
    return ovardx::tool::RunCommandLine(app, commands, argc, argv);
}
