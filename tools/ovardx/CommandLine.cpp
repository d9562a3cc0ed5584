/*
 * Builds the tool's shared parser and runs the one subcommand the user named, turning every
 * outcome into an exit status. RunCommandLine parses first and answers 0 or 2 for help and usage
 * errors before anything else runs. Only after a good parse does it register the ERP components
 * and dispatch to the matching command, whose raised errors become status 1.
 */
#include "tools/ovardx/CommandLine.h"

#include <cstdio>
#include <exception>
#include <string>

#include "erp/ErpComponents.h"
#include "ovardx/Error.h"
#include "ovardx/ovardx.h"
#include "tools/ovardx/SubcommandRefusal.h"

namespace ovardx::tool {

CLI::App& ToolParser(CLI::App& app) {
    app.description("ovardx: exchanges accounts-receivable data with the ERP database");
    // Exactly one subcommand: naming none or two is a parse error, which RunCommandLine answers
    // with 2.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("ovardx ") + ovardx_libversion());
    app.footer("Example: a demo database, then its first page of plan entries:\n"
               "  ovardx demo-db demo.db && ovardx export plan --db demo.db --user 17");
    return app;
}

int RunCommandLine(CLI::App& app, const std::vector<Subcommand>& commands, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A missing or unknown subcommand comes as a missing or an extra argument.
        const bool missing = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                             dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
        // The refusal is built only for those two errors; when it comes back empty, CLI11 prints
        // its own message below.
        if (const std::string refusal = missing ? SubcommandRefusal(app) : std::string(); !refusal.empty()) {
            std::fprintf(stderr, "%s\nRun with --help for more information.\n", refusal.c_str());
            return 2;
        }
        // Help exits 0; every usage error exits 2.
        return app.exit(error) == 0 ? 0 : 2;
    }
    // Imports change the database through the ERP's business components.
    erp::RegisterErpComponents();
    try {
        // The first command whose parser saw its name runs, and its return value is the exit
        // status.
        for (const auto& command : commands)
            if (command.parser->parsed()) return command.run();
    } catch (const Error& error) {
        const auto& record = error.record();
        // The number is printed twice, as signed decimal and as its 32-bit pattern, so -1 shows as
        // -1 (0xFFFFFFFF).
        std::fprintf(stderr, "ovardx: error %d (0x%08X) from %s: %s\n", record.Number,
                     static_cast<unsigned>(record.Number), record.Source.c_str(), record.Description.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ovardx: %s\n", error.what());
        return 1;
    }
    // Reached only when no command's parser reports itself parsed.
    return 1;
}

}  // namespace ovardx::tool
