// Writing and reading plan documents of growing size: the time per record
// should stay flat up to 100,000 records (no quadratic work).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "xml/LibxmlComponents.h"

namespace ovardx {
namespace {

// Builds count plan records, each holding two object references and values of several types (text,
// date, double, integer, bytes), so the XML writer and reader handle every kind of field.
std::shared_ptr<ValueVector> PlanList(int count) {
    auto list = NewList();
    for (int i = 0; i < count; ++i) {
        auto customer = NewRecord();
        // Customer numbers repeat every 500 records: i = 1234 gives "C234".
        customer->SetValue("Number", "C" + std::to_string(i % 500));
        // The ampersand must be escaped when written, so each record also costs some entity
        // handling.
        customer->SetValue("Name", "Customer & Co");
        customer->SetValue("UUID", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        auto record = NewRecord();
        record->SetValue("FNumber", "AR-" + std::to_string(i));
        record->SetValue("FArDate", DateTime{2024, 3, 5});
        record->SetValue("FExchangerate", 6.8);
        record->SetValue("FAmountFor", 1234.5 + i);
        // The last two bytes carry the low 16 bits of i: i = 300 gives bytes 1 and 44, so the
        // values differ between records.
        record->SetValue("FModifyTime", Bytes{0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i >> 8),
                                              static_cast<std::uint8_t>(i)});
        // The same customer record sits under both FCustomer and FCurrency.
        record->SetObject("FCustomer", customer);
        record->SetObject("FCurrency", customer);
        record->SetValue("FContractNo", "HT-1");
        record->SetValue("FContractID", 7);
        list->Add(record);
    }
    return list;
}

// OVARDX_SCHEMA_DIR is a string macro supplied at build time; the writer and reader are given the
// full path of the XSD.
std::string SchemaPath() { return std::string(OVARDX_SCHEMA_DIR) + "/ArApPlan.xsd"; }

void BM_WritePlanDocument(benchmark::State& state) {
    // The list is built outside the timed loop, so only OutputXMLString is measured.
    auto list = PlanList(static_cast<int>(state.range(0)));
    auto writer = CreateXmlWriter();
    std::string schema = SchemaPath();
    std::string root = "ArApPlan";
    for (auto _ : state) {
        // A fresh string on each pass, so no pass reuses capacity left from the one before.
        std::string xml;
        std::string error;
        writer->OutputXMLString(list, xml, schema, root, error);
        // Any text in error means the write failed; the run is marked as failed with that text.
        if (!error.empty()) state.SkipWithError(error.c_str());
        // Keeps the compiler from dropping the unused document.
        benchmark::DoNotOptimize(xml);
    }
    // Reports records per second, so the time per record can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadPlanDocument(benchmark::State& state) {
    auto list = PlanList(static_cast<int>(state.range(0)));
    std::string schema = SchemaPath();
    std::string root = "ArApPlan";
    std::string xml;
    std::string error;
    // The document is written once, before timing, so each pass of the loop measures only parsing
    // and validation.
    CreateXmlWriter()->OutputXMLString(list, xml, schema, root, error);
    auto reader = CreateXmlReader();
    for (auto _ : state) {
        std::shared_ptr<ValueVector> read;
        reader->InputXMLString(read, xml, schema, root, error);
        if (!error.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Contracts are validated by libxml2's validator: the sample contract's
// records repeated to the page size.
void BM_WriteContractDocument(benchmark::State& state) {
    // OVARDX_XML_FIXTURES names the folder of sample documents; the whole file is read into
    // sample.
    std::ifstream file(std::string(OVARDX_XML_FIXTURES) + "/ArContract.xml");
    const std::string sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string schema = std::string(OVARDX_SCHEMA_DIR) + "/ArContract.xsd";
    std::string root = "Contract";
    std::string error;
    std::shared_ptr<ValueVector> read;
    CreateXmlReader()->InputXMLString(read, sample, schema, root, error);
    // An empty sample must stop the run here, because the fill loop below would never end without
    // records to copy.
    if (!error.empty() || !read || read->Count() == 0) return state.SkipWithError("the sample contract cannot be read");
    auto list = NewList();
    // Whole copies of the sample are added, so the list can pass the range: 3 records per copy and
    // a range of 100 give 102 records.
    while (list->Count() < state.range(0))
        for (const Variant& record : *read) list->Add(record);
    auto writer = CreateXmlWriter();
    for (auto _ : state) {
        std::string xml;
        writer->OutputXMLString(list, xml, schema, root, error);
        if (!error.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(xml);
    }
    // Counts the records actually written, which can exceed state.range(0).
    state.SetItemsProcessed(state.iterations() * list->Count());
}

// With a multiplier of 10, the sizes are 100, 1000, 10000 and 100000 records.
BENCHMARK(BM_WritePlanDocument)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlanDocument)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
// Only one size for contracts: the sample is repeated to about 100 records.
BENCHMARK(BM_WriteContractDocument)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovardx
