// What `import contracts` prints: the count on standard output only for an
// import that succeeded, and on standard error how many contracts a failed
// one had saved. Runs the command in this process over a contract component
// that fails on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "erp/ContractUpdaterStandIn.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/clsContract.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/Subcommand.h"

namespace ovardx::testing {
namespace {

// Saves nothing; raises at the Save call numbered failAt (from 0).
class FailingContractUpdater final : public ContractUpdater {
public:
    FailingContractUpdater(int failAt, int& calls) : failAt_(failAt), calls_(calls) {}
    Variant Save(std::string&, std::shared_ptr<ValueDictionary>&, std::shared_ptr<ValueVector>&,
                 std::shared_ptr<ValueVector>&) override {
        if (calls_++ == failAt_) Raise(-2147467259, "tessaCustomer.RPContractUpdate", "refused on purpose");
        return 7000 + calls_;
    }
    void Delete(std::string&, std::int32_t&, bool&) override {}

private:
    const int failAt_;
    int& calls_;
};

class ImportContractsCountTest : public DemoDatabaseSuite {
protected:
    struct Run {
        int status = -1;
        std::string out, errors;
    };

    // The first three contracts of the demo database as a document.
    std::string ThreeContracts() {
        std::string props = "ConnectString={Provider=SQLite;Data Source=" + DatabasePath().string() +
                            "};UserID=16;Setuptype=standard;Language=chs";
        std::string xml;
        EXPECT_TRUE(clsContract().Export(props, xml, 1, 3));
        return xml;
    }

    // Runs `import contracts` with options on the document xml.
    Run RunCommand(const std::string& xml, const std::vector<std::string>& options = {}) {
        const auto file = folder_.Path() / "three.xml";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        CLI::App app;
        CLI::App* importCommand = app.add_subcommand("import");
        const tool::Subcommand command = tool::AddImportContractsCommand(*importCommand);
        std::vector<std::string> args{"import", "contracts", "--db", DatabasePath().string(), "--user", "16"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file.string());
        std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
        app.parse(args);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Run run;
        run.status = command.run();
        run.out = ::testing::internal::GetCapturedStdout();
        run.errors = ::testing::internal::GetCapturedStderr();
        return run;
    }

    // Imports three contracts of the demo database through an updater that
    // fails at Save call failAt (-1: never).
    Run Import(int failAt) {
        const std::string xml = ThreeContracts();
        int calls = 0;
        const ScopedComponent updater(kContractUpdaterProgId,
                                      std::function<std::shared_ptr<ContractUpdater>()>([failAt, &calls] {
                                          return std::make_shared<FailingContractUpdater>(failAt, calls);
                                      }));
        return RunCommand(xml);
    }

    TemporaryFolder folder_;
};

TEST_F(ImportContractsCountTest, TheCountIsPrintedOnlyForAnImportThatSucceeded) {
    const struct {
        int failAt;
        int status;
        const char* out;
        const char* says;  // on standard error
    } cases[] = {
        {-1, 0, "3 contracts saved, 0 skipped\n", ""},
        {0, 1, "", "refused on purpose"},
        {1, 1, "", "refused on purpose\novardx: the import stopped after saving 1 contract\n"},
        {2, 1, "", "ovardx: the import stopped after saving 2 contracts\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("failing at Save " + std::to_string(c.failAt));
        const Run run = Import(c.failAt);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        if (c.failAt == 0) {
            EXPECT_EQ(run.errors.find("stopped after saving"), std::string::npos) << run.errors;
        }
    }
}

TEST_F(ImportContractsCountTest, ADryRunPrintsEveryContractAndSavesNothing) {
    const ScopedComponent standIn(kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>([] {
                                      return std::make_shared<erp::ContractUpdaterStandIn>();
                                  }));
    std::string xml = ThreeContracts();
    // The first contract's customer becomes one the database does not have.
    const std::size_t number = xml.find("<Number>", xml.find("<Customer>"));
    ASSERT_NE(number, std::string::npos);
    xml.insert(number + 8, "GONE-");
    const auto contracts = [this] {
        sqlite::Database db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement count(db, "SELECT COUNT(*) || '/' || MAX(FModifyTime) FROM t_RPContract");
        count.Step();
        return count.ColumnText(0);
    };
    const std::string before = contracts();

    const Run lenient = RunCommand(xml, {"--dry-run"});
    EXPECT_EQ(lenient.status, 0) << lenient.errors;
    EXPECT_NE(lenient.out.find("1 update FRP=1 ContractNo="), std::string::npos) << lenient.out;
    EXPECT_NE(lenient.out.find("\n  unresolved Customer Number=GONE-"), std::string::npos) << lenient.out;
    EXPECT_NE(lenient.out.find("dry run, nothing saved: 0 new, 3 updated, 0 skipped, 0 refused\n"),
              std::string::npos)
        << lenient.out;

    const Run strict = RunCommand(xml, {"--dry-run", "--require-references"});
    EXPECT_EQ(strict.status, 1) << strict.errors;
    EXPECT_NE(strict.out.find("1 refused FRP=1"), std::string::npos) << strict.out;
    EXPECT_NE(strict.out.find("2 update"), std::string::npos) << strict.out;
    EXPECT_NE(strict.out.find("0 new, 2 updated, 0 skipped, 1 refused"), std::string::npos) << strict.out;
    EXPECT_EQ(contracts(), before);

    // The same refusal in a real import: nothing saved, the contract named.
    const Run refused = RunCommand(xml, {"--require-references"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("Customer Number='GONE-"), std::string::npos) << refused.errors;
    EXPECT_EQ(contracts(), before);
}

}  // namespace
}  // namespace ovardx::testing
