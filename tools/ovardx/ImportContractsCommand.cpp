/*
 * Adds the "import contracts" subcommand, which reads a Contract document and either checks it or
 * saves it through clsContract. A dry run calls ValidateImport and prints one report line per
 * contract with totals, saving nothing. A real import wraps the registered contract updater in a
 * counter for the length of the run, so that it can report how many contracts were saved.
 * AddImportContractsCommand binds the flags to a shared options object, and the returned callback
 * runs the import with it.
 */
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ovardx/BusinessComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/clsContract.h"
#include "tools/ovardx/DocumentInput.h"
#include "tools/ovardx/Subcommand.h"

namespace ovardx::tool {

namespace {

struct ImportContractsOptions {
    SessionOptions session;
    bool checkByUuid = false;
    bool addNewOnly = false;
    bool requireReferences = false;
    bool dryRun = false;
    // Passed to clsContract as a Variant, both in the dry run and in the real import.
    std::int32_t systemType = 1;
    std::string file;
};

// Counts the contracts the import hands to "Save" and passes them on to the
// component registered before it.
class CountingContractUpdater final : public ContractUpdater {
public:
    // saved_ refers to a counter owned by the caller, which must outlive this object.
    CountingContractUpdater(std::shared_ptr<ContractUpdater> inner, int& saved) : inner_(std::move(inner)), saved_(saved) {}
    Variant Save(std::string& strPropsString, std::shared_ptr<ValueDictionary>& header,
                 std::shared_ptr<ValueVector>& schemes, std::shared_ptr<ValueVector>& entries) override {
        // The count grows only after the inner Save returns; if it throws, the contract is not
        // counted.
        Variant id = inner_->Save(strPropsString, header, schemes, entries);
        ++saved_;
        return id;
    }
    // Deletes are forwarded without counting.
    void Delete(std::string& strPropsString, std::int32_t& contractId, bool& receivable) override {
        inner_->Delete(strPropsString, contractId, receivable);
    }

    bool JoinsTrialRuns() const noexcept override { return inner_->JoinsTrialRuns(); }

private:
    std::shared_ptr<ContractUpdater> inner_;
    int& saved_;
};


// One line per contract, a line per unresolved reference under it, then the
// totals. Refused contracts make the exit status 1: a real import would
// stop at the first of them.
int PrintChecks(const std::vector<ContractImportCheck>& checks) {
    // Indexed by the outcome's integer value; the totals read slots 0 to 3 as new, updated,
    // skipped and refused.
    int counts[4] = {0, 0, 0, 0};
    for (const ContractImportCheck& check : checks) {
        ++counts[static_cast<int>(check.outcome)];
        std::cout << check.lRecord << " " << OutcomeName(check.outcome) << " FRP=" << check.iRP << " ContractNo="
                  << check.strContractNo;
        // A non-positive ID is left out.
        if (check.lContractID > 0) std::cout << " FContractID=" << check.lContractID;
        if (check.outcome != ContractImportCheck::Outcome::Skip &&
            check.outcome != ContractImportCheck::Outcome::Refused)
            std::cout << " entries=" << check.lEntries << " schemes=" << check.lSchemes;
        std::cout << "\n";
        for (const ContractReferenceMiss& miss : check.unresolved) {
            std::cout << "  unresolved " << miss.strField << " Number=" << miss.strNumber << " Name=" << miss.strName;
            if (!miss.strUUID.empty()) std::cout << " UUID=" << miss.strUUID;
            std::cout << "\n";
        }
        if (!check.strError.empty()) {
            // Line breaks become spaces, so each error stays on one "  error" line under its
            // contract.
            std::string error = check.strError;
            for (char& c : error)
                if (c == '\n' || c == '\r') c = ' ';
            std::cout << "  error " << error << "\n";
        }
    }
    std::cout << "dry run, nothing saved: " << counts[0] << " new, " << counts[1] << " updated, " << counts[2]
              << " skipped, " << counts[3] << " refused\n";
    return counts[3] > 0 ? 1 : 0;
}

int RunImportContracts(const ImportContractsOptions& options) {
    std::string xml;
    // A nonzero status from reading the document ends the command with that status.
    if (const int status = ReadImportDocument(options.file, xml); status != 0) return status;
    // No registry lookup here: ValidateImport fills checks, and only a failure of the whole
    // validation prints error and exits 1.
    if (options.dryRun) {
        clsContract contract;
        contract.CheckByUUID(options.checkByUuid);
        contract.AddNewOnly(options.addNewOnly);
        contract.RequireReferences(options.requireReferences);
        std::string props = options.session.PropsString();
        std::string error;
        std::vector<ContractImportCheck> checks;
        if (!contract.ValidateImport(props, xml, checks, error, Variant(options.systemType))) {
            std::cerr << error << "\n";
            return 1;
        }
        return PrintChecks(checks);
    }
    const ComponentRegistry::Registration registered = ComponentRegistry::Lookup(kContractUpdaterProgId);
    // Without a factory that makes a ContractUpdater, the counting wrapper could not be built.
    if (!registered.factory || registered.type != typeid(ContractUpdater))
        RaiseRuntime(errnum::kCannotCreateObject, kContractUpdaterProgId);
    int saved = 0;
    // The lambda captures registered and saved by reference; both are declared before counting, so
    // they outlive it. Each wrapper wraps a component made by the factory looked up above.
    const ScopedComponent counting(kContractUpdaterProgId,
                                   std::function<std::shared_ptr<ContractUpdater>()>([&registered, &saved] {
                                       return std::make_shared<CountingContractUpdater>(
                                           std::static_pointer_cast<ContractUpdater>(registered.factory()), saved);
                                   }));

    clsContract contract;
    contract.CheckByUUID(options.checkByUuid);
    contract.AddNewOnly(options.addNewOnly);
    contract.RequireReferences(options.requireReferences);
    // The progress bar is drawn only when standard error is a terminal.
    const bool terminal = ::isatty(STDERR_FILENO);
    int handled = 0;
    // handled keeps the last cur reported, which becomes the total used for the skipped count.
    contract.OnProgress([&](std::int32_t cur, std::int32_t total) {
        handled = cur;
        if (terminal) std::cerr << "\r" << ProgressBar(cur, total) << std::flush;
    });
    std::string props = options.session.PropsString();
    std::string error;
    const bool ok = contract.Import(props, xml, error, Variant(options.systemType));
    // Clears the bar's line so that later messages start at column 0.
    if (terminal && handled > 0) std::cerr << "\r\033[K";
    // Standard output holds the count only for an import that succeeded: a
    // script reads it as what the document did. A record that fails stops
    // the import, and the contracts saved before it stay saved: say so.
    if (!ok) {
        std::cerr << error << "\n";
        if (saved > 0)
            std::cerr << "ovardx: the import stopped after saving " << saved << (saved == 1 ? " contract\n" : " contracts\n");
        return 1;
    }
    // Example: 10 records handled and 7 saved prints "7 contracts saved, 3 skipped".
    std::cout << saved << " contracts saved, " << handled - saved << " skipped\n";
    return 0;
}

}  // namespace

Subcommand AddImportContractsCommand(CLI::App& importCommand) {
    // Held by a shared_ptr, so the fields the parser writes into stay alive inside the returned
    // callback.
    auto options = std::make_shared<ImportContractsOptions>();
    CLI::App* parser = importCommand.add_subcommand(
        "contracts", "Save the contracts of a \"Contract\" document through the contract component (clsContract.Import)");
    AddSessionOptions(*parser, options->session);
    parser->add_flag("--check-by-uuid", options->checkByUuid, "Look contracts and references up by UUID first");
    parser->add_flag("--add-new-only", options->addNewOnly, "Skip contracts that exist already");
    parser->add_flag("--require-references", options->requireReferences,
                     "Refuse a contract whose customer, department, employee, currency, item or unit is not found");
    parser->add_flag("--dry-run", options->dryRun,
                     "Run the import without saving anything; print per contract what would happen");
    parser->add_option("--system-type", options->systemType, "FSystemType of the saved contracts (default 1)");
    parser->add_option("file", options->file, "The \"Contract\" document, - for standard input")->required();
    parser->footer("Example: save the contracts of a document that are not there yet, found by UUID:\n"
                   "  ovardx import contracts --db demo.db --user 17 --check-by-uuid --add-new-only contracts.xml\n"
                   "Check a document first, saving nothing:\n"
                   "  ovardx import contracts --db demo.db --user 17 --dry-run --require-references contracts.xml");
    return {parser, [options] { return RunImportContracts(*options); }};
}

}  // namespace ovardx::tool
