// Contracts of a scale-100 demo database: exporting all of them in one
// document through clsContract::Export, and importing that document through
// clsContract::Import and the contract component's stand-in into a copy of
// the database whose contracts were deleted. Rates are in contracts per
// second.
//
// To show where the time goes, the parts are timed on their own as well:
// writing the document from records already built (writer and schema check),
// reading it back (parser and schema check), and an import that finds every
// contract and skips it (the gate, the reader and the contract lookups, no
// reference lookups and no saving), and an import whose contract component
// saves nothing (everything the library does, the reference lookups
// included). Times and rates are wall-clock: the
// import waits on the disk for every contract the stand-in commits. Last,
// the peak memory of importing a 100 MB document.
//
// The import into the empty copy is set beside its durable-write floor: the
// rows it wrote, written again straight through SQLite into another empty
// copy, statements prepared once, one durable transaction per contract. Both
// report CPU and wall time per contract; the import's cpu_vs_floor and
// wall_vs_floor are the ratios, the floor run right after each import.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/BenchDatabase.h"
#include "bench/ChildPeakMemory.h"
#include "bench/DurableWrites.h"
#include "components/BuiltInComponents.h"
#include "erp/ErpComponents.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/clsContract.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::bench {
namespace {


// The document of all receivable contracts of the benchmark database, made
// on first use.
class ContractData {
public:
    static const ContractData& Get() {
        static const ContractData data;
        return data;
    }

    const std::filesystem::path& Path() const { return path_; }
    const std::string& Document() const { return document_; }
    std::int64_t Contracts() const { return contracts_; }

    // A copy of the database without contracts, for one import (or one
    // run of the floor, under another name).
    std::filesystem::path EmptyCopy(const char* name = "empty.db") const {
        const auto copy = folder_ / name;
        // The stand-in keeps its connection to the last copy open; close it
        // and its log before the file is replaced.
        erp::CloseErpDatabases();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
        std::filesystem::copy_file(path_, copy);
        sqlite::Database db = sqlite::Database::Open(copy.string(), sqlite::OpenMode::ReadWrite);
        db.Exec("DELETE FROM t_RPContract");
        return copy;
    }

    ContractData(const ContractData&) = delete;
    ContractData& operator=(const ContractData&) = delete;

private:
    ContractData()
        : folder_(BenchDatabase::Get().Folder()), path_(BenchDatabase::Get().Path()) {
        contracts_ = BenchDatabase::Get().Summary().ExportableContracts;
        clsContract contract;
        std::string props = BenchDatabase::PropsFor(path_), timeStamp, maxTimeStamp, error;
        if (!contract.Export(props, document_, 1, 0, timeStamp, maxTimeStamp, error)) throw std::runtime_error(error);
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::string document_;
    std::int64_t contracts_ = 0;
};

void CountContracts(benchmark::State& state, std::int64_t perIteration) {
    state.counters["contracts/s"] =
        benchmark::Counter(static_cast<double>(perIteration), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["contracts"] = static_cast<double>(perIteration);
}

void BM_ExportAllContracts(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    clsContract contract;
    std::string props = BenchDatabase::PropsFor(data.Path());
    for (auto _ : state) {
        std::string xml, timeStamp, maxTimeStamp, error;
        if (!contract.Export(props, xml, 1, 0, timeStamp, maxTimeStamp, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(xml);
    }
    CountContracts(state, data.Contracts());
}
BENCHMARK(BM_ExportAllContracts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WriteContractDocument(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    auto records = NewList();
    std::string error;
    ReadXml(records, data.Document(), SchemaFolder() + "ArContract.xsd", "Contract", error);
    for (auto _ : state) {
        std::string xml;
        auto list = records;
        if (!WriteXml(list, xml, SchemaFolder() + "ArContract.xsd", "Contract", error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(xml);
    }
    CountContracts(state, data.Contracts());
}
BENCHMARK(BM_WriteContractDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadContractDocument(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    for (auto _ : state) {
        auto list = NewList();
        std::string error;
        if (!ReadXml(list, data.Document(), SchemaFolder() + "ArContract.xsd", "Contract", error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(list);
    }
    CountContracts(state, data.Contracts());
}
BENCHMARK(BM_ReadContractDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The header columns the contract component writes, in its order; the
// line columns after FContractID.
constexpr const char* kFloorHeaderColumns =
    "FRP, FSystemType, FContractTypeID, FContractNo, FContractName, FDate, FCustomer, FDepartment, FEmployee,"
    " FCurrencyID, FExchangeRate, FTotalAmountFor, FTotalAmount, FCashDiscount, FExplanation, FText,"
    " FReceiveAmountFor";
constexpr const char* kFloorEntryColumns =
    "FIndex, FProductID, FUnitID, FQuantity, FPriceFor, FTaxPriceFor, FTaxRate, FBusinessDiscountRate,"
    " FBusinessDiscountFor, FAmountFor, FTaxFor, FAmountIncludeTaxFor, FExplanation";
constexpr const char* kFloorSchemeColumns = "FIndex, FReceiveDate, FAmountFor, FCurrencyID, FExchangeRate";

// Everything the import wrote but the contracts' new UUIDs, which are random.
constexpr const char* kImportedRows[] = {
    "SELECT FContractID, FRP, FSystemType, FContractTypeID, FContractNo, FContractName, FDate, FCustomer,"
    " FDepartment, FEmployee, FCurrencyID, FExchangeRate, FTotalAmountFor, FTotalAmount, FReceiveAmountFor,"
    " FCashDiscount, FExplanation, FText, FXItemID, FStatus, FModifyTime FROM t_RPContract ORDER BY FContractID",
    "SELECT * FROM t_rpcontractentry ORDER BY FEntryID",
    "SELECT * FROM t_rpcontractscheme ORDER BY FEntryID",
};

// The rows of one import, read back from a copy the library imported into,
// for the floor to write again: per contract its header and its lines.
class ContractFloor {
public:
    static const ContractFloor& Get() {
        static const ContractFloor floor;
        return floor;
    }

    // Writes every contract into the empty copy at path, each in its own
    // durable transaction.
    void Write(const std::string& path) const {
        FloorConnection connection(path);
        FloorStatement begin(connection, "BEGIN IMMEDIATE");
        FloorStatement commit(connection, "COMMIT");
        FloorStatement header(connection, (std::string("INSERT INTO t_RPContract (") + kFloorHeaderColumns +
                                           ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                                           " ?14, ?15, ?16, ?17)").c_str());
        FloorStatement entry(connection, (std::string("INSERT INTO t_rpcontractentry (FContractID, ") +
                                          kFloorEntryColumns +
                                          ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
                                             .c_str());
        FloorStatement scheme(connection, (std::string("INSERT INTO t_rpcontractscheme (FContractID, ") +
                                           kFloorSchemeColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                                              .c_str());
        std::size_t nextEntry = 0, nextScheme = 0;
        const auto& entries = entries_.Rows();
        const auto& schemes = schemes_.Rows();
        for (const auto& row : headers_.Rows()) {
            // The first column is the contract id in the imported copy.
            const std::int64_t imported = sqlite3_value_int64(row[0]);
            begin.Run();
            header.Bind({row.begin() + 1, row.end()});
            header.Run();
            const sqlite3_int64 id = sqlite3_last_insert_rowid(connection.get());
            for (; nextEntry < entries.size() && sqlite3_value_int64(entries[nextEntry][0]) == imported; ++nextEntry) {
                sqlite3_bind_int64(entry.get(), 1, id);
                entry.Bind({entries[nextEntry].begin() + 1, entries[nextEntry].end()}, 2);
                entry.Run();
            }
            for (; nextScheme < schemes.size() && sqlite3_value_int64(schemes[nextScheme][0]) == imported;
                 ++nextScheme) {
                sqlite3_bind_int64(scheme.get(), 1, id);
                scheme.Bind({schemes[nextScheme].begin() + 1, schemes[nextScheme].end()}, 2);
                scheme.Run();
            }
            commit.Run();
        }
    }

    ContractFloor(const ContractFloor&) = delete;
    ContractFloor& operator=(const ContractFloor&) = delete;

private:
    ContractFloor() {
        const ContractData& data = ContractData::Get();
        const std::string imported = ImportOnce(data);
        {
            const FloorConnection connection(imported);
            headers_ = CapturedRows::Read(
                connection, (std::string("SELECT FContractID, ") + kFloorHeaderColumns +
                             " FROM t_RPContract ORDER BY FContractID").c_str());
            entries_ = CapturedRows::Read(connection, (std::string("SELECT FContractID, ") + kFloorEntryColumns +
                                                       " FROM t_rpcontractentry ORDER BY FContractID, FEntryID")
                                                          .c_str());
            schemes_ = CapturedRows::Read(connection, (std::string("SELECT FContractID, ") + kFloorSchemeColumns +
                                                       " FROM t_rpcontractscheme ORDER BY FContractID, FEntryID")
                                                          .c_str());
        }
        // The floor is only a floor if it writes what the import wrote.
        const std::string floor = data.EmptyCopy("floor.db").string();
        Write(floor);
        for (const char* rows : kImportedRows)
            if (DumpRows(imported, rows) != DumpRows(floor, rows))
                throw std::runtime_error(std::string("the floor writes other rows than the import: ") + rows);
    }

    static std::string ImportOnce(const ContractData& data) {
        const std::string copy = data.EmptyCopy("imported.db").string();
        std::string props = BenchDatabase::PropsFor(copy), error;
        clsContract contract;
        if (!contract.Import(props, data.Document(), error)) throw std::runtime_error(error);
        erp::CloseErpDatabases();
        return copy;
    }

    CapturedRows headers_, entries_, schemes_;
};

void CountTimes(benchmark::State& state, const char* prefix, const RunTimes& total, std::int64_t contracts) {
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(contracts);
    state.counters[std::string(prefix) + "cpu_us/contract"] = total.cpuSeconds * 1e6 / runs;
    state.counters[std::string(prefix) + "sys_us/contract"] = total.systemSeconds * 1e6 / runs;
    state.counters[std::string(prefix) + "wall_us/contract"] = total.wallSeconds * 1e6 / runs;
}

void BM_ImportIntoEmptyCopy(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    const ContractFloor& floor = ContractFloor::Get();
    RunTimes import, floorTimes;
    for (auto _ : state) {
        state.PauseTiming();
        std::string props = BenchDatabase::PropsFor(data.EmptyCopy());
        clsContract contract;
        state.ResumeTiming();
        const RunTimes once = Measure([&] {
            std::string error;
            if (!contract.Import(props, data.Document(), error)) state.SkipWithError(error.c_str());
        });
        state.PauseTiming();
        const std::string floorCopy = data.EmptyCopy("floor.db").string();
        const RunTimes floorOnce = Measure([&] { floor.Write(floorCopy); });
        state.ResumeTiming();
        import.cpuSeconds += once.cpuSeconds;
        import.systemSeconds += once.systemSeconds;
        import.wallSeconds += once.wallSeconds;
        floorTimes.cpuSeconds += floorOnce.cpuSeconds;
        floorTimes.systemSeconds += floorOnce.systemSeconds;
        floorTimes.wallSeconds += floorOnce.wallSeconds;
    }
    CountContracts(state, data.Contracts());
    state.SetBytesProcessed(static_cast<std::int64_t>(data.Document().size()) * state.iterations());
    CountTimes(state, "", import, data.Contracts());
    CountTimes(state, "floor_", floorTimes, data.Contracts());
    state.counters["cpu_vs_floor"] = import.cpuSeconds / floorTimes.cpuSeconds;
    state.counters["wall_vs_floor"] = import.wallSeconds / floorTimes.wallSeconds;
}
BENCHMARK(BM_ImportIntoEmptyCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor alone, at the import's rate.
void BM_DurableWriteFloor(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    const ContractFloor& floor = ContractFloor::Get();
    RunTimes total;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = data.EmptyCopy("floor.db").string();
        state.ResumeTiming();
        const RunTimes once = Measure([&] { floor.Write(copy); });
        total.cpuSeconds += once.cpuSeconds;
        total.systemSeconds += once.systemSeconds;
        total.wallSeconds += once.wallSeconds;
    }
    CountContracts(state, data.Contracts());
    CountTimes(state, "", total, data.Contracts());
}
BENCHMARK(BM_DurableWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportSkippingExistingContracts(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    clsContract contract;
    contract.AddNewOnly(true);
    std::string props = BenchDatabase::PropsFor(data.Path());
    for (auto _ : state) {
        std::string error;
        if (!contract.Import(props, data.Document(), error)) state.SkipWithError(error.c_str());
    }
    CountContracts(state, data.Contracts());
}
BENCHMARK(BM_ImportSkippingExistingContracts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A contract component that accepts every contract and saves nothing.
class DiscardingContractUpdater final : public ContractUpdater {
public:
    Variant Save(std::string&, std::shared_ptr<ValueDictionary>&, std::shared_ptr<ValueVector>&,
                 std::shared_ptr<ValueVector>&) override {
        return 1;
    }
    void Delete(std::string&, std::int32_t&, bool&) override {}
};

void BM_ImportWithoutSaving(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    const ScopedComponent discarding(kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>(
                                                                 [] { return std::make_shared<DiscardingContractUpdater>(); }));
    clsContract contract;
    std::string props = BenchDatabase::PropsFor(data.Path());
    for (auto _ : state) {
        std::string error;
        if (!contract.Import(props, data.Document(), error)) state.SkipWithError(error.c_str());
    }
    CountContracts(state, data.Contracts());
}
BENCHMARK(BM_ImportWithoutSaving)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The contract document repeated until it holds about `bytes`: every record
// names a contract of the benchmark database.
std::string RepeatedDocument(const std::string& document, std::size_t bytes) {
    const std::size_t first = document.find("<Record>");
    const std::size_t end = document.rfind("</Contract>");
    if (first == std::string::npos || end == std::string::npos) throw std::runtime_error("no records to repeat");
    const std::string_view records(document.data() + first, end - first);
    std::string repeated(document, 0, first);
    repeated.reserve(bytes + document.size());
    while (repeated.size() + records.size() < bytes) repeated += records;
    repeated += document.substr(end);
    return repeated;
}

// Peak memory of importing a 100 MB document (every contract found and
// skipped, so the reading dominates): the import runs in a child process,
// whose peak resident size above its size at the start is the memory the
// import took beyond the document it was handed. peak_ratio is the
// document plus that, over the document: what a host needs in all per
// document byte.
void BM_ImportPeakMemory(benchmark::State& state) {
    const ContractData& data = ContractData::Get();
    const std::string document = RepeatedDocument(data.Document(), 100u << 20);
    std::string props = BenchDatabase::PropsFor(data.Path());
    double aboveStart = 0;
    for (auto _ : state) {
        const std::optional<long> grown = ChildPeakKilobytes([&] {
            clsContract contract;
            contract.AddNewOnly(true);
            std::string error;
            return contract.Import(props, document, error);
        });
        if (!grown) state.SkipWithError("the import failed");
        aboveStart = static_cast<double>(grown.value_or(0)) * 1024;
    }
    const double size = static_cast<double>(document.size());
    state.counters["document_MB"] = size / 1e6;
    state.counters["peak_above_start_MB"] = aboveStart / 1e6;
    state.counters["peak_ratio"] = (size + aboveStart) / size;
}
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace ovardx::bench
