#include "tools/ovardx/SubcommandRefusal.h"

#include <vector>

namespace ovardx::tool {

namespace {

// "ovardx export": the names from the top command (whose name is the path
// it was started by) down to command.
std::string CommandPath(const CLI::App& command) {
    const CLI::App* parent = command.get_parent();
    return parent == nullptr ? "ovardx" : CommandPath(*parent) + " " + command.get_name();
}

}  // namespace

std::string SubcommandRefusal(const CLI::App& app) {
    const auto any = [](const CLI::App*) { return true; };
    // The deepest command the arguments reached.
    const CLI::App* command = &app;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : command->get_subcommands(any))
            if (sub->parsed()) {
                command = sub;
                deeper = true;
                break;
            }
    }
    const std::vector<const CLI::App*> known = command->get_subcommands(any);
    if (known.empty() || command->get_require_subcommand_min() == 0) return {};
    std::string names;
    for (const CLI::App* sub : known) names += (names.empty() ? "" : ", ") + sub->get_name();
    const std::vector<std::string> rest = command->remaining();
    const std::string path = CommandPath(*command);
    if (!rest.empty() && !rest.front().starts_with("-"))
        return "ovardx: unknown subcommand '" + rest.front() + "'" +
               (command == &app ? std::string() : " of '" + path + "'") + "; the known ones are " + names;
    return "ovardx: '" + path + "' needs a subcommand, one of " + names;
}

}  // namespace ovardx::tool
