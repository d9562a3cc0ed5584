// ovardx: the command-line tool of OVArDataExchange.
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/ovardx/CommandLine.h"
#include "tools/ovardx/ServeProgram.h"
#include "tools/ovardx/Subcommand.h"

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
    const std::vector<ovardx::tool::Subcommand> commands{
        ovardx::tool::AddDemoDbCommand(app),
        ovardx::tool::AddSqlCommand(app),
        ovardx::tool::AddExportPlanCommand(*exportCommand),
        ovardx::tool::AddExportBillCommand(*exportCommand),
        ovardx::tool::AddExportDeletionsCommand(*exportCommand),
        ovardx::tool::AddImportDeletionsCommand(*importCommand),
        ovardx::tool::AddExportContractCommand(*exportCommand),
        ovardx::tool::AddImportContractsCommand(*importCommand),
    };
    // Listed in the help; `ovardx serve ...` never gets this far.
    app.add_subcommand("serve", ovardx::tool::kServeSummary);
    return ovardx::tool::RunCommandLine(app, commands, argc, argv);
}
