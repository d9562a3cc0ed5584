#include "tools/ovardx/PagedExportCommand.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "session/TimeStamp.h"
#include "tools/ovardx/ExportProgress.h"
#include "tools/ovardx/ExportState.h"
#include "tools/ovardx/FaultHook.h"
#include "tools/ovardx/PageOutput.h"

namespace ovardx::tool {

namespace {

constexpr const char* kZeroTimeStamp = "0x0000000000000000";

// Pages made durable together: at most this many, and a batch closes once
// it holds this many bytes. A crash repeats at most one batch.
constexpr int kPagesPerBatch = 16;
constexpr std::size_t kBytesPerBatch = 8u << 20;

std::string PageFileName(int page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.xml", page);
    return name;
}

void PrintBounds(const std::string& timeStamp, const std::string& maxTimeStamp) {
    std::cerr << "strTimeStamp=" << timeStamp << " strMaxTimeStamp=" << maxTimeStamp << "\n";
}

// A state names a --props string by its 64-bit FNV-1a digest, so that a
// password in a connection string never goes into the state file.
std::string Fingerprint(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

std::string AbsolutePath(const std::string& path) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path)).string();
}

// What chooses the records and their text: the database, the kind and its
// options, the language and the first bound. Where the pages go and who
// runs the export (the user only passes the access check) are no part of
// it, so a run may resume into another folder or under another user.
ExportIdentity IdentityOf(const PagingOptions& options, const ExportIdentity& kind) {
    ExportIdentity identity = kind;
    const SessionOptions& session = options.session;
    if (!session.props.empty()) {
        identity.emplace_back("props-fingerprint", Fingerprint(session.props));
    } else {
        identity.emplace_back("db", AbsolutePath(session.database));
        identity.emplace_back("language", session.language);
    }
    identity.emplace_back("timestamp", options.timeStamp);
    return identity;
}

// Earlier states also recorded the output folder and the user; they are
// dropped before comparing, so such a state resumes like a new one.
ExportIdentity WithoutRetiredNames(ExportIdentity identity) {
    std::erase_if(identity, [](const auto& pair) { return pair.first == "out" || pair.first == "user"; });
    return identity;
}

// The state this run continues: the one stored in the state file, or a new
// one from --timestamp and page 1. Nothing, after saying why, when the file
// belongs to another export or holds no state.
std::optional<ExportState> StartingState(const PagingOptions& options, const ExportIdentity& kind) {
    ExportState fresh{IdentityOf(options, kind), options.timeStamp, 1};
    std::optional<ExportState> stored;
    try {
        stored = ReadStateFile(options.stateFile);
    } catch (const std::system_error& error) {
        std::cerr << "ovardx: cannot read the state file " << options.stateFile << ": " << error.code().message()
                  << "\n";
        return std::nullopt;
    } catch (const std::exception& error) {
        std::cerr << "ovardx: the state file " << options.stateFile << " holds no export state: " << error.what()
                  << "\n";
        return std::nullopt;
    }
    if (!stored) return fresh;
    stored->identity = WithoutRetiredNames(std::move(stored->identity));
    if (const std::string difference = IdentityDifference(stored->identity, fresh.identity); !difference.empty()) {
        std::cerr << "ovardx: the state file " << options.stateFile << " belongs to another export (" << difference
                  << "); run it with the options it was written with, or give another --state file\n";
        return std::nullopt;
    }
    return stored;
}

// Replaces the state file with state, durably; false after saying why not.
bool StoreState(const std::string& file, const ExportState& state, const std::string& step) {
    const auto stateStep = [&](std::string_view done) { StepDone(step + " " + std::string(done)); };
    if (const std::string problem = WriteFileDurably(file, StateText(state), stateStep); !problem.empty()) {
        std::cerr << "ovardx: " << problem << "\n";
        return false;
    }
    StepDone(step + " folder synced");
    return true;
}

// The library's reading of a bound, so that a malformed --timestamp is a
// usage error before anything runs or any state file is written.
CLI::Validator TimeStampValidator() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            return ParseTimeStamp(text) ? std::string() : BoundRefusal(text);
        },
        "TIMESTAMP");
}

}  // namespace

void AddPagingOptions(CLI::App& command, PagingOptions& options) {
    AddSessionOptions(command, options.session);
    command.add_option("--per-count", options.perCount, "Page size, 0 for no limit")
        ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
    command.add_option("--timestamp", options.timeStamp, "Export the changes after this timestamp (0x and 1 to 16 hex digits)")
        ->check(TimeStampValidator());
    CLI::Option* all = command.add_flag("--all", options.all, "Page until nothing is left, one file per page");
    CLI::Option* out = command.add_option("--out", options.outFolder, "Folder of the page files (with --all)");
    out->needs(all);
    all->needs(out);
    command.add_option("--state", options.stateFile,
                       "Resume from the bound stored in this file and store the new one after each page (with --all)")
        ->needs(all);
}

int RunPagedExportCommand(const PagingOptions& options, const ExportIdentity& kind, const PageExport& exportPage,
                          const std::function<void(int page)>& beforePage) {
    ExportProgress progress(std::cerr, ::isatty(STDERR_FILENO) != 0);
    std::string props = options.session.PropsString();
    std::optional<ExportState> state;
    if (!options.stateFile.empty()) {
        if (!(state = StartingState(options, kind))) return 2;
        // The run before did not end: it may have written a batch of pages
        // after its stored bound without storing the bound after them, so
        // those numbers stay its own; pages it had only begun to write go.
        if (!state->finished) {
            std::error_code ignored;
            for (int page = state->nextPage; page < state->nextPage + kPagesPerBatch; ++page)
                std::filesystem::remove(std::filesystem::path(options.outFolder) / (PageFileName(page) + ".partial"),
                                        ignored);
            state->nextPage += kPagesPerBatch;
        }
        state->finished = false;
        if (!StoreState(options.stateFile, *state, "state at the start")) return 1;
    }
    std::string timeStamp = state ? state->timeStamp : options.timeStamp;
    std::string maxTimeStamp;
    if (options.all) std::filesystem::create_directories(options.outFolder);

    // Pages go to the disk in batches; the state and the progress report
    // follow each batch once all of its pages are on the disk.
    PageBatch batch(options.outFolder, [](std::string_view done) { StepDone(done); });
    std::vector<std::size_t> batchRecords;
    std::string batchBound;
    int nextPage = state ? state->nextPage : 1;
    const auto commitBatch = [&]() -> bool {
        if (batch.Pending().empty()) return true;
        const std::vector<std::string> files = batch.Pending();
        if (const std::string problem = batch.Commit(); !problem.empty()) {
            progress.Clear();
            std::cerr << "ovardx: " << problem << "\n";
            return false;
        }
        // The bound moves past the pages only once they are on the disk.
        if (state) {
            state->timeStamp = batchBound;
            state->nextPage = nextPage;
            progress.Clear();  // a failure to store it starts a line of its own
            if (!StoreState(options.stateFile, *state, "state after " + files.back())) return false;
        }
        for (std::size_t at = 0; at < files.size(); ++at) progress.PageWritten(files[at], batchRecords[at]);
        batchRecords.clear();
        return true;
    };

    for (int page = nextPage;; ++page) {
        if (beforePage) beforePage(page);
        std::string xml, error;
        const bool exported = exportPage(props, xml, options.perCount, timeStamp, maxTimeStamp, error);
        if (!exported) {
            // The pages before this one are whole: they stay, and so does their bound.
            commitBatch();
            progress.Clear();
            std::cerr << error << "\n";
            return 1;
        }
        // The bound is printed only once the page is where it was sent: a
        // script that stores it must never skip records it did not get.
        if (!options.all) {
            progress.Clear();
            if (const std::string problem = WriteAndFlush(stdout, xml); !problem.empty()) {
                std::cerr << "ovardx: " << problem << "\n";
                return 1;
            }
            PrintBounds(timeStamp, maxTimeStamp);
            return 0;
        }
        StepDone("page " + std::to_string(page) + " exported");
        if (timeStamp == kZeroTimeStamp) {
            if (!commitBatch()) return 1;
            if (state) {
                state->finished = true;
                if (!StoreState(options.stateFile, *state, "state at the end")) return 1;
            }
            progress.Clear();
            PrintBounds(timeStamp, maxTimeStamp);
            return 0;
        }
        if (const std::string problem = batch.Add(PageFileName(page), xml); !problem.empty()) {
            commitBatch();
            progress.Clear();
            std::cerr << "ovardx: " << problem << "\n";
            return 1;
        }
        batchRecords.push_back(CountRecords(xml));
        batchBound = timeStamp;
        nextPage = page + 1;
        if (batch.Pending().size() >= static_cast<std::size_t>(kPagesPerBatch) || batch.PendingBytes() >= kBytesPerBatch) {
            if (!commitBatch()) return 1;
        }
    }
}

}  // namespace ovardx::tool
