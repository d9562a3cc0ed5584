// Applying a "Delete" document that names every contract of a scale-100
// demo database through clsDataKey::ImportXMLDataKey and the contract
// component's stand-in, into a fresh copy of the database each time. The
// rate is in deletions per second, wall-clock: the stand-in commits every
// deletion durably before the next one.
//
// Beside it, its durable-write floor: the same deletions straight through
// SQLite into another fresh copy, the statement prepared once, one durable
// transaction per deletion, checked once to leave the same rows. Both report
// CPU and wall time per deletion; the import's cpu_vs_floor and
// wall_vs_floor are the ratios, the floor run right after each import.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/DurableWrites.h"
#include "erp/ErpComponents.h"
#include "ovardx/ValueDictionary.h"
#include "ovardx/clsDataKey.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::bench {
namespace {

constexpr std::int16_t kContracts = 3;

// The deletion document of every contract, made on first use.
class DeletionData {
public:
    static const DeletionData& Get() {
        static const DeletionData data;
        return data;
    }

    const std::string& Document() const { return document_; }
    std::int64_t Deletions() const { return deletions_; }

    // What the import deletes, in the document's order: the contract's id
    // and its side, as the import finds them by UUID.
    void WriteFloor(const std::string& path) const {
        FloorConnection connection(path);
        FloorStatement begin(connection, "BEGIN IMMEDIATE");
        FloorStatement commit(connection, "COMMIT");
        FloorStatement remove(connection, "DELETE FROM t_RPContract WHERE FContractID=?1 AND (FRP<>0)=?2");
        for (const auto& [id, receivable] : keys_) {
            begin.Run();
            sqlite3_bind_int64(remove.get(), 1, id);
            sqlite3_bind_int64(remove.get(), 2, receivable ? 1 : 0);
            remove.Run();
            commit.Run();
        }
    }

    // A fresh copy of the benchmark database, every contract in it.
    std::filesystem::path FreshCopy(const char* name = "deletions.db") const {
        const auto copy = BenchDatabase::Get().Folder() / name;
        // The stand-in keeps its connection to the last copy open.
        erp::CloseErpDatabases();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
        std::filesystem::copy_file(BenchDatabase::Get().Path(), copy);
        return copy;
    }

    DeletionData(const DeletionData&) = delete;
    DeletionData& operator=(const DeletionData&) = delete;

private:
    DeletionData() {
        clsDataKey created;  // settles the schema folder
        auto list = NewList();
        sqlite::Database db = sqlite::Database::Open(BenchDatabase::Get().Path().string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement uuids(db,
                                "SELECT UUID, FContractID, FRP<>0 FROM t_RPContract WHERE UUID IS NOT NULL AND UUID <> ''"
                                " ORDER BY FContractID");
        while (uuids.Step()) {
            keys_.emplace_back(uuids.ColumnInt64(1), uuids.ColumnInt64(2) != 0);
            auto record = NewRecord();
            record->SetValue("Remark", Variant("合同"));
            record->SetValue("UUID", Variant(uuids.ColumnText(0)));
            list->Add(record);
            ++deletions_;
        }
        std::string error;
        if (!WriteXml(list, document_, SchemaFolder() + "Delete.xsd", "Delete", error)) throw std::runtime_error(error);
    }

    std::string document_;
    std::int64_t deletions_ = 0;
    std::vector<std::pair<std::int64_t, bool>> keys_;
};

// What a deletion leaves: the contracts and lines left, and the change log
// with its row versions.
constexpr const char* kDeletionRows[] = {
    "SELECT FContractID, FModifyTime FROM t_RPContract ORDER BY FContractID",
    "SELECT FEntryID FROM t_rpcontractentry ORDER BY FEntryID",
    "SELECT FEntryID FROM t_rpcontractscheme ORDER BY FEntryID",
    "SELECT * FROM COM_DataChange ORDER BY FID",
};

// The floor writes what the import writes: checked once, before timing.
void CheckFloor(const DeletionData& data) {
    static const bool checked = [&] {
        const std::string imported = data.FreshCopy("imported.db").string();
        std::string props = BenchDatabase::PropsFor(imported), error;
        clsDataKey dataKey;
        if (!dataKey.ImportXMLDataKey(props, kContracts, data.Document(), error)) throw std::runtime_error(error);
        erp::CloseErpDatabases();
        const std::string floor = data.FreshCopy("floor.db").string();
        data.WriteFloor(floor);
        for (const char* rows : kDeletionRows)
            if (DumpRows(imported, rows) != DumpRows(floor, rows))
                throw std::runtime_error(std::string("the floor leaves other rows than the import: ") + rows);
        return true;
    }();
    (void)checked;
}

void CountTimes(benchmark::State& state, const char* prefix, const RunTimes& total, std::int64_t deletions) {
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(deletions);
    state.counters[std::string(prefix) + "cpu_us/deletion"] = total.cpuSeconds * 1e6 / runs;
    state.counters[std::string(prefix) + "wall_us/deletion"] = total.wallSeconds * 1e6 / runs;
}

void BM_DeleteEveryContract(benchmark::State& state) {
    const DeletionData& data = DeletionData::Get();
    CheckFloor(data);
    RunTimes import, floor;
    for (auto _ : state) {
        state.PauseTiming();
        std::string props = BenchDatabase::PropsFor(data.FreshCopy());
        clsDataKey dataKey;
        state.ResumeTiming();
        const RunTimes once = Measure([&] {
            std::string error;
            if (!dataKey.ImportXMLDataKey(props, kContracts, data.Document(), error))
                state.SkipWithError(error.c_str());
        });
        state.PauseTiming();
        const std::string floorCopy = data.FreshCopy("floor.db").string();
        const RunTimes floorOnce = Measure([&] { data.WriteFloor(floorCopy); });
        state.ResumeTiming();
        import.cpuSeconds += once.cpuSeconds;
        import.wallSeconds += once.wallSeconds;
        floor.cpuSeconds += floorOnce.cpuSeconds;
        floor.wallSeconds += floorOnce.wallSeconds;
    }
    state.counters["deletions/s"] =
        benchmark::Counter(static_cast<double>(data.Deletions()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["deletions"] = static_cast<double>(data.Deletions());
    state.SetBytesProcessed(static_cast<std::int64_t>(data.Document().size()) * state.iterations());
    CountTimes(state, "", import, data.Deletions());
    CountTimes(state, "floor_", floor, data.Deletions());
    state.counters["cpu_vs_floor"] = import.cpuSeconds / floor.cpuSeconds;
    state.counters["wall_vs_floor"] = import.wallSeconds / floor.wallSeconds;
}
BENCHMARK(BM_DeleteEveryContract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor alone, at the import's rate.
void BM_DeletionFloor(benchmark::State& state) {
    const DeletionData& data = DeletionData::Get();
    CheckFloor(data);
    RunTimes total;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = data.FreshCopy("floor.db").string();
        state.ResumeTiming();
        const RunTimes once = Measure([&] { data.WriteFloor(copy); });
        total.cpuSeconds += once.cpuSeconds;
        total.wallSeconds += once.wallSeconds;
    }
    state.counters["deletions/s"] =
        benchmark::Counter(static_cast<double>(data.Deletions()), benchmark::Counter::kIsIterationInvariantRate);
    CountTimes(state, "", total, data.Deletions());
}
BENCHMARK(BM_DeletionFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ovardx::bench
